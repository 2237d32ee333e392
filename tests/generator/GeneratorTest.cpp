/*
 * Tests the clamping of settings and the steps that work on finished notes or motifs: slides,
 * trimming, the cut at the pattern's end and the lift to the pool's top. The steps get small
 * hand-made inputs with known results. Where a step may draw, the random state is compared with a
 * copy moved on by hand, since an extra or missing draw would change what follows from the same
 * seed.
 */
#include "generator/Generator.h"
#include "generator/MusicalTime.h"

#include <gtest/gtest.h>

#include <limits>

using namespace blyx;

namespace
{
    // Velocity 100, neither sliding nor pinned.
    GeneratedNote note (int start, int length, int pitch)
    {
        return { start, length, pitch, 100, false, false };
    }
} // namespace

TEST (Generator, OutOfRangeSettingsGenerateTheirClampedEquivalent)
{
    // Each field is outside its range, and the pattern must equal the one from tame. Key wraps by
    // octaves, -13 + 24 = 11, while scale and style fall back to 0 instead of the nearest valid
    // value. The NaN matters because it compares false with every bound, so comparisons alone can
    // let it through.
    GeneratorSettings wild;
    wild.density = -0.5f;
    wild.slide = std::numeric_limits<float>::quiet_NaN();
    wild.swing = 3.0f;
    wild.length = 1.7f;
    wild.octaveSpan = 0;
    wild.key = -13;
    wild.baseNote = 120;
    wild.bars = 3;
    wild.scale = 7;
    wild.seed = 0;
    wild.style = 9;

    GeneratorSettings tame;
    tame.density = 0.0f;
    tame.slide = 0.0f;
    tame.swing = 1.0f;
    tame.length = 1.0f;
    tame.octaveSpan = 1;
    tame.key = 11;
    tame.baseNote = 96;
    tame.bars = 2;
    tame.scale = 0;
    tame.seed = 1;
    tame.style = 0;

    const auto a = generate (wild);
    EXPECT_EQ (a, generate (tame));
    EXPECT_EQ (a.seed, 1);
    // Two bars of 16 steps at 240 ticks each: 2 * 16 * 240 = 7680.
    EXPECT_EQ (a.totalTicks, 7680);
    EXPECT_EQ (a.bars, 2);
    EXPECT_FALSE (a.notes.empty());
}

