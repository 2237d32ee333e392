/*
 * Builds a sparse line from a seed: a pool of offsets and a weighted set of steps form bar A, B is
 * A with notes dropped, re-pitched or added, and C is B or a further thinning of it. The bars are
 * then written out with scattered lengths and velocities, sorted, trimmed and given slides. All
 * stages draw from one random generator in sequence, so the order of calls is part of the result
 * for a seed. Offsets are semitones from the root, and the weight tables look them up by pitch
 * class, so 10 and -2 share an entry.
 */
#include "MinimalDeepTech.h"

#include "MusicalTime.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>

namespace blyx
{
    namespace
    {
        // Sparse: the downbeat anchors the bar, steps 6, 7 and 14 answer it.
        constexpr float stepWeights[16] = { 1.0f, 0.18f, 0.40f, 0.48f, 0.48f, 0.32f, 0.66f, 0.73f,
                                            0.25f, 0.49f, 0.51f, 0.18f, 0.34f, 0.36f, 0.57f, 0.39f };

        // The pool favours the minor seventh, fourth, fifth and minor sixth; the walk stays
        // near the root.
        constexpr float poolWeightByClass[12] = { 0.3f, 0.58f, 0.42f, 0.42f, 0.10f, 0.83f,
                                                  0.25f, 0.83f, 0.83f, 0.12f, 1.0f, 0.10f };
        constexpr float pitchWeightByClass[12] = { 0.45f, 0.19f, 0.05f, 0.08f, 0.10f, 0.10f,
                                                   0.04f, 0.13f, 0.16f, 0.08f, 0.16f, 0.05f };

        constexpr int poolBaseSize = 4;
        constexpr float densePool = 0.55f;
        constexpr int maxPoolAttempts = 40;
        constexpr float dropOctave = 0.34f;

        constexpr float notesPerDensity = 7.0f;
        constexpr int minNotes = 3;

        constexpr float closenessPerSemitone = 0.14f;
        constexpr float repeatFactor = 0.5f;
        // Step 7 throws a note up an octave in 26 % of cases, any other step in 10 %.
        constexpr float octaveJumpOnStep7 = 0.26f;
        constexpr float octaveJump = 0.1f;

        constexpr float leaveOutOfB = 0.15f;
        constexpr float repitchInB = 0.38f;
        constexpr float extraNoteInB = 0.45f;
        constexpr float rebuildC = 0.31f;
        constexpr float leaveOutOfC = 0.12f;
        constexpr float repitchInC = 0.32f;

        // Length around which the notes scatter, its floor, and the velocity range.
        constexpr ScatteredNoteShape noteShape { 420, 120, 86, 15 };

        int pitchClass (int offset)
        {
            // The second modulo lifts negative offsets into 0..11: -2 becomes 10, where a plain
            // remainder would index outside the tables.
            return ((offset % 12) + 12) % 12;
        }
    } // namespace

    float deepTechStepWeight (int step)
    {
        return stepWeights[((step % stepsPerBar) + stepsPerBar) % stepsPerBar];
    }

    float deepTechPoolWeight (int offset)
    {
        return poolWeightByClass[pitchClass (offset)];
    }

    float deepTechPitchWeight (int offset)
    {
        return pitchWeightByClass[pitchClass (offset)];
    }

    bool deepTechDropsOctave (int offset)
    {
        return pitchClass (offset) >= 8;
    }

    // Aims at 4 or 5 offsets including the root, and at one more above density 0.55. A pick that
    // is already present uses up an attempt, so the pool can end up smaller than its target.
    std::vector<int> deepTechPitchPool (Pcg32& rng, const std::vector<int>& scale, float density)
    {
        const auto a = static_cast<int> (rng.nextBounded (2));
        std::vector<int> pool { 0 };
        const auto target = static_cast<size_t> (poolBaseSize + a + (density > densePool ? 1 : 0));

        const auto candidates = intervalCandidates (scale, deepTechPoolWeight);

        for (int attempt = 0; attempt < maxPoolAttempts && pool.size() < target; ++attempt)
        {
            const int index = weightedChoice (rng, candidates.weights);
            if (index == weightedNoDraw)
                break;
            if (index == weightedFallback)
                continue;

            int n = candidates.values[static_cast<size_t> (index)];
            // Classes 8 to 11 move below the root in 34 % of cases, for example 10 to -2. Lower
            // classes skip this draw.
            if (deepTechDropsOctave (n))
            {
                const float u2 = rng.nextFloat();
                if (u2 < dropOctave)
                    n -= 12;
            }

            // The comparison uses the exact offset, so 10 and -2 can both be in the pool.
            if (std::find (pool.begin(), pool.end(), n) == pool.end())
                pool.push_back (n);
        }
        return pool;
    }

    // Density 0.5 gives 3.5, rounded to 4, plus 3: 7 notes, or 8 with the extra one.
    int deepTechNoteCount (Pcg32& rng, float density)
    {
        const auto extra = static_cast<int> (rng.nextBounded (2));
        return std::max (2, static_cast<int> (std::lroundf (density * notesPerDensity)) + extra + minNotes);
    }

