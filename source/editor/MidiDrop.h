#pragma once

#include <juce_core/juce_core.h>

namespace blyx
{
    // A path the window takes from a drop: an absolute path with a ".mid" or ".midi" name, in
    // any case, that is not one of the window's own exports. Reads nothing from the disk.
    bool isDroppableMidiFile (const juce::String& path);

    bool isInExportFolder (const juce::String& path);

    // Whether a dropped file may be opened at all: a regular file of 1 byte to the analysis's
    // size limit. Opening a FIFO or a device for reading blocks the message thread until some
    // other process writes to it.
    bool isOpenableDropFile (const juce::File& file);

    // "/private/var/t" → "/var/t": some systems name one temporary folder both ways.
    juce::String stripPrivatePrefix (const juce::String& path);
} // namespace blyx
