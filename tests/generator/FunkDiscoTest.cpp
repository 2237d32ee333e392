/*
 * Tests the style 4 generator from its pieces up to whole patterns. Table lookups and length
 * snapping are compared with fixed values; pitch pool, rhythm and pitch choice then run over many
 * seeds, each on a Pcg32 made from the seed; the last three tests go through generate. Several
 * tests copy or replay the random state, which makes the number and order of draws part of the
 * contract they check.
 */
#include "generator/FunkDisco.h"
#include "PatternChecks.h"
#include "generator/Generator.h"
#include "generator/MusicalTime.h"
#include "generator/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace blyx;

namespace
{
    GeneratorSettings funkSettings (int seed)
    {
        GeneratorSettings s;
        s.style = 4;
        s.seed = seed;
        return s;
    }

    // Reduces one bar to pairs of step and pitch, leaving out lengths and velocities, so that bars
    // can be compared wherever they lie. Step 35 becomes step 3 of bar 2. The swing must be the
    // tick delay the pattern was generated with, or the ticks map back to wrong steps.
    std::vector<std::pair<int, int>> barLine (const Pattern& p, int bar, int swing)
    {
        std::vector<std::pair<int, int>> line;
        for (const auto& n : p.notes)
        {
            const int step = stepOfTick (n.startTick, swing);
            if (step / 16 == bar)
                line.push_back ({ step % 16, n.note });
        }
        return line;
    }
} // namespace

TEST (FunkDisco, TableLookups)
{
    struct Case
    {
        int x;
        float stepLength, pitchTarget, stepWeight, interval, pool;
    };
    // Step tables by x mod 16, the interval weight by |x|, the pool weight by x.
    const Case cases[] = {
        { 0, 2.14f, 2.9f, 0.9f, 0.19f, 1.0f },      { 3, 1.41f, 3.9f, 0.31f, 0.14f, 0.73f },
        { 5, 1.33f, 3.5f, 0.23f, 0.11f, 1.0f },     { 11, 1.9f, 6.2f, 0.36f, 0.01f, 0.05f },
        { 12, 1.92f, 5.7f, 0.66f, 0.17f, 0.95f },   { 13, 1.43f, 1.7f, 0.14f, 0.01f, 0.32f },
        { 14, 1.58f, 6.6f, 1.0f, 0.03f, 0.41f },    { 15, 0.87f, 7.8f, 0.31f, 0.02f, 0.73f },
        { 17, 1.55f, 8.7f, 0.19f, 0.01f, 0.35f },   { 19, 1.41f, 3.9f, 0.31f, 0.01f, 0.25f },
        { 24, 1.74f, 3.4f, 0.66f, 0.01f, 0.3f },    { -8, 1.74f, 3.4f, 0.66f, 0.04f, 0.05f },
    };
    // A plain -8 % 16 is -8 in C++, so the last row shows that the index wraps: it expects the
    // same step values as 24, both landing on step 8. Its interval weight is that of 8, while its
    // pool weight is looked up unwrapped.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (funkStepLength (c.x), c.stepLength);
        EXPECT_EQ (funkPitchTarget (c.x), c.pitchTarget);
        EXPECT_EQ (funkStepWeight (c.x), c.stepWeight);
        EXPECT_EQ (funkIntervalWeight (c.x), c.interval);
        EXPECT_EQ (funkPoolWeight (c.x), c.pool);
    }
}

