#pragma once

#include "Generator.h"

namespace blyx
{
    // Style 5. Takes clamped settings.
    Pattern generateUkGarage (const GeneratorSettings& clamped);

    float ukGarageStepWeight (int step);
    float ukGarageIntervalWeight (int offset);

    std::vector<int> ukGaragePitchPool (Pcg32& rng, const std::vector<int>& intervals, float density, int span);
    std::vector<int> ukGarageRhythm (Pcg32& rng, float density);
    int ukGaragePickPitch (Pcg32& rng, const std::vector<int>& palette, int previous);

    // `previous` is the offset the line last played; both update it to their own last offset.
    BarPattern ukGarageAssignPitches (Pcg32& rng, const std::vector<int>& rhythm, const std::vector<int>& pool, int& previous);
    BarPattern ukGarageAnswer (Pcg32& rng, const BarPattern& bar, const std::vector<int>& pool, float density, int& previous);

    BarPattern ukGarageChangeOneNote (Pcg32& rng, const BarPattern& bar, const std::vector<int>& pool);
    int ukGarageNoteLength (Pcg32& rng, int room, float length);
    bool sameBar (const BarPattern& a, const BarPattern& b);
} // namespace blyx
