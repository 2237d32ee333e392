/*
 * Builds a bassline from half-bar figures. A small pool of pitches is drawn, then a figure whose
 * size follows the density, and a weighted walk through the pool gives each step its pitch. Two
 * such halves form a base bar that is repeated, with a later bar now and then replaced by a fresh
 * one. One generator, seeded from the settings, feeds every draw in sequence, so the order of the
 * calls is part of the result.
 */
#include "Latin.h"

#include "MusicalTime.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>

namespace blyx
{
    namespace
    {
        // Half-bar figures; the 3-3-2 tresillo (0, 3, 6) dominates, the rest colour it.
        const std::vector<LatinTemplate> templates {
            { { 2 }, 3.6f },
            { { 3 }, 3.6f },
            { { 2, 4 }, 0.9f },
            { { 0, 6 }, 16.1f },
            { { 0, 2, 6 }, 8.9f },
            { { 0, 3, 6 }, 41.1f },
            { { 2, 4, 6 }, 4.5f },
            { { 0, 2, 4, 6 }, 3.6f },
            { { 0, 3, 5, 7 }, 7.1f },
            { { 0, 3, 6, 7 }, 1.8f },
            { { 0, 2, 4, 7 }, 1.8f },
            { { 0, 3, 4, 6 }, 1.8f },
            { { 0, 2, 4, 6, 7 }, 1.8f },
            { { 0, 1, 2, 3, 4, 6, 7 }, 3.6f },
        };
        // Index of { 0, 3, 6 } in the table above, used when the weighted choice gives no index.
        // It has to follow that entry if the table is reordered.
        constexpr size_t tresilloTemplate = 5;
        constexpr float sizeMismatchPenalty = 1.6f;

        // The pool leans on the fourth and fifth; the walk comes home to the root.
        constexpr float poolWeightByClass[12] = { 0.2f, 0.33f, 0.83f, 0.12f, 0.12f, 1.0f,
                                                  0.67f, 1.0f, 0.33f, 0.5f, 0.5f, 0.5f };
        constexpr float pitchWeightByClass[12] = { 0.62f, 0.08f, 0.21f, 0.06f, 0.06f, 0.22f,
                                                   0.10f, 0.21f, 0.04f, 0.10f, 0.17f, 0.13f };

        constexpr int poolBaseSize = 3;
        constexpr float densePool = 0.45f;
        constexpr int maxPoolAttempts = 40;
        constexpr float dropOctave = 0.42f;
        constexpr float addOctaveAbove = 0.18f;
        constexpr int maxPoolSpan = 12;

        constexpr float rootOnFirstStep = 0.62f;
        constexpr float closenessPerSemitone = 0.16f;
        constexpr float rootFactor = 0.6f;
        constexpr float repeatFactor = 0.45f;

        constexpr float keepSecondRhythm = 0.64f;
        constexpr float repeatFirstHalf = 0.67f;
        constexpr float fewerNotesInSecondHalf = 0.5f;
        constexpr int maxSecondHalfPicks = 12;
        constexpr float newFigureFrom = 0.88f;

        // Length around which the notes scatter, its floor, and the velocity range.
        constexpr ScatteredNoteShape noteShape { 480, 120, 88, 13 };

        int pitchClass (int offset)
        {
            // Offsets below the root occur once notes drop an octave: -5 gives class 7, so it is
            // weighted like the fifth above.
            return ((offset % 12) + 12) % 12;
        }

        // Both halves are ascending and the second starts at step 8, so the bar is sorted.
        BarPattern wholeBar (const Motif& firstHalf, const Motif& secondHalf)
        {
            // Steps and pitches are read by the same index, so each half needs one pitch per step,
            // as latinAssignPitches provides.
            BarPattern bar;
            for (size_t i = 0; i < firstHalf.steps.size(); ++i)
                bar.emplace_back (firstHalf.steps[i], firstHalf.pitches[i]);
            for (size_t i = 0; i < secondHalf.steps.size(); ++i)
                bar.emplace_back (secondHalf.steps[i] + 8, secondHalf.pitches[i]);
            return bar;
        }
    } // namespace

    const std::vector<LatinTemplate>& latinTemplates()
    {
        return templates;
    }

