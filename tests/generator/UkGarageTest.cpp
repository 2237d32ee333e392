/*
 * Tests the UK garage bass generator from its parts up to whole patterns. The early tests call the
 * single stages with a seeded Pcg32: weights, pitch pool, rhythm, pitch choice, answer bar,
 * one-note change and note length. Several also compare the generator state afterwards, because
 * the number of draws a stage spends shifts everything drawn after it. The last two tests run
 * generate() on full settings and check note spacing, slides and the repetition of bars. Offsets
 * are semitones from the root, and a bar has 16 steps of 240 ticks.
 */
#include "generator/Generator.h"
#include "PatternChecks.h"
#include "generator/MusicalTime.h"
#include "generator/Tables.h"
#include "generator/UkGarage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

using namespace blyx;

namespace
{
    // The scale follows the seed (0 to 5 for positive seeds), so a loop over seeds also walks
    // through the scales. Tests that need other swing, slide or length values overwrite them
    // afterwards.
    GeneratorSettings garageSettings (int seed, float density, int span, int bars)
    {
        GeneratorSettings s;
        s.style = 5;
        s.seed = seed;
        s.density = density;
        s.octaveSpan = span;
        s.bars = bars;
        s.key = 0;
        s.scale = seed % 6;
        s.baseNote = 36;
        s.slide = 0.6f;
        s.swing = 0.35f;
        s.length = 0.5f;
        return s;
    }

    // (step in bar, note) of one bar of a pattern.
    std::vector<std::pair<int, int>> barContent (const Pattern& p, int bar, int swing)
    {
        std::vector<std::pair<int, int>> content;
        for (const auto& n : p.notes)
        {
            // Mapping ticks back to steps removes the swing delay, so bars can be compared by
            // position. Step 35, for example, is step 3 of bar 2.
            const int step = stepOfTick (n.startTick, swing);
            if (step / 16 == bar)
                content.emplace_back (step % 16, n.note);
        }
        return content;
    }

    // Gives text such as "(0,0)(3,7)", used both to label failures and to compare two bars
    // readably. An empty bar gives an empty string.
    std::string describe (const BarPattern& bar)
    {
        std::string text;
        for (const auto& [step, offset] : bar)
            text += "(" + std::to_string (step) + "," + std::to_string (offset) + ")";
        return text;
    }
} // namespace

TEST (UkGarage, WeightTables)
{
    for (int step = 0; step < 16; ++step)
    {
        SCOPED_TRACE (step);
        // Five steps must stay under 0.12 and the other eleven at or above it, so a weight moved
        // across that limit fails in either direction.
        const bool weak = step == 1 || step == 5 || step == 7 || step == 13 || step == 15;
        EXPECT_EQ (ukGarageStepWeight (step) < 0.12f, weak);
    }

    struct Case
    {
        int offset;
        float weight;
    };
    // The weights are not symmetric around the root: 12 weighs 4.5 but -12 only 2.3. The last
    // three rows, 14, -3 and 24, share the same low weight of 0.3.
    const Case cases[] = { { 0, 39.1f }, { 8, 6.1f }, { 12, 4.5f }, { 17, 0.7f }, { -5, 4.9f }, { -12, 2.3f },
                           { -17, 0.9f }, { 14, 0.3f }, { -3, 0.3f }, { 24, 0.3f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offset);
        EXPECT_EQ (ukGarageIntervalWeight (c.offset), c.weight);
    }
}

