/*
 * Fixed lookup tables for scales, keys, styles and base octaves. Most lookups answer an index
 * outside their table with entry 0, while the octave pair reports -1 in one direction and clamps
 * in the other. Positions carry meaning: SourceModel saves a scale as its index, so reordering
 * rows would change what saved text means.
 */
#include "Tables.h"

#include <algorithm>
#include <array>

namespace blyx
{
    // The reference stays valid for the rest of the program, since the table is static. The rows
    // must keep the order of the names in scaleName.
    const std::vector<int>& scaleIntervals (int index)
    {
        // A function-local static is initialised once, safely, even when two threads ask at once.
        static const std::array<std::vector<int>, numScales> scales {
            std::vector<int> { 0, 2, 3, 5, 7, 8, 10 },
            std::vector<int> { 0, 1, 3, 5, 7, 8, 10 },
            std::vector<int> { 0, 2, 3, 5, 7, 9, 10 },
            std::vector<int> { 0, 2, 3, 5, 7, 8, 11 },
            std::vector<int> { 0, 3, 5, 7, 10 },
            std::vector<int> { 0, 2, 4, 5, 7, 9, 11 },
        };
        return scales[index >= 0 && index < numScales ? static_cast<size_t> (index) : 0];
    }

    std::string keyName (int index)
    {
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        return names[index >= 0 && index < 12 ? index : 0];
    }

    std::string scaleName (int index)
    {
        // This array takes its size from the list, so a change to numScales needs a matching name
        // here.
        static const char* const names[] = { "MINOR", "PHRYGIAN", "DORIAN", "HARM MINOR", "PENTATONIC", "MAJOR" };
        return names[index >= 0 && index < numScales ? index : 0];
    }

    namespace
    {
        struct StyleEntry
        {
            const char* id;
            const char* displayName;
        };

        // Fewer rows than numStyles would still compile but leave null strings in the last
        // entries.
        constexpr StyleEntry styles[numStyles] {
            { "techhouse", "TECH HOUSE" },
            { "latin", "LATIN TECH HOUSE" },
            { "minimaldeeptech", "MIN DEEP TECH" },
            { "minimalbass", "MINIMAL BASS" },
            { "funkdisco", "FUNK / DISCO HOUSE" },
            { "ukgarage", "UK GARAGE" },
        };

        const StyleEntry& styleEntry (int index)
        {
            return styles[index >= 1 && index < numStyles ? index : 0];
        }
    } // namespace

    std::string styleDisplayName (int index) { return styleEntry (index).displayName; }

    std::string styleId (int index) { return styleEntry (index).id; }

    int styleIndexFromId (const std::string& id)
    {
        // Entry 0 is not searched because it is also the answer for an unknown id.
        for (int i = 1; i < numStyles; ++i)
            if (id == styles[i].id)
                return i;
        return 0;
    }

    int octaveIndexOfBaseNote (int note)
    {
        switch (note)
        {
            case 24: return 0;
            case 36: return 1;
            case 48: return 2;
            case 60: return 3;
            // Only the four exact base notes are recognised; 40 gives -1, not the nearest octave.
            default: return -1;
        }
    }

    int baseNoteOfOctave (int index)
    {
        // Index 2 gives 48 and 7 gives 60. The -1 for an unknown base note clamps to 24.
        return 24 + 12 * std::clamp (index, 0, 3);
    }
} // namespace blyx