TEST (FunkDisco, SnapFunkLengthTakesTheNearestAndTheShorterOnTies)
{
    struct Case
    {
        float x, snapped;
    };
    // Lengths are in steps. The ties lie halfway between neighbours, such as 0.625 between 0.5 and
    // 0.75, and are exact in binary, so they really test the tie rule. Inputs beyond either end
    // take the end value.
    const Case cases[] = {
        { -1.0f, 0.5f }, { 0.0f, 0.5f },   { 0.625f, 0.5f }, { 0.63f, 0.75f }, { 1.25f, 1.0f }, { 1.3f, 1.5f },
        { 1.625f, 1.5f }, { 1.7f, 1.75f }, { 2.25f, 2.0f },  { 2.75f, 2.5f },  { 2.8f, 3.0f },  { 40.0f, 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (snapFunkLength (c.x), c.snapped);
    }
}

TEST (FunkDisco, PoolSizeByDensityScaleAndSpan)
{
    struct Case
    {
        float density;
        int scale;
        int span;
        // The exact set of sizes seen over all the seeds, so a size that never turns up fails as
        // much as an unexpected one. At density 0 it is 5 or 6; at 0.5 each grows by 3, giving 8
        // or 9.
        std::set<size_t> sizes;
    };
    const Case cases[] = {
        { 0.0f, 0, 2, { 5, 6 } },
        { 0.5f, 0, 2, { 8, 9 } }, // lroundf (2.5) is 3
        { 1.0f, 0, 2, { 9 } },
        { 1.0f, 0, 1, { 8 } }, // one octave of the minor scale offers six notes besides the root
        { 1.0f, 4, 1, { 6 } },
        { 1.0f, 4, 3, { 9 } },
    };
    for (const auto& c : cases)
    {
        std::set<size_t> sizes;
        for (int seed = 1; seed <= 200; ++seed)
        {
            SCOPED_TRACE ("density " + std::to_string (c.density) + " scale " + std::to_string (c.scale) + " span "
                          + std::to_string (c.span) + " seed " + std::to_string (seed));
            const auto& intervals = scaleIntervals (c.scale);
            // Every offset the pool may hold. The octave is put in by hand because the scale's own
            // intervals reach 12 only from the second octave on; with a span of 2, interval 3 adds
            // 3 and 15.
            std::set<int> candidates { 12 };
            for (int k = 0; k < c.span; ++k)
                for (const int i : intervals)
                    candidates.insert (i + 12 * k);

            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            // A copy, so that reading the bit leaves rng at the state funkPitchPool starts from.
            // The pool's size hangs on the lowest bit of that first draw.
            auto bitRng = rng;
            const auto oddBit = bitRng.nextUInt() & 1u;

            const auto pool = funkPitchPool (rng, intervals, c.density, c.span);
            EXPECT_TRUE (std::is_sorted (pool.begin(), pool.end()));
            // A set drops repeats, so equal sizes mean that the pool has no duplicates.
            EXPECT_EQ (std::set<int> (pool.begin(), pool.end()).size(), pool.size());
            EXPECT_NE (std::find (pool.begin(), pool.end(), 0), pool.end());
            EXPECT_NE (std::find (pool.begin(), pool.end(), 12), pool.end());
            for (const int e : pool)
                EXPECT_EQ (candidates.count (e), 1u) << e;
            if (c.density == 0.0f)
                EXPECT_EQ (pool.size(), 5u + oddBit);
            sizes.insert (pool.size());
        }
        EXPECT_EQ (sizes, c.sizes);
    }
}

TEST (FunkDisco, SteadyPulseBars)
{
    struct Case
    {
        int first;
        int interval;
        std::vector<int> steps;
    };
    const Case cases[] = {
        { 0, 2, { 0, 2, 4, 6, 8, 10, 12, 14 } },
        { 2, 3, { 2, 5, 8, 11, 14 } },
        { 4, 4, { 4, 8, 12 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("first " + std::to_string (c.first) + " interval " + std::to_string (c.interval));

        // Find a seed whose first draws make this pulse, then check the rhythm built from it.
        int found = 0;
        for (int seed = 1; seed < 200000 && found == 0; ++seed)
        {
            // Replays the opening draws of funkRhythm in their order. The bounded draw happens
            // only when u is 0.74 or more, and the second chance only when the first fails;
            // drawing either one unconditionally would shift the draws after it and find seeds for
            // other rhythms.
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            const float u = rng.nextFloat();
            // The bounded draw is 0 or 1, so a late start falls on step 2 or 4.
            const int first = u < 0.74f ? 0 : 2 * static_cast<int> (rng.nextBounded (2)) + 2;
            const float pulse = rng.nextFloat();
            if (first != c.first || ! (pulse < 0.12f))
                continue;
            const bool two = rng.chance (0.7f);
            const int interval = two ? 2 : (rng.chance (0.5f) ? 3 : 4);
            if (interval == c.interval)
                found = seed;
        }
        // Seed 0 is left out of the search, so 0 can stand for no match. The rarest case, start 4
        // with interval 4, needs about 0.13 * 0.12 * 0.15, or one seed in some 430, far within the
        // limit.
        ASSERT_NE (found, 0);

        // The search has used up draws, so the rhythm starts from a new generator with the same
        // seed.
        auto rng = Pcg32::seed (static_cast<uint32_t> (found));
        EXPECT_EQ (funkRhythm (rng, 0.5f), c.steps);
    }
}

TEST (FunkDisco, RhythmStartsEarlyAndMovesInGapsOfOneToSixSteps)
{
    for (const float density : { 0.0f, 0.5f, 1.0f })
    {
        // Collected per density: the starts 0, 2 and 4 must all occur within the 500 seeds, and no
        // others.
        std::set<int> firsts;
        for (int seed = 1; seed <= 500; ++seed)
        {
            SCOPED_TRACE ("density " + std::to_string (density) + " seed " + std::to_string (seed));
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            const auto steps = funkRhythm (rng, density);
            // Has to stop the test here, as front and back on an empty vector are undefined.
            ASSERT_FALSE (steps.empty());
            firsts.insert (steps.front());
            EXPECT_LE (steps.back(), 15);
            for (size_t i = 1; i < steps.size(); ++i)
            {
                EXPECT_GE (steps[i] - steps[i - 1], 1);
                EXPECT_LE (steps[i] - steps[i - 1], 6);
            }
        }
        EXPECT_EQ (firsts, (std::set<int> { 0, 2, 4 }));
    }
}

TEST (FunkDisco, PickPitchStaysInThePool)
{
    const std::vector<int> pool { 0, 3, 5, 7, 10, 12, 15, 19 };
    for (int seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE (seed);
        auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
        auto expectedRng = rng;
        // The pick must use exactly one float, whatever the pool and arguments, so the reference
        // state is moved on by one.
        expectedRng.nextFloat();
        // The last three arguments sweep 0 to 19, 0 to 15 and -1 to 1 as the seed runs.
        const int p = funkPickPitch (rng, pool, seed % 20, seed % 16, seed % 3 - 1);
        EXPECT_NE (std::find (pool.begin(), pool.end(), p), pool.end()) << p;
        EXPECT_EQ (rng.state, expectedRng.state);

        // An empty pool has nothing to weigh: the root, without a draw.
        auto emptyRng = Pcg32::seed (static_cast<uint32_t> (seed));
        const auto before = emptyRng.state;
        EXPECT_EQ (funkPickPitch (emptyRng, {}, 7, 3, 1), 0);
        EXPECT_EQ (emptyRng.state, before);
    }
}

TEST (FunkDisco, AssignPitchesCarriesThePreviousOffsetOn)
{
    const std::vector<int> pool { 0, 3, 7, 10, 12, 15 };
    const std::vector<int> rhythm { 0, 3, 6, 8, 11, 14 };
    for (int seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE (seed);
        auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
        int previous = 0;
        const auto bar = funkAssignPitches (rng, rhythm, pool, previous);
        ASSERT_EQ (bar.size(), rhythm.size());
        for (size_t i = 0; i < bar.size(); ++i)
            EXPECT_EQ (bar[i].first, rhythm[i]);
        // The last argument is both read and written: after the call it holds the bar's last
        // offset, from which the next bar can go on.
        EXPECT_EQ (previous, bar.back().second);
    }
}

TEST (FunkDisco, VelocitiesAndSnappedLengths)
{
    // Without swing and slides every length is a snapped length, possibly cut to the next onset,
    // which lies a whole number of steps away.
    const std::set<int> snapped { 120, 180, 240, 360, 420, 480, 600, 720 };
    for (int seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE (seed);
        auto s = funkSettings (seed);
        s.bars = 4;
        s.density = static_cast<float> (seed % 5) * 0.25f;
        s.length = static_cast<float> (seed % 3) * 0.5f;
        const auto p = generate (s);
        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            const auto& n = p.notes[i];
            EXPECT_TRUE (n.velocity == 118 || n.velocity == 86 || n.velocity == 110 || n.velocity == 100) << n.velocity;
            EXPECT_EQ (snapped.count (n.lengthTicks), 1u) << n.lengthTicks;
            if (i + 1 < p.notes.size())
            {
                // With notes one step apart the gap is 240, which leaves room for lengths of 0.5,
                // 0.75 or 1 step.
                const int gap = p.notes[i + 1].startTick - n.startTick;
                EXPECT_LE (n.lengthTicks, gap);
                if (gap == ticksPerStep)
                    EXPECT_TRUE (n.lengthTicks == 120 || n.lengthTicks == 180 || n.lengthTicks == 240) << n.lengthTicks;
            }
        }
    }
}

TEST (FunkDisco, LayoutCallAnswerCallAndAnOccasionalFourthBar)
{
    int differentC = 0;
    for (int seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE (seed);
        auto s = funkSettings (seed);
        s.density = 0.7f;
        s.swing = 0.5f;
        const int swing = swingTicks (s.swing);

        s.bars = 1;
        const auto one = generate (s);
        s.bars = 2;
        const auto two = generate (s);
        s.bars = 4;
        const auto four = generate (s);

        // The number of bars must not disturb the draws for the earlier ones: the same seed gives
        // the same first bar at one, two and four bars.
        EXPECT_EQ (barLine (one, 0, swing), barLine (two, 0, swing));
        EXPECT_EQ (barLine (four, 0, swing), barLine (two, 0, swing));
        EXPECT_EQ (barLine (four, 1, swing), barLine (two, 1, swing));
        // The third bar repeats the first in steps and pitches. The fourth is compared with the
        // second, which it repeats unless it was rebuilt.
        EXPECT_EQ (barLine (four, 2, swing), barLine (four, 0, swing));
        differentC += barLine (four, 3, swing) != barLine (four, 1, swing) ? 1 : 0;
    }
    // The fourth bar is rebuilt in 31 % of four-bar lines, and a rebuild may keep every pitch.
    EXPECT_GT (differentC, 30);
    // 31 % of 300 seeds is 93, and rebuilds that change nothing pull the count below it. The seeds
    // are fixed, so the count moves only when the generator does.
    EXPECT_LT (differentC, 93);
}

TEST (FunkDisco, PatternInvariantsOverASweep)
{
    for (int seed = 1; seed <= 400; ++seed)
    {
        auto s = funkSettings (seed * 3119);
        s.density = static_cast<float> (seed % 11) / 10.0f;
        s.scale = seed % 6;
        s.key = seed % 12;
        s.octaveSpan = 1 + seed % 3;
        // Remainders 0, 1 and 2 give 1, 2 and 4 bars.
        s.bars = seed % 3 == 0 ? 1 : (seed % 3 == 1 ? 2 : 4);
        s.swing = static_cast<float> (seed % 7) / 6.0f;
        s.slide = static_cast<float> (seed % 4) / 3.0f;
        s.length = static_cast<float> (seed % 5) / 4.0f;
        s.baseNote = 24 + 12 * (seed % 4);
        SCOPED_TRACE ("seed " + std::to_string (s.seed));

        const auto p = generate (s);
        test::expectWellFormed (p, s);
        ASSERT_GE (p.notes.size(), static_cast<size_t> (s.bars));

        const int root = s.baseNote + s.key;
        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            const auto& n = p.notes[i];
            // The root is the lowest pitch allowed. Above it, a span of 2 reaches at most root +
            // 23, because intervals below 12 are raised by one octave at most.
            EXPECT_GE (n.note, root);
            // The pool holds the octave even with one octave of span.
            EXPECT_LE (n.note, root + (s.octaveSpan == 1 ? 12 : 12 * s.octaveSpan - 1));

            // Every note ends by the next onset unless it slides into it.
            if (i + 1 < p.notes.size() && ! p.notes[i + 1].slide)
                EXPECT_LE (n.startTick + n.lengthTicks, p.notes[i + 1].startTick);
        }
    }
}
