/*
 * Builds a line from a seed. A pitch pool comes first, then bar A as a rhythm with pitches laid on
 * it, then bar B, which either keeps A's first half or is drawn afresh. A form draw arranges these
 * into four bars that repeat over longer patterns, and the notes then get velocities, lengths and
 * slides in separate passes. All choices share one Pcg32 stream, so adding, dropping or reordering
 * a draw changes what follows for the same seed. The offset last played travels through the steps
 * as `previous`.
 */
#include "UkGarage.h"

#include "MusicalTime.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace blyx
{
    namespace
    {
        // A value is picked by the first band whose bound the draw lies below; the last band
        // is the otherwise (every `nextFloat` lies below 1).
        template <typename T>
        struct Band
        {
            float below;
            T value;
        };

        // Bounds are cumulative and must ascend. With the velocity bands, a draw of 0.2 fails 0.11
        // and passes 0.28, giving 116, so that value has a share of 0.17. The last bound is never
        // compared.
        template <typename T, size_t N>
        T bandOf (const Band<T> (&bands)[N], float u)
        {
            for (size_t i = 0; i + 1 < N; ++i)
                if (u < bands[i].below)
                    return bands[i].value;
            return bands[N - 1].value;
        }

        // Only the weakest steps matter: a gap landing on one of them is pushed one step on,
        // which gives the line its skip.
        constexpr float stepWeights[16] = { 0.78f, 0.04f, 0.25f, 0.15f, 0.41f, 0.06f, 0.43f, 0.11f,
                                            0.53f, 0.14f, 0.30f, 0.18f, 0.45f, 0.11f, 0.53f, 0.08f };
        // With the table above, steps 1, 5, 7, 13 and 15 fall below this bound.
        constexpr float weakStep = 0.12f;
        constexpr float pushOffWeakStep = 0.6f;

        // The root dominates; fourths, fifths, minor sixths and the notes just below the root
        // come next.
        constexpr std::pair<int, float> intervalWeights[] = {
            { 0, 39.1f }, { 1, 4.2f }, { 2, 2.6f }, { 3, 4.1f }, { 4, 0.5f }, { 5, 5.8f }, { 6, 1.4f }, { 7, 5.9f },
            { 8, 6.1f }, { 9, 0.4f }, { 10, 0.9f }, { 11, 0.4f }, { 12, 4.5f }, { 13, 1.5f }, { 17, 0.7f },
            { -1, 1.5f }, { -2, 3.8f }, { -4, 4.4f }, { -5, 4.9f }, { -6, 1.0f }, { -7, 0.8f }, { -12, 2.3f },
            { -17, 0.9f }
        };
        // Offsets without an entry keep a small weight, so a scale degree missing from the table
        // can still be drawn.
        constexpr float otherIntervalWeight = 0.3f;

        constexpr int lowestCandidate = -17;
        constexpr int highestCandidate = 24;
        constexpr int fourthBelow = -5;
        constexpr float addOctaveAbove = 0.62f;
        constexpr float addOctaveBelow = 0.3f;
        constexpr float attemptsPerDensity = 2.2f;
        constexpr int minimumAttempts = 4;

        // Runs parallel to the six-entry weight arrays: the index drawn from the weights selects
        // the gap here, so all of them must keep the same order and size.
        constexpr int gaps[6] = { 1, 2, 3, 4, 6, 8 };
        constexpr int fallbackGap = 8;
        constexpr float firstGapWeights[6] = { 0.05f, 0.22f, 0.31f, 0.26f, 0.09f, 0.06f };
        constexpr float openOnDownbeat = 0.78f;
        constexpr float oddStepOddGapFactor = 3.2f;
        constexpr float oddStepEvenGapFactor = 0.4f;
        constexpr int maxPasses = 20;
        constexpr float breakDottedRun = 0.62f;
        constexpr float dottedRunToTwo = 0.55f;
        constexpr float addPickupOn14 = 0.18f;

        // The shares are the differences between bounds: 6% one pitch, 46% two, 40% three and 8%
        // four.
        constexpr Band<int> paletteSizes[] = { { 0.06f, 1 }, { 0.52f, 2 }, { 0.92f, 3 }, { 1.0f, 4 } };
        constexpr float rootOpensPalette = 0.46f;
        constexpr float addPaletteOctave = 0.7f;
        constexpr float octaveAboveRatherThanBelow = 0.67f;
        constexpr float openOnRoot = 0.55f;
        constexpr float repeatPrevious = 0.54f;

        constexpr float octaveLeapWeight = 13.1f;
        constexpr float wideLeapWeight = 1.5875f;
        constexpr float stepWeight = 6.16f;
        constexpr float rootOctaveFactor = 0.26f;

        constexpr float answerOn14 = 0.6f;

        constexpr float useAnswer = 0.72f;
        constexpr float formWithChangedBar = 0.19f;
        constexpr float formWithRepeatedAnswer = 0.74f;
        constexpr float answerDensityLift = 0.15f;

        constexpr Band<int> velocities[] = { { 0.11f, 88 }, { 0.28f, 116 }, { 0.41f, 122 }, { 1.0f, 100 } };

        // Legato factor by room category (room in steps, less one; under two steps is 0).
        constexpr float legatoFactors[8] = { 0.82f, 0.81f, 0.43f, 0.65f, 0.3f, 0.61f, 0.57f, 0.4f };
        constexpr float legatoScale = 1.57f;
        constexpr float legatoOffset = 0.45f;
        constexpr float minLegato = 0.03f;
        constexpr float maxLegato = 0.97f;
        constexpr int minRoom = 120;

        // Short lengths in steps, by room category.
        constexpr Band<float> shortLength0[] = { { 1.0f, 0.5f } };
        constexpr Band<float> shortLength1[] = { { 0.78f, 1.0f }, { 1.0f, 1.5f } };
        constexpr Band<float> shortLength2[] = { { 0.72f, 2.0f }, { 0.9f, 1.0f }, { 1.0f, 2.5f } };
        constexpr Band<float> shortLength3[] = { { 0.65f, 3.0f }, { 0.87f, 2.0f }, { 1.0f, 3.5f } };
        constexpr Band<float> shortLength4[] = { { 0.6f, 3.0f }, { 1.0f, 1.0f } };
        constexpr Band<float> shortLength5And6[] = { { 0.62f, 3.0f }, { 0.85f, 4.0f }, { 1.0f, 2.0f } };
        constexpr Band<float> shortLengthLong[] = { { 0.33f, 4.0f }, { 0.59f, 2.0f }, { 0.8f, 6.0f }, { 1.0f, 3.0f } };

        constexpr int sameNoteGap = 2;

        float clampAmount (float x)
        {
            return std::min (std::max (x, 0.0f), 1.0f);
        }

        bool contains (const std::vector<int>& values, int v)
        {
            return std::find (values.begin(), values.end(), v) != values.end();
        }

        // The category is the room in whole steps less one, so the longer the room, the longer the
        // lengths on offer; from category 7 upwards one table serves.
        float shortLengthSteps (int category, float u)
        {
            switch (category)
            {
                case 0: return bandOf (shortLength0, u);
                case 1: return bandOf (shortLength1, u);
                case 2: return bandOf (shortLength2, u);
                case 3: return bandOf (shortLength3, u);
                case 4: return bandOf (shortLength4, u);
                case 5:
                case 6: return bandOf (shortLength5And6, u);
                default: return bandOf (shortLengthLong, u);
            }
        }
    } // namespace

    float ukGarageStepWeight (int step)
    {
        // The second modulo brings negative steps into range: -1 becomes 15.
        return stepWeights[((step % 16) + 16) % 16];
    }

    float ukGarageIntervalWeight (int offset)
    {
        for (const auto& [interval, weight] : intervalWeights)
            if (interval == offset)
                return weight;
        return otherIntervalWeight;
    }

    // Draws the offsets from the root that the line may use. The root is always in, the octaves
    // join by chance when the span is at least 2, and weighted picks without replacement add the
    // rest. The result is sorted and free of duplicates.
    std::vector<int> ukGaragePitchPool (Pcg32& rng, const std::vector<int>& intervals, float density, int span)
    {
        std::vector<int> candidates;
        // Span 1 searches octaves 0 and 1, span 2 searches -1 to 1, and span 3 or more searches -1
        // to 2.
        const int highestOctave = std::clamp (span - 1, 1, 2);
        for (int o = span < 2 ? 0 : -1; o <= highestOctave; ++o)
        {
            for (const int interval : intervals)
            {
                const int v = interval + 12 * o;
                // The root is skipped because the pool starts with it; the bounds trim what the
                // outer octaves would add beyond the playable span.
                if (v != 0 && v >= lowestCandidate && v <= highestCandidate)
                    candidates.push_back (v);
            }
        }
        // A narrow span has no octave below, so this is its one candidate under the root.
        if (span < 2)
            candidates.push_back (fourthBelow);

        std::vector<int> pool { 0 };
        if (span >= 2)
        {
            const float above = rng.nextFloat();
            if (above < addOctaveAbove)
                pool.push_back (12);
            const float below = rng.nextFloat();
            if (below < addOctaveBelow)
                pool.push_back (-12);
        }

        // Density 0 gives 4 attempts, 0.5 gives lround (1.1) + 4 = 5, and 1 gives 6.
        const int attempts = static_cast<int> (std::lroundf (clampAmount (density) * attemptsPerDensity)) + minimumAttempts;
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            // The open list is rebuilt on each attempt so that earlier picks drop out. It stays
            // index for index with the weights, which is what lets the drawn index be used on it.
            std::vector<int> open;
            std::vector<float> weights;
            for (const int c : candidates)
            {
                if (contains (pool, c))
                    continue;
                open.push_back (c);
                weights.push_back (ukGarageIntervalWeight (c));
            }

            const int index = weightedChoice (rng, weights);
            if (index == weightedNoDraw)
                break;
            if (index >= 0)
                pool.push_back (open[static_cast<size_t> (index)]);
        }

        std::sort (pool.begin(), pool.end());
        pool.erase (std::unique (pool.begin(), pool.end()), pool.end());
        return pool;
    }

    // Walks through the bar from an opening step by weighted gaps. The result is never empty,
    // ascends, and holds distinct steps inside the bar.
    std::vector<int> ukGarageRhythm (Pcg32& rng, float density)
    {
        const float a = clampAmount (density);
        // Density moves weight from long gaps to short ones: from 0 to 1, the weight of gap 1
        // rises from 0.01 to 0.25 while that of gap 8 falls from 0.078 to 0.003.
        const float baseWeights[6] = { (2.4f * a + 0.1f) * 0.1f, (0.95f * a + 0.55f) * 0.33f,
                                       (1.1f - 0.2f * a) * 0.28f, (2.1f - 1.5f * a) * 0.2f,
                                       (2.6f - 2.4f * a) * 0.05f, (2.6f - 2.5f * a) * 0.03f };
        // The chance of stopping early falls from 0.32 at density 0 to 0.02 at density 1.
        const float endChance = (1.6f - 1.5f * a) * 0.2f;
        const size_t stepsBeforeEnding = a <= 0.5f ? 2 : 3;

        std::vector<int> rhythm;
        const float opening = rng.nextFloat();
        // A line that does not open on the downbeat starts on step 3 or 4.
        rhythm.push_back (opening < openOnDownbeat ? 0 : 3 + static_cast<int> (rng.nextBounded (2)));

        int s = rhythm.front();
        int previousGap = 0;
        // Gaps are at least 1, so the walk always moves forward; the pass limit is a backstop.
        for (int pass = 0; pass < maxPasses; ++pass)
        {
            // Off an odd step the odd gaps lead back onto the even grid.
            const bool odd = (s & 1) != 0;
            const float m = odd ? oddStepOddGapFactor : 1.0f;
            const float o = odd ? oddStepEvenGapFactor : 1.0f;

            // The first gap has its own fixed weights, so density affects the spacing only from
            // the second gap on.
            const float* w = rhythm.size() == 1 ? firstGapWeights : baseWeights;
            const float weights[6] = { m * w[0], o * w[1], m * w[2], o * w[3], o * w[4], w[5] * o };
            const int index = weightedChoice (rng, weights, 6);
            int gap = index >= 0 ? gaps[index] : fallbackGap;

            // Two gaps of 3 in a row are broken up 62% of the time, becoming 2 or 4, so that a run
            // of dotted steps does not take over the bar.
            if (gap == 3 && previousGap == 3)
            {
                const float u = rng.nextFloat();
                if (u < breakDottedRun)
                {
                    const float v = rng.nextFloat();
                    gap = v < dottedRunToTwo ? 2 : 4;
                }
            }

            // From step 3, a gap of 2 lands on step 5 (weight 0.06), and 60% of the time it grows
            // to reach step 6. The bar check comes first because the weight lookup wraps, and step
            // 17 would be judged as step 1.
            if (s + gap < stepsPerBar && ukGarageStepWeight (s + gap) < weakStep)
            {
                const float u = rng.nextFloat();
                if (u < pushOffWeakStep)
                    ++gap;
            }

            // Ending is considered only from step 6 on and with enough notes placed. The draw sits
            // last in the condition, so it is spent only when the other two hold, and the gap just
            // chosen is then discarded.
            if (s >= 6 && rhythm.size() >= stepsBeforeEnding && rng.chance (endChance))
                break;

            s += gap;
            if (s >= stepsPerBar)
                break;
            rhythm.push_back (s);
            previousGap = gap;
        }

        // The draw is taken whether or not a pickup fits, so the conditions below do not alter the
        // stream. A last step of 12 or less leaves at least one free step before 14.
        const float pickup = rng.nextFloat();
        if (pickup < addPickupOn14 && rhythm.size() <= 5 && ! contains (rhythm, 14) && rhythm.back() <= 12)
            rhythm.push_back (14);

        std::sort (rhythm.begin(), rhythm.end());
        rhythm.erase (std::unique (rhythm.begin(), rhythm.end()), rhythm.end());
        return rhythm;
    }

    // Picks the next offset by its distance from the previous one. The previous pitch itself
    // weighs 0; a repeat is decided by the caller instead.
    int ukGaragePickPitch (Pcg32& rng, const std::vector<int>& palette, int previous)
    {
        std::vector<float> weights;
        weights.reserve (palette.size());
        for (const int b : palette)
        {
            const int d = std::abs (b - previous);
            // With palette 0, 3, 12 and previous 0, the weights are 0, 6.16 and 13.1 * 0.26 =
            // 3.406: the octave leap is favoured, but its being a root pulls it back below the
            // step.
            float w = d == 0 ? 0.0f : (d == 12 ? octaveLeapWeight : (d > 5 ? wideLeapWeight : stepWeight));
            if (b % 12 == 0 && std::abs (b) <= 24)
                w *= rootOctaveFactor;
            weights.push_back (w);
        }

        const int index = weightedChoice (rng, weights);
        // Without a usable index the line still needs a pitch, so the two special results map to
        // the ends of the palette, and an empty palette gives the root when nothing was drawn.
        if (index == weightedNoDraw)
            return palette.empty() ? 0 : palette.front();
        if (index == weightedFallback)
            return palette.back();
        return palette[static_cast<size_t> (index)];
    }

    // First narrows the pool to a small palette for this bar, then walks the rhythm choosing from
    // it. `previous` comes in from the bar before, shapes the first choice, and leaves as this
    // bar's last offset.
    BarPattern ukGarageAssignPitches (Pcg32& rng, const std::vector<int>& rhythm, const std::vector<int>& pool, int& previous)
    {
        const float sizeDraw = rng.nextFloat();
        const auto size = static_cast<size_t> (bandOf (paletteSizes, sizeDraw));

        std::vector<int> palette;
        // The root may also enter through the weighted loop below, where it has by far the largest
        // weight, so failing this draw does not shut it out.
        if (rng.chance (rootOpensPalette))
            palette.push_back (0);

        // The octaves are left out here; one may join below, as a jump rather than a colour.
        while (palette.size() < size && ! pool.empty())
        {
            std::vector<int> open;
            std::vector<float> weights;
            for (const int v : pool)
            {
                if (v == 12 || v == -12 || contains (palette, v))
                    continue;
                open.push_back (v);
                weights.push_back (ukGarageIntervalWeight (v));
            }

            const int index = weightedChoice (rng, weights);
            // When the pool has nothing more to give, the palette stays smaller than the size
            // drawn.
            if (index < 0)
                break;
            palette.push_back (open[static_cast<size_t> (index)]);
        }

        // The octave comes on top of the drawn size, so a palette can reach five entries. If the
        // wanted direction is not in the pool, the opposite one is tried.
        if (palette.size() >= 2)
        {
            const float u = rng.nextFloat();
            if (u < addPaletteOctave)
            {
                const float v = rng.nextFloat();
                const int wanted = v < octaveAboveRatherThanBelow ? 12 : -12;
                if (contains (pool, wanted))
                    palette.push_back (wanted);
                else if (contains (pool, -wanted))
                    palette.push_back (-wanted);
            }
        }

        // The pitch choice below needs at least one entry; an empty pool with no opening root
        // would otherwise leave none.
        if (palette.empty())
            palette.push_back (0);

        BarPattern line;
        for (size_t i = 0; i < rhythm.size(); ++i)
        {
            const int step = rhythm[i];
            int offset = 0;
            if (i == 0)
            {
                bool root = false;
                // Only a note on the downbeat can be forced to the root. A bar that starts later
                // goes straight to the weighted pick and spends no draw here.
                if (step == 0)
                {
                    const float u = rng.nextFloat();
                    root = u < openOnRoot;
                }
                offset = root ? 0 : ukGaragePickPitch (rng, palette, previous);
            }
            else
            {
                // An octave jump always moves on.
                bool repeat = false;
                if (previous != 12 && previous != -12)
                {
                    const float u = rng.nextFloat();
                    // The palette check matters after a forced root: 0 may have been played
                    // without being in the palette, and then it is not repeated.
                    repeat = u < repeatPrevious && contains (palette, previous);
                }
                offset = repeat ? previous : ukGaragePickPitch (rng, palette, previous);
            }
            previous = offset;
            line.emplace_back (step, offset);
        }
        return line;
    }

    // Makes a call-and-response bar: steps 0 to 7 are copied from the given bar, and the rest get
    // a new rhythm and new pitches.
    BarPattern ukGarageAnswer (Pcg32& rng, const BarPattern& bar, const std::vector<int>& pool, float density, int& previous)
    {
        BarPattern answer;
        for (const auto& pair : bar)
            if (pair.first < 8)
                answer.push_back (pair);
        // The reply must continue from the last copied note, not from whatever was generated last.
        // With nothing copied, the caller's value stands.
        if (! answer.empty())
            previous = answer.back().second;

        // A whole bar's rhythm is drawn and only its second half used, so the reply's spacing
        // follows the same rules as a full bar.
        const auto rhythm = ukGarageRhythm (rng, density);
        std::vector<int> secondHalf;
        for (const int step : rhythm)
            if (step > 7)
                secondHalf.push_back (step);

        // The walk may stop before step 8; a single note on 14 or 12 keeps the reply from being
        // silent.
        if (secondHalf.empty())
        {
            const float u = rng.nextFloat();
            secondHalf.push_back (u < answerOn14 ? 14 : 12);
        }

        // These steps start at 8 or later, so the forced downbeat root cannot occur in a reply.
        const auto reply = ukGarageAssignPitches (rng, secondHalf, pool, previous);
        answer.insert (answer.end(), reply.begin(), reply.end());
        return answer;
    }

    // Changes the pitch of one note and leaves the steps alone. It returns the bar unchanged when
    // it is empty or when no other pitch exists, so callers that need a difference must compare.
    BarPattern ukGarageChangeOneNote (Pcg32& rng, const BarPattern& bar, const std::vector<int>& pool)
    {
        if (bar.empty())
            return bar;

        // The downbeat anchors the bar, so the change goes elsewhere when it can.
        std::vector<size_t> candidates;
        for (size_t i = 0; i < bar.size(); ++i)
            if (bar[i].first != 0 || bar.size() == 1)
                candidates.push_back (i);
        if (candidates.empty())
            for (size_t i = 0; i < bar.size(); ++i)
                candidates.push_back (i);

        const auto pick = rng.nextBounded (static_cast<uint32_t> (candidates.size()));
        const size_t index = candidates[pick];
        const int current = bar[index].second;

        // Pitches already heard in the bar come first, and the pool is used only when the bar has
        // a single pitch. Bar repeats are removed, so each pitch has the same chance however often
        // it is played.
        std::vector<int> options;
        for (const auto& pair : bar)
            if (pair.second != current && ! contains (options, pair.second))
                options.push_back (pair.second);
        if (options.empty())
            for (const int v : pool)
                if (v != current)
                    options.push_back (v);
        if (options.empty())
            return bar;

        const auto choice = rng.nextBounded (static_cast<uint32_t> (options.size()));
        auto changed = bar;
        changed[index].second = options[choice];
        return changed;
    }

    // Decides between filling the room up to the next note and taking a shorter length from the
    // tables. With 4 steps of room and length 0.5, the category is 3 and the chance to fill is
    // (0.785 + 0.45) * 0.65 = 0.80; otherwise the note lasts 3, 2 or 3.5 steps.
    int ukGarageNoteLength (Pcg32& rng, int room, float length)
    {
        const long k = std::lroundf (static_cast<float> (room) / static_cast<float> (ticksPerStep));
        const int category = k < 2 ? 0 : static_cast<int> (k - 1);
        const float factor = legatoFactors[std::min (category, 7)];

        // The limits keep both outcomes possible at either end of the length setting.
        const float p = std::min (std::max ((clampAmount (length) * legatoScale + legatoOffset) * factor, minLegato), maxLegato);
        int result = room;
        if (! rng.chance (p))
        {
            const float u = rng.nextFloat();
            const float h = shortLengthSteps (category, u);
            // A table length can exceed the room, since rounding to whole steps may move the
            // category up, so it is capped.
            result = std::min (static_cast<int> (std::lroundf (h * static_cast<float> (ticksPerStep))), room);
        }
        return std::max (result, minRoom);
    }

    bool sameBar (const BarPattern& a, const BarPattern& b)
    {
        return a == b;
    }

    // The order of the stages is part of the result, as they share one generator: pool, bar A, bar
    // B, form, velocities, lengths, slides.
    Pattern generateUkGarage (const GeneratorSettings& s)
    {
        auto rng = Pcg32::seed (static_cast<uint32_t> (s.seed));
        auto pattern = emptyPatternFor (s);

        const auto pool = ukGaragePitchPool (rng, scaleIntervals (s.scale), s.density, s.octaveSpan);
        int previous = 0;

        const auto rhythmA = ukGarageRhythm (rng, s.density);
        const auto a = ukGarageAssignPitches (rng, rhythmA, pool, previous);

        BarPattern b;
        const float answerDraw = rng.nextFloat();
        if (answerDraw < useAnswer)
        {
            b = ukGarageAnswer (rng, a, pool, s.density, previous);
        }
        else
        {
            const auto rhythmB = ukGarageRhythm (rng, s.density);
            b = ukGarageAssignPitches (rng, rhythmB, pool, previous);
        }

        BarPattern form[4];
        // The three layouts are A X A X at 19%, A B A B at 55% and A B A Y at 26%, where X is A
        // with one note changed and Y is a second, denser answer.
        const float formDraw = rng.nextFloat();
        if (formDraw < formWithChangedBar)
        {
            auto x = ukGarageChangeOneNote (rng, a, pool);
            // An unchanged bar would make all four bars identical, so an answer replaces it.
            if (sameBar (x, a))
                x = ukGarageAnswer (rng, a, pool, s.density, previous);
            form[0] = a;
            form[1] = x;
            form[2] = a;
            form[3] = x;
        }
        else if (formDraw < formWithRepeatedAnswer)
        {
            form[0] = a;
            form[1] = b;
            form[2] = a;
            form[3] = b;
        }
        else
        {
            // Y follows an A, so the line is wound back to A's last note. This counts when A has
            // nothing before step 8, since the answer then keeps the value it is given.
            previous = a.empty() ? 0 : a.back().second;
            const auto y = ukGarageAnswer (rng, a, pool, std::min (s.density + answerDensityLift, 1.0f), previous);
            form[0] = a;
            form[1] = b;
            form[2] = a;
            form[3] = y;
        }

        // A bar never plays straight twice in a row.
        for (int i = 1; i < 4; ++i)
            if (sameBar (form[i], form[i - 1]))
                form[i] = ukGarageChangeOneNote (rng, form[i], pool);

        // Bars and their steps are laid out in order, so the onsets already ascend.
        const int swing = swingTicks (s.swing);
        for (int bar = 0; bar < s.bars; ++bar)
        {
            // Patterns longer than four bars repeat the form, but each note draws its own
            // velocity, so the repeats differ in accent.
            for (const auto& [step, offset] : form[bar % 4])
            {
                const float u = rng.nextFloat();

                GeneratedNote note;
                note.startTick = tickOfStep (stepsPerBar * bar + step, swing);
                // A placeholder: the real length depends on the next onset, which is known only
                // after all notes are placed.
                note.lengthTicks = ticksPerStep;
                note.note = linePitch (s, offset);
                note.velocity = bandOf (velocities, u);
                pattern.notes.push_back (note);
            }
        }

        auto& notes = pattern.notes;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            // The last note has the rest of the pattern as its room.
            const int next = i + 1 < notes.size() ? notes[i + 1].startTick : pattern.totalTicks;
            const int room = std::max (next - notes[i].startTick, minRoom);
            notes[i].lengthTicks = ukGarageNoteLength (rng, room, s.length);
        }

        // A repeated pitch needs a gap to retrigger; another pitch may follow legato.
        for (size_t i = 0; i + 1 < notes.size(); ++i)
        {
            int d = notes[i + 1].startTick - notes[i].startTick;
            if (notes[i + 1].note == notes[i].note)
                d -= sameNoteGap;
            // Room was raised to at least minRoom, so a length may pass a close next onset; this
            // trims it to the true distance. The lower bound of 1 keeps the length positive.
            notes[i].lengthTicks = std::min (notes[i].lengthTicks, std::max (d, 1));
        }

        // Slides come after the trimming and draw from the same generator. The end clamp goes
        // last, so it covers the final lengths.
        assignSlides (notes, rng, s.slide, swing);
        clampToPatternEnd (pattern);
        return pattern;
    }
} // namespace blyx
