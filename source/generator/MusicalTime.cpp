/*
 * Converts between sixteenth steps and ticks, with odd steps delayed by swing. The largest swing
 * of 160 ticks is shorter than a step of 240, so swung onsets keep their order, and the reverse
 * lookup needs to compare only neighbouring steps.
 */
#include "MusicalTime.h"

#include "Pattern.h"

#include <cmath>
#include <cstdlib>

namespace blyx
{
    long roundHalfAway (double x)
    {
        return std::lround (x);
    }

    int swingTicks (float swing)
    {
        // Written as comparisons so that a NaN fails the first one and gives 0. A swing of 0.5
        // gives 80 ticks.
        const double clamped = swing > 0.0f ? (swing < 1.0f ? static_cast<double> (swing) : 1.0) : 0.0;
        return static_cast<int> (roundHalfAway (clamped * 160.0));
    }

    int tickOfStep (int step, int swing)
    {
        return step * ticksPerStep + ((step & 1) != 0 ? swing : 0);
    }

    int stepOfTick (int tick, int swing)
    {
        // 64-bit so that ticks near the int range cannot overflow the candidates' onsets.
        auto distance = [tick, swing] (int step)
        {
            const long long onset = static_cast<long long> (step) * ticksPerStep + ((step & 1) != 0 ? swing : 0);
            return std::llabs (static_cast<long long> (tick) - onset);
        };

        // Nearest step without swing, as a first guess. With swing 160, tick 620 gives 3, but step
        // 3 sounds at 880 and step 2 at 480, so the comparison below settles on 2.
        int c = static_cast<int> ((static_cast<long long> (tick) + 120) / ticksPerStep);
        if (c < 1)
            c = 0;

        int best = c;
        auto bestDistance = distance (c);

        for (const int candidate : { c - 1, c + 1 })
        {
            if (candidate < 0)
                continue;

            const auto d = distance (candidate);
            if (d < bestDistance)
            {
                best = candidate;
                bestDistance = d;
            }
        }
        return best;
    }
} // namespace blyx
