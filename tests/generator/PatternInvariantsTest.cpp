/*
 * Runs the generator over a fixed sweep of 720 recipes, 120 for each of six styles, and hands
 * every result to the shared well-formedness check. The random parts come from one generator with
 * a constant seed, so a failing recipe comes back on the next run.
 */
#include "GoldenData.h"
#include "PatternChecks.h"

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
                // The modulo fields cycle alike for each style, while seed, key and scale go on
                // drawing from the same stream. Span and bars both follow i % 3, so span 3 is met
                // only with four bars.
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
        test::expectWellFormed (p, s);

        // With base note 36 and key 5, for example, a note may go no lower than 17.
        for (const auto& n : p.notes)
            EXPECT_GE (n.note, s.baseNote + s.key - 24) << "far below the line's root";
    }
}
