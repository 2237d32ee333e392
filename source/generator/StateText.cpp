#include "generator/StateText.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>

namespace blyx
{
    namespace
    {
        constexpr uint32_t xmlBinaryMagic = 0x21324356;
        constexpr size_t headerBytes = 8;
        constexpr size_t maxEntityNameBytes = 12;

        // JUCE's UTF-8 reader decodes overlong forms (0xC0 0xBC reads as '<') and skips the
        // bytes after a lead byte without looking at them, so only well-formed text lets a
        // byte scan see the characters the parser sees.
        bool isWellFormedUtf8 (std::string_view text) noexcept
        {
            const auto byteAt = [&text] (size_t i) { return static_cast<uint8_t> (text[i]); };

            for (size_t i = 0; i < text.size();)
            {
                const auto lead = byteAt (i);
                if (lead < 0x80)
                {
                    ++i;
                    continue;
                }

                size_t extra = 0;
                uint8_t low = 0x80, high = 0xBF; // the range of the first continuation byte
                if (lead >= 0xC2 && lead <= 0xDF)
                    extra = 1;
                else if (lead >= 0xE0 && lead <= 0xEF)
                {
                    extra = 2;
                    low = lead == 0xE0 ? 0xA0 : 0x80;
                    high = lead == 0xED ? 0x9F : 0xBF;
                }
                else if (lead >= 0xF0 && lead <= 0xF4)
                {
                    extra = 3;
                    low = lead == 0xF0 ? 0x90 : 0x80;
                    high = lead == 0xF4 ? 0x8F : 0xBF;
                }
                else
                    return false;

                if (i + extra >= text.size())
                    return false;

                for (size_t k = 1; k <= extra; ++k)
                {
                    const auto b = byteAt (i + k);
                    if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF))
                        return false;
                }
                i += extra + 1;
            }
            return true;
        }

        bool isEntityNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
        }
    } // namespace

    std::string_view stateBlockText (const void* data, int sizeInBytes) noexcept
    {
        if (data == nullptr || sizeInBytes <= static_cast<int> (headerBytes))
            return {};

        const auto* bytes = static_cast<const char*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != xmlBinaryMagic)
            return {};

        const auto length = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
        if (length <= 0)
            return {};

        const auto available = static_cast<size_t> (sizeInBytes) - headerBytes;
        return { bytes + headerBytes, std::min (available, static_cast<size_t> (length)) };
    }

    bool isShallowXmlText (std::string_view text, int maxDepth) noexcept
    {
        // The parser reads a C string: the text ends at its first zero byte.
        text = text.substr (0, text.find ('\0'));
        if (! isWellFormedUtf8 (text))
            return false;

        const auto startsWith = [&text] (size_t at, std::string_view s) { return text.compare (at, s.size(), s) == 0; };
        const auto charAt = [&text] (size_t at) { return at < text.size() ? text[at] : '\0'; };

        int depth = 0;
        size_t i = 0;
        while (i < text.size())
        {
            const char c = text[i];

            // Character data: the parser expands an entity here and parses what it expands
            // to as further elements, so there is none in a state.
            if (c == '&')
                return false;
            if (c != '<')
            {
                ++i;
                continue;
            }

            if (startsWith (i, "<!--"))
            {
                const auto end = text.find ("-->", i + 4);
                if (end == std::string_view::npos)
                    return false;
                i = end + 3;
                continue;
            }

            // A document type (whose entities can expand to elements) or CDATA.
            if (charAt (i + 1) == '!')
                return false;

            if (charAt (i + 1) == '?')
            {
                // The parser skips an instruction before the root, but inside an element one
                // followed by text makes it loop for ever.
                const auto end = text.find ("?>", i + 2);
                if (depth > 0)
                    return false;
                if (end == std::string_view::npos)
                    return false;
                i = end + 2;
                continue;
            }

            if (charAt (i + 1) == '/')
            {
                const auto end = text.find ('>', i + 2);
                if (--depth < 0 || end == std::string_view::npos)
                    return false;
                i = end + 1;
                continue;
            }

            // An element's tag, up to the '>' outside its quoted values.
            if (++depth > maxDepth)
                return false;

            char quote = 0;
            char previous = 0;
            for (++i;; ++i)
            {
                if (i >= text.size())
                    return false;

                const char t = text[i];
                if (quote != 0)
                {
                    if (t == quote)
                        quote = 0;
                    else if (t == '<')
                        return false;
                    else if (t == '&')
                    {
                        // The parser reads an entity's name up to the next ';' whatever lies
                        // between, quotes included; a name of letters and digits keeps the
                        // quoted value where it is.
                        size_t end = i + 1;
                        while (end < text.size() && end - i <= maxEntityNameBytes && isEntityNameChar (text[end]))
                            ++end;
                        if (end == i + 1 || charAt (end) != ';')
                            return false;
                        i = end;
                    }
                }
                else if (t == '"' || t == '\'')
                    quote = t;
                else if (t == '<' || t == '&')
                    return false;
                else if (t == '>')
                {
                    if (previous == '/')
                        --depth;
                    ++i;
                    break;
                }
                previous = t;
            }
        }
        return true;
    }
} // namespace blyx
