/*
 * Generates a one-bar bass motif and, for longer patterns, a variation of it, then lays the bars
 * out as timed notes. One random stream runs through the pitch pool, the rhythm, the pitches, the
 * variation, the slides, and finally each note's length and velocity. Because all of them share
 * that stream, adding, dropping or moving a single draw changes everything after it for a given
 * seed. The weights and factors are just as much a part of what a seed produces.
 */
#include "TechHouse.h"

#include "MusicalTime.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>

namespace blyx
{
    namespace
    {
        // The offbeat eighths (step 2 of each beat) lead; the downbeat is held back a little
        // and the last offbeat pushed, so the groove pulls into the next bar.
        constexpr float stepWeightByBeatPosition[4] = { 0.22f, 0.45f, 1.0f, 0.62f };
        constexpr float downbeatFactor = 0.7f;
        constexpr float lastOffbeatFactor = 1.15f;

        // Root and fifth carry the line.
        constexpr float pitchWeightByClass[12] = { 1.0f, 0.2f, 0.22f, 0.35f, 0.35f, 0.25f,
                                                   0.2f, 0.55f, 0.18f, 0.18f, 0.30f, 0.26f };

        // Indexed by octave above the root. With three octaves the sum is 1.49, so the lowest is
        // chosen about two times in three.
        constexpr float octaveWeights[3] = { 1.0f, 0.35f, 0.14f };

        constexpr float sameNoteCloseness = 1.3f;
        constexpr float closenessPerSemitone = 0.16f;
        // An exponent below 1 flattens the pitch weights: 0.18 becomes about 0.55 while 1.0 stays,
        // so closeness has more say in the melody.
        constexpr float pitchWeightExponent = 0.35f;
        constexpr float addOctaveBelow = 0.4f;

        constexpr float adjacentGateFactor = 0.9f;
        constexpr float gateFactor = 0.62f;
        constexpr double maxGate = 228.0;
        constexpr double fitFactor = 0.98;
        constexpr int slideOverlap = 24;

        // Has no downbeat case because it is only used for steps 8 to 15. Unlike
        // techHouseStepWeight it does not handle negative steps.
        float variationStepWeight (int step)
        {
            const float w = stepWeightByBeatPosition[step % 4];
            return step == 14 ? w * lastOffbeatFactor : w;
        }
    } // namespace

    // Step 0 weighs 0.22 * 0.7 = 0.154 and step 14 weighs 1.15, while steps 2, 6 and 10 stay at
    // 1.0.
    float techHouseStepWeight (int step)
    {
        const float w = stepWeightByBeatPosition[((step % 4) + 4) % 4];
        if (step == 0)
            return w * downbeatFactor;
        if (step == 14)
            return w * lastOffbeatFactor;
        return w;
    }

    float techHousePitchWeight (int offset)
    {
        // The octave is ignored: 19 and -5 both reduce to 7 and weigh 0.55.
        return pitchWeightByClass[((offset % 12) + 12) % 12];
    }

    float techHouseOctaveWeight (int k)
    {
        return octaveWeights[std::clamp (k, 0, 2)];
    }

    int techHouseNoteCount (float density)
    {
        // Density 0 gives 2 notes, 0.5 gives 9 and 1 gives 16, a note on each sixteenth.
        return static_cast<int> (std::lroundf (density * 14.0f)) + 2;
    }

