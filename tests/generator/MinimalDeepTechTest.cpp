/*
 * Checks the generator behind style 2, first piece by piece and then through `generate`. The
 * helpers undo what generation adds: they turn ticks and MIDI notes back into steps and offsets
 * from the root, rebuild the pitch pool from the seed, and count how many raw numbers a call
 * consumed. The unit tests compare shares and draw counts with fixed expectations. The pattern
 * tests generate the same seed with different settings and compare the bars, which works only
 * while the order of draws stays the same.
 */
#include "generator/MinimalDeepTech.h"
#include "PatternChecks.h"

#include "generator/Generator.h"
#include "generator/MusicalTime.h"
#include "generator/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

using namespace blyx;

namespace
{
    // Key, scale and octave span follow from the seed alone. Two calls with the same seed
    // therefore differ only in the arguments passed, which the tests comparing one, two and four
    // bars depend on. Seed 14, for example, gives key 2 and an octave span of 3.
    GeneratorSettings deepTechSettings (int seed, int bars, float density, float length, float slide, float swing)
    {
        GeneratorSettings s;
        s.style = 2;
        s.seed = seed;
        s.bars = bars;
        s.density = density;
        s.length = length;
        s.slide = slide;
        s.swing = swing;
        s.key = seed % 12;
        s.scale = seed % numScales;
        s.octaveSpan = 1 + seed % 3;
        s.baseNote = 36;
        return s;
    }

    // The pool is the first thing a deep-tech line draws, so a fresh generator rebuilds it.
    std::vector<int> poolOf (const GeneratorSettings& s)
    {
        // Seed, scale and density must match those of the generated line, and nothing may be drawn
        // before the pool, otherwise a different pool comes out.
        auto rng = Pcg32::seed (static_cast<uint32_t> (s.seed));
        return deepTechPitchPool (rng, scaleIntervals (s.scale), s.density);
    }

    // (step within the bar, offset) of every note of one bar.
    BarPattern barOf (const Pattern& p, const GeneratorSettings& s, int bar)
    {
        const int swing = swingTicks (s.swing);
        BarPattern result;
        for (const auto& n : p.notes)
        {
            const int step = stepOfTick (n.startTick, swing);
            // Taking off key and base note leaves the offset from the root: note 41 with key 2 and
            // base note 36 becomes 3. Offsets below the root stay negative.
            if (step / 16 == bar)
                result.emplace_back (step % 16, n.note - s.key - s.baseNote);
        }
        return result;
    }

    // Drops the pitches, so bars can be compared by rhythm alone.
    std::set<int> stepsOf (const BarPattern& bar)
    {
        std::set<int> steps;
        for (const auto& entry : bar)
            steps.insert (entry.first);
        return steps;
    }

    // Steps a copy of the earlier generator forward until its state meets the later one and
    // returns the number of raw draws in between, 0 if nothing was drawn. `before` is taken by
    // value, so the caller's generator stays where it is. A result of -1 means no match within the
    // first 1000 states and so fails any comparison with an expected count.
    int drawsBetween (Pcg32 before, const Pcg32& after)
    {
        for (int n = 0; n < 1000; ++n)
        {
            if (before.state == after.state)
                return n;
            before.nextUInt();
        }
        return -1;
    }
} // namespace

TEST (MinimalDeepTechStyle, NoteCountAddsOneBoundedDraw)
{
    struct Case
    {
        float density;
        int fewest;
    };
    // The listed values fit 3 + 7 * density with the product rounded to the nearest integer: 0.5
    // gives 3.5, rounded to 4, so 7 notes, and 0.64 gives 4.48, rounded to 4, so 7 again. The draw
    // then adds 0 or 1.
    const Case cases[] = { { 0.0f, 3 }, { 0.2f, 4 }, { 0.5f, 7 }, { 0.64f, 7 }, { 1.0f, 10 } };
    for (const auto& c : cases)
    {
        std::set<int> counts;
        for (int seed = 1; seed <= 40; ++seed)
        {
            SCOPED_TRACE ("density " + std::to_string (c.density) + " seed " + std::to_string (seed));
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            const auto before = rng;
            counts.insert (deepTechNoteCount (rng, c.density));
            EXPECT_EQ (drawsBetween (before, rng), 1);
        }
        EXPECT_EQ (counts, (std::set<int> { c.fewest, c.fewest + 1 }));
    }
}

