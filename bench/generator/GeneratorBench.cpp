/*
 * Times single calls of the pattern generator for chosen pairs of style and bar count. The other
 * settings except the seed are held fixed, so the results can be compared across those two
 * arguments.
 */
#include "generator/Generator.h"

#include <benchmark/benchmark.h>

using namespace blyx;

namespace
{
    GeneratorSettings benchSettings (int style, int bars)
    {
        GeneratorSettings s;
        s.style = style;
        s.density = 0.7f;
        s.key = 9;
        s.scale = 0;
        s.octaveSpan = 2;
        s.slide = 0.5f;
        s.bars = bars;
        s.swing = 0.3f;
        s.length = 0.6f;
        s.baseNote = 36;
        return s;
    }

    // Seeds change every call so the timing covers the whole spread of pattern shapes.
    void benchGenerate (benchmark::State& state)
    {
        auto settings = benchSettings (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
        int seed = 1;
        for (auto _ : state)
        {
            settings.seed = seed;
            // Runs from 1 to 999999 and wraps: 999999 % 999999 is 0, and adding 1 gives 1 again,
            // so the seed never becomes 0.
            seed = seed % 999999 + 1;
            benchmark::DoNotOptimize (generate (settings));
        }
    }
} // namespace

BENCHMARK (benchGenerate)
    ->ArgNames ({ "style", "bars" })
    ->Args ({ 0, 1 })
    ->Args ({ 0, 2 })
    ->Args ({ 0, 4 })
    ->Args ({ 1, 4 })
    ->Args ({ 2, 4 })
    ->Args ({ 3, 4 })
    ->Args ({ 4, 4 })
    ->Args ({ 5, 4 })
    ->Unit (benchmark::kMicrosecond);
