/*
 * Copies a pattern into the next ring slot and makes it current for the audio thread.
 */
#include "PatternPublishing.h"

namespace blyx
{
    void publishLivePattern (const Pattern& pattern,
                             std::array<Pattern, 4>& patternRing,
                             int32_t& nextSlot,
                             std::atomic<int32_t>& currentSlot,
                             std::atomic<int32_t>& patternVersion)
    {
        const auto slot = nextSlot;
        auto& played = patternRing[static_cast<std::size_t> (slot)];
        played = pattern;
        trimOverlaps (played);
        // The release store follows the trimming, so a reader that acquires this index sees the
        // finished slot.
        currentSlot.store (slot, std::memory_order_release);
        patternVersion.fetch_add (1, std::memory_order_acq_rel);
        nextSlot = (slot + 1) % static_cast<int32_t> (patternRing.size());
    }
} // namespace blyx
