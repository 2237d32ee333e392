/*
 * Tests the two steps between a saved binary block and JUCE's XML parser: stateBlockText takes the
 * text out of the block, and isShallowXmlText scans a text against a nesting limit. Fixed tables
 * pin down which texts and blocks each must take or turn away. A random test then compares the
 * scan with the parser itself, using depthOf to measure what the parser built. The anonymous
 * helpers build deep inputs and do that measuring; the tests share no state and can run in any
 * order.
 */
#include "generator/StateText.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <random>
#include <string>
#include <vector>

using namespace blyx;

namespace
{
    std::string repeated (const std::string& s, int times)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += s;
        return result;
    }

    // Gives a balanced document exactly this deep: nested (2) is "<a><a></a></a>", for which
    // depthOf would return 2.
    std::string nested (int levels)
    {
        return repeated ("<a>", levels) + repeated ("</a>", levels);
    }

    // How deep the elements of a parsed document nest (text elements do not count).
    int depthOf (const juce::XmlElement& element)
    {
        if (element.isTextElement())
            return 0;
        // Stays 0 without children, so a lone element counts 1; "<a><b/>x</a>" gives 1 + max (1,
        // 0) = 2.
        int deepest = 0;
        for (const auto* child : element.getChildIterator())
            deepest = std::max (deepest, depthOf (*child));
        return 1 + deepest;
    }
} // namespace

