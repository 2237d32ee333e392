#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <memory>

namespace blyx
{
    // One decoded bass sample, played untransposed at its root note.
    struct BassSound
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 44100.0;
        int32_t rootNote = 60;
        juce::String name;

        // Reads the whole file; false when there is no reader or it reports no samples.
        bool loadFromReader (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& displayName);

        // Decodes a WAV file held in memory, in place: the data must outlive the call only.
        bool loadFromMemory (const void* data, int size, const juce::String& displayName, juce::AudioFormatManager& formatManager);
    };

    // The preview's monophonic sample-playback bass: transposition per note, a linear glide
    // into slid notes, a short cross-fade when a new note interrupts a sounding one, an
    // amplitude and a filter envelope, optional drive, a key-tracked low-pass, a 7 kHz
    // shelf and an output level. Audio thread only, apart from `prepare` and the setters.
    class BassVoice
    {
    public:
        struct EnvelopeSettings
        {
            float attack = 0.001f; // seconds
            float decay = 0.1f;
            float sustain = 1.0f;
            float release = 0.1f;
            float curve = 0.0f; // decay shape, -1..1
        };

        struct Envelope
        {
            enum class State : int32_t
            {
                idle,
                attack,
                decay,
                sustain,
                release
            };

            float nextSample() noexcept;
            void updateRates() noexcept;
            void apply (const EnvelopeSettings& settings) noexcept;
            void startAttack() noexcept;
            void startRelease() noexcept;
            bool isIdle() const noexcept { return state == State::idle; }

            State state = State::idle;
            float attack = 0.001f;
            float decay = 0.1f;
            float release = 0.1f;
            float sustain = 1.0f;
            float curve = 0.0f;
            double sampleRate = 44100.0;
            float progress = 0.0f;
            float attackRate = 1.0f;
            float decayRate = 1.0f;
            float releaseRate = 1.0f;
            float curveExponent = 1.0f;
            float level = 0.0f;
            float releaseStartLevel = 0.0f;
            juce::SmoothedValue<float> smoothedSustain { 1.0f };
        };

        void prepare (double newSampleRate);
        void reset() noexcept;

        // The sound is not owned; the processor swaps it between blocks.
        void setSound (const BassSound* newSound) noexcept { sound = newSound; }
        const BassSound* getSound() const noexcept { return sound; }

        void noteOn (int note, float velocity, bool slide, bool accent) noexcept;
        void noteOff() noexcept;

        // Adds the voice into channels 0 and 1 of the buffer.
        void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

        // Source frames per output sample for a note.
        double pitchIncrement (int note) const noexcept;

        void setLevel (float newLevel) noexcept;
        void setDrive (float amount) noexcept;
        void setFilter (float cutoffHz, float resonance, float amount, float tracking) noexcept;
        void setAmpEnvelope (float attackMs, float decayMs, float sustainLevel, float releaseMs, float curveShape) noexcept;
        void setFilterEnvelope (float attackMs, float decayMs, float sustainLevel, float releaseMs) noexcept;
        void setGlideTime (float ms) noexcept;
        void setTone (float dB) noexcept;

        bool isSounding() const noexcept { return ! ampEnvelope.isIdle() || fadeState != 0; }
        double getReadPosition() const noexcept { return position; }
        double getIncrement() const noexcept { return glide.getCurrentValue(); }
        int getCurrentNote() const noexcept { return currentNote; }
        int getFadeState() const noexcept { return fadeState; }
        float getFade() const noexcept { return fade; }
        float getLevel() const noexcept { return level; }
        float getDrive() const noexcept { return drive; }
        float getBaseCutoff() const noexcept { return baseCutoff; }
        float getMaxCutoff() const noexcept { return maxCutoff; }
        float getResonance() const noexcept { return resonanceQ; }
        float getEnvelopeAmount() const noexcept { return envelopeAmount; }
        float getKeyTracking() const noexcept { return keyTracking; }
        const Envelope& getAmpEnvelope() const noexcept { return ampEnvelope; }

    private:
        struct Shelf
        {
            float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        };

        struct ShelfMemory
        {
            float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        };

        void startNote (int note, float velocity, bool accent) noexcept;
        float keyTrackingFactor() const noexcept;
        float shelfSample (ShelfMemory& memory, float x) const noexcept;

        const BassSound* sound = nullptr;
        double sampleRate = 44100.0;
        double position = 0.0;
        juce::SmoothedValue<double> glide { 0.0 };
        int32_t currentNote = 60;
        juce::SmoothedValue<float> gain { 0.0f };
        float glideTimeMs = 40.0f;
        Envelope ampEnvelope, filterEnvelope;
        EnvelopeSettings ampSettings, filterSettings;
        juce::dsp::StateVariableTPTFilter<float> filter;
        float baseCutoff = 800.0f;
        float maxCutoff = 20000.0f;
        float resonanceQ = 0.7f;
        float envelopeAmount = 0.5f;
        float keyTracking = 0.3f;
        Shelf shelf;
        std::array<ShelfMemory, 2> shelfState {};
        float toneDb = 0.0f;
        float drive = 0.2f;
        float level = 0.85f;
        int32_t fadeState = 0; // 0 none, 1 fading out before a retrigger, 2 fading in
        float fade = 1.0f;
        float fadeStep = 1.0f;
        int32_t pendingNote = 60;
        float pendingVelocity = 1.0f;
        bool pendingAccent = false;
    };
} // namespace blyx
