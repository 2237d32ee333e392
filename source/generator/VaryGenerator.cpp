/*
 * Writes a variation on a source model. The source notes are moved to the target root, snapped to
 * the scale and folded into range; then each output bar is rebuilt from the model's statistics,
 * copied from earlier output, or taken from the source with changes that grow with the amount. The
 * collected notes are sorted, reduced to one per step and turned into ticks with gates and slides.
 * Random streams are seeded from the seed, a bar or step number and a constant, so a decision in
 * one place does not shift the draws elsewhere. `prev` links the bars by pitch.
 */
#include "VaryGenerator.h"

#include "MusicalTime.h"
#include "Pcg32.h"
#include "Tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace blyx
{
    namespace
    {
        // Stream constants: each kind of decision draws from its own streams.
        constexpr uint64_t barStreamConstant = 0x451e71c398a40259ULL;
        constexpr uint64_t repeatStreamConstant = 0x476b930b588e812ULL;
        constexpr uint64_t noteStreamConstant = 0x8327480aef52b384ULL;
        constexpr uint64_t extraStreamConstant = 0xc3cf009dd26dcdcbULL;
        constexpr uint64_t slideStreamConstant = 0x427f8f780c37993dULL;

        // Above this amount whole bars may be rebuilt; at 1 every bar is.
        constexpr float rebuildFrom = 0.55f;
        constexpr float rebuildSpan = 0.45f;

        // Bars past the source repeat less as the amount grows.
        constexpr float repeatAmountFactor = 0.5f;

        // Per-note changes, each in proportion to the amount.
        constexpr float dropFactor = 0.22f;
        constexpr float dropScale = 0.9f;
        constexpr float velocityChangeFactor = 0.85f;
        constexpr float lengthChangeFactor = 0.45f;
        constexpr float octaveJumpFactor = 0.3f;
        constexpr float octaveUpBelow = 0.5f;
        constexpr float pitchChangeFactor = 0.6f;
        constexpr float moveFactor = 0.35f;
        constexpr float moveLaterBelow = 0.5f;
        constexpr float moveOneStepBelow = 0.7f;
        constexpr float extraFactor = 0.45f;
        constexpr float extraScale = 1.1f;

        // Interval weights of a pitch pick: a step share covers five distances; no weight is
        // ever 0, so every pitch of the set stays reachable.
        constexpr float stepDistances = 5.0f;
        constexpr float leapWeightFactor = 0.125f;
        constexpr float minPitchWeight = 0.0001f;

        constexpr int maxBarNotes = 20;

        // Grid: gates follow the length amount; a slide reaches well into the next note.
        constexpr float gateLengthFactor = 1.3f;
        constexpr float gateLengthOffset = 0.55f;
        constexpr int minGate = 120;
        // Slide limits: the gap is in ticks, the interval below in semitones.
        constexpr int maxSlideGap = 480;
        constexpr int maxSlideInterval = 5;
        constexpr float slideFactor = 0.55f;
        constexpr int slideReach = 120;
        constexpr int minLength = 15;

        // A note on the step grid. Step counts from the start of the pattern or source, length is
        // in steps, and slide marks the note being slid into.
        struct StepNote
        {
            int32_t step = 0;
            int32_t length = 2;
            int32_t note = 48;
            int32_t velocity = 100;
            bool slide = false;
        };

        // The tables are normalised, so the draw is not scaled by their sum.
        int pickWeighted (Pcg32& rng, const float* weights, int count, int fallback)
        {
            // Weights are subtracted until the draw is used up: with 0.5, 0.3, 0.2 and a draw of
            // 0.6, the remainder goes to 0.1, then -0.2, giving index 1. The fallback covers
            // weights whose sum stays below the draw.
            float u = rng.nextFloat();
            for (int i = 0; i < count; ++i)
            {
                u -= weights[i];
                if (u <= 0.0f)
                    return i;
            }
            return fallback;
        }

        int pickLength (Pcg32& rng, const SourceModel& model)
        {
            // Entry 0 is skipped and the 1 added back, so the result is 1 to 8 and equals the
            // table index. The fallback index 1 therefore means a length of 2.
            return pickWeighted (rng, model.lengthWeights.data() + 1, 8, 1) + 1;
        }

        int pickGap (Pcg32& rng, const SourceModel& model)
        {
            // The same shift as for lengths: a gap is never 0, which the bar builder relies on to
            // move forward.
            return pickWeighted (rng, model.gapWeights.data() + 1, 8, 1) + 1;
        }

        int pickVelocity (Pcg32& rng, const SourceModel& model)
        {
            const int index = pickWeighted (rng, model.topVelocityShares.data(), 4, 0);
            return std::clamp (static_cast<int> (model.topVelocities[static_cast<size_t> (index)]), 1, 127);
        }

        // Picks from the pitch set by distance to the reference note, using the source's shares of
        // unisons, steps, octaves and leaps. An empty set returns the reference itself.
        int pickIntervalPitch (Pcg32& rng, const SourceModel& model, const std::vector<int>& pitchSet, int reference)
        {
            if (pitchSet.empty())
                return reference;

            // Mapped pitches are distinct MIDI notes, so there are at most 128.
            std::array<float, 128> weights {};
            for (size_t i = 0; i < pitchSet.size(); ++i)
            {
                const int d = std::abs (pitchSet[i] - reference);
                // Leap is the default for whatever the cases below do not match: distances 6 to 11
                // and those above 12.
                float w = model.leapShare * leapWeightFactor;
                if (d == 0)
                    w = model.unisonShare;
                else if (d == 12)
                    w = model.octaveShare;
                else if (d >= 1 && d <= 5)
                    w = model.stepShare / stepDistances;
                weights[i] = std::max (w, minPitchWeight);
            }

            const int index = weightedChoice (rng, weights.data(), pitchSet.size());
            // The set is sorted, so the fallback is its highest pitch.
            return index >= 0 ? pitchSet[static_cast<size_t> (index)] : pitchSet.back();
        }

        std::vector<int> mapSourcePitches (const std::vector<StepNote>& mapped)
        {
            std::vector<int> pitches;
            for (const auto& n : mapped)
                pitches.push_back (n.note);
            std::sort (pitches.begin(), pitches.end());
            pitches.erase (std::unique (pitches.begin(), pitches.end()), pitches.end());
            return pitches;
        }

        // Fills one bar starting at step t from the model's tables alone, without looking at the
        // source bar. `prev` is updated with every note, so each pitch is chosen relative to the
        // one before, across bar lines too.
        void generateStatisticalBar (Pcg32& rng, const SourceModel& model, const std::vector<int>& pitchSet, int t,
                                     int& prev, std::vector<StepNote>& output)
        {
            const int first = pickWeighted (rng, model.stepWeights.data(), 16, 0);
            // An opening in the later part of the bar is moved to the downbeat, so a rebuilt bar
            // does not begin with a long silence.
            int offset = first <= 8 ? first : 0;

            for (int made = 0; offset < stepsPerBar && made < maxBarNotes; ++made)
            {
                StepNote n;
                n.step = t + offset;
                n.length = pickLength (rng, model);
                n.note = pickIntervalPitch (rng, model, pitchSet, prev);
                n.velocity = pickVelocity (rng, model);
                prev = n.note;
                output.push_back (n);
                offset += pickGap (rng, model);
            }
        }
    } // namespace

    // Moves a note to the nearest scale degree above the root. On a tie the earlier interval
    // stays: note 61 with root 48 has offset 1, and between 0 and 2 it becomes 60.
    int snapToScale (int note, int root, const std::vector<int>& intervals)
    {
        if (intervals.empty())
            return note;

        // floor rather than integer division keeps the offset within 0 to 11 below the root as
        // well: 47 with root 48 gives octave -1 and offset 11.
        const auto octave = static_cast<int> (std::floor ((note - root) / 12.0));
        const int offset = note - root - 12 * octave;

        int chosen = intervals.front();
        for (const int interval : intervals)
            if (std::abs (interval - offset) < std::abs (chosen - offset))
                chosen = interval;
        // The root of the next octave is also a neighbour: with 9 as the highest interval, offset
        // 11 goes up to 12.
        if (std::abs (12 - offset) < std::abs (chosen - offset))
            chosen = 12;

        return root + 12 * octave + chosen;
    }

    // Shifts a note by whole octaves into the range from root - 12 up to, but not including, root
    // + span * 12 + 12. With root 48 and span 1 the upper bound is 72, so 85 drops by 24 to 61,
    // and 35 rises by 12 to 47.
    int foldIntoRange (int note, int root, int octaveSpan)
    {
        const int span = std::clamp (octaveSpan, 1, 3);
        const int upper = root + span * 12 + 12;
        if (note >= upper)
            note -= ((note - upper) / 12 + 1) * 12;
        if (note < root - 12)
            note += ((root - 13 - note) / 12 + 1) * 12;
        return std::clamp (note, 0, 127);
    }

    Pattern generateVariation (const GeneratorSettings& settings, const SourceModel& model, float amount)
    {
        const int bars = settings.bars == 1 || settings.bars == 2 || settings.bars == 4 ? settings.bars : 2;
        // The comparison is written so that a NaN amount also becomes 0.
        const float a = amount > 0.0f ? std::min (amount, 1.0f) : 0.0f;

        Pattern pattern;
        pattern.bars = bars;
        pattern.totalTicks = bars * ticksPerBar;
        pattern.seed = settings.seed;
        // An unusable model gives an empty pattern that still has its bars, ticks and seed filled
        // in.
        if (! model.valid || model.notes.empty())
            return pattern;

        const auto seed = static_cast<uint32_t> (settings.seed);
        const int root = std::clamp (settings.key + settings.baseNote, 0, 127);
        const auto& intervals = scaleIntervals (settings.scale);
        const int sourceRoot = model.rootAtOrAboveLowest();

        std::vector<StepNote> mapped;
        for (const auto& n : model.notes)
        {
            StepNote m;
            m.step = n.step;
            m.length = n.length;
            // Transposing comes first so that the source's root lands on the target root; snapping
            // and folding then work relative to it.
            m.note = foldIntoRange (snapToScale (n.note - sourceRoot + root, root, intervals), root, settings.octaveSpan);
            m.velocity = n.velocity;
            mapped.push_back (m);
        }
        const auto pitchSet = mapSourcePitches (mapped);
        int prev = mapped.front().note;

        // The rebuild chance is 0 up to amount 0.55, 0.5 at 0.775 and 1 at full amount.
        const float h = a <= rebuildFrom ? 0.0f : (a - rebuildFrom) / rebuildSpan;

        std::vector<StepNote> output;
        for (int b = 0; b < bars; ++b)
        {
            const int t = b * stepsPerBar;
            // Bars past the end of the source start again from its first bar.
            const int q = b % model.bars;

            // The same stream goes on to fill the bar if it is rebuilt, so the decision and the
            // content belong together.
            auto barStream = Pcg32::seedMixed (seed, b, barStreamConstant);
            const bool rebuild = barStream.chance (h);
            if (rebuild && ! pitchSet.empty())
            {
                generateStatisticalBar (barStream, model, pitchSet, t, prev, output);
                continue;
            }

            std::vector<StepNote> barNotes;
            for (const auto& m : mapped)
            {
                if (m.step / stepsPerBar != q)
                    continue;
                auto moved = m;
                moved.step = t + m.step % stepsPerBar;
                barNotes.push_back (moved);
            }

            if (b >= model.bars)
            {
                // At full amount the model's repeat share is halved; at 0 it applies in full.
                const float v = (1.0f - a * repeatAmountFactor) * model.repeatTwoBackShare;
                auto repeatStream = Pcg32::seedMixed (seed, b, repeatStreamConstant);
                if (repeatStream.chance (v))
                {
                    std::vector<StepNote> copy;
                    for (const auto& o : output)
                    {
                        // The copy is taken from the output, so it repeats the earlier bar with
                        // its changes and extra notes. If that bar ended up empty, the source bar
                        // is varied instead.
                        if (o.step / stepsPerBar != b - model.bars)
                            continue;
                        auto moved = o;
                        moved.step = t + o.step % stepsPerBar;
                        copy.push_back (moved);
                    }
                    if (! copy.empty())
                    {
                        output.insert (output.end(), copy.begin(), copy.end());
                        continue;
                    }
                }
            }

            std::vector<StepNote> kept;
            for (size_t i = 0; i < barNotes.size(); ++i)
            {
                // The line's shape is judged against the source, not against earlier changes.
                const int reference = i == 0 ? prev : barNotes[i - 1].note;
                auto n = barNotes[i];
                // Seeding by the note's step isolates it: dropping or changing one note leaves the
                // draws of its neighbours as they were. The changes within a note do share the
                // stream, so their order matters.
                auto noteStream = Pcg32::seedMixed (seed, n.step, noteStreamConstant);

                // At full amount this is 0.22 * 0.9, about one note in five.
                if (noteStream.chance (a * dropFactor * dropScale))
                    continue;

                if (noteStream.chance (a * velocityChangeFactor))
                    n.velocity = pickVelocity (noteStream, model);

                if (noteStream.chance (a * lengthChangeFactor))
                    n.length = pickLength (noteStream, model);

                if (noteStream.chance (a * octaveJumpFactor))
                {
                    const float u = noteStream.nextFloat();
                    n.note += u < octaveUpBelow ? 12 : -12;
                    // Folding can undo the jump: with root 48 and span 1, note 70 goes up to 82
                    // and comes back to 70.
                    n.note = foldIntoRange (n.note, root, settings.octaveSpan);
                }

                if (noteStream.chance (a * pitchChangeFactor))
                {
                    if (! pitchSet.empty())
                        n.note = pickIntervalPitch (noteStream, model, pitchSet, reference);
                }

                if (noteStream.chance (a * moveFactor))
                {
                    const float u1 = noteStream.nextFloat();
                    const float u2 = noteStream.nextFloat();
                    const int direction = u1 < moveLaterBelow ? 1 : -1;
                    const int size = u2 < moveOneStepBelow ? 1 : 2;
                    const int movedStep = n.step + direction * size;
                    // A move across the bar line is dropped and the note stays put. A move onto an
                    // occupied step is allowed here and settled by the sort below.
                    if (movedStep >= t && movedStep < t + stepsPerBar)
                        n.step = movedStep;
                }

                kept.push_back (n);
            }

            // The next bar is measured from the source's last note, even if that note was dropped
            // or changed here.
            if (! barNotes.empty())
                prev = barNotes.back().note;

            bool addExtra = false;
            StepNote extra;
            // The chance of one extra note per bar reaches 0.495 at full amount.
            const float w = a * extraFactor * extraScale;
            if (w > 0.0f)
            {
                auto extraStream = Pcg32::seedMixed (seed, b, extraStreamConstant);
                if (extraStream.chance (w))
                {
                    extra.step = t + pickWeighted (extraStream, model.stepWeights.data(), 16, 0);
                    extra.length = pickLength (extraStream, model);
                    extra.note = pitchSet.empty() ? root : pickIntervalPitch (extraStream, model, pitchSet, prev);
                    extra.velocity = pickVelocity (extraStream, model);
                    // An extra is added only on a step that no kept note uses, so it cannot
                    // displace one.
                    addExtra = std::none_of (kept.begin(), kept.end(), [&extra] (const StepNote& n)
                                             { return n.step == extra.step; });
                }
            }

            output.insert (output.end(), kept.begin(), kept.end());
            if (addExtra)
                output.push_back (extra);
        }

        // Two notes on one step: the lower stays.
        std::stable_sort (output.begin(), output.end(), [] (const StepNote& x, const StepNote& y)
                          { return x.step != y.step ? x.step < y.step : x.note < y.note; });
        // After this, steps strictly ascend, so the gap to the next note is always at least one
        // step.
        std::vector<StepNote> line;
        for (const auto& n : output)
            if (line.empty() || line.back().step != n.step)
                line.push_back (n);

        const int swing = swingTicks (settings.swing);
        // Length 0.5 gives a scale of 1.2, so a gate can outlast its step length; notes that do
        // not slide are cut at the next one below.
        const float gateScale = settings.length * gateLengthFactor + gateLengthOffset;
        for (size_t i = 0; i < line.size(); ++i)
        {
            auto& n = line[i];
            const int tick = tickOfStep (n.step, swing);
            int gate = std::max (static_cast<int> (std::lroundf (static_cast<float> (n.length * ticksPerStep) * gateScale)),
                                 minGate);

            if (i + 1 < line.size())
            {
                auto& next = line[i + 1];
                const int gap = (next.step - n.step) * ticksPerStep;
                const bool maySlide = gap <= maxSlideGap && next.note != n.note
                                      && std::abs (next.note - n.note) <= maxSlideInterval;

                bool slides = false;
                if (maySlide)
                {
                    // Seeded by step, so whether a note slides does not depend on how many notes
                    // came before it.
                    auto slideStream = Pcg32::seedMixed (seed, n.step, slideStreamConstant);
                    slides = slideStream.chance (settings.slide * slideFactor);
                }

                if (slides)
                {
                    // The flag goes on the following note and must be set now, since that note is
                    // written out in the next pass of the loop.
                    next.slide = true;
                    // The gate is stretched past the next onset on the straight grid so that the
                    // two notes overlap, while the other branch stops it there.
                    gate = std::max (gate, gap + slideReach);
                }
                else
                {
                    gate = std::min (gate, gap);
                }
            }

            GeneratedNote g;
            g.startTick = tick;
            // The gate is first cut at the pattern's end; the minimum is applied afterwards and
            // wins over that cut.
            g.lengthTicks = std::max (minLength, std::min (pattern.totalTicks - tick, gate));
            g.note = std::clamp (n.note, 0, 127);
            g.velocity = std::clamp (n.velocity, 1, 127);
            g.slide = n.slide;
            g.pinned = false;
            pattern.notes.push_back (g);
        }
        return pattern;
    }
} // namespace blyx
