/*
 * Sets seven properties on one state tree, calls removeInstrumentOnlyProperties once and checks
 * that three are gone while the other four stay, among them a name that does not start with the
 * blyx prefix.
 */
#include "fx/LiveState.h"

#include <gtest/gtest.h>

using namespace blyx;

TEST (LiveState, RemovesOnlyTheDragOctaveAndPreviewProperties)
{
    struct Case
    {
        const char* property;
        bool kept;
    };
    const Case cases[] = {
        { "blyxDragOctaveMidi", false }, { "blyxDrums", false }, { "blyxSync", false }, { "blyxSeed", true },
        { "blyxOctaveMidi", true }, { "blyxPins", true }, { "someoneElses", true },
    };

    juce::ValueTree state ("BLYX");
    for (const auto& c : cases)
        state.setProperty (c.property, 1, nullptr);

    removeInstrumentOnlyProperties (state);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.property);
        EXPECT_EQ (state.hasProperty (c.property), c.kept);
    }
}
