#pragma once

#include "GeneratorSettings.h"
#include "Pattern.h"
#include "SourceModel.h"

#include <vector>

namespace blyx
{
    // Rewrites the source line in the settings' key, scale and range: at amount 0 it replays
    // the mapped source, the amount raises every per-note change, and above 0.55 whole bars
    // are rebuilt from the source's statistics.
    Pattern generateVariation (const GeneratorSettings& settings, const SourceModel& model, float amount);

    // The nearest scale tone above the root's octave; a tie goes to the lower tone, the next
    // root wins only when strictly nearer.
    int snapToScale (int note, int root, const std::vector<int>& intervals);

    // Folds the note by octaves into [root - 12, root + 12 * span + 12), then into MIDI range.
    int foldIntoRange (int note, int root, int octaveSpan);
} // namespace blyx
