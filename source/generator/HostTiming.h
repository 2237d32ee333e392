#pragma once

namespace blyx
{
    // The preview, the live MIDI and the dragged file all play at one tempo: the host's when
    // it lies in a range a house track can use, otherwise this one.
    constexpr double fallbackTempo = 126.0;
    double tempoInForce (double hostBpm) noexcept;

    // Hosts have been seen to report a sample rate of 0 before they start; timing then runs
    // at this one rather than dividing by it.
    constexpr double fallbackSampleRate = 44100.0;
    double sampleRateInForce (double hostRate) noexcept;
} // namespace blyx
