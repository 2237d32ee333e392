/*
 * Checks the bass generator behind style 3 in two layers. The first tests call the building blocks
 * directly (weight tables, pool size and pool, note count, rhythm, pitch choice, bar assignment)
 * with seeded generators. Where the number of draws matters, a copy of the generator is advanced
 * by hand and the two states compared, since one extra or missing draw would shift every later
 * choice. The last tests run `generate` on whole settings and read gates, velocities, bar layout
 * and pitch range back from the finished pattern.
 */
#include "generator/Generator.h"
#include "PatternChecks.h"
#include "generator/MinimalBass.h"
#include "generator/MusicalTime.h"
#include "generator/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace blyx;

namespace
{
    // Sets only the style and the seed; every other setting keeps its default until a test
    // overrides it.
    GeneratorSettings minimalBassSettings (int seed)
    {
        GeneratorSettings s;
        s.style = 3;
        s.seed = seed;
        return s;
    }

    // Bar pitches as (step within the bar, MIDI note), velocities and lengths left out.
    std::vector<std::pair<int, int>> barLine (const Pattern& p, int bar, int swing)
    {
        std::vector<std::pair<int, int>> line;
        for (const auto& n : p.notes)
        {
            // Needs the same swing ticks the pattern was generated with, so that delayed odd steps
            // map back to their grid position. Step 35, for example, is step 3 of bar 2.
            const int step = stepOfTick (n.startTick, swing);
            if (step / 16 == bar)
                line.push_back ({ step % 16, n.note });
        }
        return line;
    }

    // Counts entries whose interval is exactly 0, so a root moved by an octave would not be
    // counted.
    size_t rootCount (const BarPattern& bar)
    {
        return static_cast<size_t> (std::count_if (bar.begin(), bar.end(), [] (const auto& e)
                                                   { return e.second == 0; }));
    }
} // namespace

