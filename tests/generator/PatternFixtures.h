/*
 * Builds patterns and notes by hand, so a test can state exact ticks; makePattern derives the
 * loop's length from its bars and takes the notes in the order given, without sorting or checking
 * them.
 */
#pragma once

#include "generator/Pattern.h"

#include <vector>

namespace blyx::test
{
    // A hand-made loop of the given length in bars.
    inline Pattern makePattern (int bars, std::vector<GeneratedNote> notes)
    {
        Pattern p;
        p.bars = bars;
        p.totalTicks = bars * ticksPerBar;
        p.notes = std::move (notes);
        return p;
    }

    inline GeneratedNote note (int startTick, int lengthTicks, int pitch, int velocity = 100)
    {
        GeneratedNote n;
        n.startTick = startTick;
        n.lengthTicks = lengthTicks;
        n.note = pitch;
        n.velocity = velocity;
        return n;
    }
} // namespace blyx::test
