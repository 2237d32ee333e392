#pragma once

#include "Generator.h"

#include <vector>

namespace blyx
{
    // Style 2. Takes clamped settings.
    Pattern generateMinimalDeepTech (const GeneratorSettings& clamped);

    float deepTechStepWeight (int step);
    float deepTechPoolWeight (int offset);
    float deepTechPitchWeight (int offset);
    bool deepTechDropsOctave (int offset);

    // Offsets in the order they were added, the root first.
    std::vector<int> deepTechPitchPool (Pcg32& rng, const std::vector<int>& scale, float density);
    int deepTechNoteCount (Pcg32& rng, float density);

    // Ascending distinct steps 0..15.
    std::vector<int> deepTechRhythm (Pcg32& rng, int count);
    int deepTechPickPitch (Pcg32& rng, const std::vector<int>& pool, int previous, int step);
} // namespace blyx
