#pragma once

#include "rolls/Roll.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace blyx::test
{
    inline Roll rollWithSeed (int seed)
    {
        Roll roll;
        roll.seed = seed;
        return roll;
    }

    inline std::vector<int> seedsOf (const std::vector<Roll>& rolls)
    {
        std::vector<int> seeds;
        for (const auto& roll : rolls)
            seeds.push_back (roll.seed);
        return seeds;
    }

    // Read with JUCE's parser rather than the store's, so a test sees what is on disk.
    inline std::vector<int> seedsInFile (const juce::File& file)
    {
        std::vector<int> seeds;
        if (const auto root = juce::parseXML (file))
            for (auto* element : root->getChildWithTagNameIterator ("Roll"))
                seeds.push_back (element->getIntAttribute ("seed"));
        return seeds;
    }
} // namespace blyx::test
