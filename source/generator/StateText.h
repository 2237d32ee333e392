#pragma once

#include <string_view>

namespace blyx
{
    // A state is the root element and its parameters; a few levels leave room for what other
    // versions might add. JUCE's XML parser and ValueTree recurse once per level, so a deeper
    // text is refused before either sees it.
    constexpr int maxStateDepth = 8;

    // The XML text of a state block as getXmlFromBinary takes it: past the magic number and
    // the length, the smaller of that length and the bytes there are. Empty when the block
    // has no text.
    std::string_view stateBlockText (const void* data, int sizeInBytes) noexcept;

    // True when JUCE's parser, reading the text, nests elements no deeper than maxDepth. The
    // scan follows the parser token by token and refuses what a saved state never holds and
    // what could make the two disagree or the parser hang: malformed UTF-8, a document type,
    // CDATA, a processing instruction inside an element, entities outside attribute values
    // or other than "&name;" inside them, and '<' within a tag.
    bool isShallowXmlText (std::string_view text, int maxDepth = maxStateDepth) noexcept;
} // namespace blyx
