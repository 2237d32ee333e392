#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace blyx
{
    // "12 NOTES   F# PHRYGIAN": what the seed card says of the line under it.
    juce::String infoLine (int noteCount, int key, int scale);

    // The vary amount as the source bar shows it: 0.355 → "36%" (halves to the even neighbour,
    // computed in float as the parameter holds it).
    juce::String varyPercentText (float vary);

    // The end of a file name that fits the width, with "..." in front when anything was cut;
    // names of four characters or fewer are never cut.
    juce::String shortenSourceName (const juce::String& name, const juce::Font& font, float maxWidth);

    // The seed a typed text asks for: its leading number clamped to 1..999999, or nothing for
    // a text that is empty or blank.
    std::optional<int> typedSeed (const juce::String& text);

    // Where the live-MIDI build's "FX" badge starts: just right of the logo word, but never
    // past the logo area's right edge.
    int fxBadgeLeft (int logoTextWidth, int logoAreaRight);
} // namespace blyx
