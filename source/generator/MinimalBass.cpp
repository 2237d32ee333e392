/*
 * Turns a seed and settings into a bass line. It draws a small pool of pitch offsets around the
 * root, lays out the steps of a bar, walks through the pool to give every step an offset, derives
 * the answering bars and finally converts steps to ticks with velocity and gate. The random
 * generator handed from helper to helper is the shared state: how many draws a helper consumes
 * depends on its input and the branch taken, so adding, removing or reordering a draw changes what
 * a seed produces from there on. The helpers take offset 0 as the root and expect it first in the
 * pool.
 */
#include "MinimalBass.h"

#include "MusicalTime.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace blyx
{
    namespace
    {
        // Pool weights for intervals -4..12: the semitone above the root leads, then the minor
        // third above and the whole tone below.
        constexpr int lowestPoolInterval = -4;
        // The index is interval + 4, so 0.56 at index 2 belongs to -2 and 1.6 at index 5 to +1. A
        // weight of 0 keeps an interval out of the pool; the root has 0 because the pool holds it
        // from the start.
        constexpr float intervalWeights[17] = { 0.11f, 0.11f, 0.56f, 0.11f, 0.0f, 1.6f, 0.0f, 0.56f, 0.11f,
                                                0.10f, 0.22f, 0.11f, 0.0f, 0.0f, 0.0f, 0.0f, 0.11f };

        // Walk weights by the size of the interval from the root, 0..12; larger sizes weigh 0.1.
        constexpr float walkWeights[13] = { 0.1f, 1.0f, 0.62f, 0.24f, 0.1f, 0.06f, 0.13f,
                                            0.09f, 0.1f, 0.1f, 0.1f, 0.1f, 0.30f };
        constexpr float otherWalkWeight = 0.1f;
        constexpr float walkDistanceFactor = 0.55f;

        constexpr float fillWeights[16] = { 0.83f, 0.2f, 0.87f, 0.19f, 0.68f, 0.23f, 0.99f, 0.2f,
                                            0.54f, 0.26f, 0.73f, 0.34f, 0.78f, 0.53f, 1.0f, 0.39f };
        constexpr float fillBeforeNoteFactor = 2.4f;
        constexpr float fillLateFactor = 1.8f;
        constexpr int fillLateStep = 11;

        constexpr int poolAttempts = 30;
        constexpr float poolSizeDrawFactor = 0.88f;
        constexpr float poolSizeDensityFactor = 0.12f;
        constexpr float poolSizeMaximum = 0.999f;
        constexpr float poolSizeThresholds[5] = { 0.26f, 0.52f, 0.63f, 0.89f, 0.95f };

        constexpr float noteCountFactor = 8.0f;

        // Upper bounds for a single draw, so they must ascend: 68 % of bars start from every
        // second step, 18 % from every fourth, 6 % from every third and the remaining 8 % from all
        // sixteen.
        constexpr float pairGrid = 0.68f;
        constexpr float quarterGrid = 0.86f;
        constexpr float tripletGrid = 0.92f;
        constexpr float pairOffbeatChance = 0.1f;
        constexpr float quarterOffbeatChance = 0.75f;
        constexpr float keepGrid = 0.08f;
        constexpr int thinningRounds = 32;
        constexpr int widestThinnedGap = 6;
        constexpr int fillingRounds = 48;

        constexpr float stay = 0.44f;
        // Cumulative with the value above: a draw below 0.44 repeats the note, one from 0.44 up to
        // 0.82 returns to the root, and the remaining 18 % move to another pool note.
        constexpr float backToRoot = 0.82f;
        constexpr float leaveRoot = 0.3f;
        constexpr float leaveRootEarly = 0.55f;
        constexpr float leaveRootLate = 1.75f;
        constexpr float leaveRootMaximum = 0.85f;
        constexpr int lateStep = 11;
        constexpr int lateRootStep = 10;
        constexpr int rootShareRounds = 32;

        constexpr float ownRhythmForB = 0.35f;
        constexpr float copyAForB = 0.28f;
        constexpr float varyC = 0.16f;
        constexpr float repitch = 0.9f;

        constexpr float accentVelocity = 0.19f;
        constexpr float softVelocity = 0.26f;
        constexpr float softerVelocity = 0.33f;

        constexpr float gateLengthFactor = 0.9f;
        constexpr float gateBase = 0.45f;
        constexpr int shortGate = 240;
        constexpr int longGate = 480;

        bool contains (const std::vector<int>& list, int value)
        {
            return std::find (list.begin(), list.end(), value) != list.end();
        }

        // A lone second pool note a fourth, tritone or fifth away would sound like a
        // different root rather than an excursion.
        bool awayFromRoot (int offset)
        {
            return offset == 5 || offset == 6 || offset == 7 || offset == -5;
        }

        // Among the root notes of the bar, the one with the largest draw (first on ties).
        int drawRootNote (Pcg32& rng, const BarPattern& bar, bool late)
        {
            int chosen = -1;
            float best = 0.0f;
            for (size_t i = 0; i < bar.size(); ++i)
            {
                // Late means steps 11 to 15. Each eligible note costs one draw, and -1 comes back
                // when this part of the bar holds no root.
                if (bar[i].second != 0 || (bar[i].first > lateRootStep) != late)
                    continue;

                const float u = rng.nextFloat();
                if (chosen < 0 || u > best)
                {
                    chosen = static_cast<int> (i);
                    best = u;
                }
            }
            return chosen;
        }
    } // namespace

    float minimalBassIntervalWeight (int interval)
    {
        const int index = interval - lowestPoolInterval;
        return index >= 0 && index < 17 ? intervalWeights[index] : 0.0f;
    }

    float minimalBassWalkWeight (int size)
    {
        return size >= 0 && size < 13 ? walkWeights[size] : otherWalkWeight;
    }

    float minimalBassFillWeight (int step)
    {
        // The second modulo folds negative steps too: -1 becomes 15.
        return fillWeights[((step % 16) + 16) % 16];
    }

    // Blends one draw with the density and counts the thresholds the blend has passed, giving 1 to
    // 6. With u = 0.5 and density 0.5, x is 0.44 + 0.06 = 0.50, which passes 0.26 but not 0.52, so
    // the size is 2. At density 0, x stays below 0.88 and the size never exceeds 4.
    int minimalBassPoolSize (Pcg32& rng, float density)
    {
        const float u = rng.nextFloat();
        float x = u * poolSizeDrawFactor + std::clamp (density, 0.0f, 1.0f) * poolSizeDensityFactor;
        x = std::clamp (x, 0.0f, poolSizeMaximum);

        int size = 1;
        for (const float threshold : poolSizeThresholds)
        {
            if (x < threshold)
                return size;
            ++size;
        }
        return size;
    }

    // Collects the weighted intervals of the scale and draws from them without repeats until the
    // wanted size is reached. The size counts the root, so a wanted size of 1 gives a pool of the
    // root alone.
    std::vector<int> minimalBassPool (Pcg32& rng, const std::vector<int>& scale, float density)
    {
        std::vector<int> candidates;
        for (const int c : scale)
            if (c != 0 && minimalBassIntervalWeight (c) > 0.0f)
                candidates.push_back (c);
        // Scale notes 8 to 11 have no weight above the root, but enter an octave lower as -4 to
        // -1.
        for (const int c : scale)
            if (c != 0 && minimalBassIntervalWeight (c - 12) > 0.0f)
                candidates.push_back (c - 12);
        // The semitone is a candidate in every scale, including those that lack it.
        if (! contains (scale, 1))
            candidates.push_back (1);
        // The weighted draw walks the candidates in order, so sorting ties its result to their
        // values and not to the order of the scale. A duplicate left in would count its weight
        // twice.
        std::sort (candidates.begin(), candidates.end());
        candidates.erase (std::unique (candidates.begin(), candidates.end()), candidates.end());

        const auto wanted = static_cast<size_t> (minimalBassPoolSize (rng, density));

        std::vector<int> pool { 0 };
        for (int attempt = 0; attempt < poolAttempts && pool.size() < wanted; ++attempt)
        {
            if (candidates.empty())
                break;

            std::vector<int> remaining;
            std::vector<float> weights;
            for (const int c : candidates)
            {
                if (contains (pool, c))
                    continue;
                remaining.push_back (c);
                weights.push_back (minimalBassIntervalWeight (c));
            }

            const int index = weightedChoice (rng, weights);
            // With no weight left the pool already holds every candidate, and further attempts
            // could not add one.
            if (index == weightedNoDraw)
                break;
            if (index == weightedFallback)
                continue;

            const int pick = remaining[static_cast<size_t> (index)];
            // Applies to the first pick of a two-note pool only; a larger pool may open with a
            // fifth. The rejected pick uses up an attempt and its draw.
            if (awayFromRoot (pick) && pool.size() == 1 && wanted <= 2)
                continue;
            pool.push_back (pick);
        }
        return pool;
    }

    // Density 0.5 gives 4 + 3 = 7 notes, or 8 with the extra one. Densities from 0 to 1 yield 3 to
    // 12, so the clamp only acts on values outside that range.
    int minimalBassNoteCount (Pcg32& rng, float density)
    {
        const auto extra = static_cast<int> (rng.nextBounded (2));
        return std::clamp (static_cast<int> (std::lroundf (density * noteCountFactor)) + extra + 3, 2, 16);
    }

    // Starts from a regular grid, then thins or fills it towards the count. The count is a target:
    // an untouched grid ignores it, and thinning may stop above it. The result is ascending and
    // free of duplicates.
    std::vector<int> minimalBassRhythm (Pcg32& rng, int count)
    {
        int grid = 1;
        int first = 0;
        const float u = rng.nextFloat();
        if (u < pairGrid)
        {
            grid = 2;
            // The pair grid moves to the odd steps in 10 % of cases; the quarter grid below moves
            // to steps 2, 6, 10 and 14 in 75 %.
            first = rng.chance (pairOffbeatChance) ? 1 : 0;
        }
        else if (u < quarterGrid)
        {
            grid = 4;
            first = rng.chance (quarterOffbeatChance) ? 2 : 0;
        }
        else if (u < tripletGrid)
        {
            grid = 3;
        }

        std::vector<int> steps;
        for (int step = first; step < stepsPerBar; step += grid)
            steps.push_back (step);

        const float u2 = rng.nextFloat();
        if (u2 < keepGrid)
            return steps;

        for (int round = 0; round < thinningRounds && static_cast<int> (steps.size()) > count && steps.size() > 2; ++round)
        {
            // The candidate for removal is the step after idx, so the first step always survives.
            // The bound of size - 1 keeps idx + 1 inside the list.
            const auto idx = rng.nextBounded (static_cast<uint32_t> (steps.size() - 1));
            // Without a step after the candidate the gap is a full 16, above the limit, so the
            // last step survives as well.
            const int next2 = idx + 2 < steps.size() ? steps[idx + 2] : steps[idx] + stepsPerBar;
            // A removal may leave a gap of at most 6 steps. From 0, 2, 4 the 2 can go, since 4 - 0
            // = 4; on the quarter grid 8 - 0 = 8 forbids it. A refused removal still costs its
            // round.
            if (next2 - steps[idx] <= widestThinnedGap)
                steps.erase (steps.begin() + idx + 1);
        }

        for (int round = 0; round < fillingRounds && static_cast<int> (steps.size()) < count; ++round)
        {
            int winner = -1;
            float best = 0.0f;
            for (int j = 0; j < stepsPerBar; ++j)
            {
                if (contains (steps, j))
                    continue;

                const float draw = rng.nextFloat();
                // Every free step competes with a draw of its own, raised when a note follows
                // directly and again from step 11 on. Step 14 in front of a note on 15 gets its
                // draw times 2.4 * 1.0 * 1.8 = 4.32. Step 15 never gets the first bonus, because
                // the lookup does not wrap to the next bar.
                const float score = draw * (contains (steps, j + 1) ? fillBeforeNoteFactor : 1.0f)
                                    * minimalBassFillWeight (j) * (j >= fillLateStep ? fillLateFactor : 1.0f);
                if (winner < 0 || score > best)
                {
                    winner = j;
                    best = score;
                }
            }

            // All sixteen steps are taken.
            if (winner < 0)
                break;
            steps.push_back (winner);
            std::sort (steps.begin(), steps.end());
        }

        std::sort (steps.begin(), steps.end());
        steps.erase (std::unique (steps.begin(), steps.end()), steps.end());
        return steps;
    }

    // Chooses the next offset from the previous one: first whether to stay, return to the root or
    // leave it, then where to go. A pool with only the root answers 0 without a draw.
    int minimalBassNextPitch (Pcg32& rng, const std::vector<int>& pool, int step, int previous)
    {
        if (pool.size() < 2)
            return 0;

        if (previous != 0)
        {
            const float u = rng.nextFloat();
            if (u < stay)
                return previous;
            if (u < backToRoot)
                return 0;
        }
        else
        {
            // The chance to leave the root is 0.3 * 0.55 = 0.165 up to step 10 and 0.3 * 1.75 =
            // 0.525 from step 11, which gathers the excursions at the end of the bar.
            const float leaving = std::min (leaveRoot * (step < lateStep ? leaveRootEarly : leaveRootLate), leaveRootMaximum);
            if (! rng.chance (leaving))
                return 0;
        }

        std::vector<float> weights;
        for (size_t i = 1; i < pool.size(); ++i)
        {
            const int p = pool[i];
            // Repeating was already decided above, so the previous note weighs 0 here. The others
            // lose weight with distance: from 3, an offset of -2 gets 0.62 / (5 * 0.55 + 1), about
            // 0.17.
            weights.push_back (p == previous ? 0.0f
                                             : minimalBassWalkWeight (std::abs (p))
                                                   / (static_cast<float> (std::abs (p - previous)) * walkDistanceFactor + 1.0f));
        }

        const int index = weightedChoice (rng, weights);
        // Happens when the pool's only other note is the previous one, so the line goes back to
        // the root.
        if (index == weightedNoDraw)
            return 0;
        if (index == weightedFallback)
            return pool.back();
        // The weights skip the root at pool[0], hence the + 1.
        return pool[static_cast<size_t> (index) + 1];
    }

    // Walks the steps once from the root, then corrects the result in two passes. The second pass
    // runs last and so outranks the first: it can turn a pool note placed there back into the
    // root.
    BarPattern minimalBassAssignPitches (Pcg32& rng, const std::vector<int>& steps, const std::vector<int>& pool)
    {
        BarPattern bar;
        int previous = 0;
        for (const int step : steps)
        {
            previous = minimalBassNextPitch (rng, pool, step, previous);
            bar.push_back ({ step, previous });
        }

        // Every pool note is heard at least once, preferably late in the bar.
        if (! bar.empty())
        {
            for (size_t k = 1; k < pool.size(); ++k)
            {
                const bool used = std::any_of (bar.begin(), bar.end(), [&] (const auto& e)
                                               { return e.second == pool[k]; });
                if (used)
                    continue;

                // Only root notes are overwritten, so placing one pool note does not remove
                // another. If the bar has no root left, the pool note is not placed.
                int chosen = drawRootNote (rng, bar, true);
                if (chosen < 0)
                    chosen = drawRootNote (rng, bar, false);
                if (chosen >= 0)
                    bar[static_cast<size_t> (chosen)].second = pool[k];
            }
        }

        // The root keeps at least half of the bar.
        for (int round = 0; round < rootShareRounds; ++round)
        {
            const auto roots = std::count_if (bar.begin(), bar.end(), [] (const auto& e)
                                              { return e.second == 0; });
            // Seven notes need four roots, as 2 * 3 = 6 is too few. An empty bar stops here at
            // once, and past this point a note other than the root must exist, so the search below
            // finds one.
            if (2 * static_cast<size_t> (roots) >= bar.size())
                break;

            const auto last = std::find_if (bar.rbegin(), bar.rend(), [] (const auto& e)
                                            { return e.second != 0; });
            last->second = 0;
        }
        return bar;
    }

    // Keeps the rhythm and re-pitches each note with a chance of 90 %. The two correction passes
    // of the pitch assignment are not repeated here.
    BarPattern minimalBassVariation (Pcg32& rng, const BarPattern& bar, const std::vector<int>& pool)
    {
        if (pool.size() < 2)
            return bar;

        BarPattern variation;
        int previous = 0;
        for (const auto& [step, original] : bar)
        {
            int offset = original;
            const float u = rng.nextFloat();
            if (u < repitch)
                offset = minimalBassNextPitch (rng, pool, step, previous);
            // The walk goes on from the new offset, so a changed note also influences the ones
            // after it.
            previous = offset;
            variation.push_back ({ step, offset });
        }
        return variation;
    }

    // Draws in a fixed order: pool, rhythms, pitches, velocities, gates, slides. Bars 0 and 2 play
    // A, odd bars play B, and bar 3 plays C, giving A B A C over four bars.
    Pattern generateMinimalBass (const GeneratorSettings& s)
    {
        auto rng = Pcg32::seed (static_cast<uint32_t> (s.seed));
        auto pattern = emptyPatternFor (s);
        const auto& scale = scaleIntervals (s.scale);

        const auto pool = minimalBassPool (rng, scale, s.density);

        const float u0 = rng.nextFloat();
        const bool ownRhythm = u0 < ownRhythmForB;

        const int countA = minimalBassNoteCount (rng, s.density);
        const auto rhythmA = minimalBassRhythm (rng, countA);

        std::vector<int> rhythmB;
        if (ownRhythm)
        {
            const int countB = minimalBassNoteCount (rng, s.density);
            rhythmB = minimalBassRhythm (rng, countB);
        }

        const auto a = minimalBassAssignPitches (rng, rhythmA, pool);

        BarPattern b;
        if (ownRhythm)
        {
            b = minimalBassAssignPitches (rng, rhythmB, pool);
        }
        else
        {
            // Without a rhythm of its own, B is an exact copy of A in 28 % of cases and otherwise
            // a variation on the same steps.
            const float u = rng.nextFloat();
            b = u < copyAForB ? a : minimalBassVariation (rng, a, pool);
        }

        auto c = b;
        // This draw is made for four bars only, so other bar counts give the same A and B but
        // different draws for velocities and gates.
        if (s.bars == 4)
        {
            const float u = rng.nextFloat();
            if (u < varyC)
                c = minimalBassVariation (rng, b, pool);
        }

        const int swing = swingTicks (s.swing);
        for (int bar = 0; bar < s.bars; ++bar)
        {
            const auto& line = bar % 2 == 0 ? a : (bar == 3 ? c : b);
            for (const auto& [step, offset] : line)
            {
                int velocity = 100;
                if (step % 2 == 0)
                {
                    // Only even steps draw: 19 % are accented, 7 % play at 92, 7 % at 84 and the
                    // rest at 100. Odd steps stay at 100 and cost no draw.
                    const float u = rng.nextFloat();
                    if (u < accentVelocity)
                        velocity = 116;
                    else if (u < softVelocity)
                        velocity = 92;
                    else if (u < softerVelocity)
                        velocity = 84;
                }

                GeneratedNote note;
                note.startTick = tickOfStep (stepsPerBar * bar + step, swing);
                // The length is provisional; the gate loop below replaces it once the next onset
                // is known.
                note.lengthTicks = longGate;
                note.note = linePitch (s, offset);
                note.velocity = velocity;
                pattern.notes.push_back (note);
            }
        }

        auto& notes = pattern.notes;
        std::stable_sort (notes.begin(), notes.end(), [] (const auto& x, const auto& y)
                          { return x.startTick < y.startTick; });

        // The gates end every note before the next onset, so no onset trim is needed.
        const float g = std::min (s.length * gateLengthFactor + gateBase, 1.0f);
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const int gap = (i + 1 < notes.size() ? notes[i + 1].startTick : pattern.totalTicks) - notes[i].startTick;
            int gate = shortGate;
            // Only a gap of two steps or more can hold the long gate. With length 0.5, g is 0.9
            // and one gap in ten still gets the short one; from a length of about 0.62, g is 1 and
            // nothing is drawn.
            if (gap >= longGate)
            {
                if (g >= 1.0f)
                {
                    gate = longGate;
                }
                else
                {
                    const float u = rng.nextFloat();
                    gate = u < g ? longGate : shortGate;
                }
            }
            // A gap of 480 with the long gate gives 479 ticks, with the short one 240; a plain gap
            // of 240 gives 239. The last note measures its gap to the end of the pattern.
            notes[i].lengthTicks = std::max (std::min (gap - 1, gate), 1);
        }

        assignSlides (notes, rng, s.slide, swing);
        clampToPatternEnd (pattern);
        return pattern;
    }
} // namespace blyx
