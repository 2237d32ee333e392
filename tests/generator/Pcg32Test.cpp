/*
 * Pins the random generator down to exact numbers, since a changed draw would change the notes
 * that a stored seed gives. The tests go from seeding and raw outputs to floats and bounded draws,
 * then to the weighted choices built on them. Several copy the generator, step the copy by hand
 * and compare states, which shows how many numbers a call used up as well as what it returned.
 */
#include "generator/Pcg32.h"

#include <gtest/gtest.h>

using namespace blyx;

TEST (Pcg32, SeedingAndFirstOutputsMatchTheReferenceValues)
{
    struct Case
    {
        uint32_t seed;
        uint64_t state;
        uint32_t outputs[3];
    };
    const Case cases[] = {
        { 1, 0x9d0315400ad203ceULL, { 3355653132u, 2397455696u, 2085876682u } },
        { 12345, 0x5e8ad8fb52dbbec6ULL, { 1738156861u, 239050202u, 3068718019u } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seed);
        // The state is compared before the first draw because each draw advances it. Both seeds
        // expect the same increment: the seed changes only the state.
        auto rng = Pcg32::seed (c.seed);
        EXPECT_EQ (rng.state, c.state);
        EXPECT_EQ (rng.increment, 0x14057b7ef767814fULL);
        for (const auto expected : c.outputs)
            EXPECT_EQ (rng.nextUInt(), expected);
    }
}

TEST (Pcg32, DerivedDrawsMatchTheReferenceValues)
{
    auto floats = Pcg32::seed (1);
    EXPECT_FLOAT_EQ (floats.nextFloat(), 0.78129888f);
    EXPECT_FLOAT_EQ (floats.nextFloat(), 0.55820113f);
    EXPECT_FLOAT_EQ (floats.nextFloat(), 0.48565596f);

    // The same seed links the two lists: the first raw output, 3355653132, is a multiple of 13 and
    // gives 0, the second, 2397455696, leaves 12.
    auto bounded = Pcg32::seed (1);
    for (const uint32_t expected : { 0u, 12u, 6u, 6u, 9u })
        EXPECT_EQ (bounded.nextBounded (13), expected);

    // Every float has 24 significant bits: scaling by 2^24 gives the top bits of the draw.
    auto a = Pcg32::seed (777);
    // The copy starts from the same state, so each raw draw of b is the number behind the float
    // from a.
    auto b = a;
    for (int i = 0; i < 1000; ++i)
    {
        const float f = a.nextFloat();
        ASSERT_GE (f, 0.0f);
        ASSERT_LT (f, 1.0f);
        ASSERT_EQ (static_cast<uint32_t> (f * 16777216.0f), b.nextUInt() >> 8);
    }
}

TEST (Pcg32, NextBoundedRejectsBelowTheThreshold)
{
    // Thresholds (2^32 - n) mod n: 13 -> 9, 15 -> 1, 3 -> 1, 2 -> 0.
    struct Case
    {
        uint32_t n;
        uint32_t threshold;
    };
    for (const auto& c : { Case { 13, 9 }, Case { 15, 1 }, Case { 3, 1 }, Case { 2, 0 } })
    {
        SCOPED_TRACE (c.n);
        // Unsigned subtraction wraps, so 0u - n is 2^32 - n without 64-bit arithmetic.
        EXPECT_EQ ((0u - c.n) % c.n, c.threshold);
    }

    // A state of 0 outputs 0, below the threshold for 13: the draw must repeat.
    Pcg32 rng;
    rng.state = 0;
    // The copy is stepped twice by hand: once for the rejected 0 and once for the accepted value.
    // Equal states at the end prove that nextBounded used exactly two outputs.
    auto expected = rng;
    EXPECT_EQ (expected.nextUInt(), 0u);
    const auto second = expected.nextUInt();
    EXPECT_EQ (rng.nextBounded (13), second % 13);
    EXPECT_EQ (rng.state, expected.state);

    // For 2 the threshold is 0: the same state is accepted at once.
    Pcg32 once;
    once.state = 0;
    EXPECT_EQ (once.nextBounded (2), 0u);
    Pcg32 oneStep;
    oneStep.state = 0;
    oneStep.nextUInt();
    EXPECT_EQ (once.state, oneStep.state);
}

