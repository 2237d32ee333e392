#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace blyx
{
    // An exclusive lock between every process of this user that writes the saved-rolls file, held
    // for the lifetime of this object. It is taken on a file beside the rolls file rather than a
    // name shared by all users, and it is held only when the operating system said so: a lock
    // file that cannot be opened or locked leaves `isHeld` false, never a pretended success.
    //
    // The lock belongs to this object's own open file, so two stores in one process exclude each
    // other as two processes do.
    class RollsFileLock
    {
    public:
        // Tries for up to `waitMilliseconds`, then gives up; the lock file is created if missing.
        RollsFileLock (const juce::File& lockFile, int waitMilliseconds);
        ~RollsFileLock();

        bool isHeld() const noexcept { return held; }

    private:
        std::intptr_t handle = -1; // a file descriptor, or a Windows HANDLE
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (RollsFileLock)
    };

    // Forces the written contents of a closed file onto the disk, so that a crash or power cut
    // right after it replaces the rolls file cannot leave an empty file in its place.
    bool flushFileToDisk (const juce::File& file);

    // Writes `data` to `temporary`, a new file that only this user may read or write, forces it
    // onto the disk and renames it to `target`, a name nobody else uses; so `target` either holds
    // all of `data` or does not exist. Nothing is left behind when it fails.
    bool writePrivateFileAtomically (const juce::File& temporary, const juce::File& target, const void* data, size_t size);
} // namespace blyx