TEST (MinimalDeepTechStyle, RhythmPicksDistinctWeightedSteps)
{
    struct Case
    {
        int count;
        size_t size;
    };
    // Zero and negative counts give an empty rhythm, and counts beyond 16 stop at 16 because a
    // step can be picked only once.
    const Case cases[] = { { 0, 0 }, { -3, 0 }, { 1, 1 }, { 6, 6 }, { 16, 16 }, { 20, 16 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("count " + std::to_string (c.count));
        auto rng = Pcg32::seed (99);
        const auto before = rng;
        const auto steps = deepTechRhythm (rng, c.count);
        EXPECT_EQ (steps.size(), c.size);
        // One draw per picked step, so an empty rhythm leaves the generator untouched and a
        // request for 20 costs 16 draws.
        EXPECT_EQ (drawsBetween (before, rng), static_cast<int> (c.size));
        EXPECT_TRUE (std::is_sorted (steps.begin(), steps.end()));
        EXPECT_EQ (std::set<int> (steps.begin(), steps.end()).size(), steps.size());
        for (const int step : steps)
        {
            EXPECT_GE (step, 0);
            EXPECT_LT (step, 16);
        }
    }

    // The downbeat leads, step 7 follows; the weights sum to 7.34.
    struct Share
    {
        int step;
        double share;
    };
    const Share shares[] = { { 0, 1.0 / 7.34 }, { 7, 0.73 / 7.34 }, { 14, 0.57 / 7.34 }, { 1, 0.18 / 7.34 } };
    std::array<int, 16> hits {};
    auto rng = Pcg32::seed (4242);
    constexpr int draws = 30000;
    // Asking for a single step shows the plain weights. With more steps, those already taken would
    // drop out and shift the shares of the rest.
    for (int i = 0; i < draws; ++i)
        ++hits[static_cast<size_t> (deepTechRhythm (rng, 1).front())];
    for (const auto& s : shares)
    {
        SCOPED_TRACE ("step " + std::to_string (s.step));
        // The expected share of step 0 is about 0.136 and that of step 1 about 0.025. Over 30000
        // draws the deviation is near 0.002, so 0.01 is a wide margin that still tells the weights
        // apart.
        EXPECT_NEAR (static_cast<double> (hits[static_cast<size_t> (s.step)]) / draws, s.share, 0.01);
    }
}

TEST (MinimalDeepTechStyle, PickPitchLiftsAnOctaveMostOftenOnStepSeven)
{
    struct Case
    {
        std::vector<int> pool;
        int step;
        double liftShare;
        int draws;
    };
    // A pool of one leaves the walk no choice, so only the octave lift can change the result. The
    // pool with -2 expects no lift and one draw fewer, as notes below the root are not raised.
    const Case cases[] = {
        { { 0 }, 7, 0.26, 2 },
        { { 0 }, 3, 0.1, 2 },
        { { 0 }, 0, 0.1, 2 },
        { { -2 }, 7, 0.0, 1 },
    };
    constexpr int calls = 20000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("pool " + std::to_string (c.pool.front()) + " step " + std::to_string (c.step));
        auto rng = Pcg32::seed (321);
        int lifts = 0;
        for (int i = 0; i < calls; ++i)
        {
            const auto before = rng;
            const int offset = deepTechPickPitch (rng, c.pool, 0, c.step);
            // Checked on every call, because a draw count that depended on the outcome would shift
            // all later notes of a line.
            ASSERT_EQ (drawsBetween (before, rng), c.draws);
            if (offset == c.pool.front() + 12)
                ++lifts;
            else
                ASSERT_EQ (offset, c.pool.front());
        }
        EXPECT_NEAR (static_cast<double> (lifts) / calls, c.liftShare, 0.01);
    }
}

TEST (MinimalDeepTechStyle, PitchPoolSizeFollowsDensity)
{
    struct Case
    {
        float density;
        int smallest;
    };
    // Exactly 0.55 is not above the threshold.
    const Case cases[] = { { 0.0f, 4 }, { 0.55f, 4 }, { 0.56f, 5 }, { 1.0f, 5 } };
    for (const auto& c : cases)
    {
        for (int scale = 0; scale < numScales; ++scale)
        {
            const auto& intervals = scaleIntervals (scale);
            for (int seed = 1; seed <= 100; ++seed)
            {
                SCOPED_TRACE ("density " + std::to_string (c.density) + " scale " + std::to_string (scale) + " seed "
                              + std::to_string (seed));
                auto probe = Pcg32::seed (static_cast<uint32_t> (seed));
                // The pool's first draw decides between the smaller size and one more. Repeating
                // it on a separate generator with the same seed predicts the target: density 0.56
                // aims for 5 or 6 notes.
                const auto target = static_cast<size_t> (c.smallest) + probe.nextBounded (2);

                auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
                const auto pool = deepTechPitchPool (rng, intervals, c.density);
                // The major and pentatonic scales hold rarely picked notes, so forty attempts
                // can fall short of the target there.
                if (scale <= 3)
                    EXPECT_EQ (pool.size(), target);
                else
                    EXPECT_LE (pool.size(), target);
                EXPECT_EQ (pool.front(), 0);
                EXPECT_EQ (std::set<int> (pool.begin(), pool.end()).size(), pool.size());
                for (const int p : pool)
                {
                    const bool inPlace = std::find (intervals.begin(), intervals.end(), p) != intervals.end();
                    // A negative entry must be a scale note moved down an octave: -2 is valid only
                    // if the scale contains 10 and `deepTechDropsOctave` accepts -2.
                    const bool dropped = p < 0 && deepTechDropsOctave (p)
                                         && std::find (intervals.begin(), intervals.end(), p + 12) != intervals.end();
                    EXPECT_TRUE (inPlace || dropped) << p;
                }
            }
        }
    }
}

