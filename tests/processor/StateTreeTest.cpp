/*
 * Parses XML with repeated attributes into a ValueTree and checks that withoutDuplicateProperties
 * keeps the first value of each name, in the root and in its children.
 */
#include "processor/StateTree.h"

#include <gtest/gtest.h>

using namespace blyx;

TEST (StateTree, KeepsTheFirstOfRepeatedProperties)
{
    const auto xml = juce::parseXML (R"(<BLYX s="1" t="x" s="2"><PARAM id="a" value="0.2" value="0.9" id="b"/><PARAM id="c"/></BLYX>)");
    ASSERT_NE (xml, nullptr);
    const auto parsed = juce::ValueTree::fromXml (*xml);
    // The parser keeps both s attributes beside t, hence 3; the cleaned tree has 2.
    ASSERT_EQ (parsed.getNumProperties(), 3);

    const auto tree = withoutDuplicateProperties (parsed);
    ASSERT_EQ (tree.getType().toString(), "BLYX");
    ASSERT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ (tree["s"].toString(), "1");
    EXPECT_EQ (tree["t"].toString(), "x");
    ASSERT_EQ (tree.getNumChildren(), 2);
    // Four attributes, id, value, value and id, come down to two: "a" and "0.2" win.
    EXPECT_EQ (tree.getChild (0).getNumProperties(), 2);
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "a");
    EXPECT_EQ (tree.getChild (0)["value"].toString(), "0.2");
    EXPECT_EQ (tree.getChild (1)["id"].toString(), "c");

    // What is saved from it reads back the same.
    const auto saved = tree.createXml();
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*saved).isEquivalentTo (tree));

    // An invalid tree comes back invalid.
    EXPECT_FALSE (withoutDuplicateProperties (juce::ValueTree()).isValid());
}
