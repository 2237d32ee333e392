/*
 * Checks the conversion between swing, steps and ticks, and the note list operations of `Pattern`.
 * The conversions are tested at their limits and then as a round trip, since other generator tests
 * read steps back from ticks. The `Pattern` tests cover trimming of overlapping notes and the
 * pitch range with and without notes.
 */
#include "generator/MusicalTime.h"
#include "generator/Pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace blyx;

TEST (MusicalTime, SwingTicksClampsAndRoundsHalvesAway)
{
    struct Case
    {
        float swing;
        int expected;
    };
    // The amount is scaled by 160 and then rounded: 0.003 gives 0.48 and so 0, 0.0032 gives 0.512
    // and so 1. NaN counts as no swing.
    const Case cases[] = {
        { 0.0f, 0 }, { 0.5f, 80 }, { 1.0f, 160 }, { 2.0f, 160 }, { -1.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { 0.003f, 0 }, { 0.0032f, 1 },
        { 1.0f / 64.0f, 3 }, // 2.5 ticks: the half goes up
        { std::numeric_limits<float>::infinity(), 160 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.swing);
        EXPECT_EQ (swingTicks (c.swing), c.expected);
    }
    // The negative half separates rounding away from zero from adding 0.5 and rounding down, which
    // would give -2.
    EXPECT_EQ (roundHalfAway (-2.5), -3);
    EXPECT_EQ (roundHalfAway (2.5), 3);
}

TEST (MusicalTime, TickOfStepDelaysOddStepsOnly)
{
    // 3 * 240 + 80 is 800, while the even step 4 stays at 960 despite the swing.
    EXPECT_EQ (tickOfStep (3, 80), 800);
    EXPECT_EQ (tickOfStep (4, 80), 960);
    EXPECT_EQ (tickOfStep (0, 160), 0);
    EXPECT_EQ (tickOfStep (17, 40), 17 * 240 + 40);
}

TEST (MusicalTime, StepOfTickFindsTheNearestSwungStep)
{
    struct Case
    {
        int tick;
        int swing;
        int expected;
    };
    // At tick 440 with swing 80, step 1 (320) is 120 away and step 2 (480) only 40. The largest
    // int lies 127 ticks past an even step, and the onset of the step after it would no longer fit
    // into an int.
    const Case cases[] = {
        { 320, 80, 1 }, { 440, 80, 2 }, { -500, 0, 0 }, { 119, 0, 0 },
        { 120, 0, 1 },  // equal distance to steps 0 and 1: the first candidate keeps it
        { 400, 160, 1 }, // onset of step 1 with full swing
        { 580, 160, 2 }, // 180 from step 1 (400), 100 from step 2 (480)
        { std::numeric_limits<int>::max(), 160, std::numeric_limits<int>::max() / 240 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.tick) + " swing " + std::to_string (c.swing));
        EXPECT_EQ (stepOfTick (c.tick, c.swing), c.expected);
    }

    // Covers each delay `swingTicks` can return over four bars; the assertion stops at the first
    // mismatch instead of reporting thousands.
    for (int w = 0; w <= 160; ++w)
        for (int s = 0; s < 64; ++s)
            ASSERT_EQ (stepOfTick (tickOfStep (s, w), w), s) << "step " << s << " swing " << w;
}

TEST (Pattern, TrimOverlapsEndsANoteBeforeTheNextOfTheSamePitch)
{
    struct Case
    {
        const char* what;
        std::vector<GeneratedNote> notes; // start, length, note
        std::vector<int> expectedLengths; // in onset order
    };
    auto n = [] (int start, int length, int note) { return GeneratedNote { start, length, note, 100, false, false }; };
    // An overlapping note ends one tick before the next onset, 480 - 1 = 479, but one that ends
    // exactly on it is kept. On a shared tick the earlier entry shrinks to the minimum of 1
    // instead of -1.
    const Case cases[] = {
        { "overlap", { n (0, 500, 40), n (480, 100, 40) }, { 479, 100 } },
        { "ends at next onset", { n (0, 480, 40), n (480, 100, 40) }, { 480, 100 } },
        { "same tick", { n (0, 300, 40), n (0, 200, 40) }, { 1, 200 } },
        { "only the next same pitch counts", { n (0, 2000, 40), n (960, 500, 40), n (1920, 100, 40) }, { 959, 500, 100 } },
        { "second trimmed against third", { n (0, 2000, 40), n (960, 1500, 40), n (1920, 100, 40) }, { 959, 959, 100 } },
        { "other pitches overlap freely", { n (0, 500, 40), n (240, 500, 43) }, { 500, 500 } },
        { "sorted first, stably", { n (960, 100, 40), n (0, 2000, 40) }, { 959, 100 } },
        { "empty", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Pattern p;
        p.notes = c.notes;
        trimOverlaps (p);
        ASSERT_EQ (p.notes.size(), c.expectedLengths.size());
        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            EXPECT_EQ (p.notes[i].lengthTicks, c.expectedLengths[i]) << "note " << i;
            if (i > 0)
                EXPECT_LE (p.notes[i - 1].startTick, p.notes[i].startTick);
        }
    }
}

TEST (Pattern, DefaultsAndRangeOfAnEmptyPattern)
{
    const Pattern empty;
    EXPECT_EQ (empty.bars, 1);
    EXPECT_EQ (empty.totalTicks, 3840);
    EXPECT_EQ (empty.seed, 0);
    // Without notes the range falls back to 36 to 48. The second pattern goes beyond both ends, so
    // its result must come from the notes alone.
    EXPECT_EQ (empty.highestNote(), 48);
    EXPECT_EQ (empty.lowestNote(), 36);

    Pattern p;
    p.notes = { { 0, 100, 50, 90, false, false }, { 240, 100, 31, 90, false, false }, { 480, 100, 62, 90, false, false } };
    EXPECT_EQ (p.highestNote(), 62);
    EXPECT_EQ (p.lowestNote(), 31);
}
