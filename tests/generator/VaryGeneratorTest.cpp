/*
 * Tests generateVariation, which maps a source riff to new settings and rebuilds it to the degree
 * given by an amount, along with the helpers it needs for seeding, scale snapping and octave
 * folding. Several tests replay the random streams draw by draw to build the expected pattern, so
 * the order of draws is part of what they fix. Amount 0 must replay the mapped source and amount 1
 * must rebuild each bar. The last test compares whole patterns with stored reference cases.
 */
#include "GoldenData.h"

#include "generator/Pcg32.h"
#include "generator/Tables.h"
#include "generator/VaryGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace blyx;

namespace
{
    // One stream is seeded per bar for rebuilding, the other per step for slides. Both values must
    // equal those used by the generator bit for bit, or the replayed draws below no longer match.
    constexpr uint64_t barStream = 0x451e71c398a40259ULL;
    constexpr uint64_t slideStream = 0x427f8f780c37993dULL;

    // Swing and slide are off, so a test sees their effect only where it turns them on. A length
    // of 0.5 makes the gate factor 0.5 x 1.3 + 0.55 = 1.2, or 288 ticks for one step.
    GeneratorSettings cMinor (int bars)
    {
        GeneratorSettings s;
        s.key = 0;
        s.scale = 0;
        s.octaveSpan = 1;
        s.baseNote = 36;
        s.bars = bars;
        s.swing = 0.0f;
        s.length = 0.5f;
        s.slide = 0.0f;
        s.seed = 4242;
        return s;
    }

    GeneratedNote note (int startTick, int lengthTicks, int pitch, int velocity, bool slide = false)
    {
        return { startTick, lengthTicks, pitch, velocity, slide, false };
    }
} // namespace

TEST (VaryGenerator, SeedMixedMatchesReferenceStates)
{
    struct Case
    {
        uint32_t seed;
        int32_t index;
        uint64_t streamConstant;
        uint64_t state;
    };
    // The third row takes a seed that wraps to a large unsigned value and a negative index, which
    // fixes how both are widened before mixing.
    const Case cases[] = {
        { 1, 0, 0x451e71c398a40259ULL, 0xaca22c9889b15920ULL },
        { 123456, 3, 0x476b930b588e812ULL, 0x34d9d9872ff7f26bULL },
        { static_cast<uint32_t> (-5), -24375, 0x8327480aef52b384ULL, 0x228021bf6d27e2e6ULL },
        { 999999, 63, 0x427f8f780c37993dULL, 0x20c5db589f6f635aULL },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("seed " + std::to_string (c.seed) + " index " + std::to_string (c.index));
        const auto rng = Pcg32::seedMixed (c.seed, c.index, c.streamConstant);
        EXPECT_EQ (rng.state, c.state);
        // The stream constant goes into the state alone; the increment is the same for all
        // streams.
        EXPECT_EQ (rng.increment, Pcg32::defaultIncrement);
    }
}

TEST (VaryGenerator, SnapsToScaleAndFoldsIntoRange)
{
    const auto& minor = scaleIntervals (0);
    const std::vector<int> rootAndFifth { 0, 7 };
    struct Case
    {
        const char* name;
        int note;
        int root;
        const std::vector<int>* intervals;
        int snapped;
    };
    // The nearest tone wins and a tie goes to the lower one: 57 is 9 above the root, halfway
    // between 8 and 10, and becomes 56. The next root counts as a candidate too, so with only 0
    // and 7 the note 58 goes to 60, two away, rather than 55, three away.
    const Case snaps[] = {
        { "in scale", 51, 48, &minor, 51 },
        { "tie goes to the lower tone", 49, 48, &minor, 48 },
        { "tie between 3 and 5", 52, 48, &minor, 51 },
        { "tie between 8 and 10", 57, 48, &minor, 56 },
        { "tie with the next root keeps the scale tone", 59, 48, &minor, 58 },
        { "next root only when strictly nearer", 58, 48, &rootAndFifth, 60 },
        { "nearest tone in a sparse scale", 57, 48, &rootAndFifth, 55 },
        { "below the root", 45, 48, &minor, 44 },
        { "octaves below", 22, 48, &minor, 22 },
    };
    for (const auto& c : snaps)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (snapToScale (c.note, c.root, *c.intervals), c.snapped);
    }
    // Without scale tones there is nothing to snap to, and the note comes back unchanged.
    EXPECT_EQ (snapToScale (49, 48, {}), 49);

    struct Fold
    {
        int note;
        int root;
        int span;
        int folded;
    };
    // Notes move by octaves until they lie from root - 12 up to root + 12 x span + 11, so 95 with
    // span 1 goes over 83 to 71. The result is then limited to 0 to 127: -20 is raised to -8,
    // which is in range for root 0, and ends as 0.
    const Fold folds[] = {
        { 50, 48, 1, 50 },
        { 36, 48, 1, 36 },  // R - 12 is the lowest note
        { 35, 48, 1, 47 },  // one below is raised an octave
        { 11, 48, 1, 47 },
        { 10, 48, 1, 46 },
        { 71, 48, 1, 71 },
        { 72, 48, 1, 60 },  // R + 12 x span + 12 is already too high
        { 95, 48, 1, 71 },
        { 96, 48, 1, 60 },
        { 84, 48, 2, 72 },
        { 120, 48, 3, 84 },
        { 72, 48, 0, 60 },  // span clamped to 1
        { 120, 48, 9, 84 }, // span clamped to 3
        { 130, 120, 3, 127 },
        { -20, 0, 1, 0 },
    };
    for (const auto& c : folds)
    {
        SCOPED_TRACE ("fold " + std::to_string (c.note) + " root " + std::to_string (c.root) + " span "
                      + std::to_string (c.span));
        EXPECT_EQ (foldIntoRange (c.note, c.root, c.span), c.folded);
    }
}

