#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace blyx
{
    // PCG32 (64-bit LCG, XSH-RR output) with a seeding rule of its own. Its arithmetic and
    // the derived draws are part of what a saved seed means, so nothing here may change.
    class Pcg32
    {
    public:
        static Pcg32 seed (uint32_t s);

        // An independent stream per bar or note, so that what happens to one never shifts the
        // draws of another.
        static Pcg32 seedMixed (uint32_t seedNumber, int32_t index, uint64_t streamConstant);

        uint32_t nextUInt();
        float nextFloat();
        uint32_t nextBounded (uint32_t n);
        bool chance (float p);

        uint64_t state = 0;
        uint64_t increment = defaultIncrement;

        static constexpr uint64_t defaultIncrement = 0x14057b7ef767814fULL;
    };

    // Result of `weightedChoice` when no entry is picked.
    constexpr int weightedNoDraw = -1;   // the weights sum to 0 or less: nothing was drawn
    constexpr int weightedFallback = -2; // float rounding left a remainder: the caller's fallback applies

    // Sums the weights in single precision, draws one float and walks the list; returns the
    // chosen index, `weightedNoDraw` or `weightedFallback`.
    int weightedChoice (Pcg32& rng, const float* weights, size_t count);
    int weightedChoice (Pcg32& rng, const std::vector<float>& weights);

    // Picks up to `count` of the candidates without replacement, re-summing the remaining
    // weights each time. A sum of 0 or less stops the picking; a rounding remainder picks the
    // last remaining candidate. Returns the picks in the order drawn.
    std::vector<int> pickWithoutReplacement (Pcg32& rng, std::vector<int> candidates, std::vector<float> weights, int count);
} // namespace blyx
