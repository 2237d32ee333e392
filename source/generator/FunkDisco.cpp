/*
 * Builds a bass line from one seeded random generator. A pitch pool is drawn first, then one or
 * two bar rhythms, then pitches for a call bar and an answer bar, which alternate over the pattern
 * with a possible variation in bar four. Each note then gets a length and a velocity, and later
 * passes adjust the lengths to the gaps between neighbours before slides are assigned. All draws
 * share one generator, so adding, dropping or reordering a single draw changes everything after
 * it.
 */
#include "FunkDisco.h"

#include "MusicalTime.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace blyx
{
    namespace
    {
        // In steps, by step of the bar; generateFunkDisco scales and scatters them before
        // snapping.
        constexpr float stepLengths[16] = { 2.14f, 1.55f, 1.63f, 1.41f, 1.99f, 1.33f, 1.46f, 1.4f,
                                            1.74f, 1.44f, 1.84f, 1.9f, 1.92f, 1.43f, 1.58f, 0.87f };
        // In semitones above the root: the centre of the bell curve that funkPickPitch lays over
        // the pool at each step.
        constexpr float pitchTargets[16] = { 2.9f, 8.7f, 7.0f, 3.9f, 6.1f, 3.5f, 7.9f, 5.7f,
                                             3.4f, 5.7f, 4.1f, 6.2f, 5.7f, 1.7f, 6.6f, 7.8f };
        // funkRhythm only compares these with weakStep, and steps 1, 5 and 13 are the ones below
        // it.
        constexpr float stepWeights[16] = { 0.9f, 0.19f, 0.58f, 0.31f, 0.77f, 0.23f, 0.71f, 0.58f,
                                            0.66f, 0.43f, 0.77f, 0.36f, 0.66f, 0.14f, 1.0f, 0.31f };

        // By interval 0..15; wider intervals weigh 0.01.
        constexpr float intervalWeights[16] = { 0.19f, 0.12f, 0.13f, 0.14f, 0.04f, 0.11f, 0.03f, 0.1f,
                                                0.04f, 0.02f, 0.04f, 0.01f, 0.17f, 0.01f, 0.03f, 0.02f };
        constexpr float wideIntervalWeight = 0.01f;

        // Root, octave, fourth and fifth above the octave by offset; the rest by pitch class.
        constexpr float rootPoolWeight = 1.0f;
        constexpr float octavePoolWeight = 0.95f;
        constexpr float upperFourthPoolWeight = 0.35f;
        constexpr float upperFifthPoolWeight = 0.25f;
        // Offsets 0, 12, 17 and 19 never get here, so the entry for class 0 serves offsets such as
        // 24.
        constexpr float poolWeightByClass[12] = { 0.3f, 0.32f, 0.41f, 0.73f, 0.05f, 1.0f,
                                                  0.14f, 0.82f, 0.59f, 0.09f, 0.27f, 0.05f };

        constexpr float snapLengths[8] = { 0.5f, 0.75f, 1.0f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f };

        constexpr float poolDensityFactor = 5.0f;
        constexpr size_t largestPool = 9;
        constexpr int poolAttempts = 60;

        constexpr float startOnDownbeat = 0.74f;
        constexpr float steadyPulse = 0.12f;
        constexpr float pulseOfTwo = 0.7f;
        constexpr float pulseOfThree = 0.5f;
        constexpr float weakStep = 0.3f;
        constexpr float skipWeakStep = 0.55f;

        constexpr float targetSpread = 20.0f;
        constexpr float octaveJumpFactor = 4.6f;
        constexpr float rootFactor = 2.1f;
        constexpr float runOnFactor = 8.0f;
        constexpr int runOnInterval = 4;
        constexpr float rootOnDownbeat = 0.62f;

        constexpr float ownRhythmForB = 0.55f;
        constexpr float rebuildC = 0.31f;
        constexpr float repitchC = 0.42f;

        constexpr float lengthSpread = 0.95f;
        constexpr float lengthAmountFactor = 0.7f;
        constexpr float lengthBase = 0.8f;
        constexpr int shortestNote = 120;

        // Cumulative limits for a single draw: below 0.23 is loud, up to 0.37 soft, up to 0.45
        // accented, and the rest plain. They must stay in ascending order.
        constexpr float loudVelocity = 0.23f;
        constexpr float softVelocity = 0.37f;
        constexpr float accentVelocity = 0.45f;

        constexpr int longGap = 720;
        constexpr float stretchIntoGap = 0.55f;
        constexpr float gapShortening = 0.8f;
        constexpr float longestStretch = 3.0f;
        constexpr float clipBeforeNeighbour = 0.55f;
        constexpr float shortClip = 0.55f;

        int stepIndex (int step)
        {
            // The remainder of a negative number is negative in C++, so 16 is added and reduced
            // again: -1 becomes 15, and 18 becomes 2.
            return ((step % 16) + 16) % 16;
        }

        int ticksOfSteps (float lengthInSteps)
        {
            return static_cast<int> (std::lroundf (lengthInSteps * static_cast<float> (ticksPerStep)));
        }
    } // namespace

    float funkStepLength (int step)
    {
        return stepLengths[stepIndex (step)];
    }

    float funkPitchTarget (int step)
    {
        return pitchTargets[stepIndex (step)];
    }

    float funkStepWeight (int step)
    {
        return stepWeights[stepIndex (step)];
    }

    float funkIntervalWeight (int interval)
    {
        // Rising and falling intervals weigh the same; direction is handled in funkPickPitch.
        const int d = std::abs (interval);
        return d < 16 ? intervalWeights[d] : wideIntervalWeight;
    }

    float funkPoolWeight (int offset)
    {
        switch (offset)
        {
            case 0: return rootPoolWeight;
            case 12: return octavePoolWeight;
            case 17: return upperFourthPoolWeight;
            case 19: return upperFifthPoolWeight;
            default: return poolWeightByClass[((offset % 12) + 12) % 12];
        }
    }

    float snapFunkLength (float x)
    {
        float best = snapLengths[0];
        float bestDistance = std::abs (x - best);
        for (const float value : snapLengths)
        {
            const float distance = std::abs (x - value);
            // Strictly less, so a tie goes to the shorter length: 1.25 becomes 1.0, not 1.5.
            // Values outside the table end up at 0.5 or 3.0.
            if (distance < bestDistance)
            {
                best = value;
                bestDistance = distance;
            }
        }
        return best;
    }

    std::vector<int> funkPitchPool (Pcg32& rng, const std::vector<int>& scale, float density, int span)
    {
        span = std::clamp (span, 1, 3);
        std::vector<int> candidates;
        for (int octave = 0; octave < span; ++octave)
            for (const int interval : scale)
                candidates.push_back (interval + 12 * octave);

        const auto oddBit = static_cast<int> (rng.nextUInt() & 1u);
        // Density 0 asks for 5 or 6 pitches, 0.5 for 8 or 9 (2.5 rounds up to 3), and 1 is capped
        // at 9 whatever the odd bit says.
        const auto wanted = std::min (static_cast<size_t> (std::lroundf (std::clamp (density, 0.0f, 1.0f) * poolDensityFactor) + oddBit + 5),
                                      largestPool);

        // Root and octave are in from the start, even with a span of one octave, and count towards
        // the wanted size.
        std::vector<int> pool { 0, 12 };
        // The attempt limit ends the loop even if weightedChoice keeps returning its fallback,
        // which uses up an attempt without adding a pitch.
        for (int attempt = 0; attempt < poolAttempts && pool.size() < wanted; ++attempt)
        {
            std::vector<int> remaining;
            std::vector<float> weights;
            for (const int c : candidates)
            {
                // Weights are rebuilt each time without the pitches already taken, so the pool
                // holds no duplicates.
                if (std::find (pool.begin(), pool.end(), c) != pool.end())
                    continue;
                remaining.push_back (c);
                weights.push_back (funkPoolWeight (c));
            }

            if (remaining.empty())
                break;

            const int index = weightedChoice (rng, weights);
            if (index == weightedNoDraw)
                break;
            if (index != weightedFallback)
                pool.push_back (remaining[static_cast<size_t> (index)]);
        }

        // Callers rely on the order: front() is used as the root, and back() as the highest pitch.
        std::sort (pool.begin(), pool.end());
        return pool;
    }

    std::vector<int> funkRhythm (Pcg32& rng, float density)
    {
        const float a = std::clamp (density, 0.0f, 1.0f);
        // Weights for gaps of 1 to 5 steps. Density moves weight from long gaps to short ones: a
        // one-step gap goes from 0.07 at density 0 to 0.39 at 1, a three-step gap from 0.352 to
        // 0.154.
        const float gapWeights[5] = { (a * 1.6f + 0.35f) * 0.2f, 0.5f, (1.6f - a * 0.9f) * 0.22f,
                                      (1.9f - a * 1.4f) * 0.06f, 0.01f };

        int first = 0;
        const float u = rng.nextFloat();
        // Otherwise the bar opens on step 2 or 4, leaving the downbeat empty.
        if (u >= startOnDownbeat)
            first = 2 * static_cast<int> (rng.nextBounded (2)) + 2;

        std::vector<int> rhythm { first };

        const float pulse = rng.nextFloat();
        if (pulse < steadyPulse)
        {
            // The second chance is only drawn when the first fails, so the pulse is 2 in 70% of
            // cases, and 3 or 4 in 15% each.
            int interval = 4;
            if (rng.chance (pulseOfTwo))
                interval = 2;
            else if (rng.chance (pulseOfThree))
                interval = 3;

            for (int step = first + interval; step < stepsPerBar; step += interval)
                rhythm.push_back (step);
            return rhythm;
        }

        for (int s = first;;)
        {
            const int choice = weightedChoice (rng, gapWeights, 5);
            // Index 0 means a gap of one step; both negative results of weightedChoice count as
            // the longest gap.
            int gap = choice >= 0 ? choice + 1 : 5;

            // The weak steps are often skipped, which pushes the line onto the next one.
            if (s + gap < stepsPerBar && funkStepWeight (s + gap) < weakStep)
            {
                // Drawn only when the landing step is weak and inside the bar. From step 4 a gap
                // of 1 lands on step 5 (0.23) and may move on to 6.
                const float skip = rng.nextFloat();
                if (skip < skipWeakStep)
                    ++gap;
            }

            s += gap;
            if (s >= stepsPerBar)
                break;
            rhythm.push_back (s);
        }
        return rhythm;
    }

    int funkPickPitch (Pcg32& rng, const std::vector<int>& pool, int previous, int step, int direction)
    {
        const float t = funkPitchTarget (step);

        std::vector<float> weights;
        weights.reserve (pool.size());
        for (const int e : pool)
        {
            const float distance = static_cast<float> (e) - t;
            // At step 0 the target is 2.9, so the root gets about 0.66 and the octave about 0.016
            // before the other factors.
            const float g = std::exp (-(distance * distance) / targetSpread);
            const int d = e - previous;
            float weight = funkIntervalWeight (d) * g;
            // Lifts an octave leap from 0.17 to about 0.78, well above the 0.19 of a repeated
            // pitch.
            if (std::abs (d) == 12)
                weight *= octaveJumpFactor;
            if (e == 0)
                weight *= rootFactor;
            // Favours carrying on the way the line last moved, by up to four semitones. A repeated
            // pitch has no sign and never matches, and direction 0 switches this off.
            if (direction != 0 && (d > 0 ? 1 : (d < 0 ? -1 : 0)) == direction && std::abs (d) <= runOnInterval)
                weight *= runOnFactor;
            weights.push_back (weight);
        }

        const int index = weightedChoice (rng, weights);
        // This is also the way out for an empty pool, which yields the root offset 0.
        if (index == weightedNoDraw)
            return pool.empty() ? 0 : pool.front();
        if (index == weightedFallback)
            return pool.back();
        return pool[static_cast<size_t> (index)];
    }

    BarPattern funkAssignPitches (Pcg32& rng, const std::vector<int>& rhythm, const std::vector<int>& pool, int& previous)
    {
        BarPattern bar;
        int direction = 0;
        for (size_t i = 0; i < rhythm.size(); ++i)
        {
            const int step = rhythm[i];
            int offset = 0;
            // Only a note on the downbeat gets the extra draw that favours the root; a bar opening
            // on step 2 or 4 goes straight to the weighted pick.
            if (i == 0 && step == 0)
            {
                const float u = rng.nextFloat();
                offset = u < rootOnDownbeat ? pool.front() : funkPickPitch (rng, pool, previous, step, direction);
            }
            else
            {
                offset = funkPickPitch (rng, pool, previous, step, direction);
            }

            // A repeated pitch leaves the direction as it was, so a run can continue after it.
            if (offset > previous)
                direction = 1;
            else if (offset < previous)
                direction = -1;
            // previous belongs to the caller, so the next bar's first interval is measured from
            // this bar's last pitch. The direction starts afresh in each bar.
            previous = offset;
            bar.push_back ({ step, offset });
        }
        return bar;
    }

    Pattern generateFunkDisco (const GeneratorSettings& s)
    {
        auto rng = Pcg32::seed (static_cast<uint32_t> (s.seed));
        const auto pool = funkPitchPool (rng, scaleIntervals (s.scale), s.density, s.octaveSpan);

        // Drawn ahead of rhythm A although it decides about B; moving it would change both
        // rhythms.
        const float u = rng.nextFloat();
        const auto rhythmA = funkRhythm (rng, s.density);
        // When B shares A's rhythm nothing is drawn here, yet the answer still gets pitches of its
        // own.
        const auto rhythmB = u < ownRhythmForB ? funkRhythm (rng, s.density) : rhythmA;

        int previous = 0;
        const auto h1 = funkAssignPitches (rng, rhythmA, pool, previous);
        const auto h2 = funkAssignPitches (rng, rhythmB, pool, previous);

        // H1 is the call, H2 the answer; C may vary the answer in the fourth bar.
        auto c = h2;
        // Other bar counts skip the draw as well as the variation.
        if (s.bars == 4)
        {
            const float rebuild = rng.nextFloat();
            if (rebuild < rebuildC)
            {
                c.clear();
                int running = h2.empty() ? 0 : h2.front().second;
                for (const auto& [step, original] : h2)
                {
                    const float repitch = rng.nextFloat();
                    // The variation keeps the answer's steps and changes only pitches. Each new
                    // pitch is picked relative to the varied line so far, while an unchanged note
                    // returns to its original pitch.
                    running = repitch < repitchC ? funkPickPitch (rng, pool, running, step, 0) : original;
                    c.push_back ({ step, running });
                }
            }
        }

        auto pattern = emptyPatternFor (s);
        auto& notes = pattern.notes;
        const int swing = swingTicks (s.swing);
        for (int bar = 0; bar < s.bars; ++bar)
        {
            // Bars 0 and 2 play the call, bar 1 the answer and bar 3 the variation, which equals
            // the answer unless it was rebuilt.
            const auto& line = bar % 2 == 0 ? h1 : (bar == 3 ? c : h2);
            for (const auto& [step, offset] : line)
            {
                const float u1 = rng.nextFloat();
                // The scatter factor runs from 0.525 to 1.475. With s.length 0.5 and a middle
                // draw, step 0 gives (0.35 + 0.8) * 2.14 = 2.46 steps, which snaps to 2.5.
                const float x = ((u1 - 0.5f) * lengthSpread + 1.0f) * ((s.length * lengthAmountFactor + lengthBase) * funkStepLength (step));

                const float u2 = rng.nextFloat();
                int velocity = 100;
                if (u2 < loudVelocity)
                    velocity = 118;
                else if (u2 < softVelocity)
                    velocity = 86;
                else if (u2 < accentVelocity)
                    velocity = 110;

                GeneratedNote note;
                note.startTick = tickOfStep (stepsPerBar * bar + step, swing);
                note.lengthTicks = std::max (ticksOfSteps (snapFunkLength (x)), shortestNote);
                note.note = linePitch (s, offset);
                note.velocity = velocity;
                notes.push_back (note);
            }
        }

        // The passes below read neighbours as consecutive in time, so the notes must be in start
        // order first.
        std::stable_sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b)
                          { return a.startTick < b.startTick; });

        // Before a rest the note may ring on into it, up to three steps.
        for (size_t i = 1; i < notes.size(); ++i)
        {
            const int gap = notes[i].startTick - notes[i - 1].startTick;
            if (gap < longGap)
                continue;

            const float stretch = rng.nextFloat();
            if (stretch < stretchIntoGap)
            {
                // The gap is counted in steps and kept 0.8 short of the next note: a gap of 3
                // gives 2.2 and snaps to 2.0, a gap of 4 is capped at 3.0. The maximum below means
                // a note is never shortened here.
                const float wanted = std::min (static_cast<float> (gap) / static_cast<float> (ticksPerStep) - gapShortening, longestStretch);
                notes[i - 1].lengthTicks = std::max (notes[i - 1].lengthTicks, ticksOfSteps (snapFunkLength (wanted)));
            }
        }

        // Neighbouring sixteenths are often played staccato, for the disco bounce.
        for (size_t i = 1; i < notes.size(); ++i)
        {
            const int gap = notes[i].startTick - notes[i - 1].startTick;
            if (gap > ticksPerStep)
                continue;

            const float clip = rng.nextFloat();
            if (clip < clipBeforeNeighbour)
            {
                const float shortness = rng.nextFloat();
                // Replaces the length whatever it was, so a note of 120 ticks can also grow to
                // 180. The pass below still limits it to the gap.
                notes[i - 1].lengthTicks = shortness < shortClip ? 120 : 180;
            }
        }

        for (size_t i = 1; i < notes.size(); ++i)
        {
            const int gap = notes[i].startTick - notes[i - 1].startTick;
            // Cuts each note at the next onset so that the line stays monophonic. Two notes on the
            // same tick have a gap of 0, and the first keeps one tick. The last note has no
            // successor and is left to clampToPatternEnd.
            notes[i - 1].lengthTicks = std::min (notes[i - 1].lengthTicks, std::max (gap, 1));
        }

        // Runs after the trimming, so it starts from lengths that no longer overlap, and its draws
        // come last.
        assignSlides (notes, rng, s.slide, swing);
        clampToPatternEnd (pattern);
        return pattern;
    }
} // namespace blyx
