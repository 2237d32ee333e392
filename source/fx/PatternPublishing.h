#pragma once

#include "generator/Pattern.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace blyx
{
    // BLYX FX's hand-over of a new pattern to the audio thread, on the message thread. The ring
    // slot is trimmed of same-pitch overlaps, because a MIDI receiver cannot hold one pitch
    // twice; the caller's pattern (the editor's copy) keeps its lengths. The version is counted
    // up only after the slot index is stored, so an audio block that loads the version first
    // and the slot second never pairs a new version with the old slot.
    void publishLivePattern (const Pattern& pattern,
                             std::array<Pattern, 4>& patternRing,
                             int32_t& nextSlot,
                             std::atomic<int32_t>& currentSlot,
                             std::atomic<int32_t>& patternVersion);
} // namespace blyx
