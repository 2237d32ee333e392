#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace blyx::fuzz
{
    // A broken invariant aborts, which libFuzzer treats like a crash: it stops the run and
    // keeps the input that caused it as the reproducer.
    inline void require (bool condition, const char* what)
    {
        if (condition)
            return;
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }

    inline bool within (double value, double low, double high)
    {
        return std::isfinite (value) && value >= low && value <= high;
    }

    using Seed = std::pair<juce::String, juce::MemoryBlock>;

    inline juce::MemoryBlock textBlock (const juce::String& text)
    {
        return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
    }

    // The seeds are made by the code under test, so they follow its format as it changes; the
    // run script names a folder in BLYX_FUZZ_SEEDS and passes the same folder as a corpus.
    template <typename MakeSeeds>
    void writeSeedsWhenAsked (MakeSeeds&& makeSeeds)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("BLYX_FUZZ_SEEDS", {});
        if (folder.isEmpty())
            return;

        const juce::File seedFolder (folder);
        require (seedFolder.createDirectory().wasOk(), "the seed folder can be created");
        for (const auto& [name, data] : std::vector<Seed> (makeSeeds()))
            require (seedFolder.getChildFile (name).replaceWithData (data.getData(), data.getSize()), "a seed can be written");
    }
} // namespace blyx::fuzz