    std::vector<int> deepTechRhythm (Pcg32& rng, int count)
    {
        if (count <= 0)
            return {};

        const auto candidates = stepCandidates (0, stepsPerBar - 1, deepTechStepWeight);
        // The weights are relative: step 0 with 1.0 out of a total of 7.34 is the first pick in
        // about 14 % of cases, not a certainty. Picks arrive in the order drawn, hence the sort.
        auto steps = pickWithoutReplacement (rng, candidates.values, candidates.weights, std::min (count, stepsPerBar));
        std::sort (steps.begin(), steps.end());
        return steps;
    }

    // Prefers pool notes close to the previous one and then may raise the result by an octave.
    // From 0, offset 10 weighs 0.16 / 2.4 = 0.07 while -2 weighs 0.16 / 1.28 = 0.125. The raised
    // offset is returned, so callers pass it back as the previous note.
    int deepTechPickPitch (Pcg32& rng, const std::vector<int>& pool, int previous, int step)
    {
        std::vector<float> weights;
        weights.reserve (pool.size());
        for (const int p : pool)
        {
            float w = deepTechPitchWeight (p) / (static_cast<float> (std::abs (previous - p)) * closenessPerSemitone + 1.0f);
            // Halves the weight of a repetition, which would otherwise gain most from having no
            // distance.
            if (p == previous)
                w *= repeatFactor;
            weights.push_back (w);
        }

        const int index = weightedChoice (rng, weights);
        // An empty pool leaves the previous offset in place.
        int result = previous;
        if (index >= 0)
            result = pool[static_cast<size_t> (index)];
        else if (! pool.empty())
            result = pool.front();

        // A note already dropped below the root is never thrown back up.
        if (result < 0)
            return result;

        const float h = step == 7 ? octaveJumpOnStep7 : octaveJump;
        const float u = rng.nextFloat();
        if (u < h)
            result += 12;
        return result;
    }

    // A opens the pattern, B answers on odd bars, and bar 3 uses C.
    Pattern generateMinimalDeepTech (const GeneratorSettings& s)
    {
        auto rng = Pcg32::seed (static_cast<uint32_t> (s.seed));
        const auto& scale = scaleIntervals (s.scale);

        const auto pool = deepTechPitchPool (rng, scale, s.density);
        const auto steps = deepTechRhythm (rng, deepTechNoteCount (rng, s.density));

        BarPattern a;
        int prev = 0;
        for (const int step : steps)
        {
            prev = deepTechPickPitch (rng, pool, prev, step);
            a.emplace_back (step, prev);
        }

        // B thins and re-pitches A; it is drawn whatever the bar count, so a seed keeps its
        // draws when the bar count changes.
        BarPattern b;
        // B continues from the last pitch of A, since it sounds right after it.
        int m = a.empty() ? 0 : a.back().second;
        for (const auto& [step, offset] : a)
        {
            const float u = rng.nextFloat();
            // A dropped note leaves m alone, so the next choice is measured from the last note
            // that was kept.
            if (u < leaveOutOfB)
                continue;
            const float u2 = rng.nextFloat();
            if (u2 < repitchInB)
                m = deepTechPickPitch (rng, pool, m, step);
            else
                m = offset;
            b.emplace_back (step, m);
        }

        const float uExtra = rng.nextFloat();
        if (uExtra < extraNoteInB)
        {
            const auto x = deepTechRhythm (rng, 1);
            if (! x.empty())
            {
                const int step = x.front();
                // The pitch is drawn before checking whether the step is free, so a collision does
                // not shift the draws that follow. It is measured from the last note of B,
                // wherever the new step falls.
                const int offset = deepTechPickPitch (rng, pool, m, step);
                const bool taken = std::any_of (b.begin(), b.end(), [step] (const auto& entry) { return entry.first == step; });
                if (! taken)
                {
                    b.emplace_back (step, offset);
                    std::stable_sort (b.begin(), b.end(), [] (const auto& l, const auto& r) { return l.first < r.first; });
                }
            }
        }

        BarPattern c = b;
        // The additional draws for four bars come after A and B are complete, so both stay the
        // same for a seed.
        if (s.bars == 4)
        {
            const float u = rng.nextFloat();
            if (u < rebuildC)
            {
                BarPattern rebuilt;
                int j = b.empty() ? 0 : b.front().second;
                for (const auto& [step, offset] : b)
                {
                    const float u1 = rng.nextFloat();
                    if (u1 < leaveOutOfC)
                        continue;
                    const float u2 = rng.nextFloat();
                    if (u2 < repitchInC)
                        j = deepTechPickPitch (rng, pool, j, step);
                    else
                        j = offset;
                    rebuilt.emplace_back (step, j);
                }
                // If every note was dropped, bar 3 keeps B and does not fall silent.
                if (! rebuilt.empty())
                    c = rebuilt;
            }
        }

        const int swing = swingTicks (s.swing);
        auto pattern = emptyPatternFor (s);
        for (int i = 0; i < s.bars; ++i)
        {
            const auto& bar = i % 2 == 0 ? a : (i == 3 ? c : b);
            appendScatteredBar (pattern, rng, s, bar, i, swing, noteShape);
        }

        // Hands the passes below the notes in onset order; equal onsets keep the order in which
        // they were appended.
        std::stable_sort (pattern.notes.begin(), pattern.notes.end(),
                          [] (const GeneratedNote& l, const GeneratedNote& r) { return l.startTick < r.startTick; });
        trimToNextOnset (pattern.notes);
        assignSlides (pattern.notes, rng, s.slide, swing);
        clampToPatternEnd (pattern);
        return pattern;
    }
} // namespace blyx
