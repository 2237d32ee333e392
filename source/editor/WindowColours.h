#pragma once

#include "editor/Palette.h"

// The colours of the window's own buttons, knobs and seed field: set when the window is built
// and again whenever its theme changes.
namespace blyx::windowColours
{
    constexpr juce::uint32 accent = palette::accent;
    constexpr juce::uint32 panelFill = palette::panelFill;
    constexpr juce::uint32 buttonOn = palette::selectedFill;
    constexpr juce::uint32 highlightedText = palette::highlightedText;
    constexpr juce::uint32 cream = palette::creamText;
    constexpr juce::uint32 newSeedText = palette::actionText;
    constexpr juce::uint32 transparent = 0x00000000;
    constexpr juce::uint32 seedHighlight = 0x59dc9636;

    inline juce::Colour mutedText (bool dark)
    {
        return juce::Colour (palette::themedText (dark));
    }
    inline juce::Colour varyTrackBackground (bool dark)
    {
        return juce::Colour (dark ? 0xff2a2826u : 0xffaba691u);
    }
} // namespace blyx::windowColours
