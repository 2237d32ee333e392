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
} // namespace

BENCHMARK (benchConstruction)->Unit (benchmark::kMillisecond);
BENCHMARK (benchRegenerate)
    ->ArgNames ({ "barsIndex", "style" })
    ->ArgsProduct ({ { 0, 2 }, { 0, 1, 2, 3, 4, 5 } })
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
