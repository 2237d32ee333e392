#pragma once

#include "Generator.h"

#include <vector>

namespace blyx
{
    // A clave-like half-bar figure: steps 0..7 and how often it is chosen.
    struct LatinTemplate
    {
        std::vector<int32_t> steps;
        float weight;
    };

    // Style 1. Takes clamped settings.
    Pattern generateLatin (const GeneratorSettings& clamped);

    // The fixed figures, in the order the draws scan them.
    const std::vector<LatinTemplate>& latinTemplates();

    float latinPoolWeight (int offset);
    float latinPitchWeight (int offset);
    bool latinDropsOctave (int offset);

    // Offsets in the order they were added, the root first.
    std::vector<int> latinPitchPool (Pcg32& rng, const std::vector<int>& scale, float density, int span);
    int latinTemplateSize (float density);
    const LatinTemplate& pickLatinTemplate (Pcg32& rng, int wanted);

    // Walks the pool along the steps; `previous` follows the walk.
    Motif latinAssignPitches (Pcg32& rng, const std::vector<int32_t>& steps, const std::vector<int>& pool, int& previous, bool first);
    int latinPickPitch (Pcg32& rng, const std::vector<int>& pool, int previous);
} // namespace blyx
