#include "processor/BlyxAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

using namespace blyx;

namespace
{
    // What a host waits for when it opens a project: everything the constructor does, the
    // first regeneration and the decoding of the embedded samples included. Target: 150 ms.
    void benchConstruction (benchmark::State& state)
    {
        for (auto _ : state)
        {
            auto processor = std::make_unique<BlyxAudioProcessor>();
            benchmark::DoNotOptimize (processor.get());
        }
        state.SetLabel ("target < 150 ms");
    }

    // One message-thread regeneration with the line's settings, kept notes and hand-over to
    // the audio thread; the seed changes so the timing spans many line shapes. Target: 50 us.
    void benchRegenerate (benchmark::State& state)
    {
        BlyxAudioProcessor processor;
        processor.setChoiceIndex ("bars", static_cast<int> (state.range (0)));
        processor.setChoiceIndex ("genre", static_cast<int> (state.range (1)));
        processor.setFloatParameter ("density", 0.8f);
        processor.togglePinnedNote (processor.getLatestPattern().notes.front());

        int seed = 1;
        for (auto _ : state)
        {
            processor.seed = seed;
            seed = seed % 999999 + 1;
            processor.regenerate();
        }
        state.SetLabel ("target < 50 us");
    }

    // One block of an idle instance, as bench/idle-cost's host plays eight of them: preview
    // stopped, no host transport, 512 samples at 48 kHz. What an idle host pays per instance
    // on its audio thread, 94 times a second.
    void benchIdleBlock (benchmark::State& state)
    {
        BlyxAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (auto _ : state)
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        processor.releaseResources();
    }
} // namespace

BENCHMARK (benchIdleBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (benchConstruction)->Unit (benchmark::kMillisecond);
BENCHMARK (benchRegenerate)
    ->ArgNames ({"barsIndex", "style"})
    ->ArgsProduct ({{0, 2}, {0, 1, 2, 3, 4, 5}})
    ->Unit (benchmark::kMicrosecond);

// The processor needs JUCE's message manager on the calling thread, as in a host.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
