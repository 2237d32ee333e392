#pragma once

namespace blyx
{
    // The generator's nearest integer: halves go away from zero, in every build.
    long roundHalfAway (double x);

    // Delay of every odd sixteenth, 0 to 160 ticks.
    int swingTicks (float swing);

    int tickOfStep (int step, int swingTicks);

    // The step whose swung onset lies nearest to the tick; ties go to the lower candidate.
    int stepOfTick (int tick, int swingTicks);
} // namespace blyx
