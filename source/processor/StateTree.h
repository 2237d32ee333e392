#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace blyx
{
    // The tree with each node's properties held once. JUCE's parser keeps every copy of a
    // repeated attribute: a lookup finds the first and a save writes the last, so the first
    // is kept here, and what a restore reads is what the next save writes.
    juce::ValueTree withoutDuplicateProperties (const juce::ValueTree& tree);
} // namespace blyx
