#pragma once

#include <cstdint>
#include <vector>

namespace blyx
{
    // Musical time: 960 ticks per quarter note, sixteenth steps of 240 ticks.
    constexpr int ticksPerQuarter = 960;
    constexpr int ticksPerStep = 240;
    constexpr int stepsPerBar = 16;
    constexpr int ticksPerBar = 3840;

    struct GeneratedNote
    {
        int32_t startTick = 0;
        int32_t lengthTicks = 0;
        int32_t note = 0;
        int32_t velocity = 0;
        bool slide = false;
        bool pinned = false;

        bool operator== (const GeneratedNote& other) const
        {
            return startTick == other.startTick && lengthTicks == other.lengthTicks && note == other.note
                   && velocity == other.velocity && slide == other.slide && pinned == other.pinned;
        }
        bool operator!= (const GeneratedNote& other) const { return ! (*this == other); }
    };

    struct Pattern
    {
        std::vector<GeneratedNote> notes;
        int32_t bars = 1;
        int32_t totalTicks = ticksPerBar;
        int32_t seed = 0;

        // The piano roll's default range when there is nothing to show.
        int highestNote() const;
        int lowestNote() const;

        bool operator== (const Pattern& other) const
        {
            return notes == other.notes && bars == other.bars && totalTicks == other.totalTicks && seed == other.seed;
        }
        bool operator!= (const Pattern& other) const { return ! (*this == other); }
    };

    // Sorts by onset (stable) and ends each note one tick before the next note of the
    // same pitch that it reaches into; other pitches may overlap, slides rely on it.
    void trimOverlaps (Pattern& pattern);
} // namespace blyx
