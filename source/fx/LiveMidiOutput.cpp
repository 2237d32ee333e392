/*
 * Forms the host side of one audio block: the play head becomes the HostTransport that the
 * scheduler works from, and the events it appends leave as raw three-byte MIDI messages.
 */
#include "LiveMidiOutput.h"

#include <algorithm>
#include <cmath>

namespace blyx
{
    namespace
    {
        // Far beyond any song (about 15 years at 126 BPM), and small enough that the loop pass
        // counts the scheduler derives from it stay exact integers.
        constexpr double maxSongPosition = 1.0e9;
    } // namespace

    HostTransport readHostTransport (juce::AudioPlayHead* playHead, std::atomic<double>& hostBpm, int32_t patternVersion)
    {
        HostTransport transport;
        transport.patternVersion = patternVersion;

        if (playHead != nullptr)
        {
            if (const auto position = playHead->getPosition())
            {
                // Stored before the position is checked, so a host that sends a tempo without a
                // usable position still updates it.
                if (const auto bpm = position->getBpm())
                    hostBpm.store (*bpm, std::memory_order_relaxed);

                const auto ppq = position->getPpqPosition();
                if (ppq.hasValue() && std::isfinite (*ppq) && std::abs (*ppq) <= maxSongPosition)
                {
                    // Position and play flag are set together; if either test fails, both keep
                    // their defaults and the block counts as stopped at 0.
                    transport.ppqPosition = *ppq;
                    transport.isPlaying = position->getIsPlaying();
                }
            }
        }

        transport.bpm = hostBpm.load (std::memory_order_relaxed);
        return transport;
    }

    void writeMidiEvents (const MidiOutEvents& events, juce::MidiBuffer& midi, int numSamples)
    {
        // An empty block gives 0 here, since std::clamp needs an upper bound no lower than its
        // lower one.
        const int lastOffset = std::max (numSamples - 1, 0);
        for (const auto& e : events)
        {
            const int offset = std::clamp (static_cast<int> (e.sampleOffset), 0, lastOffset);
            const auto note = static_cast<juce::uint8> (e.note & 0x7F);
            if (e.isNoteOn)
            {
                // At least 1, because MIDI reads a note-on with velocity 0 as a note-off.
                const auto velocity = static_cast<juce::uint8> (std::clamp (juce::roundToInt (e.velocity * 127.0f), 1, 127));
                const juce::uint8 bytes[] = { 0x90, note, velocity };
                midi.addEvent (bytes, 3, offset);
            }
            else
            {
                const juce::uint8 bytes[] = { 0x80, note, 0 };
                midi.addEvent (bytes, 3, offset);
            }
        }
    }

    bool isLiveBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layouts)
    {
        // An input bus that exists but is disabled has no channels and also passes.
        const bool noAudioIn = layouts.inputBuses.isEmpty() || layouts.getChannelSet (true, 0).size() == 0;
        return noAudioIn && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }
} // namespace blyx