TEST (VaryGenerator, AmountZeroReplaysTheMappedSource)
{
    // A minor mapped to C minor: the contour is transposed, each bar replays the one source bar.
    const auto model = SourceModel::fromString ("1|9|0|0,2,45,100|4,1,48,90|7,2,52,80|12,1,55,70", "A");
    auto settings = cMinor (4);
    settings.swing = 0.5f;

    // The notes must be the same for every seed, since amount 0 leaves no choice to make; only the
    // stored seed differs.
    for (const int seed : { 1, 77, 999999 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        settings.seed = seed;
        const auto pattern = generateVariation (settings, model, 0.0f);

        Pattern expected;
        expected.bars = 4;
        expected.totalTicks = 15360;
        expected.seed = seed;
        for (int bar = 0; bar < 4; ++bar)
        {
            const int t = bar * 3840;
            // Gates: length steps x 240 x (0.5 x 1.3 + 0.55); odd steps are swung by 80 ticks.
            expected.notes.push_back (note (t, 576, 36, 100));
            expected.notes.push_back (note (t + 960, 288, 39, 90));
            expected.notes.push_back (note (t + 1760, 576, 43, 80));
            expected.notes.push_back (note (t + 2880, 288, 46, 70));
        }
        EXPECT_EQ (test::describe (pattern), test::describe (expected));
    }
}

TEST (VaryGenerator, AmountOneRebuildsEveryBarFromTheStatistics)
{
    // One note, so every statistical draw but the gap has one outcome: the bar holds notes at
    // offsets 0, +gap, ... with gaps drawn uniformly from 1..8 on the bar's own stream, which
    // is not spent on a rebuild decision first.
    const auto model = SourceModel::fromString ("1|0|0|0,1,48,100", {});
    auto settings = cMinor (4);
    // Length 0 leaves a gate factor of 0.55, so each one-step note lasts 132 ticks and ends before
    // the next step.
    settings.length = 0.0f;

    for (const int seed : { 3, 1000, 654321 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        settings.seed = seed;

        Pattern expected;
        expected.bars = 4;
        expected.totalTicks = 15360;
        expected.seed = seed;
        for (int bar = 0; bar < 4; ++bar)
        {
            auto rng = Pcg32::seedMixed (static_cast<uint32_t> (seed), bar, barStream);
            // The discarded draws must keep the generator's order: first step once, then length,
            // pitch, velocity and gap for each note. Leaving one out would shift every later gap.
            rng.nextFloat(); // first step
            int offset = 0;
            for (int made = 0; offset < 16 && made < 20; ++made)
            {
                const int tick = (bar * 16 + offset) * 240;
                expected.notes.push_back (note (tick, std::min (132, 15360 - tick), 36, 100));
                rng.nextFloat(); // length
                rng.nextFloat(); // pitch
                rng.nextFloat(); // velocity
                const float u = rng.nextFloat();
                // A draw of 0.3 gives 2.4 and rounds up to a gap of 3. A draw of exactly 0 would
                // give 0 and put two notes on one step, hence the minimum of 1.
                offset += std::max (1, static_cast<int> (std::ceil (u * 8.0f)));
            }
        }
        EXPECT_EQ (test::describe (generateVariation (settings, model, 1.0f)), test::describe (expected));
        // An amount above 1 must behave like 1.
        EXPECT_EQ (test::describe (generateVariation (settings, model, 7.0f)), test::describe (expected));
    }
}

TEST (VaryGenerator, TwoNotesOnOneStepKeepTheLowerPitch)
{
    // The same two notes in both orders, so the result cannot depend on which one is read first.
    // The surviving note also keeps its own velocity of 90.
    for (const auto* text : { "1|0|0|0,2,50,100|0,2,45,90", "1|0|0|0,2,45,90|0,2,50,100" })
    {
        SCOPED_TRACE (text);
        const auto pattern = generateVariation (cMinor (1), SourceModel::fromString (text, {}), 0.0f);

        // 45 lies three semitones below the source root 48: 33 snaps down to 32 in C minor.
        Pattern expected;
        expected.notes = { note (0, 576, 32, 90) };
        expected.seed = 4242;
        EXPECT_EQ (test::describe (pattern), test::describe (expected));
    }
}

TEST (VaryGenerator, SlidesJoinCloseNotesByTheirOwnStream)
{
    // Notes one or two steps apart a few semitones away may slide; the octave and the
    // three-step gap may not.
    const auto model = SourceModel::fromString ("1|0|0|0,1,48,100|1,1,51,100|3,1,53,100|6,1,55,100|8,1,67,100|9,1,65,100", {});
    auto settings = cMinor (1);
    settings.slide = 1.0f;

    int slides = 0;
    for (int seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        settings.seed = seed;
        const auto pattern = generateVariation (settings, model, 0.0f);
        ASSERT_EQ (pattern.notes.size(), 6u);

        const int steps[] = { 0, 1, 3, 6, 8, 9 };
        // One entry for each pair of neighbours. The fourth pair, steps 6 to 8, is close enough
        // but jumps from 55 to 67, a full octave.
        const bool maySlide[] = { true, true, false, false, true };
        for (size_t i = 0; i < 6; ++i)
        {
            const auto& n = pattern.notes[i];
            const int gate = 288; // one step x 240 x (0.5 x 1.3 + 0.55)
            if (i == 5)
            {
                EXPECT_EQ (n.lengthTicks, gate);
                continue;
            }

            const int gap = (steps[i + 1] - steps[i]) * 240;
            bool expectedSlide = false;
            if (maySlide[i])
            {
                // Seeded by the step of the earlier note, so the decision for one pair does not
                // depend on how many draws other pairs made.
                auto rng = Pcg32::seedMixed (static_cast<uint32_t> (seed), steps[i], slideStream);
                expectedSlide = rng.nextFloat() < 0.55f;
            }
            EXPECT_EQ (pattern.notes[i + 1].slide, expectedSlide);
            // A slide stretches the earlier note to at least 120 ticks past the next start: a gap
            // of 240 gives 360. Without one the note is cut at the next start, so 288 becomes 240.
            EXPECT_EQ (n.lengthTicks, expectedSlide ? std::max (gate, gap + 120) : std::min (gate, gap));
            slides += expectedSlide ? 1 : 0;
        }
        EXPECT_FALSE (pattern.notes[0].slide);
    }
    // There are 120 chances at 0.55, so about 66 slides are expected. More than 20 shows that the
    // sliding branch was really exercised.
    EXPECT_GT (slides, 20);
}

TEST (VaryGenerator, InvalidModelGivesAnEmptyPattern)
{
    struct Case
    {
        int bars;
        int expectedBars;
    };
    // Even without a usable source the pattern gets a valid size. Bar counts of 3 and 0 are not
    // accepted and become 2.
    const Case cases[] = { { 1, 1 }, { 4, 4 }, { 3, 2 }, { 0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("bars " + std::to_string (c.bars));
        auto settings = cMinor (c.bars);
        settings.seed = 0;
        const auto pattern = generateVariation (settings, SourceModel {}, 0.5f);
        EXPECT_TRUE (pattern.notes.empty());
        EXPECT_EQ (pattern.bars, c.expectedBars);
        EXPECT_EQ (pattern.totalTicks, c.expectedBars * 3840);
        EXPECT_EQ (pattern.seed, 0);
    }
}

TEST (VaryGenerator, ReproducesEveryReferenceCase)
{
    const auto cases = test::readJsonLines ("vary.jsonl");
    // Without this check an empty or shortened reference list would let the loop pass while
    // comparing little or nothing.
    ASSERT_EQ (cases.size(), 80u);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE ("case " + std::to_string (i));
        const auto settings = test::settingsFromJson (cases[i]["settings"]);
        const auto model = SourceModel::fromString (cases[i]["source"].toString(), {});
        const auto amount = static_cast<float> (static_cast<double> (cases[i]["amount"]));
        const auto expected = test::patternFromJson (cases[i]["pattern"]);
        EXPECT_EQ (test::describe (generateVariation (settings, model, amount)), test::describe (expected));
    }
}