TEST (UkGarage, PitchPoolSizeCandidatesAndDraws)
{
    struct Case
    {
        float density;
        int span;
        int attempts;
    };
    // Attempts grow with density whatever the span. The rows 0.22 and 0.23 sit on either side of
    // the point where 4 attempts become 5.
    const Case cases[] = { { 0.0f, 1, 4 }, { 0.22f, 1, 4 }, { 0.23f, 1, 5 }, { 0.5f, 1, 5 },
                           { 1.0f, 1, 6 }, { 0.0f, 2, 4 }, { 0.7f, 2, 6 }, { 1.0f, 3, 6 } };
    for (const auto& c : cases)
    {
        for (int scale = 0; scale < numScales; ++scale)
        {
            const auto& intervals = scaleIntervals (scale);
            std::set<int> allowed { 0 };
            // Span 1 covers octaves 0 and 1, span 2 covers -1 to 1, and span 3 covers -1 to 2. The
            // bounds then cut the top: an interval of 10 in octave 2 would be 34, above 24, and is
            // left out.
            for (int o = c.span < 2 ? 0 : -1; o <= std::clamp (c.span - 1, 1, 2); ++o)
                for (const int i : intervals)
                    if (i + 12 * o >= -17 && i + 12 * o <= 24)
                        allowed.insert (i + 12 * o);
            // These offsets are allowed even when the scale lacks them: -5 for span 1, and the
            // octaves on both sides of the root from span 2 on.
            if (c.span < 2)
                allowed.insert (-5);
            else
                allowed.insert ({ -12, 12 });

            for (uint32_t seed = 1; seed <= 60; ++seed)
            {
                SCOPED_TRACE ("density " + std::to_string (c.density) + " span " + std::to_string (c.span)
                              + " scale " + std::to_string (scale) + " seed " + std::to_string (seed));
                auto rng = Pcg32::seed (seed);
                const auto pool = ukGaragePitchPool (rng, intervals, c.density, c.span);

                // Sorted, without duplicates and with the root exactly once: these hold for every
                // density, span and scale tried here.
                EXPECT_TRUE (std::is_sorted (pool.begin(), pool.end()));
                EXPECT_EQ (std::set<int> (pool.begin(), pool.end()).size(), pool.size());
                EXPECT_TRUE (std::count (pool.begin(), pool.end(), 0) == 1);
                for (const int v : pool)
                    EXPECT_EQ (allowed.count (v), 1u) << v;

                // One float per attempt, plus the two octave floats from span 2 on.
                auto expected = Pcg32::seed (seed);
                const int draws = c.attempts + (c.span >= 2 ? 2 : 0);
                for (int i = 0; i < draws; ++i)
                    expected.nextUInt();
                // Equal states prove the number of draws, not just the result. One draw more or
                // less would change whatever is generated next from the same generator.
                EXPECT_EQ (rng.state, expected.state);

                if (c.span == 1)
                {
                    // The root plus one new offset for each attempt, so 4 attempts give exactly
                    // five entries. An attempt that hit an offset already in the pool and added
                    // nothing would fail here.
                    EXPECT_EQ (static_cast<int> (pool.size()), c.attempts + 1);
                    EXPECT_EQ (std::count (pool.begin(), pool.end(), -12), 0);
                }
                else
                {
                    EXPECT_GE (static_cast<int> (pool.size()), c.attempts + 1);
                    // The two octave draws can add at most one entry each, so 4 attempts give five
                    // to seven entries.
                    EXPECT_LE (static_cast<int> (pool.size()), c.attempts + 3);
                }
            }
        }
    }
}

