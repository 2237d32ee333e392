#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace blyx
{
    // The fifteen host parameters in the order the host lists, automates and stores them
    // (BLYX FX: the eleven that shape the line).
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

#if ! BLYX_FX
    // The same layout with the given choices for "sound"; its default is "DEEP BASS" when the
    // list has it, otherwise the first entry.
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& soundChoices);
#endif

    // Shown and typed as whole percent for every float parameter.
    juce::AudioParameterFloatAttributes percentAttributes();
    juce::String percentValueToText (float value, int maximumLength);
    float percentTextToValue (const juce::String& text);
} // namespace blyx