TEST (MinimalBass, TableLookups)
{
    struct Case
    {
        int x;
        float interval, walk, fill;
    };
    // Interval x from the root, its size |x| and the step x mod 16.
    const Case cases[] = {
        { -5, 0.0f, 0.06f, 0.34f }, { -4, 0.11f, 0.1f, 0.78f }, { -2, 0.56f, 0.62f, 1.0f },
        { 0, 0.0f, 0.1f, 0.83f },   { 1, 1.6f, 1.0f, 0.2f },    { 2, 0.0f, 0.62f, 0.87f },
        { 3, 0.56f, 0.24f, 0.19f }, { 6, 0.22f, 0.13f, 0.99f }, { 8, 0.0f, 0.1f, 0.54f },
        { 12, 0.11f, 0.30f, 0.78f }, { 13, 0.0f, 0.1f, 0.53f }, { 14, 0.0f, 0.1f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        // The floats are compared exactly, so a weight must come back as the very value listed
        // here, without a rounding error.
        EXPECT_EQ (minimalBassIntervalWeight (c.x), c.interval);
        EXPECT_EQ (minimalBassWalkWeight (std::abs (c.x)), c.walk);
        EXPECT_EQ (minimalBassFillWeight (c.x), c.fill);
    }
}

TEST (MinimalBass, PoolSizeFollowsOneDrawAndItsThresholds)
{
    std::set<int> seen;
    for (const float density : { 0.0f, 0.5f, 1.0f })
    {
        for (int seed = 1; seed <= 600; ++seed)
        {
            SCOPED_TRACE ("density " + std::to_string (density) + " seed " + std::to_string (seed));
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            auto expectedRng = rng;
            const float u = expectedRng.nextFloat();
            // Density shifts the draw upwards: u = 0.5 gives x = 0.44 and two notes at density 0,
            // but x = 0.56 and three notes at density 1. The cap at 0.999 never changes the size,
            // because everything from 0.95 up already means six.
            const float x = std::min (u * 0.88f + density * 0.12f, 0.999f);
            const int expected = x < 0.26f ? 1 : x < 0.52f ? 2 : x < 0.63f ? 3 : x < 0.89f ? 4 : x < 0.95f ? 5 : 6;

            const int size = minimalBassPoolSize (rng, density);
            EXPECT_EQ (size, expected);
            EXPECT_EQ (rng.state, expectedRng.state);
            seen.insert (size);
        }
    }
    // All three densities are needed for the full set. For u up to 1, x reaches at most 0.88 at
    // density 0, which stops at four notes, and 0.94 at density 0.5, which stops at five.
    EXPECT_EQ (seen, (std::set<int> { 1, 2, 3, 4, 5, 6 }));
}

TEST (MinimalBass, PoolDrawsFromTheScaleNeighboursOfTheRoot)
{
    struct Case
    {
        int scale;
        std::set<int> candidates;
    };
    const Case cases[] = {
        { 0, { -4, -2, 1, 3, 5, 7 } }, { 1, { -4, -2, 1, 3, 5, 7 } }, { 2, { -3, -2, 1, 3, 5, 7 } },
        { 3, { -4, -1, 1, 3, 5, 7 } }, { 4, { -2, 1, 3, 5, 7 } },     { 5, { -3, -1, 1, 4, 5, 7 } },
    };
    for (const auto& c : cases)
    {
        std::set<int> used;
        for (int seed = 1; seed <= 300; ++seed)
        {
            SCOPED_TRACE ("scale " + std::to_string (c.scale) + " seed " + std::to_string (seed));
            const float density = static_cast<float> (seed % 5) * 0.25f;
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            // The pool takes its size from its first draw, so a copy taken beforehand can predict
            // that size without disturbing the generator under test.
            auto sizeRng = rng;
            const auto wanted = static_cast<size_t> (minimalBassPoolSize (sizeRng, density));

            const auto pool = minimalBassPool (rng, scaleIntervals (c.scale), density);
            ASSERT_FALSE (pool.empty());
            EXPECT_EQ (pool.front(), 0);
            // The pool holds the root plus distinct candidates, hence the + 1. Scale 4 has only
            // five candidates, which still leaves room for the largest size of six.
            EXPECT_EQ (pool.size(), std::min (wanted, c.candidates.size() + 1));
            EXPECT_EQ (std::set<int> (pool.begin(), pool.end()).size(), pool.size());
            for (size_t i = 1; i < pool.size(); ++i)
            {
                EXPECT_EQ (c.candidates.count (pool[i]), 1u) << pool[i];
                used.insert (pool[i]);
            }
            // With a single companion for the root, 5, 6 and 7 are ruled out. Since 5 and 7 must
            // still turn up in `used`, they have to come from larger pools.
            if (pool.size() == 2)
                EXPECT_TRUE (pool[1] != 5 && pool[1] != 6 && pool[1] != 7) << pool[1];
        }
        EXPECT_EQ (used, c.candidates);
    }
}

TEST (MinimalBass, NoteCountByDensity)
{
    struct Case
    {
        float density;
        std::set<int> counts;
    };
    const Case cases[] = { { 0.0f, { 3, 4 } }, { 0.5f, { 7, 8 } }, { 1.0f, { 11, 12 } } };
    for (const auto& c : cases)
    {
        std::set<int> seen;
        for (int seed = 1; seed <= 100; ++seed)
        {
            SCOPED_TRACE (seed);
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            auto expectedRng = rng;
            // The drawn value is thrown away; only the generator state after one bounded draw
            // matters. That draw adds 0 or 1 to a base of 3, 7 or 11 notes.
            expectedRng.nextBounded (2);
            seen.insert (minimalBassNoteCount (rng, c.density));
            EXPECT_EQ (rng.state, expectedRng.state);
        }
        EXPECT_EQ (seen, c.counts);
    }
}

TEST (MinimalBass, RhythmStaysOnAnOpenGrid)
{
    for (const int count : { 3, 8, 12 })
    {
        for (int seed = 1; seed <= 400; ++seed)
        {
            SCOPED_TRACE ("count " + std::to_string (count) + " seed " + std::to_string (seed));
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            const auto steps = minimalBassRhythm (rng, count);
            // The size is not compared with the requested count, only held to two or more. The
            // assertion also protects `front` and `back` below from an empty vector.
            ASSERT_GE (steps.size(), 2u);
            EXPECT_TRUE (steps.front() == 0 || steps.front() == 1 || steps.front() == 2);
            // Together with the strictly rising order checked in the loop, a last step of at most
            // 15 keeps the whole rhythm inside one bar and free of duplicates.
            EXPECT_LE (steps.back(), 15);
            for (size_t i = 1; i < steps.size(); ++i)
            {
                EXPECT_GT (steps[i], steps[i - 1]);
                // Thinning never opens a gap wider than six steps and filling only closes gaps.
                EXPECT_LE (steps[i] - steps[i - 1], 6);
            }
        }
    }
}

TEST (MinimalBass, NextPitchLeavesTheRootLessOftenEarlyInTheBar)
{
    const std::vector<int> pool { 0, 1, 3, -2 };
    struct Case
    {
        int step;
        double leaving;
    };
    // Steps 10 and 11 sit on either side of the change, so a boundary moved by one step fails
    // here.
    const Case cases[] = { { 0, 0.165 }, { 10, 0.165 }, { 11, 0.525 }, { 15, 0.525 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        int left = 0;
        constexpr int runs = 4000;
        for (int seed = 1; seed <= runs; ++seed)
        {
            // Each run starts from its own seed, so the share is measured over 4000 independent
            // starts and comes out the same every time the test runs.
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            const int p = minimalBassNextPitch (rng, pool, c.step, 0);
            EXPECT_TRUE (p == 0 || p == 1 || p == 3 || p == -2) << p;
            left += p != 0 ? 1 : 0;
        }
        // At 4000 runs the standard deviation of a share near 0.525 is about 0.008, so 0.025
        // leaves roughly three deviations of room while still separating 0.165 from 0.525.
        EXPECT_NEAR (static_cast<double> (left) / runs, c.leaving, 0.025);
    }
}

TEST (MinimalBass, NextPitchWithoutChoiceDrawsNothingFurther)
{
    struct Case
    {
        std::vector<int> pool;
        int previous;
        int draws;
        std::set<int> results;
    };
    const Case cases[] = {
        { { 0 }, 3, 0, { 0 } },       // a lone root: every note is the root
        { { 0, 3 }, 3, 1, { 0, 3 } }, // the only other entry is the previous one: back to the root
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pool.size());
        std::set<int> results;
        for (int seed = 1; seed <= 200; ++seed)
        {
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            auto expectedRng = rng;
            // Advances the copy by the number of draws the case allows. The lone root needs none,
            // even though the previous note 3 is not in its pool; with two entries a single draw
            // settles whether the line stays on 3 or returns to 0.
            for (int i = 0; i < c.draws; ++i)
                expectedRng.nextFloat();
            results.insert (minimalBassNextPitch (rng, c.pool, 4, c.previous));
            EXPECT_EQ (rng.state, expectedRng.state);
        }
        EXPECT_EQ (results, c.results);
    }
}

TEST (MinimalBass, AssignedBarsKeepHalfOnTheRootAndLoneRootPoolsDrawNothing)
{
    const std::vector<int> steps { 0, 2, 4, 6, 8, 10, 11, 12, 14, 15 };
    const std::vector<int> widePool { 0, 1, 3, -2, 5, 7 };
    for (int seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE (seed);
        auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
        const auto bar = minimalBassAssignPitches (rng, steps, widePool);
        ASSERT_EQ (bar.size(), steps.size());
        // Doubling the count avoids a division that would round down. For these ten steps at least
        // five must be the root.
        EXPECT_GE (2 * rootCount (bar), bar.size());
        for (size_t i = 0; i < bar.size(); ++i)
        {
            EXPECT_EQ (bar[i].first, steps[i]);
            EXPECT_NE (std::find (widePool.begin(), widePool.end(), bar[i].second), widePool.end());
        }

        auto lone = Pcg32::seed (static_cast<uint32_t> (seed));
        // Compared again after both the assignment and the variation, so neither may touch the
        // generator when the pool holds nothing but the root.
        const auto before = lone.state;
        const auto rootBar = minimalBassAssignPitches (lone, steps, { 0 });
        EXPECT_EQ (rootCount (rootBar), steps.size());
        EXPECT_EQ (minimalBassVariation (lone, rootBar, { 0 }), rootBar);
        EXPECT_EQ (lone.state, before);
    }
}

TEST (MinimalBass, AssignedBarsPlaceEveryPoolNoteWhenTheRootCanSpareIt)
{
    // Eight notes and a pool of three: the walk may miss a pool note, the placement must not,
    // and the root keeps at least four notes, so the share rule cannot take a pool note back.
    const std::vector<int> steps { 0, 2, 4, 6, 8, 10, 12, 14 };
    const std::vector<int> pool { 0, 1, -2 };
    for (int seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE (seed);
        auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
        const auto bar = minimalBassAssignPitches (rng, steps, pool);
        // Pool notes are demanded only with five or more roots among the eight notes. At exactly
        // four roots the bar is at the lower limit of the root share, and a missing pool note is
        // accepted.
        if (2 * rootCount (bar) > bar.size())
        {
            for (const int k : { 1, -2 })
                EXPECT_TRUE (std::any_of (bar.begin(), bar.end(), [k] (const auto& e)
                                          { return e.second == k; }));
        }
    }
}

TEST (MinimalBass, VelocitiesAndGatesOfASixteenthOrAnEighth)
{
    struct Case
    {
        float length;
        bool alwaysLong; // notes with 480 ticks or more to the next onset always get the long gate
    };
    const Case cases[] = { { 0.0f, false }, { 0.5f, false }, { 0.62f, true }, { 1.0f, true } };
    for (const auto& c : cases)
    {
        int shortGates = 0;
        int longGates = 0;
        for (int seed = 1; seed <= 200; ++seed)
        {
            SCOPED_TRACE ("length " + std::to_string (c.length) + " seed " + std::to_string (seed));
            auto s = minimalBassSettings (seed);
            s.length = c.length;
            s.bars = 4;
            s.density = static_cast<float> (seed % 5) * 0.25f;
            const auto p = generate (s);
            for (size_t i = 0; i < p.notes.size(); ++i)
            {
                const auto& n = p.notes[i];
                // Integer division finds the step without knowing the swing, because a swing delay
                // is at most 160 ticks and a step lasts 240. A start at 800 gives step 3 with or
                // without a delay.
                const int step = n.startTick / ticksPerStep;
                if (step % 2 == 1)
                    EXPECT_EQ (n.velocity, 100);
                else
                    EXPECT_TRUE (n.velocity == 116 || n.velocity == 92 || n.velocity == 84 || n.velocity == 100) << n.velocity;

                // The last note has no following onset, so its gap runs to the end of the loop.
                const int gap = (i + 1 < p.notes.size() ? p.notes[i + 1].startTick : p.totalTicks) - n.startTick;
                if (gap < 480)
                {
                    // Below 480 ticks only the short gate is possible: a gap of 240 gives 239, a
                    // gap of 320 gives the full 240.
                    EXPECT_EQ (n.lengthTicks, std::min (gap - 1, 240));
                }
                else if (n.lengthTicks == 240)
                {
                    EXPECT_FALSE (c.alwaysLong);
                    ++shortGates;
                }
                else
                {
                    // A gap of exactly 480 gives 479 and a wider one 480, so a long gate can never
                    // be mistaken for the short one of 240.
                    EXPECT_EQ (n.lengthTicks, std::min (gap - 1, 480));
                    ++longGates;
                }
            }
        }
        // Makes sure the branches above were really reached; without these counts a pattern set
        // with no wide gaps would pass unnoticed.
        EXPECT_GT (longGates, 0);
        if (! c.alwaysLong)
            EXPECT_GT (shortGates, 0);
    }
}

TEST (MinimalBass, LayoutRepeatsBarAAndDrawsBarBWhateverTheLength)
{
    int differentC = 0;
    for (int seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE (seed);
        auto s = minimalBassSettings (seed);
        s.density = 0.6f;
        s.swing = 0.4f;
        const int swing = swingTicks (s.swing);

        s.bars = 1;
        const auto one = generate (s);
        s.bars = 2;
        const auto two = generate (s);
        s.bars = 4;
        const auto four = generate (s);

        // Bars A and B come before any draw that depends on the bar count.
        EXPECT_EQ (barLine (one, 0, swing), barLine (two, 0, swing));
        EXPECT_EQ (barLine (four, 0, swing), barLine (two, 0, swing));
        EXPECT_EQ (barLine (four, 1, swing), barLine (two, 1, swing));
        // Bar 2 repeats bar 0, so four bars play A, B, A, C.
        EXPECT_EQ (barLine (four, 2, swing), barLine (four, 0, swing));
        differentC += barLine (four, 3, swing) != barLine (four, 1, swing) ? 1 : 0;
    }
    // C is varied in about 16 % of four-bar lines.
    EXPECT_GT (differentC, 15);
    // 16 % of 300 seeds is 48 lines. The limits of 15 and 75 correspond to 5 % and 25 %.
    EXPECT_LT (differentC, 75);
}

TEST (MinimalBass, PatternInvariantsOverASweep)
{
    for (int seed = 1; seed <= 400; ++seed)
    {
        auto s = minimalBassSettings (seed * 2477);
        s.density = static_cast<float> (seed % 11) / 10.0f;
        s.scale = seed % 6;
        // Key, scale and bar count move together, since 6 and 3 divide 12: key 7 comes with scale
        // 1 and two bars. Density, swing and length use 11, 7 and 5, which share no factor with
        // 12, so they vary independently of the key.
        s.key = seed % 12;
        s.bars = seed % 3 == 0 ? 1 : (seed % 3 == 1 ? 2 : 4);
        s.swing = static_cast<float> (seed % 7) / 6.0f;
        s.slide = static_cast<float> (seed % 4) / 3.0f;
        s.length = static_cast<float> (seed % 5) / 4.0f;
        s.baseNote = 24 + 12 * (seed % 4);
        SCOPED_TRACE ("seed " + std::to_string (s.seed));

        const auto p = generate (s);
        test::expectWellFormed (p, s);
        ASSERT_FALSE (p.notes.empty());

        const int root = s.baseNote + s.key;
        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            const auto& n = p.notes[i];
            // The limits are the lowest and highest pool intervals of any scale, -4 and 7, so an
            // octave shift in either direction would break them.
            EXPECT_GE (n.note, root - 4);
            EXPECT_LE (n.note, root + 7);

            // The gates end every note before the next onset unless it slides into it.
            if (i + 1 < p.notes.size() && ! p.notes[i + 1].slide)
                EXPECT_LT (n.startTick + n.lengthTicks, p.notes[i + 1].startTick);
        }
    }
}
