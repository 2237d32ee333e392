#include "editor/MidiDrop.h"

#include "editor/MidiExport.h"
#include "generator/MidiAnalysis.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace blyx
{
    bool isDroppableMidiFile (const juce::String& path)
    {
        // A relative path names no file a drop can deliver, and juce::File would take it as
        // relative to whatever the working folder happens to be.
        if (! juce::File::isAbsolutePath (path))
            return false;

        return (path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi")) && ! isInExportFolder (path);
    }

    bool isInExportFolder (const juce::String& path)
    {
        if (! juce::File::isAbsolutePath (path))
            return false;

        const juce::File file (path);
        const auto folder = exportFolder();
        if (file.isAChildOf (folder))
            return true;

        const auto parent = stripPrivatePrefix (file.getParentDirectory().getFullPathName());
        if (parent.isEmpty())
            return false;

        return parent == stripPrivatePrefix (folder.getFullPathName());
    }

    bool isOpenableDropFile (const juce::File& file)
    {
#if JUCE_WINDOWS
        if (! file.existsAsFile())
            return false;
        const auto size = file.getSize();
#else
        // stat follows a link, so a link to a FIFO is refused like the FIFO itself.
        struct stat info;
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return false;
        const auto size = (juce::int64) info.st_size;
#endif
        return size >= 1 && size <= maxMidiFileBytes;
    }

    juce::String stripPrivatePrefix (const juce::String& path)
    {
        return path.startsWith ("/private/") ? path.substring (8) : path;
    }
} // namespace blyx
