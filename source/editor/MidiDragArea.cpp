/*
 * Draws a labelled box that can be dragged out of the window as a file. Each mouse move goes to
 * dragOutOnce(), which decides whether the press has become a drag and sets the dragging flag
 * through a reference. The mouse handlers here change hovering and dragging and then repaint,
 * because paint() picks its colours, outline width and label from those two flags.
 */
#include "editor/MidiDragArea.h"
#include "editor/Palette.h"

#include "editor/Fonts.h"
#include "editor/MidiExport.h"

namespace blyx
{
    namespace
    {
        namespace Palette
        {
            constexpr juce::uint32 fill = palette::panelFill;
            constexpr juce::uint32 outline = palette::panelOutline;
            constexpr juce::uint32 accent = palette::accent;
            constexpr juce::uint32 mutedText = palette::mutedText;
            constexpr juce::uint32 creamText = palette::creamText;
        } // namespace Palette

        constexpr float cornerSize = 4.0f;
        constexpr float innerInset = 16.0f;
        constexpr float gripWidth = 20.0f;
        constexpr float gripGap = 6.0f;
        constexpr float gripBarSpacing = 5.5f;
    } // namespace

    MidiDragArea::MidiDragArea (FileProvider provider)
        : fileProvider (std::move (provider))
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    MidiDragArea::~MidiDragArea() = default;

    juce::Font MidiDragArea::labelFont()
    {
        return qzr::Fonts::bold (15.0f);
    }

    void MidiDragArea::mouseEnter (const juce::MouseEvent&)
    {
        hovering = true;
        repaint();
    }

    void MidiDragArea::mouseExit (const juce::MouseEvent&)
    {
        hovering = false;
        repaint();
    }

    void MidiDragArea::mouseDown (const juce::MouseEvent&)
    {
        // dragOutOnce() returns at once while this flag is set, so one left over from an earlier
        // press would block the new one.
        dragging = false;
        repaint();
    }

    void MidiDragArea::mouseUp (const juce::MouseEvent&)
    {
        dragging = false;
        repaint();
    }

    void MidiDragArea::mouseDrag (const juce::MouseEvent& e)
    {
        // The flag is set before the drag starts and cleared when it finishes or fails to start.
        // If the provider has no file it stays false, and the next move past the threshold asks
        // the provider again.
        dragOutOnce (*this, e, fileProvider, dragging);
    }

    void MidiDragArea::paint (juce::Graphics& g)
    {
        const bool active = hovering || dragging;
        const float w = (float) getWidth();
        const float h = (float) getHeight();
        const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

        g.setColour (juce::Colour (Palette::fill));
        g.fillRoundedRectangle (r, cornerSize);
        g.setColour (juce::Colour (active ? Palette::accent : Palette::outline));
        g.drawRoundedRectangle (r, cornerSize, active ? 1.6f : 1.0f);

        // For a width of 200 this is 167 wide from x = 16.5; once the grip and the gap are taken
        // off, the label has 141 from x = 42.5.
        auto inner = juce::Rectangle<float> (innerInset + 0.5f, r.getY(), juce::jmax (w - 1.0f - 2.0f * innerInset, 0.0f), r.getHeight());
        inner.removeFromLeft (juce::jmin (inner.getWidth(), gripWidth));

        const float cy = juce::jmax (h - 1.0f, 0.0f) * 0.5f + 0.5f;
        g.setColour (juce::Colour (active ? Palette::accent : Palette::mutedText));
        // Three bars around the middle, each 2 high, hence the -1: at a height of 40, cy is 20 and
        // their tops are at 13.5, 19 and 24.5.
        for (int k = -1; k <= 1; ++k)
            g.fillRect (18.5f, cy + (float) k * gripBarSpacing - 1.0f, 14.0f, 2.0f);

        inner.removeFromLeft (juce::jmin (inner.getWidth(), gripGap));

        g.setColour (juce::Colour (active ? Palette::creamText : Palette::mutedText));
        layOutLabel (dragging ? "DROP IT IN YOUR DAW" : "DRAG MIDI OUT", inner).draw (g);
    }

    juce::GlyphArrangement MidiDragArea::layOutLabel (const juce::String& text, juce::Rectangle<float> area)
    {
        // "DROP IT IN YOUR DAW" is a little wider than its area at the face's size: a slight
        // squeeze keeps it whole, and only a much narrower box cuts it with an ellipsis.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (labelFont(), text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centredLeft, 1,
                              labelMinimumHorizontalScale);
        return glyphs;
    }
} // namespace blyx
