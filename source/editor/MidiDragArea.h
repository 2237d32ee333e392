#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace blyx
{
    // The "DRAG MIDI OUT" box: a press that moves far enough becomes an external drag of the
    // file the provider writes. It draws the same colours in both themes.
    class MidiDragArea : public juce::Component
    {
    public:
        // Asked for the file when a drag starts; an empty file means there is nothing to drag.
        using FileProvider = std::function<juce::File()>;

        explicit MidiDragArea (FileProvider provider);
        ~MidiDragArea() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        bool isHovering() const noexcept { return hovering; }
        bool isDragging() const noexcept { return dragging; }

        // The face the label is drawn with.
        static juce::Font labelFont();

        // How far the label may be squeezed sideways before it is cut.
        static constexpr float labelMinimumHorizontalScale = 0.9f;

        // The label's glyphs, left-aligned and vertically centred in the area.
        static juce::GlyphArrangement layOutLabel (const juce::String& text, juce::Rectangle<float> area);

    private:
        FileProvider fileProvider;
        bool hovering = false;
        bool dragging = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDragArea)
    };
} // namespace blyx
