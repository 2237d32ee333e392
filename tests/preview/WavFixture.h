#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace blyx::test
{
    // Audio whose every sample is given by a function of channel and frame.
    inline juce::AudioBuffer<float> makeAudio (int channels, int frames, const std::function<float (int, int)>& value)
    {
        juce::AudioBuffer<float> audio (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, value (c, i));
        return audio;
    }

    // A WAV file in memory, 32-bit float so that the decoded samples are exactly the ones written.
    inline juce::MemoryBlock makeWav (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 32)
    {
        juce::MemoryBlock block;
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate,
                                    static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset();
        return block;
    }

    inline juce::MemoryBlock makeConstantWav (int channels, int frames, float value, double sampleRate)
    {
        return makeWav (makeAudio (channels, frames, [value] (int, int) { return value; }),
                        sampleRate);
    }
} // namespace blyx::test
