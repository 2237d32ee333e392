#pragma once

#include "generator/Generator.h"
#include "generator/MusicalTime.h"

#include <gtest/gtest.h>

namespace blyx::test
{
    // What every generated line keeps, whatever its style: the same recipe gives the same
    // notes; the loop has the recipe's bars and seed; onsets are sorted, unique and on the
    // loop's swung grid; every note lies inside the loop, is at least 15 ticks long and
    // playable; and a slide only joins adjacent sixteenths of different pitch, the note slid
    // from overlapping the next by at least 24 ticks. Styles check what is theirs beside it.
    inline void expectWellFormed (const Pattern& p, const GeneratorSettings& s)
    {
        EXPECT_EQ (p, generate (s)) << "same settings must give the same pattern";
        const auto clamped = clampSettings (s);
        EXPECT_EQ (p.bars, clamped.bars);
        EXPECT_EQ (p.totalTicks, clamped.bars * ticksPerBar);
        EXPECT_EQ (p.seed, clamped.seed);

        const int w = swingTicks (clamped.swing);
        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            const auto& n = p.notes[i];
            EXPECT_GE (n.startTick, 0) << i;
            EXPECT_EQ (n.startTick, tickOfStep (stepOfTick (n.startTick, w), w)) << i;
            EXPECT_LE (n.startTick + n.lengthTicks, p.totalTicks) << i;
            EXPECT_GE (n.lengthTicks, 15) << i;
            EXPECT_GE (n.note, 0) << i;
            EXPECT_LE (n.note, 127) << i;
            EXPECT_GE (n.velocity, 1) << i;
            EXPECT_LE (n.velocity, 127) << i;
            EXPECT_FALSE (n.pinned) << i;
            if (i > 0)
                EXPECT_LT (p.notes[i - 1].startTick, n.startTick) << i;

            if (! n.slide)
                continue;
            ASSERT_GT (i, 0u) << "the first note has nothing to slide from";
            const auto& previous = p.notes[i - 1];
            const int gap = n.startTick - previous.startTick;
            EXPECT_GT (clamped.slide, 0.0f) << i;
            EXPECT_TRUE (gap == ticksPerStep + w || gap == ticksPerStep - w) << i << " gap " << gap;
            EXPECT_NE (previous.note, n.note) << i;
            EXPECT_GE (previous.lengthTicks, gap + 24) << i;
        }
    }
} // namespace blyx::test