TEST (MinimalDeepTechStyle, PatternsKeepTheirInvariants)
{
    struct Case
    {
        int bars;
        float density;
        float length;
        float slide;
        float swing;
    };
    const Case cases[] = {
        { 1, 0.0f, 0.0f, 0.0f, 0.0f }, { 2, 0.5f, 0.5f, 0.5f, 0.3f }, { 4, 1.0f, 1.0f, 1.0f, 1.0f },
        { 4, 0.3f, 0.2f, 0.8f, 0.6f }, { 2, 0.9f, 0.0f, 1.0f, 0.0f },
    };
    std::set<int> velocities;
    for (const auto& c : cases)
    {
        for (int seed = 1; seed <= 120; ++seed)
        {
            const auto s = deepTechSettings (seed * 11 + 5, c.bars, c.density, c.length, c.slide, c.swing);
            SCOPED_TRACE ("bars " + std::to_string (c.bars) + " density " + std::to_string (c.density) + " seed "
                          + std::to_string (s.seed));
            const auto p = generate (s);
            test::expectWellFormed (p, s);
            ASSERT_FALSE (p.notes.empty());

            // A walk lands on a pool note or, from the root up, an octave above one.
            const auto pool = poolOf (s);
            // A pool of 0, 3 and -2 makes 0, 3, -2, 12 and 15 reachable. The octave above -2 is
            // left out, so a note at 10 would fail.
            std::set<int> reachable (pool.begin(), pool.end());
            for (const int q : pool)
                if (q >= 0)
                    reachable.insert (q + 12);

            const int w = swingTicks (s.swing);
            for (size_t i = 0; i < p.notes.size(); ++i)
            {
                const auto& n = p.notes[i];
                EXPECT_GE (n.velocity, 86);
                EXPECT_LE (n.velocity, 100);
                velocities.insert (n.velocity);
                EXPECT_EQ (reachable.count (n.note - s.key - s.baseNote), 1u);

                if (i == 0)
                    continue;
                const auto& before = p.notes[i - 1];
                const int gap = n.startTick - before.startTick;
                // The note before a slide may be held into it, so the length rule does not apply
                // to this pair.
                if (n.slide)
                    continue;
                // Neighbouring steps lie 240 + w ticks apart from an even to an odd step and 240 -
                // w the other way, which is 400 and 80 at full swing. With the slide amount at 1,
                // such a pair may go without a slide only if both notes have the same pitch.
                if (c.slide >= 1.0f && (gap == 240 + w || gap == 240 - w))
                {
                    EXPECT_EQ (n.note, before.note);
                }
                else
                {
                    // Without a slide a note ends before the next one starts.
                    EXPECT_LT (before.startTick + before.lengthTicks, n.startTick);
                }
            }
        }
    }
    // The range 86 to 100 holds 15 values, so together with the limits above every one of them
    // must have occurred.
    EXPECT_EQ (velocities.size(), 15u);
}

TEST (MinimalDeepTechStyle, BarANoteCountFollowsDensity)
{
    struct Case
    {
        float density;
        std::set<size_t> counts;
    };
    const Case cases[] = { { 0.0f, { 3, 4 } }, { 1.0f, { 10, 11 } } };
    for (const auto& c : cases)
    {
        std::set<size_t> seen;
        for (int seed = 1; seed <= 60; ++seed)
        {
            SCOPED_TRACE ("density " + std::to_string (c.density) + " seed " + std::to_string (seed));
            // With one bar the pattern is bar A alone, so its size must equal the drawn note
            // count; a note lost or added during assembly would show up here.
            const auto p = generate (deepTechSettings (seed, 1, c.density, 0.5f, 0.5f, 0.2f));
            EXPECT_EQ (c.counts.count (p.notes.size()), 1u);
            seen.insert (p.notes.size());
        }
        EXPECT_EQ (seen, c.counts);
    }
}

