#pragma once

#include "processor/BlyxAudioProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>
#include <optional>

namespace juce
{
    // JUCE's own step of the message loop (each platform defines it); the build forbids modal
    // loops, so tests dispatch pending messages and timers with it directly.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace blyx::test
{
    // ctest runs every test in a process of its own, side by side: a folder name that is merely
    // free now could be taken by another test a moment later.
    inline juce::File uniqueTemporaryFolder (const juce::String& prefix)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toString());
    }

    // Runs the message loop until the condition holds or the time is up.
    inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        return true;
    }

    // Lets every message that is due now run, then stops.
    inline void pumpMessagesFor (int milliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (juce::Time::getMillisecondCounter() < deadline)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // Sets a parameter the way a host does: by its normalised value.
    inline void setNormalised (BlyxAudioProcessor& processor, const juce::String& id, float normalised)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }

    inline float raw (const BlyxAudioProcessor& processor, const juce::String& id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // A host transport that the thread running the blocks moves on between them.
    class FakePlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! reportsPosition)
                return {};

            PositionInfo info;
            if (bpm.has_value())
                info.setBpm (*bpm);
            info.setPpqPosition (ppq);
            info.setIsPlaying (playing);
            return info;
        }

        // A playing host moves its song position on at its tempo.
        void advance (int numSamples, double sampleRate)
        {
            if (playing && bpm.has_value() && std::isfinite (*bpm))
                ppq += numSamples / sampleRate * *bpm / 60.0;
        }

        bool reportsPosition = true;
        std::optional<double> bpm = 126.0;
        double ppq = 0.0;
        bool playing = false;
    };

    // A one-track file at 960 ticks per quarter: (sixteenth step, length in steps, note) each.
    struct FixtureNote
    {
        int step;
        int length;
        int note;
    };

    inline juce::File writeMidiFile (const juce::File& file, const std::vector<FixtureNote>& notes)
    {
        juce::MidiMessageSequence track;
        for (const auto& n : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, n.note, static_cast<juce::uint8> (100)), n.step * 240.0);
            track.addEvent (juce::MidiMessage::noteOff (1, n.note), (n.step + n.length) * 240.0);
        }
        track.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);

        file.deleteFile();
        juce::FileOutputStream out (file);
        midi.writeTo (out);
        return file;
    }

    // A four-bar line in A minor: the root on every beat, a fifth at the end of each bar.
    inline std::vector<FixtureNote> fourBarLine()
    {
        std::vector<FixtureNote> notes;
        for (int bar = 0; bar < 4; ++bar)
        {
            for (int beat = 0; beat < 4; ++beat)
                notes.push_back ({ bar * 16 + beat * 4, 2, 45 });
            notes.push_back ({ bar * 16 + 14, 1, 52 });
        }
        return notes;
    }

    // What a host hears: JUCE's VST3 wrapper turns each of these into the host's setDirty.
    struct UnsavedChangeCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.nonParameterStateChanged)
                return;

            ++count;
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        }

        int count = 0;
        bool onMessageThread = true;
    };
} // namespace blyx::test
