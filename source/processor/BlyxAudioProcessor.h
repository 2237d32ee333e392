#pragma once

#include "generator/HostTiming.h"
#include "processor/OffThreadUpdateRelay.h"
#include "generator/GeneratorSettings.h"
#include "generator/Pattern.h"
#include "generator/Pins.h"
#include "generator/SourceModel.h"
#include "rolls/Roll.h"
#include "rolls/RollStore.h"

#if BLYX_FX
    #include "fx/LiveMidiScheduler.h"
#else
    #include "preview/PreviewEngine.h"
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace blyx
{
    class BlyxAudioProcessor : public juce::AudioProcessor
        , public juce::AudioProcessorValueTreeState::Listener
        , public juce::AsyncUpdater
    {
    public:
        static constexpr int ringSize = 4;

        BlyxAudioProcessor();
        ~BlyxAudioProcessor() override;

        const juce::String getName() const override;
        void prepareToPlay (double sampleRate, int samplesPerBlock) override;
        void releaseResources() override;
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
#if BLYX_FX
        void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
#endif
        double getTailLengthSeconds() const override;
        bool acceptsMidi() const override;
        bool producesMidi() const override;
        juce::AudioProcessorEditor* createEditor() override;
        bool hasEditor() const override;
        int getNumPrograms() override;
        int getCurrentProgram() override;
        void setCurrentProgram (int index) override;
        const juce::String getProgramName (int index) override;
        void changeProgramName (int index, const juce::String& newName) override;
        void getStateInformation (juce::MemoryBlock& destData) override;
        void setStateInformation (const void* data, int sizeInBytes) override;
        bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

        void parameterChanged (const juce::String& parameterID, float newValue) override;
        void handleAsyncUpdate() override;

        // Message thread (or a host thread calling the state functions) only.
        void regenerate();
        void publishPattern (const Pattern& pattern);
        GeneratorSettings getGeneratorSettings() const;
        Pattern getLatestPattern() const;
        GeneratorSettings getLatestSettings() const;
        Roll getCurrentRoll() const;
        void applyRoll (const Roll& roll);
        void setFloatParameter (const juce::String& parameterID, float value);
        void setChoiceIndex (const juce::String& parameterID, int index);
        void newSeed();
        void setSeed (int value);
        void togglePinnedNote (const GeneratedNote& note);
        void clearPins();
        bool loadMidiSource (const juce::File& file);
        void clearSource();
        bool hasSourceNotes() const;
        float getVaryAmount() const;
        int getDragBaseNote() const;
        int getDragTransposition() const;

        // The line a dragged file holds, with what names it and the shift to the drag octave,
        // copied under one lock: a host restoring state on its own thread in between would
        // otherwise give a file named after one line and holding another.
        struct DragSnapshot
        {
            Pattern pattern;
            GeneratorSettings settings;
            int transposition = 0;
        };
        DragSnapshot getDragSnapshot() const;

        // The window's settings that the state keeps beyond the parameters; each tells the host
        // when it changes.
        void setDarkTheme (bool dark);
        void setShowTooltips (bool on);
        void setUiScale (float scale);
#if ! BLYX_FX
        void setDragOctave (int index);
#endif

        // What the window shows of the state a host may restore from a thread of its own:
        // copied under the same lock as the restore, so the editor never reads a member that
        // another thread is writing.
        struct EditorView
        {
            bool sourceInUse = false;
            juce::String sourceName;
            bool canGoBack = false;
            bool canGoForward = false;
            bool currentRollSaved = false;
        };
        EditorView getEditorView() const;

        // The window's roll actions, each under the state lock: a step through the history
        // (false at either end, when nothing changes), a saved roll recalled as a new history
        // entry, and the current recipe saved or, when saved already, removed.
        bool previousRoll();
        bool nextRoll();
        void recallRoll (const Roll& roll);
        void toggleCurrentRollSaved();

#if ! BLYX_FX
        // The editor's preview controls. The audio thread picks the flags up at its next block.
        bool togglePreview();
        void setPreviewMuted (bool muted);
        void setSyncToHost (bool sync);
        void setDrumsEnabled (bool enabled);

        // The preview engine owns the play state, the tempo the host reported and the loop
        // position, and the audio thread writes them; each is one atomic value.
        bool isPreviewPlaying() const noexcept;
        bool isPreviewRunning() const noexcept;
        float getPreviewPhase() const noexcept;
        double getHostBpm() const noexcept;

        // Decoded at construction and never changed: index k plays "sound" choice k.
        const std::vector<BassSound>& getSounds() const noexcept;
#else
        // What the audio thread last saw of the host, and where in the loop its last playing
        // block ended: each is one atomic value, for the editor's timer.
        bool isHostPlaying() const noexcept;
        float getLoopPhase() const noexcept;
        double getHostBpm() const noexcept;
#endif

        // Audio thread only. The pattern stays intact until the next call: the writer never
        // rewrites the slot handed out here.
        const Pattern& acquirePatternForAudio() noexcept;

        juce::ChangeBroadcaster patternBroadcaster;
        juce::AudioProcessorValueTreeState parameters;

        // The slot published last; the audio thread loads it once per block.
        std::atomic<int> currentSlot { 0 };

        std::atomic<int> seed { 1 };
        RollStore rollStore;
        SourceModel source;
        std::vector<Pin> pins;
        std::atomic<bool> darkTheme { false };
        std::atomic<bool> showTooltips { true };
        std::atomic<float> uiScale { 1.0f };

#if BLYX_FX
        // Counted up after each publication; the audio thread reads it before the slot.
        std::atomic<int32_t> patternVersion { 0 };
#else
        std::atomic<bool> drumsEnabled { false };
        std::atomic<bool> syncToHost { true };
        std::atomic<bool> previewMuted { false };
#endif

    private:
        // Tells the host that the state holds something new beyond the parameters, so that it
        // asks before closing the project unsaved. A host's own restore never calls it: the
        // host has just loaded what it would be told about.
        void signalStateChanged();

        // A change the window makes under the state lock to what the state keeps; `edit` says
        // whether it changed anything. The host is told only after the lock is let go, so that no
        // host code runs while a restore on the host's own thread is held off.
        template <typename Edit>
        void editState (Edit&& edit)
        {
            bool changed = false;
            {
                const juce::ScopedLock lock (stateLock);
                changed = edit();
            }

            if (changed)
                signalStateChanged();
        }

        float rawValue (const char* parameterID) const;
        int roundedValue (const char* parameterID) const;
        void restoreOctave (const juce::ValueTree& state, const char* parameterID, const char* property, bool onlyWhenStored);
        // A step back or forth through the history: the recipe in force is written into the entry it leaves.
        bool stepThroughHistory (std::optional<Roll> (RollStore::*step) (const Roll&));
#if ! BLYX_FX
        void loadBassSounds();
        void loadDrumSamples();
#endif

        // A Pattern owns its notes, so a slot the audio thread may still be reading is never
        // rewritten: the audio thread marks the slot it holds and the writer skips it.
        std::array<Pattern, ringSize> patternRing;
        int nextSlot = 1;
        std::atomic<int> audioSlot { -1 };

        Pattern latestPattern;
        GeneratorSettings latestSettings;
        mutable juce::CriticalSection latestLock;

        // Some hosts save and restore state from threads of their own; this serialises that with
        // the message thread's work on the seed, pins, source and rolls. The audio thread never
        // takes it.
        mutable juce::CriticalSection stateLock;

        juce::Random random;

#if BLYX_FX
        // BLYX FX sends the line as MIDI in place of the preview.
        LiveMidiScheduler liveMidi;
        MidiOutEvents midiEvents;
        std::atomic<bool> hostPlaying { false };
        std::atomic<double> hostBpm { fallbackTempo };
#else
        // The engine plays the sounds in place, so they are declared, and built, before it.
        std::vector<BassSound> sounds;
        juce::AudioFormatManager formatManager;
        PreviewEngine preview { sounds };

        // The preview's parameters, found once: a lookup by id walks a map of strings, which an
        // idle host pays for on every block of every instance.
        std::atomic<float>* const soundValue = parameters.getRawParameterValue ("sound");
        std::atomic<float>* const volumeValue = parameters.getRawParameterValue ("volume");
        std::atomic<float>* const drumLevelValue = parameters.getRawParameterValue ("drumLevel");
        std::atomic<float>* const swingValue = parameters.getRawParameterValue ("swing");
#endif

        // A change that arrives off the message thread regenerates through here; a change on the
        // message thread still pending is answered by the same regeneration.
        OffThreadUpdateRelay offThreadChanges { [this]
                                                {
                                                    cancelPendingUpdate();
                                                    regenerate();
                                                } };
        // Tells the host from the message thread of a change to the state made off it.
        OffThreadUpdateRelay offThreadStateChanges { [this] { signalStateChanged(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlyxAudioProcessor)
    };
} // namespace blyx
