#pragma once

#include <juce_core/juce_core.h>

namespace blyx
{
    enum class FileReadStatus
    {
        ok,
        missing,
        notRegularFile,
        tooSmall,
        tooLarge,
        unreadable
    };

    struct FileReadResult
    {
        FileReadStatus status = FileReadStatus::unreadable;
        juce::MemoryBlock data; // the whole file when status == ok
    };

    // Opens the path once, without blocking and without becoming a controlling terminal,
    // checks what was opened (a regular file of minBytes..maxBytes), and reads that same
    // descriptor to its end; a file that grows past maxBytes while being read is tooLarge.
    // Checking the path and then opening it again would let someone who can write the folder
    // swap a named pipe or a device in between, and the read would then never return.
    FileReadResult readBoundedRegularFile (const juce::File& file, juce::int64 minBytes, juce::int64 maxBytes);
} // namespace blyx