TEST (UkGarage, RhythmShape)
{
    // Starts at 0 so that the first density passes with any non-empty rhythm. The densities below
    // must stay in ascending order, since each mean is compared with the one before.
    double previousMeanSize = 0.0;
    for (const float density : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
    {
        int withPickup = 0;
        int runs = 0;
        size_t steps = 0;
        for (uint32_t seed = 1; seed <= 400; ++seed)
        {
            SCOPED_TRACE ("density " + std::to_string (density) + " seed " + std::to_string (seed));
            auto rng = Pcg32::seed (seed);
            const auto rhythm = ukGarageRhythm (rng, density);

            ASSERT_FALSE (rhythm.empty());
            EXPECT_TRUE (rhythm.front() == 0 || rhythm.front() == 3 || rhythm.front() == 4);
            // Searching for a neighbour pair where the first is greater or equal, and finding
            // none, means the steps strictly ascend. Together with the bound on the last step this
            // keeps the rhythm inside one bar.
            EXPECT_TRUE (std::adjacent_find (rhythm.begin(), rhythm.end(), std::greater_equal<int>()) == rhythm.end());
            EXPECT_LE (rhythm.back(), 15);

            // Gaps are 1 to 9 steps (8 plus the push off a weak step).
            for (size_t i = 1; i < rhythm.size(); ++i)
            {
                // Step 14 is exempt because a pickup may follow a rhythm that ended early: 0, 3,
                // 14 has a gap of 11 and is still valid.
                if (rhythm[i] != 14)
                {
                    EXPECT_LE (rhythm[i] - rhythm[i - 1], 9);
                }
            }

            ++runs;
            steps += rhythm.size();
            if (std::count (rhythm.begin(), rhythm.end(), 14) == 1)
                ++withPickup;
        }
        // Over 400 seeds step 14 must be played sometimes but not in every rhythm, so it remains a
        // matter of chance at both ends of the density range.
        EXPECT_GT (withPickup, 0);
        EXPECT_LT (withPickup, runs);

        // Density shortens the gaps and makes an early end less likely.
        const double meanSize = static_cast<double> (steps) / runs;
        EXPECT_GT (meanSize, previousMeanSize) << "density " << density;
        previousMeanSize = meanSize;
    }
}

TEST (UkGarage, PickPitchWeights)
{
    // Exact results: the previous pitch weighs nothing, so a choice is forced.
    struct Forced
    {
        std::vector<int> palette;
        int previous;
        int expected;
        bool draws;
    };
    // An empty palette gives the root and a single entry is returned even if it repeats the
    // previous pitch, both without a draw. With two entries a number is drawn although only one of
    // them can win.
    const Forced forced[] = {
        { {}, 5, 0, false },
        { { 7 }, 7, 7, false },
        { { -5, 3 }, -5, 3, true },
        { { 0, 12 }, 12, 0, true },
    };
    for (const auto& c : forced)
    {
        SCOPED_TRACE ("previous " + std::to_string (c.previous));
        auto rng = Pcg32::seed (3);
        EXPECT_EQ (ukGaragePickPitch (rng, c.palette, c.previous), c.expected);
        EXPECT_EQ (rng.state != Pcg32::seed (3).state, c.draws);
    }

    // Shares of the first palette entry over many draws.
    struct Share
    {
        std::vector<int> palette;
        int previous;
        double firstShare;
    };
    // Each candidate is weighted by its distance from the previous pitch, and multiples of 12 are
    // multiplied by 0.26. In the first row, 12 weighs 13.1 x 0.26 = 3.406 against 6.16 for 3, a
    // share of about 0.356. In the third row 19 is also an octave away from 7, but it is not an
    // octave of the root and keeps the full 13.1.
    const Share shares[] = {
        { { 12, 3 }, 0, 13.1 * 0.26 / (13.1 * 0.26 + 6.16) },          // octave of the root, damped
        { { 10, 3 }, 0, 1.5875 / (1.5875 + 6.16) },                    // a wide leap against a step
        { { 2, 7, 19 }, 7, 6.16 / (6.16 + 13.1) },                     // the previous pitch weighs nothing
        { { 0, -5, 24 }, 5, 6.16 * 0.26 / (6.16 * 0.26 + 1.5875 + 1.5875 * 0.26) },
    };
    for (const auto& c : shares)
    {
        SCOPED_TRACE ("previous " + std::to_string (c.previous));
        int first = 0;
        const int n = 20000;
        auto rng = Pcg32::seed (11);
        for (int i = 0; i < n; ++i)
            if (ukGaragePickPitch (rng, c.palette, c.previous) == c.palette.front())
                ++first;
        // With 20000 draws the standard error of a share is at most about 0.0035, so 0.015 leaves
        // more than four times that while still exposing a wrong weight.
        EXPECT_NEAR (first / static_cast<double> (n), c.firstShare, 0.015);
    }
}

TEST (UkGarage, AssignPitchesUsesThePoolAndUpdatesThePrevious)
{
    struct Case
    {
        std::vector<int> pool;
        std::vector<int> rhythm;
    };
    const Case cases[] = {
        { { 0 }, { 0, 3, 6, 8, 11, 14 } },
        { { -12, -5, 0, 3, 7, 12 }, { 0, 2, 4, 6, 8, 10, 12, 14 } },
        { { -2, 0, 5, 8, 10 }, { 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { { 0, 12 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
    };
    for (const auto& c : cases)
    {
        for (uint32_t seed = 1; seed <= 200; ++seed)
        {
            SCOPED_TRACE ("pool size " + std::to_string (c.pool.size()) + " seed " + std::to_string (seed));
            auto rng = Pcg32::seed (seed);
            // Passed in as the pitch before the first note and overwritten by the call. The check
            // further down expects it to hold the last pitch of the line, so a caller can carry it
            // into the next bar.
            int previous = 7;
            const auto line = ukGarageAssignPitches (rng, c.rhythm, c.pool, previous);

            // Must stop the test on a mismatch, because the loop below indexes the rhythm by
            // positions in the line.
            ASSERT_EQ (line.size(), c.rhythm.size());
            std::set<int> distinct;
            for (size_t i = 0; i < line.size(); ++i)
            {
                EXPECT_EQ (line[i].first, c.rhythm[i]);
                // The palette may fall back to the root even where the pool lacks nothing else.
                EXPECT_TRUE (line[i].second == 0 || std::count (c.pool.begin(), c.pool.end(), line[i].second) == 1);
                distinct.insert (line[i].second);
            }
            // At most four palette offsets plus one octave.
            EXPECT_LE (distinct.size(), 5u);
            EXPECT_EQ (previous, line.back().second);
            if (c.pool.size() == 1)
            {
                EXPECT_EQ (distinct, std::set<int> { 0 });
            }
        }
    }
}

TEST (UkGarage, AnswerKeepsTheCallAndRepliesInTheSecondHalf)
{
    const std::vector<int> pool { -5, 0, 3, 7, 12 };
    // The second call has nothing in its first half and the third has no notes at all, so the
    // answer cannot rely on finding material to keep.
    const BarPattern calls[] = {
        { { 0, 0 }, { 3, 7 }, { 6, 3 }, { 10, 0 }, { 14, -5 } },
        { { 8, 3 }, { 12, 0 } },
        {},
    };
    for (const auto& call : calls)
    {
        for (uint32_t seed = 1; seed <= 200; ++seed)
        {
            SCOPED_TRACE (describe (call) + " seed " + std::to_string (seed));
            auto rng = Pcg32::seed (seed);
            // No pool offset equals 99, so a call that forgot to update the previous pitch would
            // be noticed.
            int previous = 99;
            const auto answer = ukGarageAnswer (rng, call, pool, 0.5f, previous);

            BarPattern firstHalf;
            // Only steps 0 to 7 of the call are bound to survive. In the first call that is the
            // notes on 0, 3 and 6; those on 10 and 14 give way to the reply.
            for (const auto& pair : call)
                if (pair.first < 8)
                    firstHalf.push_back (pair);

            // At least one reply note is required, even after an empty call. This also guards the
            // comparison below, which reads as many pairs from the answer as the first half holds.
            ASSERT_GT (answer.size(), firstHalf.size());
            EXPECT_TRUE (std::equal (firstHalf.begin(), firstHalf.end(), answer.begin()));
            for (size_t i = firstHalf.size(); i < answer.size(); ++i)
                EXPECT_GT (answer[i].first, 7);
            EXPECT_TRUE (std::is_sorted (answer.begin(), answer.end()));
            EXPECT_EQ (previous, answer.back().second);
        }
    }
}

TEST (UkGarage, ChangeOneNote)
{
    struct Case
    {
        BarPattern line;
        std::vector<int> pool;
        BarPattern expected;
        int draws;
    };
    // Each row leaves one possible outcome, so the expected line does not depend on the seed. The
    // draw count shows how far the call gets: none for an empty line, one for choosing the note,
    // and a second for choosing its new offset when there is one.
    const Case cases[] = {
        { {}, { 0, 7 }, {}, 0 },
        // The only offset of the line and of the pool: nothing to change to.
        { { { 0, 0 }, { 4, 0 } }, { 0 }, { { 0, 0 }, { 4, 0 } }, 1 },
        // The downbeat stays; the other note takes the line's other offset.
        { { { 0, 0 }, { 4, 7 } }, { 0, 3, 7 }, { { 0, 0 }, { 4, 0 } }, 2 },
        // One distinct offset: the pool supplies the new one.
        { { { 0, 3 }, { 2, 3 } }, { 0, 3 }, { { 0, 3 }, { 2, 0 } }, 2 },
        // A single downbeat note may change.
        { { { 0, 5 } }, { 5, 12 }, { { 0, 12 } }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.line));
        auto rng = Pcg32::seed (5);
        EXPECT_EQ (describe (ukGarageChangeOneNote (rng, c.line, c.pool)), describe (c.expected));
        auto expected = Pcg32::seed (5);
        for (int i = 0; i < c.draws; ++i)
            expected.nextUInt();
        EXPECT_EQ (rng.state, expected.state);
    }

    const BarPattern line { { 0, 0 }, { 3, 7 }, { 6, 3 }, { 10, 0 } };
    // The pool also holds -5 and 12, which the line does not use. With three distinct offsets in
    // the line the new pitch must come from those, so neither may appear below.
    const std::vector<int> pool { -5, 0, 3, 7, 12 };
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE (seed);
        auto rng = Pcg32::seed (seed);
        const auto changed = ukGarageChangeOneNote (rng, line, pool);
        ASSERT_EQ (changed.size(), line.size());
        int differences = 0;
        for (size_t i = 0; i < line.size(); ++i)
        {
            EXPECT_EQ (changed[i].first, line[i].first);
            if (changed[i].second != line[i].second)
            {
                ++differences;
                // Index 0 is the downbeat, which stays fixed as long as the line has other notes.
                EXPECT_NE (i, 0u);
                EXPECT_TRUE (changed[i].second == 0 || changed[i].second == 3 || changed[i].second == 7);
            }
        }
        // Exactly one difference, never zero: the chosen note may not be given its old pitch
        // again, otherwise the bar would be an unchanged repeat.
        EXPECT_EQ (differences, 1);
        EXPECT_FALSE (sameBar (changed, line));
    }
}

TEST (UkGarage, NoteLengthByRoom)
{
    struct Case
    {
        int room;
        float length;
        std::set<int> results;
        double fillShare;
    };
    // The share of notes that fill the whole room is (length x 1.57 + 0.45) times a factor that
    // depends on the room, capped at 0.97. Room 720 at length 0.5 gives 1.235 x 0.43, about 0.53.
    // Rooms of 3000 and 3840 use the same alternatives and factor as 1920.
    const Case cases[] = {
        { 130, 0.0f, { 130, 120 }, 0.45 * 0.82 },
        { 240, 0.0f, { 240, 120 }, 0.45 * 0.82 },
        { 240, 1.0f, { 240, 120 }, 0.97 },
        { 480, 0.5f, { 480, 240, 360 }, 0.97 }, // 1.0004 before the cap
        { 720, 0.5f, { 720, 480, 240, 600 }, (0.5 * 1.57 + 0.45) * 0.43 },
        { 960, 0.5f, { 960, 720, 480, 840 }, (0.5 * 1.57 + 0.45) * 0.65 },
        { 1200, 0.0f, { 1200, 720, 240 }, 0.45 * 0.3 },
        { 1200, 1.0f, { 1200, 720, 240 }, 2.02 * 0.3 },
        { 1440, 0.5f, { 1440, 720, 960, 480 }, (0.5 * 1.57 + 0.45) * 0.61 },
        { 1680, 0.5f, { 1680, 720, 960, 480 }, (0.5 * 1.57 + 0.45) * 0.57 },
        { 1920, 0.5f, { 1920, 960, 480, 1440, 720 }, (0.5 * 1.57 + 0.45) * 0.4 },
        { 3840, 0.0f, { 3840, 960, 480, 1440, 720 }, 0.45 * 0.4 },
        { 3000, 0.0f, { 3000, 960, 480, 1440, 720 }, 0.45 * 0.4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("room " + std::to_string (c.room) + " length " + std::to_string (c.length));
        auto rng = Pcg32::seed (21);
        std::set<int> seen;
        int filled = 0;
        const int n = 20000;
        for (int i = 0; i < n; ++i)
        {
            const int result = ukGarageNoteLength (rng, c.room, c.length);
            seen.insert (result);
            // None of a row's shorter lengths equals its room, so this counts only the notes that
            // filled it.
            if (result == c.room)
                ++filled;
        }
        // The whole set must match: no unlisted length may occur, and every listed one must turn
        // up at least once.
        EXPECT_EQ (seen, c.results);
        EXPECT_NEAR (filled / static_cast<double> (n), c.fillShare, 0.015);
    }
}

TEST (UkGarage, PatternInvariants)
{
    for (const int bars : { 1, 2, 4 })
    {
        for (const float density : { 0.0f, 0.45f, 1.0f })
        {
            for (const int span : { 1, 2, 3 })
            {
                for (int seed = 1; seed <= 40; ++seed)
                {
                    auto s = garageSettings (seed * 7919, density, span, bars);
                    s.key = seed % 12;
                    // The cycles of 5, 3 and 4 values share no factor and repeat together only
                    // after 60 seeds, so the 40 seeds meet 40 different mixes of swing, slide and
                    // length.
                    s.swing = static_cast<float> (seed % 5) * 0.25f;
                    s.slide = static_cast<float> (seed % 3) * 0.5f;
                    s.length = static_cast<float> (seed % 4) / 3.0f;
                    SCOPED_TRACE ("bars " + std::to_string (bars) + " density " + std::to_string (density) + " span "
                                  + std::to_string (span) + " seed " + std::to_string (s.seed));

                    const auto p = generate (s);
                    test::expectWellFormed (p, s);
                    ASSERT_FALSE (p.notes.empty());

                    const int w = swingTicks (s.swing);
                    for (size_t i = 0; i < p.notes.size(); ++i)
                    {
                        const auto& n = p.notes[i];
                        const int offset = n.note - s.key - s.baseNote;
                        EXPECT_GE (offset, -17);
                        EXPECT_LE (offset, 24);
                        EXPECT_TRUE (n.velocity == 88 || n.velocity == 100 || n.velocity == 116 || n.velocity == 122);

                        if (i + 1 == p.notes.size())
                        {
                            // The last note has no successor to limit it, so its minimum of 120
                            // ticks shrinks only when the pattern ends sooner.
                            EXPECT_GE (n.lengthTicks, std::min (120, p.totalTicks - n.startTick));
                            continue;
                        }

                        const auto& next = p.notes[i + 1];
                        const int d = next.startTick - n.startTick;
                        ASSERT_GT (d, 0);
                        const bool samePitch = next.note == n.note;
                        // The slide flag sits on the later note. It needs a change of pitch and a
                        // distance of one step, which swing makes 240 + w from an even step to an
                        // odd one and 240 - w from odd to even.
                        EXPECT_TRUE (! next.slide || (! samePitch && s.slide > 0.0f && (d == 240 + w || d == 240 - w)));
                        if (next.slide)
                        {
                            // A slide needs the earlier note to sound at least 24 ticks into the
                            // later one.
                            EXPECT_GE (n.lengthTicks, d + 24);
                        }
                        else
                        {
                            // Without a slide the notes may touch but not overlap. A repeated
                            // pitch must end 2 ticks earlier, so that the first note is released
                            // before the same key starts again.
                            EXPECT_LE (n.lengthTicks, samePitch ? d - 2 : d);
                        }
                        EXPECT_GE (n.lengthTicks, std::min (120, samePitch ? d - 2 : d));
                    }
                    // At full slide nothing is left to chance: every pair that may slide has to,
                    // so the flag must equal the condition.
                    if (s.slide >= 1.0f)
                    {
                        for (size_t i = 1; i < p.notes.size(); ++i)
                        {
                            const int d = p.notes[i].startTick - p.notes[i - 1].startTick;
                            const bool allowed = p.notes[i].note != p.notes[i - 1].note && (d == 240 + w || d == 240 - w);
                            EXPECT_EQ (p.notes[i].slide, allowed);
                        }
                    }
                }
            }
        }
    }
}

TEST (UkGarage, FormIsDrawnWhateverTheBarCount)
{
    // Bar 0 is A, bar 2 is A again, and no bar plays the one before it unchanged. Fewer bars
    // play the first bars of the same form, since every form draw is made regardless.
    for (int seed = 1; seed <= 300; ++seed)
    {
        const auto s4 = garageSettings (seed, static_cast<float> (seed % 11) / 10.0f, 1 + seed % 3, 4);
        // The copies differ in the bar count alone. Any other difference between the three
        // patterns would therefore come from draws that depend on it.
        auto s2 = s4;
        s2.bars = 2;
        auto s1 = s4;
        s1.bars = 1;
        SCOPED_TRACE ("seed " + std::to_string (seed));

        const int w = swingTicks (s4.swing);
        const auto four = generate (s4);
        const auto two = generate (s2);
        const auto one = generate (s1);

        std::vector<std::pair<int, int>> bars[4];
        for (int b = 0; b < 4; ++b)
            bars[b] = barContent (four, b, w);

        EXPECT_EQ (bars[2], bars[0]);
        for (int b = 1; b < 4; ++b)
            EXPECT_NE (bars[b], bars[b - 1]) << "bar " << b;

        // The comparison covers steps and notes; lengths, velocities and slides are not part of
        // barContent.
        EXPECT_EQ (barContent (one, 0, w), bars[0]);
        EXPECT_EQ (barContent (two, 0, w), bars[0]);
        EXPECT_EQ (barContent (two, 1, w), bars[1]);
        EXPECT_TRUE (barContent (two, 2, w).empty());
    }
}
