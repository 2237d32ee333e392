/*
 * Plays three one-shot drum samples over a fixed sixteen-step groove. A hit runs from load, which
 * decodes and normalises a file into its slot, through trigger, which sets the slot's read
 * position to frame 0, to render, which advances that position and adds the frames into the block.
 * The position is the whole state of a hit: a negative value means idle. The caller asks
 * drumStepActive which slots to trigger, and renders up to a step before triggering it.
 */
#include "preview/DrumKit.h"

#include "generator/HostTiming.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace blyx
{
    namespace
    {
        constexpr float slotGains[numDrumSlots] = { 0.9f, 0.55f, 0.38f };
        // Peaks at or below this are left as they are: scaling them to 1 would take a gain of
        // 10000 or more, or a division by zero.
        constexpr float silentPeak = 0.0001f;

        constexpr const char* slotNames[numDrumSlots] = { "KICK", "CLAP", "HAT" };
        // Not in slot order, unlike the other tables here: drumFileName pairs files with slots by
        // name.
        constexpr const char* drumFiles[numDrumSlots] = { "QZRCLAP909.wav", "QZRHATK909.wav", "QZRKICK909.wav" };

        // Steps 0..15 of the groove, one bit per step, per slot.
        constexpr uint32_t grooveSteps[numDrumSlots] = {
            (1u << 0) | (1u << 4) | (1u << 8) | (1u << 12),
            (1u << 4) | (1u << 12),
            (1u << 2) | (1u << 6) | (1u << 10) | (1u << 14),
        };

        // Linear interpolation towards the next frame; the frame after the last one is silence.
        float readFrame (const float* data, int length, double position) noexcept
        {
            if (position < 0.0 || position >= length)
                return 0.0f;

            // For a length of 4, position 3.25 reads frame 3 and blends a quarter of the way to
            // silence: 0.8 becomes 0.6.
            const auto frame = static_cast<int> (position);
            const auto fraction = static_cast<float> (position - frame);
            const float here = data[frame];
            const float next = frame + 1 < length ? data[frame + 1] : 0.0f;
            return here + fraction * (next - here);
        }
    } // namespace

    bool drumStepActive (int slot, int step) noexcept
    {
        // The upper bound on the step also keeps the shift below within the mask's sixteen used
        // bits.
        if (slot < 0 || slot >= numDrumSlots || step < 0 || step > 15)
            return false;

        return (grooveSteps[slot] & (1u << step)) != 0;
    }

    juce::String drumFileName (int slot)
    {
        // Each slot takes the first file, in case-blind order, whose name holds the slot's
        // name; a file is taken only once.
        static const std::array<juce::String, numDrumSlots> chosen = []
        {
            // Runs once, on the first call; later calls only look the result up.
            juce::StringArray pool (drumFiles, numDrumSlots);
            pool.sort (true);

            std::array<juce::String, numDrumSlots> names;
            for (int s = 0; s < numDrumSlots; ++s)
            {
                for (int i = 0; i < pool.size(); ++i)
                {
                    if (pool[i].containsIgnoreCase (slotNames[s]))
                    {
                        // A slot that finds no match keeps its empty string.
                        names[static_cast<size_t> (s)] = pool[i];
                        pool.remove (i);
                        break;
                    }
                }
            }
            return names;
        }();

        if (slot < 0 || slot >= numDrumSlots)
            return {};

        return chosen[static_cast<size_t> (slot)];
    }

    DrumKit::DrumKit()
    {
        for (size_t s = 0; s < slots.size(); ++s)
            slots[s].gain = slotGains[s];
    }

    bool DrumKit::load (int slot, const void* data, int size, juce::AudioFormatManager& formatManager)
    {
        if (slot < 0 || slot >= numDrumSlots || data == nullptr || size <= 0)
            return false;

        // The stream reads the caller's bytes without copying them, so they must stay valid until
        // the samples are decoded below.
        std::unique_ptr<juce::AudioFormatReader> reader (
            formatManager.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, static_cast<size_t> (size), false)));
        // An AudioBuffer counts its samples in int, so a longer file is refused before the cast.
        if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > std::numeric_limits<int>::max())
            return false;

        const auto length = static_cast<int> (reader->lengthInSamples);
        const auto channels = reader->numChannels > 0 ? static_cast<int> (reader->numChannels) : 1;

        juce::AudioBuffer<float> decoded (channels, length);
        reader->read (&decoded, 0, length, 0, true, true);

        // Every hit plays with a peak of 1 before the slot's gain, whatever its file's level.
        const float peak = decoded.getMagnitude (0, length);
        if (peak > silentPeak)
            decoded.applyGain (1.0f / peak);

        // The slot is touched only once decoding is through, so a load refused above leaves its
        // earlier sample in place.
        auto& target = slots[static_cast<size_t> (slot)];
        target.buffer = std::move (decoded);
        target.sampleRate = sampleRateInForce (reader->sampleRate);
        // Idle again, since an old read position would have no meaning in the new buffer.
        target.position = -1.0;
        return true;
    }

    void DrumKit::prepare (double sampleRate) noexcept
    {
        hostRate = sampleRateInForce (sampleRate);
        stopAll();
    }

    void DrumKit::trigger (int slot) noexcept
    {
        if (slot < 0 || slot >= numDrumSlots)
            return;

        // A hit that still sounds is cut and starts over, as a slot has one read position. An
        // empty slot stays idle.
        auto& target = slots[static_cast<size_t> (slot)];
        if (target.hasSamples())
            target.position = 0.0;
    }

    void DrumKit::stopAll() noexcept
    {
        for (auto& slot : slots)
            slot.position = -1.0;
    }

    void DrumKit::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
    {
        if (numSamples < 1)
            return;

        const int end = startSample + numSamples;
        const int outChannels = buffer.getNumChannels();
        auto* const* out = buffer.getArrayOfWritePointers();

        for (auto& slot : slots)
        {
            if (! slot.isSounding() || ! slot.hasSamples())
                continue;

            // Source frames per output sample: a 44100 Hz file on an 88200 Hz host advances by
            // 0.5, which keeps its pitch.
            const double rate = slot.sampleRate / hostRate;
            const int length = slot.buffer.getNumSamples();
            const int slotChannels = slot.buffer.getNumChannels();

            if (masterLevel <= 0.0f)
            {
                // Silent, but the hit runs on sample by sample, exactly as it would sound, so
                // that drums switched back on continue where they would have been.
                for (int i = startSample; i < end && slot.position < length; ++i)
                    slot.position += rate;
            }
            else
            {
                const float g = masterLevel * slot.gain;
                for (int i = startSample; i < end && slot.position < length; ++i)
                {
                    // Output channels beyond the sample's own repeat its last one, so a mono hit
                    // reaches every output.
                    for (int c = 0; c < outChannels; ++c)
                        out[c][i] += g * readFrame (slot.buffer.getReadPointer (std::min (c, slotChannels - 1)), length, slot.position);

                    // Advanced after the channel loop, so that all outputs read the same frame.
                    slot.position += rate;
                }
            }

            // A finished hit goes back to idle, and later blocks skip the slot until it is
            // triggered.
            if (slot.position >= length)
                slot.position = -1.0;
        }
    }
} // namespace blyx
