/*
 * Strips the listed instrument properties from a state tree in place, without undo.
 */
#include "LiveState.h"

namespace blyx
{
    void removeInstrumentOnlyProperties (juce::ValueTree& state)
    {
        for (const auto* property : instrumentOnlyStateProperties)
            state.removeProperty (property, nullptr);
    }
} // namespace blyx