    float latinPoolWeight (int offset)
    {
        return poolWeightByClass[pitchClass (offset)];
    }

    float latinPitchWeight (int offset)
    {
        return pitchWeightByClass[pitchClass (offset)];
    }

    bool latinDropsOctave (int offset)
    {
        const int c = pitchClass (offset);
        return c == 5 || c == 7 || c == 9 || c == 11;
    }

    int latinTemplateSize (float density)
    {
        // Density 0 asks for 1 note, 0.5 for 4 and 1 for 7, the size of the largest figure.
        return static_cast<int> (std::lroundf (density * 6.0f)) + 1;
    }

    std::vector<int> latinPitchPool (Pcg32& rng, const std::vector<int>& scale, float density, int span)
    {
        const auto b = static_cast<int> (rng.nextBounded (3));
        std::vector<int> pool { 0 };
        // The target is 3 to 5 offsets, root included, and one more above a density of 0.45.
        const auto target = static_cast<size_t> (b + poolBaseSize + (density > densePool ? 1 : 0));

        const auto candidates = intervalCandidates (scale, latinPoolWeight);

        // Rejected candidates use up attempts too. The cap ends the search when the scale has too
        // few offsets that fit, and the pool then stays below its target.
        for (int attempt = 0; attempt < maxPoolAttempts && pool.size() < target; ++attempt)
        {
            const int index = weightedChoice (rng, candidates.weights);
            if (index == weightedNoDraw)
                break;
            if (index == weightedFallback)
                continue;

            int n = candidates.values[static_cast<size_t> (index)];
            if (latinDropsOctave (n))
            {
                // Only the fourth, fifth, major sixth and major seventh cost this extra draw. A
                // dropped 7 becomes -5, which counts as a different offset from 7 in the duplicate
                // test below.
                const float u2 = rng.nextFloat();
                if (u2 < dropOctave)
                    n -= 12;
            }

            if (std::find (pool.begin(), pool.end(), n) != pool.end())
                continue;

            const auto [lowest, highest] = std::minmax_element (pool.begin(), pool.end());
            // The whole pool stays within an octave: with { 0, -5 } in it, 7 spans 12 and is
            // added, while 9 would span 14 and is not.
            if (std::max (*highest, n) - std::min (*lowest, n) <= maxPoolSpan)
                pool.push_back (n);
        }

        if (span >= 2)
        {
            const float u = rng.nextFloat();
            // With a note below the root, adding 12 would stretch the pool beyond an octave.
            const bool nothingBelowRoot = std::none_of (pool.begin(), pool.end(), [] (int p) { return p < 0; });
            if (u < addOctaveAbove && nothingBelowRoot)
                pool.push_back (12);
        }
        return pool;
    }

    const LatinTemplate& pickLatinTemplate (Pcg32& rng, int wanted)
    {
        std::vector<float> weights;
        weights.reserve (templates.size());
        for (const auto& t : templates)
        {
            const auto d = static_cast<float> (std::abs (static_cast<int> (t.steps.size()) - wanted));
            // The penalty grows with the square of the difference: one note off divides the weight
            // by 2.6, two by 7.4. When 4 notes are wanted, the tresillo still weighs about 15.8
            // against 7.1 for { 0, 3, 5, 7 }.
            weights.push_back (t.weight / ((d * sizeMismatchPenalty) * d + 1.0f));
        }

        const int index = weightedChoice (rng, weights);
        return templates[index < 0 ? tresilloTemplate : static_cast<size_t> (index)];
    }

    int latinPickPitch (Pcg32& rng, const std::vector<int>& pool, int previous)
    {
        std::vector<float> weights;
        weights.reserve (pool.size());
        for (const int p : pool)
        {
            // Near pitches are favoured, but the root and repeats are damped. Coming from the
            // root, the root weighs 0.62 * 0.6 * 0.45 = 0.167, and the fifth 0.21 / 2.12 = 0.099.
            float w = latinPitchWeight (p) / (static_cast<float> (std::abs (previous - p)) * closenessPerSemitone + 1.0f);
            if (p == 0)
                w *= rootFactor;
            if (p == previous)
                w *= repeatFactor;
            weights.push_back (w);
        }

        const int index = weightedChoice (rng, weights);
        if (index < 0)
            return pool.empty() ? previous : pool.front();
        return pool[static_cast<size_t> (index)];
    }

