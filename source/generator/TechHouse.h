/*
 * Declares the pieces of one style's generator: pure-looking weight lookups, and steps that draw
 * pools, rhythms and pitches from a Pcg32 passed by reference, so the order of calls decides what
 * each one gets.
 */
#pragma once

#include "Generator.h"

namespace blyx
{
    // Style 0, also every style index outside 1..5. Takes clamped settings.
    Pattern generateTechHouse (const GeneratorSettings& clamped);

    float techHouseStepWeight (int step);
    float techHousePitchWeight (int offset);
    float techHouseOctaveWeight (int k);

    std::vector<int> techHousePitchPool (Pcg32& rng, int scale, int span);
    int techHouseNoteCount (float density);
    std::vector<int> techHouseRhythm (Pcg32& rng, int count);
    int techHouseNextPitch (Pcg32& rng, const std::vector<int>& pool, int previous);
    Motif techHouseVariation (Pcg32& rng, const Motif& a, const std::vector<int>& pool);
} // namespace blyx
