/*
 * A PCG32 generator with helpers for floats, bounded integers, chances and weighted picks. Every
 * helper advances the one 64-bit state through the same output function, and some return without
 * drawing for trivial arguments, so the position in the sequence depends on the arguments too.
 */
#include "Pcg32.h"

namespace blyx
{
    // The multiplier is odd, so different seeds give different states.
    Pcg32 Pcg32::seed (uint32_t s)
    {
        Pcg32 rng;
        rng.increment = defaultIncrement;
        rng.state = static_cast<uint64_t> (s) * 0x685f98a2018fade9ULL + 0x34a37c9e094255e5ULL;
        return rng;
    }

    // Mixes seed, index and stream constant with the SplitMix64 finaliser, so that neighbouring
    // seeds or indices start far apart. A negative index wraps to unsigned, which is well defined.
    Pcg32 Pcg32::seedMixed (uint32_t seedNumber, int32_t index, uint64_t streamConstant)
    {
        constexpr uint64_t golden = 0x9e3779b97f4a7c15ULL;
        constexpr uint64_t mix1 = 0xbf58476d1ce4e5b9ULL;
        constexpr uint64_t mix2 = 0x94d049bb133111ebULL;

        const uint32_t salted = static_cast<uint32_t> (index) + 24375u;
        uint64_t z = (static_cast<uint64_t> (seedNumber) * golden) ^ (static_cast<uint64_t> (salted) * mix2) ^ streamConstant;
        z += golden;
        z = (z ^ (z >> 30)) * mix1;
        z = (z ^ (z >> 27)) * mix2;

        const auto s = static_cast<uint32_t> ((z ^ (z >> 31)) >> 32);
        return seed (s == 0 ? 1u : s);
    }

    uint32_t Pcg32::nextUInt()
    {
        const uint64_t old = state;
        state = old * 0x5851f42d4c957f2dULL + increment;
        // The output comes from the state before the step. Its top five bits choose the rotation,
        // and the mask with 31 avoids a shift by 32 when the rotation is 0.
        const auto xorShifted = static_cast<uint32_t> ((old >> 45) ^ (old >> 27));
        const auto rotation = static_cast<uint32_t> (old >> 59);
        return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
    }

    float Pcg32::nextFloat()
    {
        // 24 significant bits, so the product is exact in single precision.
        return static_cast<float> (nextUInt() >> 8) * (1.0f / 16777216.0f);
    }

    uint32_t Pcg32::nextBounded (uint32_t n)
    {
        if (n == 0)
            return 0;

        // This is 2^32 modulo n. Rejecting values below it leaves a multiple of n, so all
        // remainders are equally likely: for n = 15 only r = 0 is rejected, for powers of two
        // nothing is.
        const uint32_t threshold = (0u - n) % n;
        for (;;)
        {
            const uint32_t r = nextUInt();
            if (r >= threshold)
                return r % n;
        }
    }

    // Certain outcomes cost no draw.
    bool Pcg32::chance (float p)
    {
        if (p <= 0.0f)
            return false;
        if (p >= 1.0f)
            return true;
        const float u = nextFloat();
        return u < p;
    }

    int weightedChoice (Pcg32& rng, const float* weights, size_t count)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < count; ++i)
            sum += weights[i];

        // Also catches an empty list and a NaN sum; no draw is used.
        if (! (sum > 0.0f))
            return weightedNoDraw;

        // Subtracts weights until the drawn point is used up: for 1, 2, 1 and a draw of 0.5, the
        // point 2 becomes 1, then -1, giving index 1. Rounding can leave a small remainder after
        // the last weight, which is what the fallback reports.
        float u = rng.nextFloat() * sum;
        for (size_t i = 0; i < count; ++i)
        {
            u -= weights[i];
            if (u <= 0.0f)
                return static_cast<int> (i);
        }
        return weightedFallback;
    }

    int weightedChoice (Pcg32& rng, const std::vector<float>& weights)
    {
        return weightedChoice (rng, weights.data(), weights.size());
    }

    // Both lists are private copies and must have equal length. Returns picks in the order drawn,
    // fewer than count when candidates or weight run out.
    std::vector<int> pickWithoutReplacement (Pcg32& rng, std::vector<int> candidates, std::vector<float> weights, int count)
    {
        std::vector<int> picks;
        while (static_cast<int> (picks.size()) < count && ! candidates.empty())
        {
            int index = weightedChoice (rng, weights);
            if (index == weightedNoDraw)
                break;
            if (index == weightedFallback)
                index = static_cast<int> (candidates.size()) - 1;

            picks.push_back (candidates[static_cast<size_t> (index)]);
            // Both lists shrink at the same index to stay aligned.
            candidates.erase (candidates.begin() + index);
            weights.erase (weights.begin() + index);
        }
        return picks;
    }
} // namespace blyx
