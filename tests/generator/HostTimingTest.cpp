/*
 * Feeds the same numbers to the tempo and the sample rate rule and checks which value each puts in
 * force.
 */
#include "generator/HostTiming.h"

#include <gtest/gtest.h>

#include <limits>

using namespace blyx;

TEST (HostTiming, OutOfRangeTempiAndRatesFallBack)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double in;
        double tempo;
        double rate;
    };
    // Tempo holds from 20 to 400 inclusive, else 126 applies: 400.01 gives 126. As a rate 400.01
    // stands; zero, negative and non-finite input gives 44100.
    const Case cases[] = {
        { 20.0, 20.0, 20.0 }, { 400.0, 400.0, 400.0 }, { 140.0, 140.0, 140.0 }, { 19.99, 126.0, 19.99 },
        { 400.01, 126.0, 400.01 }, { 48000.0, 126.0, 48000.0 }, { 0.0, 126.0, 44100.0 }, { -120.0, 126.0, 44100.0 },
        { nan, 126.0, 44100.0 }, { inf, 126.0, 44100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        EXPECT_EQ (tempoInForce (c.in), c.tempo);
        EXPECT_EQ (sampleRateInForce (c.in), c.rate);
    }
}
