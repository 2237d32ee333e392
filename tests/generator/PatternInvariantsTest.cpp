#include "GoldenData.h"

#include "generator/Generator.h"
#include "generator/MusicalTime.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace blyx;

namespace
{
    // A spread of settings that every style must turn into a well-formed pattern.
    std::vector<GeneratorSettings> sweep()
    {
        std::vector<GeneratorSettings> all;
        auto rng = Pcg32::seed (2024);
        for (int style = 0; style < 6; ++style)
        {
            for (int i = 0; i < 120; ++i)
            {
                GeneratorSettings s;
                s.style = style;
                s.seed = static_cast<int> (rng.nextBounded (999999)) + 1;
                s.density = static_cast<float> (i % 11) / 10.0f;
                s.key = static_cast<int> (rng.nextBounded (12));
                s.scale = static_cast<int> (rng.nextBounded (6));
                s.octaveSpan = 1 + i % 3;
                s.slide = (i % 4) / 3.0f;
                s.bars = (i % 3 == 0) ? 1 : (i % 3 == 1 ? 2 : 4);
                s.swing = (i % 5) / 4.0f;
                s.length = (i % 7) / 6.0f;
                s.baseNote = 24 + 12 * (i % 4);
                all.push_back (s);
            }
        }
        return all;
    }
} // namespace

TEST (PatternInvariants, EveryStyleKeepsItsNotesWellFormed)
{
    for (const auto& s : sweep())
    {
        SCOPED_TRACE ("style " + std::to_string (s.style) + " seed " + std::to_string (s.seed) + " bars "
                      + std::to_string (s.bars));
        const auto p = generate (s);
        const auto again = generate (s);
        ASSERT_EQ (p, again) << "same settings must give the same pattern";

        EXPECT_EQ (p.bars, s.bars);
        EXPECT_EQ (p.totalTicks, s.bars * 3840);
        EXPECT_EQ (p.seed, s.seed);

        const int w = swingTicks (s.swing);
        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            const auto& n = p.notes[i];
            EXPECT_GE (n.startTick, 0);
            EXPECT_LT (n.startTick, p.totalTicks);
            EXPECT_GE (n.lengthTicks, 15);
            EXPECT_GE (n.note, s.baseNote + s.key - 24) << "far below the line's root";
            EXPECT_LE (n.note, 127);
            EXPECT_GE (n.velocity, 1);
            EXPECT_LE (n.velocity, 127);
            EXPECT_FALSE (n.pinned);
            if (i > 0)
                EXPECT_LT (p.notes[i - 1].startTick, n.startTick) << "onsets sorted and unique";

            if (n.slide)
            {
                ASSERT_GT (i, 0u);
                const auto& previous = p.notes[i - 1];
                const int gap = n.startTick - previous.startTick;
                EXPECT_TRUE (gap == 240 + w || gap == 240 - w) << "slides only between adjacent sixteenths";
                EXPECT_NE (previous.note, n.note);
                EXPECT_GE (previous.lengthTicks, gap + 24) << "the note slid from overlaps the next";
            }
            if (s.slide <= 0.0f)
                EXPECT_FALSE (n.slide);
        }
    }
}
