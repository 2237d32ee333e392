/*
 * Declares the generator's entry point and the separate steps it is built from, each taking the
 * random generator by reference where it draws.
 */
#pragma once

#include "Generator.h"

namespace blyx
{
    // Style 3. Takes clamped settings.
    Pattern generateMinimalBass (const GeneratorSettings& clamped);

    float minimalBassIntervalWeight (int interval);
    float minimalBassWalkWeight (int size);
    float minimalBassFillWeight (int step);

    // The root comes first, and the pitch walk relies on that when it skips entry 0.
    std::vector<int> minimalBassPool (Pcg32& rng, const std::vector<int>& scale, float density);
    int minimalBassPoolSize (Pcg32& rng, float density);
    int minimalBassNoteCount (Pcg32& rng, float density);
    // The count is a target that the result may exceed.
    std::vector<int> minimalBassRhythm (Pcg32& rng, int count);
    int minimalBassNextPitch (Pcg32& rng, const std::vector<int>& pool, int step, int previous);
    BarPattern minimalBassAssignPitches (Pcg32& rng, const std::vector<int>& steps, const std::vector<int>& pool);
    BarPattern minimalBassVariation (Pcg32& rng, const BarPattern& bar, const std::vector<int>& pool);
} // namespace blyx
