#pragma once

#include "generator/HostTiming.h"
#include "preview/BassVoice.h"
#include "preview/DrumKit.h"
#include "preview/PreviewScheduler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>
#include <vector>

// The audio side of the preview. The processor owns one PreviewEngine built on its list of
// decoded bass sounds, loads the drum samples through `getDrums` at construction, calls
// `prepare` from prepareToPlay, and from processBlock calls `render` with the ring slot it
// loaded for the block, `PreviewTransport::read` of its play head and the controls it read from
// its atomics and parameters. The editor's timer polls `isPreviewPlaying`, `isRunning`,
// `getPhase` and `getHostBpm`, each a single atomic value; the PREVIEW button calls
// `togglePreview`.

namespace blyx
{
    // What the host's play head reported for the block. Not HostTransport: BLYX FX compiles
    // these sources too, and that name is its live scheduler's.
    struct PreviewTransport
    {
        std::optional<double> bpm;
        std::optional<double> ppqPosition;
        bool isPlaying = false;

        static PreviewTransport read (juce::AudioPlayHead* playHead);
    };

    // The processor's flags and the raw values of the preview's parameters, read once per block.
    struct PreviewControls
    {
        bool syncToHost = true;
        bool previewMuted = false;
        bool drumsEnabled = false;
        float sound = 0.0f; // "sound": the choice index as a float
        float volume = 0.8f;
        float drumLevel = 0.6f;
        float swing = 0.0f;
    };

    class PreviewEngine
    {
    public:
        // The sounds are not owned; they are filled before the audio thread starts and never
        // change afterwards.
        explicit PreviewEngine (const std::vector<BassSound>& bassSounds);

        void prepare (double sampleRate, bool previewMuted);

        // One block of the audio callback: clears the buffer and renders the preview into it.
        void render (juce::AudioBuffer<float>& buffer, const Pattern& pattern, const PreviewTransport& transport, const PreviewControls& controls) noexcept;

        // Message thread: the PREVIEW button. Returns the new state.
        bool togglePreview() noexcept;

        bool isPreviewPlaying() const noexcept { return previewPlaying.load(); }
        double getHostBpm() const noexcept { return hostBpm.load(); }
        bool isRunning() const noexcept { return scheduler.isPlaying(); }
        float getPhase() const noexcept { return scheduler.getPhase(); }

        DrumKit& getDrums() noexcept { return drums; }
        const PreviewScheduler& getScheduler() const noexcept { return scheduler; }
        const BassVoice& getVoice() const noexcept { return voice; }

    private:
        void applyPreviewParameters (const PreviewControls& controls) noexcept;
        void renderBass (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
        void renderDrums (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
        void applyMuteRamp (juce::AudioBuffer<float>& buffer, int numSamples, bool previewMuted) noexcept;

        const std::vector<BassSound>& sounds;
        PreviewScheduler scheduler;
        BassVoice voice;
        DrumKit drums;
        NoteEventList noteEvents;
        DrumEventList drumEvents;
        int currentSound = -1;
        float outputGain = 1.0f;
        bool lastHostPlaying = false;
        double sampleRate = 44100.0; // the host's rate as prepare was given it
        std::atomic<bool> previewPlaying { false };
        std::atomic<double> hostBpm { fallbackTempo };

        JUCE_DECLARE_NON_COPYABLE (PreviewEngine)
    };
} // namespace blyx
