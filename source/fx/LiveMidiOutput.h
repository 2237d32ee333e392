#pragma once

#include "LiveMidiScheduler.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace blyx
{
    // The transport of one block as BLYX FX's audio callback reads it from the host. A tempo
    // the play head carries is kept in hostBpm, also while stopped; a host that reports no
    // usable song position counts as stopped.
    HostTransport readHostTransport (juce::AudioPlayHead* playHead, std::atomic<double>& hostBpm, int32_t patternVersion);

    // Adds the events to the host's buffer on MIDI channel 1, after whatever already sits at
    // the same offset, so incoming MIDI passes through ahead of the line.
    void writeMidiEvents (const MidiOutEvents& events, juce::MidiBuffer& midi, int numSamples);

    // BLYX FX takes no audio in and keeps the instrument's stereo output.
    bool isLiveBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts);
} // namespace blyx