    // Picks scale degrees, spreads them over the octaves, then makes sure the top octave is
    // reached. The root at offset 0 is in the pool from the start and is not moved. The number of
    // draws depends on the span, so changing the span also changes the rhythm that follows.
    std::vector<int> techHousePitchPool (Pcg32& rng, int scale, int span)
    {
        const auto& intervals = scaleIntervals (scale);
        span = std::clamp (span, 1, 3);

        // Counts the root: 3 to 5 pitches for three octaves, otherwise 3 or 4. That is why one
        // fewer is picked below.
        const auto wanted = static_cast<size_t> (rng.nextBounded (span == 3 ? 3u : 2u) + 3u);

        std::vector<int> chosen { 0 };
        const auto candidates = intervalCandidates (intervals, techHousePitchWeight);
        const auto picks = pickWithoutReplacement (rng, candidates.values, candidates.weights, static_cast<int> (wanted - 1));
        chosen.insert (chosen.end(), picks.begin(), picks.end());

        std::vector<int> pool { 0 };
        std::vector<float> octaveChoice;
        for (int k = 0; k < span; ++k)
            octaveChoice.push_back (techHouseOctaveWeight (k));

        for (size_t i = 1; i < chosen.size(); ++i)
        {
            int k = 0;
            if (span > 1)
            {
                k = weightedChoice (rng, octaveChoice);
                // Both negative results of weightedChoice end up in the highest octave.
                if (k < 0)
                    k = span - 1;
            }
            pool.push_back (chosen[i] + 12 * k);
        }

        if (span >= 2)
        {
            // The start of the highest octave: 12 for a span of 2, 24 for a span of 3.
            const int top = 12 * span - 12;
            if (*std::max_element (pool.begin(), pool.end()) < top)
            {
                if (pool.size() < 2)
                {
                    pool.push_back (top);
                }
                else
                {
                    // The + 1 below spares the root at index 0. For a span of 2, an entry of 7
                    // becomes 7 + 12 = 19.
                    const auto p = rng.nextBounded (static_cast<uint32_t> (pool.size() - 1));
                    auto& entry = pool[p + 1];
                    entry = entry % 12 + top;
                }
            }

            // Drawn for any span of 2 or more, even if 12 is already in the pool; the duplicate is
            // removed below.
            const float u = rng.nextFloat();
            if (u < addOctaveBelow)
                pool.push_back (12);
        }

        // A duplicate would count twice in techHouseNextPitch, and the order makes the last entry
        // the highest, which is the fallback there.
        std::sort (pool.begin(), pool.end());
        pool.erase (std::unique (pool.begin(), pool.end()), pool.end());
        return pool;
    }

    std::vector<int> techHouseRhythm (Pcg32& rng, int count)
    {
        if (count <= 0)
            return {};

        const auto candidates = stepCandidates (0, stepsPerBar - 1, techHouseStepWeight);
        auto steps = pickWithoutReplacement (rng, candidates.values, candidates.weights, std::min (count, stepsPerBar));
        // The picks arrive in the order drawn, but the motif is read as ascending steps.
        std::sort (steps.begin(), steps.end());
        return steps;
    }

    // Weighs each pool pitch by its closeness to the previous one and by its flattened pitch
    // weight. From 0 with the pool 0, 7, 12 the weights are 1.3, about 0.38 and about 0.34, so
    // staying put is the likeliest.
    int techHouseNextPitch (Pcg32& rng, const std::vector<int>& pool, int previous)
    {
        if (pool.empty())
            return previous;

        std::vector<float> weights;
        weights.reserve (pool.size());
        for (const int p : pool)
        {
            const int d = std::abs (p - previous);
            const float closeness = d == 0 ? sameNoteCloseness
                                           : 1.0f / (static_cast<float> (d) * closenessPerSemitone + 1.0f);
            weights.push_back (closeness * std::pow (techHousePitchWeight (p), pitchWeightExponent));
        }

        const int index = weightedChoice (rng, weights);
        // Nothing could be weighed, so the line holds its pitch; a rounding remainder takes the
        // highest pitch instead.
        if (index == weightedNoDraw)
            return previous;
        if (index == weightedFallback)
            return pool.back();
        return pool[static_cast<size_t> (index)];
    }

    // Keeps the first half of the motif and rolls the second half anew with about as many notes.
    // The kept steps are below 8 and the new ones are not, so appending leaves the steps in order.
    Motif techHouseVariation (Pcg32& rng, const Motif& a, const std::vector<int>& pool)
    {
        Motif b;
        bool copied = false;
        int lastCopied = 0;
        int m = 0;
        for (size_t i = 0; i < a.steps.size(); ++i)
        {
            if (a.steps[i] < 8)
            {
                b.steps.push_back (a.steps[i]);
                b.pitches.push_back (a.pitches[i]);
                lastCopied = a.pitches[i];
                copied = true;
            }
            else
            {
                ++m;
            }
        }

        // A motif with an empty second half keeps it empty and costs no draws.
        if (m > 0)
        {
            const auto extra = static_cast<int> (rng.nextBounded (3));
            // The count moves by at most one: 4 notes become 3, 4 or 5, a single note becomes 1 or
            // 2, and 8 stay within the 8 free steps.
            m = std::clamp (m - 1 + extra, 1, 8);
        }

        if (m > 0)
        {
            const auto candidates = stepCandidates (8, stepsPerBar - 1, variationStepWeight);
            auto steps = pickWithoutReplacement (rng, candidates.values, candidates.weights, m);
            std::sort (steps.begin(), steps.end());

            // The new half continues from the last kept pitch, or from the root if nothing was
            // kept.
            int previous = copied ? lastCopied : 0;
            for (const int step : steps)
            {
                previous = techHouseNextPitch (rng, pool, previous);
                b.steps.push_back (step);
                b.pitches.push_back (previous);
            }
        }
        return b;
    }

