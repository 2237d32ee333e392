#pragma once

#include "editor/MidiExport.h"

#include <functional>
#include <vector>

namespace blyx::test
{
    // Takes the place of the platform's external drag while it lives and keeps what each drag
    // was handed, so a test can end the drag when it likes.
    struct DragRecorder
    {
        struct Drag
        {
            juce::StringArray paths;
            std::function<void()> onFinished;
        };

        explicit DragRecorder (bool startsDrags = true)
            : previous (externalFileDrag())
        {
            externalFileDrag() = [this, startsDrags] (const juce::StringArray& paths, std::function<void()> onFinished)
            {
                drags.push_back ({paths, std::move (onFinished)});
                return startsDrags;
            };
        }

        ~DragRecorder() { externalFileDrag() = previous; }

        ExternalFileDrag previous;
        std::vector<Drag> drags;
    };
} // namespace blyx::test
