#pragma once

#include "GeneratorSettings.h"
#include "Pattern.h"
#include "Pcg32.h"

#include <utility>
#include <vector>

namespace blyx
{
    // One bar of a line: (step 0..15, semitone offset from the root of the lowest octave),
    // sorted by step, each step at most once.
    using BarPattern = std::vector<std::pair<int32_t, int32_t>>;

    // A bar or half bar while a style builds and varies it.
    struct Motif
    {
        std::vector<int32_t> steps;
        std::vector<int32_t> pitches;
    };

    // Values with their weights, in parallel, as `weightedChoice` and `pickWithoutReplacement` take them.
    struct WeightedCandidates
    {
        std::vector<int> values;
        std::vector<float> weights;
    };

    // The scale's intervals other than the root, in table order, each weighted by `weightOf`.
    WeightedCandidates intervalCandidates (const std::vector<int>& scale, float (*weightOf) (int));

    // Steps first..last of a bar, in order, each weighted by `weightOf`.
    WeightedCandidates stepCandidates (int first, int last, float (*weightOf) (int));

    // The one entry point: clamps a copy of the settings and runs the style they name.
    Pattern generate (const GeneratorSettings& settings);

    // The settings as `generate` hands them to a style.
    GeneratorSettings clampSettings (const GeneratorSettings& settings);

    // MIDI note of an offset under clamped settings.
    int linePitch (const GeneratorSettings& clamped, int offset);

    // An empty pattern with the bar count, loop length and seed of clamped settings.
    Pattern emptyPatternFor (const GeneratorSettings& clamped);

    // Lays one bar's entries into the pattern as notes about `noteLength` long: with a length
    // amount above 0 each length scatters around it (one float), never below `minLength`; each
    // velocity is `velocityBase` plus a bounded draw of `velocitySpread` taken after the length.
    struct ScatteredNoteShape
    {
        int noteLength;
        int minLength;
        int velocityBase;
        uint32_t velocitySpread;
    };
    void appendScatteredBar (Pattern& pattern, Pcg32& rng, const GeneratorSettings& clamped, const BarPattern& bar,
                             int barIndex, int swingTicks, const ScatteredNoteShape& shape);

    // The slide pass of the styles other than tech house.
    void assignSlides (std::vector<GeneratedNote>& notes, Pcg32& rng, float slide, int swingTicks);

    // Cuts each note before the next onset; the last note keeps its length.
    void trimToNextOnset (std::vector<GeneratedNote>& notes);

    // Keeps every note inside the loop and at least 15 ticks long.
    void clampToPatternEnd (Pattern& pattern);

    // Moves one note of the motif (never the first) to the top of the pool, so that a line
    // over several octaves reaches its top octave.
    void liftToPoolTop (Pcg32& rng, Motif& motif, const std::vector<int>& pool, int height);
} // namespace blyx
