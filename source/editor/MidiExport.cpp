#include "editor/MidiExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace blyx
{
    juce::String dragPathFor (const juce::File& file)
    {
#if JUCE_LINUX || JUCE_BSD
        // JUCE's X11 drag sends what it is given as a text/uri-list entry; a raw path with
        // blanks is not a valid URI there, so hand it the escaped URL.
        return juce::URL (file).toString (false);
#else
        return file.getFullPathName();
#endif
    }

    ExternalFileDrag& externalFileDrag()
    {
        static ExternalFileDrag drag = [] (const juce::StringArray& paths, std::function<void()> onFinished)
        {
            return juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, nullptr, std::move (onFinished));
        };
        return drag;
    }

    bool dragFileOut (const juce::File& file, std::function<void()> onFinished)
    {
        if (file.getFullPathName().isEmpty() || !file.existsAsFile())
            return false;

        auto& drag = externalFileDrag();
        return drag != nullptr && drag (juce::StringArray (dragPathFor (file)), std::move (onFinished));
    }
} // namespace blyx
