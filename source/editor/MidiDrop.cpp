#include "editor/MidiDrop.h"

#include "editor/MidiExport.h"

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
        const auto parent = stripPrivatePrefix (file.getParentDirectory().getFullPathName());

        // Every folder an export may have gone to, not only today's: which one is used can
        // change between the drag and the drop.
        for (const auto& folder : exportFolderCandidates())
        {
            if (file.isAChildOf (folder))
                return true;
            if (parent.isNotEmpty() && parent == stripPrivatePrefix (folder.getFullPathName()))
                return true;
        }
        return false;
    }

    juce::String stripPrivatePrefix (const juce::String& path)
    {
        return path.startsWith ("/private/") ? path.substring (8) : path;
    }
} // namespace blyx
