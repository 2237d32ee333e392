#pragma once

#include "generator/Pattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace blyx
{
    // The pattern display in the middle of the editor, and the surface a line is kept, released
    // and dragged out from. It holds only a copy of the pattern; what a click or a drag means is
    // the owner's business, reported through the three callbacks.
    class PianoRoll : public juce::Component
    {
    public:
        PianoRoll();
        ~PianoRoll() override;

        // Returns the file a drag-out carries; an empty file starts no drag.
        std::function<juce::File()> fileProvider;
        // The note is a copy, so the owner may replace the pattern before reading it.
        std::function<void (GeneratedNote)> onNoteClicked;
        std::function<void()> onClearPins;

        void setPattern (const Pattern& newPattern);
        // A negative position hides the playhead; moves below 0.0015 of the loop are ignored,
        // so a stopped preview costs no repaint.
        void setPlayhead (float position);

        const Pattern& getPattern() const noexcept { return pattern; }
        float getPlayhead() const noexcept { return playhead; }
        bool isHovering() const noexcept { return hovering; }
        bool isDragging() const noexcept { return dragging; }

        struct PitchRange
        {
            int low = 36;
            int high = 48;
            int rows() const noexcept { return high - low + 1; }
        };

        juce::Rectangle<float> gridArea() const;
        PitchRange pitchRange() const;
        juce::Rectangle<float> noteBounds (int index) const;
        // The last note drawn wins where notes overlap; -1 where there is none.
        int noteIndexAt (juce::Point<float> point) const;
        int pinnedCount() const;
        juce::Rectangle<float> pinnedCountBounds() const;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        // Everything the geometry needs, worked out once from the size and the pattern.
        struct Layout
        {
            float keyGutter = 0.0f;
            juce::Rectangle<float> grid;
            PitchRange range;
            float rowHeight = 0.0f;
            int totalTicks = 0;

            float xOfTick (int tick) const;
            float rowTop (int pitch) const;
            juce::Rectangle<float> boundsOf (const GeneratedNote& note) const;
        };

        Layout layout() const;

        void paintKeysAndGrid (juce::Graphics&, const Layout&) const;
        void paintNotes (juce::Graphics&, const Layout&) const;
        void paintPinnedCount (juce::Graphics&, int count) const;

        Pattern pattern;
        float playhead = -1.0f;
        bool hovering = false;
        bool dragging = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRoll)
    };
} // namespace blyx
