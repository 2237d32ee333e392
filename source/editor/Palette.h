#pragma once

#include <juce_graphics/juce_graphics.h>

namespace blyx::palette
{
    // The colours every part of the window shares, by role. Each widget names its own uses of
    // them, and keeps there the colours only it has.
    constexpr juce::uint32 accent = 0xffdc9636;
    constexpr juce::uint32 creamText = 0xffe9dac2;
    constexpr juce::uint32 mutedText = 0xff8a8074;
    constexpr juce::uint32 highlightedText = 0xffe8b55b;
    constexpr juce::uint32 panelFill = 0xff161513;
    constexpr juce::uint32 panelOutline = 0xff433c34;
    constexpr juce::uint32 divider = 0xff34302a;
    constexpr juce::uint32 selectedFill = 0xff433520;
    constexpr juce::uint32 overlayBackdrop = 0x8c000000;
    // Text on an accent fill: the window's calls to action.
    constexpr juce::uint32 actionText = 0xff1d1408;

    // The window's background, and the text that sits on it, in each theme.
    constexpr juce::uint32 windowBackground (bool dark)
    {
        return dark ? 0xff1d1c1bu : 0xffcac7c0u;
    }
    constexpr juce::uint32 themedText (bool dark)
    {
        return dark ? 0xffb4ae9fu : 0xff656054u;
    }
    // The strongest text on the window's background: the logo's, and an alert's.
    constexpr juce::uint32 inkText (bool dark)
    {
        return dark ? 0xffefe9dcu : 0xff211f1au;
    }
} // namespace blyx::palette