TEST (Pcg32, DrawsThatNeedNoNumberLeaveTheStateAlone)
{
    struct Case
    {
        const char* what;
        int steps;
        // Takes the generator by reference, because the test reads the state that the draw leaves
        // behind. The lambdas capture nothing, so they convert to a plain function pointer.
        void (*draw) (Pcg32&);
    };
    // A certain outcome of chance and a list without weight use no number, yet nextBounded (1)
    // uses one although its result can only be 0. Changing a step count here would shift every
    // later draw from the same generator.
    const Case cases[] = {
        { "chance(0)", 0, [] (Pcg32& r) { EXPECT_FALSE (r.chance (0.0f)); } },
        { "chance(-1)", 0, [] (Pcg32& r) { EXPECT_FALSE (r.chance (-1.0f)); } },
        { "chance(1)", 0, [] (Pcg32& r) { EXPECT_TRUE (r.chance (1.0f)); } },
        { "chance(0.5)", 1, [] (Pcg32& r) { r.chance (0.5f); } },
        { "nextBounded(0)", 0, [] (Pcg32& r) { EXPECT_EQ (r.nextBounded (0), 0u); } },
        { "nextBounded(1)", 1, [] (Pcg32& r) { EXPECT_EQ (r.nextBounded (1), 0u); } },
        { "weighted empty", 0, [] (Pcg32& r) { EXPECT_EQ (weightedChoice (r, std::vector<float> {}), weightedNoDraw); } },
        { "weighted zeros", 0, [] (Pcg32& r) { EXPECT_EQ (weightedChoice (r, std::vector<float> { 0.0f, 0.0f }), weightedNoDraw); } },
        { "weighted", 1, [] (Pcg32& r) { EXPECT_GE (weightedChoice (r, std::vector<float> { 0.2f, 0.8f }), 0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto rng = Pcg32::seed (0); // a seed of 0 is a valid input
        auto expected = rng;
        for (int i = 0; i < c.steps; ++i)
            expected.nextUInt();
        c.draw (rng);
        EXPECT_EQ (rng.state, expected.state);
    }
}

TEST (Pcg32, WeightedChoiceWalksTheListInOrder)
{
    // The middle entry has no weight; it is never chosen.
    auto rng = Pcg32::seed (99);
    int counts[3] = {};
    for (int i = 0; i < 5000; ++i)
    {
        // The copy shows the coming float without advancing rng. Scaled by the sum of the weights,
        // 0.1 falls within the first 0.2 and gives index 0; 0.5 leaves 0.3 after the first entry,
        // passes the empty one and ends at index 2.
        auto copy = rng;
        const float u = copy.nextFloat() * (0.2f + 0.0f + 0.8f);
        const int index = weightedChoice (rng, std::vector<float> { 0.2f, 0.0f, 0.8f });
        ASSERT_GE (index, 0);
        ++counts[index];
        EXPECT_EQ (index, u - 0.2f <= 0.0f ? 0 : 2);
    }
    EXPECT_EQ (counts[1], 0);
    // About 1000 and 4000 of the 5000 draws are expected; the bounds leave wide room around that.
    EXPECT_GT (counts[0], 700);
    EXPECT_GT (counts[2], 3500);
}

TEST (Pcg32, PickWithoutReplacementNeverRepeatsAndStopsAtNoWeight)
{
    auto rng = Pcg32::seed (5);
    // Four picks are asked for, but only three candidates carry weight, so the result may be
    // shorter than the count requested.
    const auto picks = pickWithoutReplacement (rng, { 10, 11, 12, 13 }, { 1.0f, 0.0f, 2.0f, 0.5f }, 4);
    // The zero-weight candidate is left once only it remains: the sum is 0, nothing is drawn.
    ASSERT_EQ (picks.size(), 3u);
    EXPECT_EQ (std::count (picks.begin(), picks.end(), 11), 0);
    for (const int value : { 10, 12, 13 })
        EXPECT_EQ (std::count (picks.begin(), picks.end(), value), 1);
}
