/*
 * Holds a short note line and measures it: where notes fall in the bar, how far apart and how long
 * they are, which pitches and velocities they use, and how often a bar's rhythm repeats.
 * fromString parses and clamps the saved text, finds the lowest note, then has computeStatistics
 * fill the tables and turn counts into shares. toString writes back only the line itself, since
 * the statistics can be rebuilt from it. Separate helpers estimate key and scale from the notes
 * alone.
 */
#include "SourceModel.h"

#include "Tables.h"
#include "TextNumbers.h"

#include <algorithm>
#include <cstdlib>

namespace blyx
{
    namespace
    {
        int positiveModulo (int value, int divisor)
        {
            // The % operator keeps the sign of the value, so -3 % 12 is -3; adding the divisor and
            // reducing again gives 9. The divisor must be positive.
            return ((value % divisor) + divisor) % divisor;
        }

        int parseField (const juce::String& field)
        {
            return parseIntSaturating (field.toStdString());
        }
    } // namespace

    juce::String cappedSourceName (const juce::String& name)
    {
        return name.length() > maxSourceNameLength ? name.substring (0, maxSourceNameLength) : name;
    }

    // The text is "bars|key|scale" followed by one "|step,length,note,velocity" per note. Numbers
    // are clamped rather than rejected, and a note with too few parts is skipped. The result stays
    // invalid, with the name set, when no note is left.
    SourceModel SourceModel::fromString (const juce::String& text, const juce::String& name)
    {
        SourceModel model;
        model.name = cappedSourceName (name);

        const auto fields = juce::StringArray::fromTokens (text, "|", "");
        if (fields.size() < 4)
            return model;

        const int bars = std::clamp (parseField (fields[0]), 1, 4);
        // Three bars become two, so a model has 1, 2 or 4 bars. Steps are clamped against this
        // adjusted count: step 40 in a text of 3 bars lands on step 31.
        model.bars = bars == 3 ? 2 : bars;
        model.key = std::clamp (parseField (fields[1]), 0, 11);
        model.scale = std::clamp (parseField (fields[2]), 0, 5);

        const int steps = model.bars * 16;
        for (int i = 3; i < fields.size() && model.notes.size() < maxSourceNotes; ++i)
        {
            const auto parts = juce::StringArray::fromTokens (fields[i], ",", "");
            if (parts.size() < 4)
                continue;

            SourceNote n;
            n.step = std::clamp (parseField (parts[0]), 0, steps - 1);
            n.length = std::clamp (parseField (parts[1]), 1, steps);
            n.note = std::clamp (parseField (parts[2]), 0, 127);
            n.velocity = std::clamp (parseField (parts[3]), 1, 127);
            model.notes.push_back (n);
        }

        if (! model.notes.empty())
        {
            // The lowest note has to be known first, because the pitch offsets are measured from
            // it.
            model.lowestNote = lowestNoteOf (model.notes);
            model.computeStatistics();
            model.valid = true;
        }
        return model;
    }

    // The name is not part of the text; the caller keeps it and hands it to fromString separately.
    juce::String SourceModel::toString() const
    {
        if (! valid || notes.empty())
            return {};

        juce::String text;
        text << bars << "|" << key << "|" << scale;
        for (const auto& n : notes)
            text << "|" << n.step << "," << n.length << "," << n.note << "," << n.velocity;
        return text;
    }