TEST (Generator, ClampSettingsBringsEveryFieldIntoRange)
{
    struct Case
    {
        int key, expectedKey;
        int bars, expectedBars;
        int span, expectedSpan;
    };
    // Keys wrap into 0 to 11, so 25 becomes 1. Spans go to the nearer end of 1 to 3. Bar counts
    // such as 0 and 8 become 2, not the nearest valid count.
    const Case cases[] = {
        { -1, 11, 1, 1, 3, 3 }, { -13, 11, 4, 4, 4, 3 }, { 25, 1, 0, 2, -2, 1 }, { 12, 0, 8, 2, 2, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        GeneratorSettings s;
        s.key = c.key;
        s.bars = c.bars;
        s.octaveSpan = c.span;
        const auto clamped = clampSettings (s);
        EXPECT_EQ (clamped.key, c.expectedKey);
        EXPECT_EQ (clamped.bars, c.expectedBars);
        EXPECT_EQ (clamped.octaveSpan, c.expectedSpan);
    }
}

TEST (Generator, AssignSlidesOnlyBetweenAdjacentSixteenthsOfDifferentPitch)
{
    struct Case
    {
        const char* what;
        std::vector<GeneratedNote> notes;
        float amount;
        // The flag sits on the later note of a pair, the one slid into. Left empty when the
        // outcome depends on the draws.
        std::vector<bool> slides;
        // The earlier note of a slide is stretched to 24 ticks past the next onset: 320 + 24 =
        // 344, or 160 + 24 = 184 from an odd step. A note already longer, such as 400, stays as it
        // is.
        std::vector<int> lengths;
        // Floats expected to be drawn. Amounts 0 and 1 are settled without one; in the last case
        // the pair from 480 to 960 is too far apart to slide, which leaves two draws for three
        // pairs.
        int draws;
    };
    // Swing ticks 80 throughout: steps 0, 1, 2 start at 0, 320, 480.
    const Case cases[] = {
        { "even to odd", { note (0, 100, 40), note (320, 100, 43) }, 1.0f, { false, true }, { 344, 100 }, 0 },
        { "odd to even", { note (320, 100, 40), note (480, 100, 43) }, 1.0f, { false, true }, { 184, 100 }, 0 },
        { "two steps apart", { note (0, 100, 40), note (480, 100, 43) }, 1.0f, { false, false }, { 100, 100 }, 0 },
        { "same pitch", { note (0, 100, 40), note (320, 100, 40) }, 1.0f, { false, false }, { 100, 100 }, 0 },
        { "long note kept", { note (0, 400, 40), note (320, 100, 43) }, 1.0f, { false, true }, { 400, 100 }, 0 },
        { "amount 0 draws nothing", { note (0, 100, 40), note (320, 100, 43) }, 0.0f, { false, false }, { 100, 100 }, 0 },
        { "single note", { note (0, 100, 40) }, 0.5f, { false }, { 100 }, 0 },
        { "amount between draws once per allowed pair",
          { note (0, 100, 40), note (320, 100, 43), note (480, 100, 45), note (960, 100, 40) },
          0.5f, {}, {}, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto notes = c.notes;
        auto rng = Pcg32::seed (3);
        auto expected = rng;
        std::vector<float> draws;
        for (int i = 0; i < c.draws; ++i)
            draws.push_back (expected.nextFloat());

        assignSlides (notes, rng, c.amount, 80);
        EXPECT_EQ (rng.state, expected.state);
        if (c.slides.empty())
        {
            EXPECT_EQ (notes[1].slide, draws[0] < c.amount);
            EXPECT_EQ (notes[2].slide, draws[1] < c.amount);
            EXPECT_FALSE (notes[3].slide);
            continue;
        }
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ (notes[i].slide, c.slides[i]) << i;
            EXPECT_EQ (notes[i].lengthTicks, c.lengths[i]) << i;
        }
    }

    // Without swing a slide after a gap of 240 makes a 100-tick note 264 ticks long.
    std::vector<GeneratedNote> straight { note (0, 100, 40), note (240, 100, 41) };
    auto rng = Pcg32::seed (1);
    assignSlides (straight, rng, 1.0f, 0);
    EXPECT_EQ (straight[0].lengthTicks, 264);
}

TEST (Generator, TrimToNextOnsetAndClampToPatternEnd)
{
    std::vector<GeneratedNote> notes { note (0, 500, 40), note (240, 100, 43), note (241, 50, 45), note (3000, 2000, 40) };
    trimToNextOnset (notes);
    // Cut to one tick before the next onset: 240 - 0 - 1 = 239.
    EXPECT_EQ (notes[0].lengthTicks, 239);
    // The gap is one tick, so the same sum gives 0, and the length is held at 1.
    EXPECT_EQ (notes[1].lengthTicks, 1);
    EXPECT_EQ (notes[2].lengthTicks, 50);
    EXPECT_EQ (notes[3].lengthTicks, 2000); // the last note keeps its length

    Pattern p;
    p.bars = 1;
    p.totalTicks = 3840;
    p.notes = { note (0, 10, 40), note (240, 100, 43), note (tickOfStep (15, 160), 500, 45) };
    clampToPatternEnd (p);
    EXPECT_EQ (p.notes[0].lengthTicks, 15); // raised even past the next onset
    EXPECT_EQ (p.notes[1].lengthTicks, 100);
    // Step 15 is odd and gets the swing delay: 15 * 240 + 160 = 3760. That leaves 3840 - 3760 = 80
    // ticks of the 500.
    EXPECT_EQ (p.notes[2].startTick, 3760);
    EXPECT_EQ (p.notes[2].lengthTicks, 80);
}

TEST (Generator, LiftToPoolTopMovesOneLaterNoteToTheTop)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> pitches;
        std::vector<int> pool;
        int height;
        bool lifts;
    };
    // A lift needs at least two pitches, a height of 1 or more, a pool top that reaches the height
    // and no pitch that reaches it yet. When one of these fails, neither the pitches nor the
    // random state may change.
    const Case cases[] = {
        { "lifts", { 0, 3, 7, 5 }, { 0, 3, 5, 7, 15 }, 12, true },
        { "height below 1", { 0, 3 }, { 0, 3, 15 }, 0, false },
        { "one pitch", { 0 }, { 0, 15 }, 12, false },
        { "empty pool", { 0, 3 }, {}, 12, false },
        { "already there", { 0, 12 }, { 0, 12, 15 }, 12, false },
        { "pool too low", { 0, 3 }, { 0, 3, 7 }, 12, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Motif m;
        m.pitches = c.pitches;
        m.steps.resize (c.pitches.size());
        auto rng = Pcg32::seed (11);
        auto expected = rng;
        liftToPoolTop (rng, m, c.pool, c.height);
        if (! c.lifts)
        {
            EXPECT_EQ (m.pitches, c.pitches);
            EXPECT_EQ (rng.state, expected.state);
            continue;
        }
        const auto n = static_cast<uint32_t> (c.pitches.size());
        // Two draws in 0 to n - 2, the larger plus one, choose the note. With four pitches that is
        // index 1 to 3: the first note is never moved, and later ones are likelier. Both draws are
        // made even if the first already gives the highest index.
        const auto t = expected.nextBounded (n - 1);
        const auto u = expected.nextBounded (n - 1);
        auto lifted = c.pitches;
        lifted[std::max (t, u) + 1] = 15;
        EXPECT_EQ (m.pitches, lifted);
        EXPECT_EQ (rng.state, expected.state);
    }
}
