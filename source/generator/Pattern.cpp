/*
 * Finds the pitch range of a pattern and removes overlaps between notes of equal pitch. An empty
 * pattern reports 36 to 48, one octave.
 */
#include "Pattern.h"

#include <algorithm>

namespace blyx
{
    int Pattern::highestNote() const
    {
        if (notes.empty())
            return 48;

        int highest = notes.front().note;
        for (const auto& n : notes)
            highest = std::max (highest, static_cast<int> (n.note));
        return highest;
    }

    int Pattern::lowestNote() const
    {
        if (notes.empty())
            return 36;

        int lowest = notes.front().note;
        for (const auto& n : notes)
            lowest = std::min (lowest, static_cast<int> (n.note));
        return lowest;
    }

    // Only shortens notes. A note at 0 with length 480 and the same pitch again at 240 becomes 239
    // long; one that ends exactly on the next onset is left as it is.
    void trimOverlaps (Pattern& pattern)
    {
        auto& notes = pattern.notes;
        std::stable_sort (notes.begin(), notes.end(), [] (const GeneratedNote& a, const GeneratedNote& b)
                          { return a.startTick < b.startTick; });

        for (size_t i = 0; i < notes.size(); ++i)
        {
            for (size_t j = i + 1; j < notes.size(); ++j)
            {
                if (notes[j].note != notes[i].note)
                    continue;

                // Only the next note of the same pitch counts.
                const auto end = static_cast<int64_t> (notes[i].startTick) + notes[i].lengthTicks;
                // Two equal pitches on the same onset would give -1, so the earlier one keeps a
                // length of 1. The end is computed in 64 bits because start plus length could
                // exceed the int range.
                if (notes[j].startTick < end)
                    notes[i].lengthTicks = std::max (notes[j].startTick - notes[i].startTick - 1, 1);
                break;
            }
        }
    }
} // namespace blyx
