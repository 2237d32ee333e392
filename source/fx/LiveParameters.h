#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace blyx
{
    // Host parameters of the instrument that BLYX FX leaves out: the preview's sound and
    // levels, and the octave of dragged files (BLYX FX drags the line at its own octave).
    constexpr std::array<const char*, 4> instrumentOnlyParameterIds { "sound", "volume", "drumLevel", "dragOctave" };

    // State properties of the instrument that BLYX FX neither writes nor reads.
    constexpr std::array<const char*, 3> instrumentOnlyStateProperties { "blyxDragOctaveMidi", "blyxDrums", "blyxSync" };

    // BLYX FX's layout from the instrument's parameters: the eleven that shape the line, in
    // the order given.
    juce::AudioProcessorValueTreeState::ParameterLayout liveParameterLayout (std::vector<std::unique_ptr<juce::RangedAudioParameter>> instrumentParameters);

    // A restored tree is saved again with every property it came with, so an instrument state
    // loaded into BLYX FX would hand its preview switches on; saving takes them out first.
    void removeInstrumentOnlyProperties (juce::ValueTree& state);
} // namespace blyx