    // Pairs of notes are taken in list order, so the gap and interval figures assume notes sorted
    // by step. A second call on the same model would add counts to tables that are already
    // normalised.
    void SourceModel::computeStatistics()
    {
        const auto count = notes.size();

        for (const auto& n : notes)
        {
            stepWeights[static_cast<size_t> (positiveModulo (n.step, 16))] += 1.0f;
            // Lengths above 8 steps count as 8.
            lengthWeights[static_cast<size_t> (std::clamp (n.length, 1, 8))] += 1.0f;
            // Offsets beyond an octave count as the octave. With lowest note 36, note 43 goes to
            // index 7 + 12 = 19 and note 60 to index 24.
            pitchOffsetWeights[static_cast<size_t> (std::clamp (n.note - lowestNote, -12, 12) + 12)] += 1.0f;
        }

        for (size_t i = 1; i < count; ++i)
        {
            const int gap = notes[i].step - notes[i - 1].step;
            // Only gaps of 1 to 8 steps inside one bar count. Chord notes (gap 0) and pairs across
            // a bar line are left out.
            if (notes[i].step / 16 == notes[i - 1].step / 16 && gap >= 1 && gap <= 8)
                gapWeights[static_cast<size_t> (gap)] += 1.0f;
        }

        // Most frequent first; equal counts by velocity, ascending.
        std::vector<std::pair<int, int>> velocityCounts; // (velocity, count)
        for (const auto& n : notes)
        {
            const auto found = std::find_if (velocityCounts.begin(), velocityCounts.end(),
                                             [&n] (const std::pair<int, int>& v) { return v.first == n.velocity; });
            if (found != velocityCounts.end())
                ++found->second;
            else
                velocityCounts.emplace_back (n.velocity, 1);
        }
        std::stable_sort (velocityCounts.begin(), velocityCounts.end(),
                          [] (const std::pair<int, int>& a, const std::pair<int, int>& b)
                          { return a.second != b.second ? a.second > b.second : a.first < b.first; });

        for (size_t k = 0; k < 4; ++k)
        {
            if (k < velocityCounts.size())
            {
                topVelocities[k] = velocityCounts[k].first;
                topVelocityShares[k] = static_cast<float> (velocityCounts[k].second) / static_cast<float> (count);
            }
            else
            {
                // Unused places repeat the most frequent velocity with share 0, so they hold a
                // usable value but carry no weight.
                topVelocities[k] = topVelocities[0];
                topVelocityShares[k] = 0.0f;
            }
        }
        // Velocities after the fourth are dropped, so the shares may sum to less than 1. Counts 4,
        // 2, 2, 1, 1 give 0.4, 0.2, 0.2, 0.1, which are divided by 0.9. Without notes the sum is 0
        // and the division is skipped.
        const float shareSum = topVelocityShares[0] + topVelocityShares[1] + topVelocityShares[2] + topVelocityShares[3];
        if (shareSum > 0.0f)
            for (auto& share : topVelocityShares)
                share /= shareSum;

        // A single note has no interval, so the default shares stay.
        if (count >= 2)
        {
            int unisons = 0;
            int steps = 0;
            int octaves = 0;
            int leaps = 0;
            for (size_t i = 1; i < count; ++i)
            {
                // The octave is tested before the ranges. Distances of 1 to 5 are steps; 6 to 11
                // and anything above 12 are leaps.
                const int d = std::abs (notes[i].note - notes[i - 1].note);
                if (d == 0)
                    ++unisons;
                else if (d == 12)
                    ++octaves;
                else if (d <= 5)
                    ++steps;
                else
                    ++leaps;
            }
            const auto pairs = static_cast<float> (count - 1);
            unisonShare = static_cast<float> (unisons) / pairs;
            stepShare = static_cast<float> (steps) / pairs;
            octaveShare = static_cast<float> (octaves) / pairs;
            leapShare = static_cast<float> (leaps) / pairs;
        }

        // One bar has nothing to compare with and keeps both defaults; two bars keep the default
        // for the share two bars back.
        if (bars > 1)
        {
            std::vector<std::vector<int>> rhythms (static_cast<size_t> (bars));
            for (const auto& n : notes)
            {
                const int bar = n.step / 16;
                if (bar >= 0 && bar < bars)
                    rhythms[static_cast<size_t> (bar)].push_back (positiveModulo (n.step, 16));
            }

            int previousRepeats = 0;
            // Bars match when their step lists are equal, whatever the pitches, and two empty bars
            // match as well. Rhythms A B A B give 0 of 3 for the previous bar and 2 of 2 for two
            // bars back.
            for (size_t b = 1; b < rhythms.size(); ++b)
                if (rhythms[b] == rhythms[b - 1])
                    ++previousRepeats;
            repeatPreviousShare = static_cast<float> (previousRepeats) / static_cast<float> (bars - 1);

            if (bars > 2)
            {
                int twoBackRepeats = 0;
                for (size_t b = 2; b < rhythms.size(); ++b)
                    if (rhythms[b] == rhythms[b - 2])
                        ++twoBackRepeats;
                repeatTwoBackShare = static_cast<float> (twoBackRepeats) / static_cast<float> (bars - 2);
            }
        }

        normaliseWeights (stepWeights.data(), 16);
        // Skips entry 0, which stands for no real gap or length. If it were included, an empty
        // table would give it a share.
        normaliseWeights (gapWeights.data() + 1, 8);
        normaliseWeights (lengthWeights.data() + 1, 8);
        normaliseWeights (pitchOffsetWeights.data(), 25);
    }

    int SourceModel::rootAtOrAboveLowest() const
    {
        // With lowest note 43 and key 0 the modulo gives 5, so the root is 48. The result is at
        // most 11 above the lowest note.
        return lowestNote + positiveModulo (key - lowestNote, 12);
    }

    int lowestNoteOf (const std::vector<SourceNote>& notes)
    {
        // An empty list would dereference the end iterator, so fromString checks for notes before
        // calling.
        return std::min_element (notes.begin(), notes.end(), [] (const SourceNote& a, const SourceNote& b)
                                 { return a.note < b.note; })
            ->note;
    }

    int detectKey (const std::vector<SourceNote>& notes)
    {
        std::array<double, 12> weights {};
        for (const auto& n : notes)
            weights[static_cast<size_t> (positiveModulo (n.note, 12))] += n.length;

        size_t best = 0;
        // The small margin keeps nearly equal sums from replacing the lower class. An empty list
        // gives 0.
        for (size_t pitchClass = 1; pitchClass < weights.size(); ++pitchClass)
            if (weights[pitchClass] - weights[best] > 1e-9)
                best = pitchClass;
        return static_cast<int> (best);
    }

    int detectScale (const std::vector<SourceNote>& notes, int key)
    {
        int best = 0;
        // Starting at -1 lets the first scale be taken even when it holds no notes.
        int bestCount = -1;
        size_t bestSize = 99;
        for (int index = 0; index < numScales; ++index)
        {
            const auto& intervals = scaleIntervals (index);
            int count = 0;
            for (const auto& n : notes)
                if (std::find (intervals.begin(), intervals.end(), positiveModulo (n.note - key, 12)) != intervals.end())
                    ++count;

            // With key 0, the notes 0, 3 and 7 fit several scales of seven notes and also the one
            // of five, which wins as the smaller. At equal size the earlier index stays.
            if (count > bestCount || (count == bestCount && intervals.size() < bestSize))
            {
                best = index;
                bestCount = count;
                bestSize = intervals.size();
            }
        }
        return best;
    }

    void normaliseWeights (float* weights, int count)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += weights[i];

        for (int i = 0; i < count; ++i)
            weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / static_cast<float> (count);
    }
} // namespace blyx
