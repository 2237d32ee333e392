#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace blyx
{
    // State properties of the instrument that BLYX FX neither writes nor reads: it has no
    // drag octave and no preview switches.
    constexpr std::array<const char*, 3> instrumentOnlyStateProperties { "blyxDragOctaveMidi", "blyxDrums", "blyxSync" };

    // A restored tree is saved again with every property it came with, so an instrument state
    // loaded into BLYX FX would hand its preview switches on; saving takes them out first.
    void removeInstrumentOnlyProperties (juce::ValueTree& state);
} // namespace blyx
