#pragma once

#include "Generator.h"

namespace blyx
{
    // Style 4. Takes clamped settings.
    Pattern generateFunkDisco (const GeneratorSettings& clamped);

    // Tables by step of the bar, taken mod 16.
    float funkStepLength (int step);
    float funkPitchTarget (int step);
    float funkStepWeight (int step);

    float funkIntervalWeight (int interval);
    float funkPoolWeight (int offset);

    // The nearest musical length in steps; on equal distance the shorter.
    float snapFunkLength (float steps);

    std::vector<int> funkPitchPool (Pcg32& rng, const std::vector<int>& scale, float density, int span);
    std::vector<int> funkRhythm (Pcg32& rng, float density);

    // `direction` is the sign of the last move: +1, -1 or 0.
    int funkPickPitch (Pcg32& rng, const std::vector<int>& pool, int previous, int step, int direction);

    // Carries `previous` on from the last note, so that an answer bar continues the call.
    BarPattern funkAssignPitches (Pcg32& rng, const std::vector<int>& rhythm, const std::vector<int>& pool, int& previous);
} // namespace blyx
