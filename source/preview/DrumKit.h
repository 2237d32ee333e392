#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>

namespace blyx
{
    // One one-shot sample player of the kit.
    struct DrumSlot
    {
        juce::AudioBuffer<float> buffer; // peak-normalised
        double sampleRate = 44100.0;
        double position = -1.0; // read position in frames; negative while idle
        float gain = 1.0f;

        bool isSounding() const noexcept { return position >= 0.0; }
        bool hasSamples() const noexcept { return buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0; }
    };

    constexpr int numDrumSlots = 3; // kick, clap, hat

    // The plain house groove under the preview: kick on every beat, clap on two and four,
    // closed hat on every off-beat eighth. The same in every bar.
    bool drumStepActive (int slot, int step) noexcept;

    // The embedded file each slot plays; empty outside 0..2.
    juce::String drumFileName (int slot);

    // The reference drum kit: three one-shot players that the preview triggers on the groove's
    // steps and adds into the block. `load` runs at construction only; the rest on the audio
    // thread, apart from `prepare`.
    class DrumKit
    {
    public:
        DrumKit();

        bool load (int slot, const void* data, int size, juce::AudioFormatManager& formatManager);

        void prepare (double sampleRate) noexcept;
        void trigger (int slot) noexcept;
        void stopAll() noexcept;

        // Adds the sounding slots into every channel of the buffer.
        void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

        void setMasterLevel (float level) noexcept { masterLevel = level; }
        float getMasterLevel() const noexcept { return masterLevel; }
        double getHostRate() const noexcept { return hostRate; }
        const DrumSlot& getSlot (int slot) const noexcept { return slots[static_cast<size_t> (slot)]; }

    private:
        std::array<DrumSlot, numDrumSlots> slots;
        double hostRate = 44100.0;
        float masterLevel = 0.7f;
    };
} // namespace blyx
