/*
 * Filters the instrument's parameters and saved state down to what BLYX FX keeps, both by the ID
 * lists in the header.
 */
#include "LiveParameters.h"

#include <algorithm>

namespace blyx
{
    juce::AudioProcessorValueTreeState::ParameterLayout liveParameterLayout (std::vector<std::unique_ptr<juce::RangedAudioParameter>> instrumentParameters)
    {
        const auto instrumentOnly = [] (const std::unique_ptr<juce::RangedAudioParameter>& parameter)
        {
            return std::any_of (instrumentOnlyParameterIds.begin(), instrumentOnlyParameterIds.end(), [&] (const char* id)
                                { return parameter->getParameterID() == id; });
        };
        // remove_if keeps the order of the remaining parameters, and erase destroys the rejected
        // ones.
        instrumentParameters.erase (std::remove_if (instrumentParameters.begin(), instrumentParameters.end(), instrumentOnly),
                                    instrumentParameters.end());
        // The layout takes ownership out of the vector's elements.
        return { instrumentParameters.begin(), instrumentParameters.end() };
    }

    void removeInstrumentOnlyProperties (juce::ValueTree& state)
    {
        // Without an UndoManager the removal leaves no undo step.
        for (const auto* property : instrumentOnlyStateProperties)
            state.removeProperty (property, nullptr);
    }
} // namespace blyx
