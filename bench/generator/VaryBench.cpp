#include "generator/VaryGenerator.h"

#include <benchmark/benchmark.h>

using namespace blyx;

namespace
{
    // A busy four-bar line: a note on every sixteenth, moving around two octaves.
    SourceModel benchSource()
    {
        juce::String text = "4|9|0";
        for (int step = 0; step < 64; ++step)
            text << "|" << step << "," << (step % 3 + 1) << "," << (33 + (step * 7) % 24) << "," << (70 + (step * 13) % 50);
        return SourceModel::fromString (text, "bench");
    }

    // Seeds change every call so the timing covers the whole spread of variations.
    void benchVary (benchmark::State& state)
    {
        const auto source = benchSource();
        const auto amount = static_cast<float> (state.range (0)) / 100.0f;

        GeneratorSettings settings;
        settings.key = 2;
        settings.scale = 2;
        settings.octaveSpan = 2;
        settings.slide = 0.5f;
        settings.bars = 4;
        settings.swing = 0.3f;
        settings.length = 0.6f;
        settings.baseNote = 36;

        int seed = 1;
        for (auto _ : state)
        {
            settings.seed = seed;
            seed = seed % 999999 + 1;
            benchmark::DoNotOptimize (generateVariation (settings, source, amount));
        }
    }
} // namespace

BENCHMARK (benchVary)->ArgName ("amountPercent")->Arg (0)->Arg (30)->Arg (70)->Arg (100)->Unit (benchmark::kMicrosecond);
