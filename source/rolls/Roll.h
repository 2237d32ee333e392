#pragma once

#include <juce_core/juce_core.h>

namespace blyx
{
    // A recipe for a bass line rather than its notes: the seed and the settings from which the
    // generator rebuilds the same line. Kept notes, a dropped MIDI file and the vary amount are
    // deliberately not part of it.
    struct Roll
    {
        int seed = 1;
        float density = 0.5f;
        float length = 0.35f;
        float slide = 0.25f;
        float swing = 0.0f;
        int key = 0;
        int scale = 0;
        int octave = 1;
        int range = 1;
        int bars = 1;
        juce::String genre { "techhouse" };
        juce::int64 saved = 0; // milliseconds since 1970 (UTC); 0 until the roll is saved

        // Equal recipes make the same line, so the save time takes no part in equality.
        bool operator== (const Roll& other) const;
    };
} // namespace blyx
