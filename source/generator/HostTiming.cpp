#include "generator/HostTiming.h"

#include <cmath>

namespace blyx
{
    double tempoInForce (double hostBpm) noexcept
    {
        // NaN fails both comparisons and falls back too.
        return hostBpm >= 20.0 && hostBpm <= 400.0 ? hostBpm : fallbackTempo;
    }

    double sampleRateInForce (double hostRate) noexcept
    {
        return std::isfinite (hostRate) && hostRate > 0.0 ? hostRate : fallbackSampleRate;
    }
} // namespace blyx
