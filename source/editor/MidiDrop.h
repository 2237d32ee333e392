#pragma once

#include <juce_core/juce_core.h>

namespace blyx
{
    // A path the window takes from a drop: an absolute path with a ".mid" or ".midi" name, in
    // any case, that is not one of the window's own exports. Reads nothing from the disk.
    bool isDroppableMidiFile (const juce::String& path);

    bool isInExportFolder (const juce::String& path);

    // "/private/var/t" → "/var/t": some systems name one temporary folder both ways.
    juce::String stripPrivatePrefix (const juce::String& path);
} // namespace blyx