    Pattern generateTechHouse (const GeneratorSettings& s)
    {
        auto rng = Pcg32::seed (static_cast<uint32_t> (s.seed));
        auto pattern = emptyPatternFor (s);

        const auto pool = techHousePitchPool (rng, s.scale, s.octaveSpan);

        Motif a;
        a.steps = techHouseRhythm (rng, techHouseNoteCount (s.density));
        // The motif opens on the root without a draw; each later pitch depends on the one before.
        for (size_t i = 0; i < a.steps.size(); ++i)
            a.pitches.push_back (i == 0 ? 0 : techHouseNextPitch (rng, pool, a.pitches.back()));

        liftToPoolTop (rng, a, pool, 12 * s.octaveSpan - 12);

        std::vector<const Motif*> bars;
        // Declared outside the branch because the bar list keeps a pointer to it.
        Motif b;
        if (s.bars == 1)
        {
            bars = { &a };
        }
        else
        {
            b = techHouseVariation (rng, a, pool);
            // Two bars play A B, longer patterns A A A B, so the variation leads back to the
            // start.
            bars = s.bars == 2 ? std::vector<const Motif*> { &a, &b } : std::vector<const Motif*> { &a, &a, &a, &b };
        }

        struct Entry
        {
            int step;
            int offset;
            int onset;
            bool slide;
        };

        // Steps are kept beside the swung onsets because neighbours are judged by step, whatever
        // the swing does to the ticks.
        const int swing = swingTicks (s.swing);
        std::vector<Entry> entries;
        for (size_t bar = 0; bar < bars.size(); ++bar)
        {
            const auto& motif = *bars[bar];
            for (size_t i = 0; i < motif.steps.size(); ++i)
            {
                const int step = 16 * static_cast<int> (bar) + motif.steps[i];
                entries.push_back ({ step, motif.pitches[i], tickOfStep (step, swing), false });
            }
        }

        if (entries.empty())
            return pattern;

        for (size_t j = 1; j < entries.size(); ++j)
        {
            // Steps run on through the bars, so a slide from step 15 to 16 may cross a bar line.
            const bool allowed = entries[j].step == entries[j - 1].step + 1
                                 && entries[j].offset != entries[j - 1].offset && s.slide > 0.0f;
            if (! allowed)
                continue;

            // At full slide no draw is made, while lower amounts cost one per allowed pair.
            // Reaching 1 therefore also shifts the lengths and velocities that follow.
            if (s.slide >= 1.0f)
            {
                entries[j].slide = true;
            }
            else
            {
                const float u = rng.nextFloat();
                entries[j].slide = u < s.slide;
            }
        }

        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto& entry = entries[i];
            const int t = entry.onset;
            const bool last = i + 1 == entries.size();

            long length = 0;
            // The flag sits on the note slid into, but it is the note before that is held into it.
            // This branch takes no length draw.
            if (! last && entries[i + 1].slide)
            {
                length = entries[i + 1].onset - t + slideOverlap;
            }
            else
            {
                const int gap = last ? pattern.totalTicks - t : entries[i + 1].onset - t;
                const float factor = ! last && entries[i + 1].step == entry.step + 1 ? adjacentGateFactor : gateFactor;
                const double gate = std::min (maxGate, static_cast<double> (factor) * gap);
                const float u = rng.nextFloat();
                // Moves from the plain gate towards 98% of the gap. With a gap of 120 the gate is
                // 74.4 and the fit 117.6, so a length setting of 1 and a draw of 0.5 give 96.
                length = roundHalfAway (static_cast<double> (u) * static_cast<double> (s.length) * (gap * fitFactor - gate) + gate);
                // Same order as in applyPins: the pattern's end overrides 30, and 15 overrides the
                // pattern's end.
                length = std::max (length, 30L);
                length = std::min (length, static_cast<long> (pattern.totalTicks - t));
                length = std::max (length, 15L);
            }

            const auto r = static_cast<int> (rng.nextBounded (13));
            const int q = entry.step % 16;
            // The bar's first step and the offbeat eighths are accented at 106 to 118; the others,
            // including steps 4, 8 and 12, get 82 to 94. Both ranges stay below the MIDI limit of
            // 127.
            const int base = (q == 0 || q % 4 == 2) ? 106 : 82;

            GeneratedNote note;
            note.startTick = t;
            note.lengthTicks = static_cast<int32_t> (length);
            note.note = linePitch (s, entry.offset);
            note.velocity = base + r;
            note.slide = entry.slide;
            pattern.notes.push_back (note);
        }
        return pattern;
    }
} // namespace blyx
