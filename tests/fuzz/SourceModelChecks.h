/*
 * Checks a source model and the variations generated from it, reporting through require.
 * checkSourceModel bounds the grid and the notes first, then, for a valid model, the statistics
 * and the trip through text, with requireShares and sameModel as helpers. checkVariations hands
 * the model to generateVariation and bounds the notes that come out; it tests nothing about the
 * model itself, so checkSourceModel belongs before it. The functions keep no state between calls.
 */
#pragma once

#include "FuzzSupport.h"

#include "generator/SourceModel.h"
#include "generator/VaryGenerator.h"

#include <algorithm>
#include <numeric>

namespace blyx::fuzz
{
    // Entries before first are left out of both the range check and the sum, because index 0 of
    // the gap and length tables stands for a value that cannot occur. The tolerance of 0.001
    // absorbs float rounding; a table of zeros sums to 0 and fails.
    template <typename Table>
    void requireShares (const Table& table, size_t first, const char* what)
    {
        float sum = 0.0f;
        for (size_t i = first; i < table.size(); ++i)
        {
            require (within (table[i], 0.0, 1.0), what);
            sum += table[i];
        }
        require (std::abs (sum - 1.0f) < 1.0e-3f, what);
    }

    // Floats are compared exactly, without a tolerance. The name is left out: it is not part of
    // this comparison, and the caller passes it to fromString separately. A field added to
    // SourceModel has to be added here too, or a loss in the text form goes unnoticed.
    inline bool sameModel (const SourceModel& a, const SourceModel& b)
    {
        return a.valid == b.valid && a.bars == b.bars && a.key == b.key && a.scale == b.scale && a.lowestNote == b.lowestNote && a.notes == b.notes && a.stepWeights == b.stepWeights && a.gapWeights == b.gapWeights && a.lengthWeights == b.lengthWeights && a.pitchOffsetWeights == b.pitchOffsetWeights && a.topVelocities == b.topVelocities && a.topVelocityShares == b.topVelocityShares && a.unisonShare == b.unisonShare && a.stepShare == b.stepShare && a.octaveShare == b.octaveShare && a.leapShare == b.leapShare && a.repeatPreviousShare == b.repeatPreviousShare && a.repeatTwoBackShare == b.repeatTwoBackShare;
    }

    // What the vary generator may rely on, whether the model came from a file or a state: a
    // grid of one, two or four bars, notes on it within the caps, and statistics that are shares.
    inline void checkSourceModel (const SourceModel& model)
    {
        require (model.bars == 1 || model.bars == 2 || model.bars == 4, "a model has one, two or four bars");
        require (model.key >= 0 && model.key <= 11, "a model's key is a pitch class");
        require (model.scale >= 0 && model.scale <= 5, "a model's scale is a scale index");
        require (model.notes.size() <= maxSourceNotes, "a model holds at most maxSourceNotes notes");
        require (model.valid == !model.notes.empty(), "a model is valid exactly when it holds notes");

        // Sixteen steps a bar: four bars give steps 0 to 63. Start and length are bounded
        // separately, so a note may run past the end of the grid.
        const int steps = model.bars * 16;
        for (const auto& n : model.notes)
        {
            require (n.step >= 0 && n.step < steps, "a source note lies on the model's grid");
            require (n.length >= 1 && n.length <= steps, "a source note's length fits the grid");
            require (n.note >= 0 && n.note <= 127 && n.velocity >= 1 && n.velocity <= 127, "a source note is playable");
        }

        // Without notes there is nothing to take statistics from, so the share checks below would
        // not apply; an empty text is all that is asked.
        if (!model.valid)
        {
            require (model.toString().isEmpty(), "a model that is not valid has no text");
            return;
        }

        require (model.lowestNote == lowestNoteOf (model.notes), "lowestNote is the lowest note");
        requireShares (model.stepWeights, 0, "step weights are shares");
        requireShares (model.gapWeights, 1, "gap weights are shares");
        requireShares (model.lengthWeights, 1, "length weights are shares");
        requireShares (model.pitchOffsetWeights, 0, "pitch offset weights are shares");
        require (model.gapWeights[0] == 0.0f && model.lengthWeights[0] == 0.0f, "no gap or length of 0 is counted");
        requireShares (model.topVelocityShares, 0, "velocity shares are shares");
        for (int v : model.topVelocities)
            require (v >= 1 && v <= 127, "a top velocity is a MIDI velocity");
        for (float share : {model.unisonShare, model.stepShare, model.octaveShare, model.leapShare,
                            model.repeatPreviousShare, model.repeatTwoBackShare})
            require (within (share, 0.0, 1.0), "an interval or repeat share lies in 0..1");

        const auto text = model.toString();
        // Equality of the models shows that the text loses nothing, and equality of the texts that
        // saving again changes nothing.
        const auto reread = SourceModel::fromString (text, model.name);
        require (sameModel (reread, model), "a model read back from its own text is identical");
        require (reread.toString() == text, "a model's text is stable");
    }

    // The model goes straight into the vary generator, at every amount.
    inline void checkVariations (const SourceModel& model)
    {
        GeneratorSettings settings;
        // The loop gets the length of the source's grid, one, two or four bars.
        settings.bars = model.bars;
        settings.octaveSpan = 3;
        settings.key = 11;
        settings.baseNote = 60;
        for (float amount : {0.0f, 0.5f, 1.0f})
        {
            const auto pattern = generateVariation (settings, model, amount);
            // A bar is 3840 ticks, so a step of the source grid is 240 and a loop of four bars is
            // 15360.
            require (pattern.totalTicks == pattern.bars * 3840, "a variation keeps its loop length");
            for (const auto& n : pattern.notes)
            {
                // The start alone is tied to the loop; a note's end may lie beyond it.
                require (n.startTick >= 0 && n.startTick < pattern.totalTicks, "a varied note starts inside the loop");
                require (n.lengthTicks > 0, "a varied note has a length");
                require (n.note >= 0 && n.note <= 127 && n.velocity >= 1 && n.velocity <= 127, "a varied note is playable");
            }
        }
    }
} // namespace blyx::fuzz