TEST (MinimalDeepTechStyle, FourBarsPlayABAC)
{
    int rebuiltC = 0;
    int extraNotes = 0;
    for (int seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto s4 = deepTechSettings (seed, 4, 0.6f, 0.5f, 0.5f, 0.3f);
        const auto s2 = deepTechSettings (seed, 2, 0.6f, 0.5f, 0.5f, 0.3f);
        const auto four = generate (s4);
        const auto two = generate (s2);

        const auto a = barOf (four, s4, 0);
        const auto b = barOf (four, s4, 1);
        const auto c = barOf (four, s4, 3);
        EXPECT_EQ (barOf (four, s4, 2), a);

        // B and C come before the C draw, so two bars play the same A and B.
        EXPECT_EQ (barOf (two, s2, 0), a);
        EXPECT_EQ (barOf (two, s2, 1), b);

        // B thins A and may add one step of its own; C thins B.
        const auto stepsA = stepsOf (a);
        const auto stepsB = stepsOf (b);
        int added = 0;
        for (const int step : stepsB)
            added += stepsA.count (step) == 0 ? 1 : 0;
        // B may drop any number of A's steps, but at most one of its steps may be new.
        EXPECT_LE (added, 1);
        extraNotes += added;

        // Thinning must leave at least one note; an empty C would also let the loop below pass
        // without checking anything.
        ASSERT_FALSE (c.empty());
        for (const int step : stepsOf (c))
            EXPECT_EQ (stepsB.count (step), 1u);
        // Compares pitches as well as steps, while the loop above ties only C's steps to B.
        if (c != b)
            ++rebuiltC;
    }
    EXPECT_GT (extraNotes, 30);
    EXPECT_GT (rebuiltC, 30);
}

TEST (MinimalDeepTechStyle, OneBarStillDrawsBarB)
{
    // Bar B is drawn whatever the bar count, so a one-bar line is the first bar of the two-bar
    // line note for note, velocities included; only its last length meets the loop end instead.
    for (int seed = 1; seed <= 100; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto one = generate (deepTechSettings (seed, 1, 0.7f, 0.6f, 0.0f, 0.2f));
        const auto two = generate (deepTechSettings (seed, 2, 0.7f, 0.6f, 0.0f, 0.2f));

        // Guards the index into the longer pattern, both in the loop and in the check after it.
        ASSERT_LT (one.notes.size(), two.notes.size());
        for (size_t i = 0; i < one.notes.size(); ++i)
        {
            EXPECT_EQ (one.notes[i].startTick, two.notes[i].startTick);
            EXPECT_EQ (one.notes[i].note, two.notes[i].note);
            EXPECT_EQ (one.notes[i].velocity, two.notes[i].velocity);
            if (i + 1 < one.notes.size())
                EXPECT_EQ (one.notes[i].lengthTicks, two.notes[i].lengthTicks);
        }
        // The first extra note has to lie in the second bar, which shows that the first bar has no
        // further notes in the two-bar line.
        EXPECT_GE (two.notes[one.notes.size()].startTick, ticksPerBar);
    }
}

TEST (MinimalDeepTechStyle, NoteLengthsFollowTheLengthAmount)
{
    struct Case
    {
        float length;
        int shortest;
        int longest;
    };
    // Without slides a note is its drawn length, cut one tick before the next onset.
    const Case cases[] = { { 0.0f, 420, 420 }, { 0.5f, 315, 525 }, { 1.0f, 210, 630 } };
    for (const auto& c : cases)
    {
        for (int seed = 1; seed <= 80; ++seed)
        {
            SCOPED_TRACE ("length " + std::to_string (c.length) + " seed " + std::to_string (seed));
            const auto p = generate (deepTechSettings (seed, 4, 0.5f, c.length, 0.0f, 0.5f));
            for (size_t i = 0; i < p.notes.size(); ++i)
            {
                const auto& n = p.notes[i];
                // Only a following onset costs the extra tick; the last note may reach the loop
                // end exactly. At swing 0.5 the delay is 80 ticks, so an odd step followed at once
                // by an even one has a gap of 160 and a room of 159.
                const int room = i + 1 < p.notes.size() ? p.notes[i + 1].startTick - n.startTick - 1
                                                        : p.totalTicks - n.startTick;
                EXPECT_LE (n.lengthTicks, std::min (c.longest, room));
                // Where the room is smaller than the shortest length, both limits become the room
                // and the length is fixed exactly.
                EXPECT_GE (n.lengthTicks, std::min (c.shortest, room));
                if (c.shortest == c.longest)
                    EXPECT_EQ (n.lengthTicks, std::min (c.longest, room));
            }
        }
    }
}
