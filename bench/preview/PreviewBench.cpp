/*
 * Measures the time PreviewEngine needs to render one block of 64, 512 or 2048 samples. Decaying
 * sine tones take the place of recorded sounds: the bass goes to the engine as a plain buffer,
 * while each drum tone is first encoded as an in-memory WAV and loaded from those bytes. Sounds,
 * pattern and controls are built before the timed loop, which then calls render again and again on
 * one engine, so its state carries on from block to block.
 */
#include "generator/Generator.h"
#include "preview/PreviewEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace blyx;

namespace
{
    constexpr double sampleRate = 44100.0;

    // Sounds of the embedded set's shape: stereo, 44.1 kHz, a bass note of about two seconds
    // and drum hits of about half a second.
    juce::AudioBuffer<float> tone (int frames, float frequency, float decay)
    {
        // Both channels get the same samples. The decay counts per sample, not per second: at
        // 0.00002 the bass ends after 81415 frames at exp(-1.63), about a fifth of its level,
        // while 0.0004 takes a drum to exp(-8.1) by frame 20354, close to silence.
        juce::AudioBuffer<float> audio (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, std::sin (juce::MathConstants<float>::twoPi * frequency * static_cast<float> (i) / 44100.0f) * std::exp (-decay * static_cast<float> (i)));
        return audio;
    }

    juce::MemoryBlock wavOf (const juce::AudioBuffer<float>& audio)
    {
        juce::MemoryBlock block;
        juce::WavAudioFormat format;
        // The writer owns the stream and the stream writes into block, so the writer has to be
        // gone before block is returned.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset(); // completes the header
        return block;
    }

    // Drums on, following no host, a dense two-bar line with slides.
    void benchRender (benchmark::State& state)
    {
        const int blockSize = static_cast<int> (state.range (0));

        std::vector<BassSound> sounds (1);
        sounds[0].buffer = tone (81415, 65.4f, 0.00002f);
        sounds[0].rootNote = 36;

        PreviewEngine engine (sounds);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const float drumPitches[numDrumSlots] = { 55.0f, 900.0f, 7000.0f };
        for (int slot = 0; slot < numDrumSlots; ++slot)
        {
            const auto wav = wavOf (tone (20354, drumPitches[slot], 0.0004f));
            if (! engine.getDrums().load (slot, wav.getData(), static_cast<int> (wav.getSize()), formats))
            {
                state.SkipWithError ("a drum sample did not decode");
                return;
            }
        }
        engine.prepare (sampleRate, false);
        engine.togglePreview();

        GeneratorSettings settings;
        settings.bars = 2;
        settings.density = 0.9f;
        settings.slide = 0.6f;
        settings.length = 0.8f;
        settings.seed = 2024;
        const auto pattern = generate (settings);

        PreviewControls controls;
        controls.drumsEnabled = true;
        PreviewTransport transport;
        transport.bpm = 126.0;

        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            engine.render (buffer, pattern, transport, controls);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        // Time per block as a percentage of the block's length in real time.
        const double blockSeconds = blockSize / sampleRate;
        // At 512 samples a block lasts 11.6 ms, so 1000 iterations taking 0.116 s in all give 1
        // percent.
        state.counters["realtime_percent"] = 100.0 * elapsed.count() / (static_cast<double> (state.iterations()) * blockSeconds);
    }
} // namespace

BENCHMARK (benchRender)->ArgName ("block")->Arg (64)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);