    Motif latinAssignPitches (Pcg32& rng, const std::vector<int32_t>& steps, const std::vector<int>& pool, int& previous, bool first)
    {
        Motif motif;
        motif.steps = steps;
        for (size_t i = 0; i < steps.size(); ++i)
        {
            int offset = 0;
            if (i == 0 && first)
            {
                const float u = rng.nextFloat();
                // The opening note is the root outright in about 62 of 100 cases; otherwise the
                // walk picks it, and may still land on the root.
                if (! (u < rootOnFirstStep))
                    offset = latinPickPitch (rng, pool, previous);
            }
            else
            {
                offset = latinPickPitch (rng, pool, previous);
            }
            motif.pitches.push_back (offset);
            previous = offset;
        }
        return motif;
    }

    Pattern generateLatin (const GeneratorSettings& s)
    {
        auto rng = Pcg32::seed (static_cast<uint32_t> (s.seed));
        const auto& scale = scaleIntervals (s.scale);

        const auto pool = latinPitchPool (rng, scale, s.density, s.octaveSpan);

        // One less than the wanted size, so that e and e + 2 below ask for a note fewer and a note
        // more.
        const int e = latinTemplateSize (s.density) - 1;
        // The reference points into the constant table, so it stays valid while further figures
        // are picked.
        const auto& q = pickLatinTemplate (rng, e + 1).steps;

        int prev = 0;
        const auto h1 = latinAssignPitches (rng, q, pool, prev, true);

        Motif h2;
        const float u1 = rng.nextFloat();
        if (u1 < keepSecondRhythm)
        {
            const float u2 = rng.nextFloat();
            // Roughly 43 in 100 second halves copy the first exactly and 21 keep only its rhythm;
            // the others look for a new figure. A copy leaves prev correct, since both halves end
            // on the same pitch.
            if (u2 < repeatFirstHalf)
                h2 = h1;
            else
                h2 = latinAssignPitches (rng, q, pool, prev, false);
        }
        else
        {
            // Look for a different figure, asking for a note fewer or more than the first half.
            const std::vector<int32_t>* t = &q;
            // The steps themselves are compared. If 12 picks all return the first figure, the
            // second half keeps that rhythm but still gets a new walk.
            for (int i = 0; i < maxSecondHalfPicks && *t == q; ++i)
            {
                const float u = rng.nextFloat();
                // At density 0, e is 0, so the floor keeps the request at one note.
                const int wanted = std::max (u < fewerNotesInSecondHalf ? e : e + 2, 1);
                t = &pickLatinTemplate (rng, wanted).steps;
            }
            h2 = latinAssignPitches (rng, *t, pool, prev, false);
        }

        const auto base = wholeBar (h1, h2);

        const int swing = swingTicks (s.swing);
        auto pattern = emptyPatternFor (s);
        // Declared outside the loop body's inner block because bar still points to it when the
        // notes are appended.
        BarPattern figure;
        for (int b = 0; b < s.bars; ++b)
        {
            const BarPattern* bar = &base;
            if (b >= 1)
            {
                // The first bar is always the base and takes no draw here; each later bar takes
                // one, and about 12 in 100 are replaced.
                const float u = rng.nextFloat();
                if (u >= newFigureFrom)
                {
                    // A fresh figure must not steer the walk of the bars after it.
                    int walk = prev;
                    const auto h3 = latinAssignPitches (rng, q, pool, walk, true);
                    // A fresh bar keeps the first half's rhythm and plays its new pitches twice.
                    figure = wholeBar (h3, h3);
                    bar = &figure;
                }
            }

            appendScatteredBar (pattern, rng, s, *bar, b, swing, noteShape);
        }

        std::stable_sort (pattern.notes.begin(), pattern.notes.end(),
                          [] (const GeneratedNote& a, const GeneratedNote& b) { return a.startTick < b.startTick; });
        trimToNextOnset (pattern.notes);
        // Sliding comes after trimming, which would remove its overlaps, and before the clamp,
        // which has the last word on lengths.
        assignSlides (pattern.notes, rng, s.slide, swing);
        clampToPatternEnd (pattern);
        return pattern;
    }
} // namespace blyx
