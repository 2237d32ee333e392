#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace blyx
{
    // One choice of the "sound" parameter: a bass sample carried inside the program.
    struct EmbeddedSound
    {
        juce::String name;           // display name, e.g. "DEEP BASS"
        const char* data = nullptr;  // not owned; null for the placeholder entry
        int size = 0;
    };

    // Resources are found by their generated names ("Deep_Bass_wav"), case-sensitively; a name
    // that matches none, null or empty, gives null and a size of 0.
    const char* getNamedResource (const char* resourceName, int& size);

    // The first resource made from a file of this name ("Deep Bass.wav"), ignoring case.
    const char* findResourceByFileName (const juce::String& fileName, int& size);

    // Built on first use from any thread, then fixed for the life of the process; never empty.
    const std::vector<EmbeddedSound>& soundList();
    juce::StringArray soundNames();

    // Case-insensitive order in which runs of digits compare as numbers, so "BASS 2" sorts
    // before "BASS 10". Returns -1, 0 or 1.
    int naturalCompare (const juce::String& a, const juce::String& b);
    bool naturalLess (const juce::String& a, const juce::String& b);
} // namespace blyx