TEST (StateText, AcceptsWhatJuceWritesAndMeasuresTheNesting)
{
    struct Case
    {
        const char* label;
        // A std::string rather than a const char*, because one row holds a zero byte with more
        // text after it; that row passes its length, 14, as a bare literal would end at the zero.
        std::string text;
        // The limit handed to the scan, not a measured depth. Accepted rows set it to exactly
        // their nesting, so counting one level too many fails them.
        int maxDepth;
        bool accepted;
    };
    // Many rejected rows allow 3 levels though they nest fewer, so the syntax and not the depth
    // must turn them away. In "more closed than opened" a plain count runs 1, 0, -1, 0, 1 and
    // never passes the limit of 2, so the surplus closing tag has to be noticed. Literals such as
    // "\xBC" "a>" are split because a hex escape would otherwise take the letter a as another
    // digit.
    const Case cases[] = {
        { "a saved state", R"(<?xml version="1.0" encoding="UTF-8"?><BLYX blyxSeed="5"><PARAM id="density" value="0.5"/></BLYX>)", 2, true },
        { "escaped values", R"(<BLYX n="&amp;&lt;&gt;&quot;&apos;&#10;&#x1F;" m='it"s'/>)", 1, true },
        { "quoted slash and bracket", R"(<BLYX a="/>" b='>'><PARAM v="x/"></PARAM></BLYX>)", 2, true },
        { "comments and instructions", "<!-- <a><a><a> --><?pi <a><a> ?><BLYX><!-- </BLYX> --></BLYX>", 1, true },
        { "instruction inside an element", "<r><?pi?>text</r>", 3, false },
        { "UTF-8 names", "<BLYX name=\"B\xC3\xA4ss \xE2\x99\xAA \xF0\x9D\x84\x9E\"/>", 1, true },
        { "text ends at a zero byte", std::string ("<BLYX/>\0<a><a>", 14), 1, true },
        { "depth at the limit", nested (maxStateDepth), maxStateDepth, true },
        { "one level too deep", nested (maxStateDepth + 1), maxStateDepth, false },
        { "a child too deep", R"(<BLYX><PARAM id="x"><a/></PARAM></BLYX>)", 2, false },
        { "100,000 open elements", repeated ("<a>", 100000), maxStateDepth, false },
        { "100,000 closed levels", nested (100000), maxStateDepth, false },
        { "more closed than opened", "<a></a></a><a><a>", 2, false },
        { "unterminated tag", "<BLYX a=\"1\"", 2, false },
        { "unterminated comment", "<BLYX><!-- ", 2, false },
        { "unterminated instruction", "<?xml ", 2, false },
        { "unterminated close", "<a></a", 2, false },
        // What could make JUCE's parser nest elements that a plain tag count misses.
        { "document type", R"(<!DOCTYPE r [<!ENTITY e "<a><a>">]><r>&e;</r>)", 2, false },
        { "CDATA", "<r><![CDATA[<a>]]></r>", 2, false },
        { "entity in text", "<r>&<a><a>;</r>", 3, false },
        { "escaped text", "<r>&amp;</r>", 3, false },
        { "entity swallowing the closing quote", R"(<r><x><a b="&q"></x></x>;"/></x></r>)", 3, false },
        { "entity without a name", R"(<r a="&;"/>)", 3, false },
        { "entity without its semicolon", R"(<r a="&amp"/>)", 3, false },
        { "bracket in a value", R"(<r a="<"/>)", 3, false },
        { "comment inside a tag", "<r <!-- /> --> >", 3, false },
        { "entity inside a tag", "<r &x; />", 3, false },
        { "overlong bracket", "<r>\xC0\xBC" "a></r>", 3, false },
        { "three-byte overlong bracket", "<r>\xE0\x80\xBC" "a></r>", 3, false },
        { "four-byte overlong bracket", "<r>\xF0\x80\x80\xBC" "a></r>", 3, false },
        { "lead byte before a quote", "<r a=\"\xE0\"\"/>", 3, false },
        { "stray continuation byte", "<r a=\"\x80\"/>", 3, false },
        { "cut sequence at the end", "<r/>\xE2\x99", 3, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (isShallowXmlText (c.text, c.maxDepth), c.accepted);
    }
}

TEST (StateText, NothingAcceptedParsesDeeperThanTheLimit)
{
    // Random runs of the tokens the parser treats specially; whatever the scan accepts must
    // not come out of JUCE's parser deeper than the limit.
    const std::vector<std::string> tokens = { "<a>", "</a>", "<a/>", "<a b=\"", "<a b='", "\"", "'", ">", "/>", "/", "&q;", "&", ";",
                                              "<!--", "-->", "<?", "?>", " ", "x", "=", "<", "\xC3\xA4", "\xC0\xBC", "<!DOCTYPE", "<![CDATA[" };
    // The tightest useful limit: a single element inside another already breaks it, which short
    // random texts reach often.
    constexpr int maxDepth = 1;
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng (20240607);
    std::uniform_int_distribution<size_t> pick (0, tokens.size() - 1);
    std::uniform_int_distribution<int> length (1, 24);

    int accepted = 0;
    for (int i = 0; i < 50000; ++i)
    {
        std::string text;
        for (int n = length (rng); n > 0; --n)
            text += tokens[pick (rng)];

        if (! isShallowXmlText (text, maxDepth))
            continue;

        // Counted before parsing, so texts that the scan accepts but JUCE fails to parse are
        // included; a null result has no depth to check.
        ++accepted;
        if (const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))))
            ASSERT_LE (depthOf (*xml), maxDepth) << text;
    }
    // Guards against an empty success: a scan that rejected everything would never reach the depth
    // check above.
    EXPECT_GT (accepted, 100);
}

TEST (StateText, TakesTheTextAsGetXmlFromBinaryDoes)
{
    // Writes the magic number, the length and then the raw bytes. The length is a separate
    // argument so that it can disagree with the text.
    auto block = [] (juce::uint32 magic, juce::int32 length, const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (magic));
        out.writeInt (length);
        out.write (text.data(), text.size());
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* label;
        juce::MemoryBlock block;
        std::string text;
    };
    // The text is 5 bytes long: a stated length of 3 cuts it to "<a/", while 99 must yield just
    // the 5 bytes present.
    const Case cases[] = {
        { "whole text", block (0x21324356, 5, "<a/>x"), "<a/>x" },
        { "length shorter", block (0x21324356, 3, "<a/>x"), "<a/" },
        { "length longer", block (0x21324356, 99, "<a/>x"), "<a/>x" },
        { "length zero", block (0x21324356, 0, "<a/>x"), "" },
        { "negative length", block (0x21324356, -1, "<a/>x"), "" },
        { "wrong magic", block (0x21324357, 5, "<a/>x"), "" },
        { "header only", block (0x21324356, 5, ""), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (stateBlockText (c.block.getData(), static_cast<int> (c.block.getSize())), c.text);
    }
    // The size is positive here, so the empty result has to come from the null pointer.
    EXPECT_EQ (stateBlockText (nullptr, 64), "");
}
