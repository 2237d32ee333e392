#include "editor/EditorText.h"

#include "generator/Tables.h"
#include "generator/TextNumbers.h"

#include <cmath>

namespace blyx
{
    juce::String infoLine (int noteCount, int key, int scale)
    {
        return juce::String (noteCount) + " NOTES   " + juce::String (keyName (key)) + " " + juce::String (scaleName (scale));
    }

    juce::String varyPercentText (float vary)
    {
        return juce::String (juce::roundToInt (vary * 100.0f)) + "%";
    }

    juce::String shortenSourceName (const juce::String& name, const juce::Font& font, float maxWidth)
    {
        const int length = name.length();
        if (length < 5 || std::ceil (font.getStringWidthFloat (name)) <= maxWidth)
            return name;

        // One pass over the glyphs' advances: drop leading characters until the rest fits,
        // never below five.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (name, glyphs, offsets);

        const float total = offsets.getLast();
        int first = 0;
        while (length - first >= 5 && first < offsets.size() && std::ceil (total - offsets[first]) > maxWidth)
            ++first;

        // JUCE gives one offset per UTF-16 unit it laid out; fall back to whole-text checks for
        // anything it could not lay out one-to-one.
        if (offsets.size() != length + 1)
        {
            juce::String shortened = name;
            while (shortened.length() >= 5 && std::ceil (font.getStringWidthFloat (shortened)) > maxWidth)
                shortened = shortened.substring (1);
            return "..." + shortened;
        }

        return "..." + name.substring (first);
    }

    std::optional<int> typedSeed (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty())
            return std::nullopt;

        return juce::jlimit (1, 999999, parseIntSaturating (trimmed.toStdString()));
    }

    int fxBadgeLeft (int logoTextWidth, int logoAreaRight)
    {
        constexpr int gap = 38, badgeWidth = 58;
        const int left = logoTextWidth + gap;
        return left + badgeWidth > logoAreaRight ? logoAreaRight - badgeWidth : left;
    }
} // namespace blyx
