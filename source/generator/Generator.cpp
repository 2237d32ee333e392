/*
 * Turns raw settings into a pattern: they are clamped once, then handed to the style whose number
 * they carry. The rest is shared by the styles: candidate lists for weighted draws, the empty
 * pattern, the laying out of a bar, and passes over the finished notes. The passes compare
 * neighbouring notes, so the list must be in order of start before trimming or sliding. Random
 * draws come from the caller's generator, so adding, dropping or reordering one changes what a
 * seed gives from there on.
 */
#include "Generator.h"

#include "MusicalTime.h"

#include "FunkDisco.h"
#include "Latin.h"
#include "MinimalBass.h"
#include "MinimalDeepTech.h"
#include "TechHouse.h"
#include "UkGarage.h"

#include <algorithm>
#include <cmath>

namespace blyx
{
    namespace
    {
        float clampAmount (float x)
        {
            // Anything not above 0, NaN included, is 0.
            return x > 0.0f ? std::min (x, 1.0f) : 0.0f;
        }
    } // namespace

    GeneratorSettings clampSettings (const GeneratorSettings& settings)
    {
        auto s = settings;
        s.density = clampAmount (s.density);
        s.slide = clampAmount (s.slide);
        s.swing = clampAmount (s.swing);
        s.length = clampAmount (s.length);
        s.octaveSpan = std::clamp (s.octaveSpan, 1, 3);
        // The remainder of a negative key is negative in C++, hence the second step: -1 becomes
        // 11, and 14 becomes 2.
        s.key = ((s.key % 12) + 12) % 12;
        s.baseNote = std::clamp (s.baseNote, 0, 96);
        if (s.bars != 1 && s.bars != 2 && s.bars != 4)
            s.bars = 2;
        if (s.scale < 0 || s.scale > 5)
            s.scale = 0;
        // Seeds 0 and 1 therefore give the same pattern, and the pattern reports seed 1.
        if (s.seed == 0)
            s.seed = 1;
        return s;
    }

    Pattern generate (const GeneratorSettings& settings)
    {
        const auto s = clampSettings (settings);

        switch (s.style)
        {
            case 1: return generateLatin (s);
            case 2: return generateMinimalDeepTech (s);
            case 3: return generateMinimalBass (s);
            case 4: return generateFunkDisco (s);
            case 5: return generateUkGarage (s);
            default: return generateTechHouse (s);
        }
    }

    WeightedCandidates intervalCandidates (const std::vector<int>& scale, float (*weightOf) (int))
    {
        WeightedCandidates candidates;
        for (const int interval : scale)
        {
            // The root is left out, so a pool that needs it has to start with it, as the Latin one
            // does.
            if (interval == 0)
                continue;
            candidates.values.push_back (interval);
            candidates.weights.push_back (weightOf (interval));
        }
        return candidates;
    }

    WeightedCandidates stepCandidates (int first, int last, float (*weightOf) (int))
    {
        WeightedCandidates candidates;
        for (int step = first; step <= last; ++step)
        {
            candidates.values.push_back (step);
            candidates.weights.push_back (weightOf (step));
        }
        return candidates;
    }

    int linePitch (const GeneratorSettings& clamped, int offset)
    {
        // High settings can pass the MIDI range: offset 24, key 11 and base 96 make 131, held at
        // 127.
        return std::clamp (offset + clamped.key + clamped.baseNote, 0, 127);
    }

    Pattern emptyPatternFor (const GeneratorSettings& clamped)
    {
        Pattern pattern;
        pattern.bars = clamped.bars;
        pattern.totalTicks = clamped.bars * ticksPerBar;
        pattern.seed = clamped.seed;
        return pattern;
    }

    void appendScatteredBar (Pattern& pattern, Pcg32& rng, const GeneratorSettings& s, const BarPattern& bar,
                             int barIndex, int swing, const ScatteredNoteShape& shape)
    {
        for (const auto& [step, offset] : bar)
        {
            int length = shape.noteLength;
            // Without a length amount no float is drawn, so the draws that follow shift too.
            if (s.length > 0.0f)
            {
                const float u = rng.nextFloat();
                // A draw of 0.5 keeps the length. With amount 1 and a draw of 0.25, 480 ticks
                // become 0.75 * 480 = 360.
                length = static_cast<int> (std::lroundf (((u - 0.5f) * s.length + 1.0f) * static_cast<float> (shape.noteLength)));
            }
            length = std::max (length, shape.minLength);
            const auto r = static_cast<int> (rng.nextBounded (shape.velocitySpread));

            GeneratedNote note;
            note.startTick = tickOfStep (stepsPerBar * barIndex + step, swing);
            note.lengthTicks = length;
            note.note = linePitch (s, offset);
            note.velocity = shape.velocityBase + r;
            pattern.notes.push_back (note);
        }
    }

    void assignSlides (std::vector<GeneratedNote>& notes, Pcg32& rng, float slide, int swing)
    {
        for (size_t i = 1; i < notes.size(); ++i)
        {
            auto& previous = notes[i - 1];
            auto& current = notes[i];
            const int gap = current.startTick - previous.startTick;

            // One sixteenth apart, even to odd step or odd to even.
            const bool oneStep = gap == ticksPerStep + swing || gap == ticksPerStep - swing;
            // These pairs are passed over before the draw and use up no random number.
            if (! oneStep || current.note == previous.note || ! (slide > 0.0f))
                continue;

            bool slides = true;
            if (slide < 1.0f)
            {
                const float u = rng.nextFloat();
                slides = u < slide;
            }

            if (slides)
            {
                current.slide = true;
                // The earlier note must still sound when the next begins: a gap of 240 makes it at
                // least 264 long. Trimming afterwards would cut this overlap off again.
                previous.lengthTicks = std::max (previous.lengthTicks, gap + 24);
            }
        }
    }

    void trimToNextOnset (std::vector<GeneratedNote>& notes)
    {
        // Writing i + 1 keeps the unsigned bound from wrapping on an empty list. Notes on the same
        // tick get length 1.
        for (size_t i = 0; i + 1 < notes.size(); ++i)
            notes[i].lengthTicks = std::min (notes[i].lengthTicks,
                                             std::max (notes[i + 1].startTick - notes[i].startTick - 1, 1));
    }

    void clampToPatternEnd (Pattern& pattern)
    {
        // This is what shortens the last note, which trimming leaves alone: starting at 3600 of
        // 3840 ticks, a length of 480 becomes 240.
        for (auto& n : pattern.notes)
            n.lengthTicks = std::max (15, std::min (n.lengthTicks, pattern.totalTicks - n.startTick));
    }

    void liftToPoolTop (Pcg32& rng, Motif& motif, const std::vector<int>& pool, int height)
    {
        if (height < 1 || motif.pitches.size() < 2 || pool.empty())
            return;

        if (*std::max_element (motif.pitches.begin(), motif.pitches.end()) >= height)
            return;

        const int top = *std::max_element (pool.begin(), pool.end());
        if (top < height)
            return;

        const auto n = static_cast<uint32_t> (motif.pitches.size());
        const auto t = rng.nextBounded (n - 1);
        const auto u = rng.nextBounded (n - 1);
        // Taking the larger of two draws favours later notes, and the 1 added spares the first.
        // With four notes, indices 1, 2 and 3 have odds of 1, 3 and 5 in 9.
        motif.pitches[std::max (t, u) + 1] = top;
    }
} // namespace blyx
