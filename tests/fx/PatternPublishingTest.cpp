/*
 * Publishes one overlapping pattern six times through a ring of four slots, so that the slot index
 * wraps, and checks slot, version and stored copy after each call.
 */
#include "fx/PatternPublishing.h"

#include <gtest/gtest.h>

using namespace blyx;

TEST (PublishLivePattern, TrimsTheRingSlotThenStoresTheSlotThenCountsTheVersion)
{
    // The processor's hand-over state after construction, before its first publication.
    std::array<Pattern, 4> ring;
    int32_t nextSlot = 1;
    std::atomic<int32_t> currentSlot { 0 };
    std::atomic<int32_t> patternVersion { 0 };

    Pattern overlapping;
    overlapping.seed = 77;
    overlapping.notes = { { 0, 500, 40, 100, false, false }, { 0, 300, 43, 90, false, false }, { 480, 240, 40, 110, false, false } };
    auto trimmed = overlapping;
    // The second note shares onset 0, so the first is cut against the next later onset: 480 - 0 -
    // 1 = 479. The second ends at 300 already and keeps its length.
    trimmed.notes[0].lengthTicks = 479;

    // The same pattern six times: every publication counts, identical or not.
    const int32_t expectedSlots[] = { 1, 2, 3, 0, 1, 2 };
    int32_t expectedVersion = 0;
    for (const auto slot : expectedSlots)
    {
        SCOPED_TRACE (testing::Message() << "publication " << expectedVersion + 1);
        publishLivePattern (overlapping, ring, nextSlot, currentSlot, patternVersion);

        EXPECT_EQ (currentSlot.load(), slot);
        EXPECT_EQ (nextSlot, (slot + 1) % 4);
        EXPECT_EQ (patternVersion.load(), ++expectedVersion);
        EXPECT_EQ (ring[static_cast<std::size_t> (slot)], trimmed);
    }
    EXPECT_EQ (overlapping.notes[0].lengthTicks, 500);
}
