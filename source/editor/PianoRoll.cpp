/*
 * Shows a pattern as a piano roll and turns mouse input on it into a file drag, a click on a note
 * or a request to clear the pins. Geometry is not stored: layout() works it out from the widget's
 * size and the pattern, and both painting and hit-testing take note rectangles from it, so clicks
 * match what is drawn. A press that moves far enough goes to dragOutOnce; otherwise mouseUp treats
 * it as a click and reports it through a callback. Clicks never edit the pattern here; changes
 * come in through setPattern.
 */
#include "editor/PianoRoll.h"
#include "editor/Palette.h"

#include "editor/Fonts.h"
#include "editor/MidiExport.h"

#include <algorithm>

namespace blyx
{
    namespace
    {
        // The roll draws on its own dark box, the same in both themes.
        namespace Colours
        {
            const juce::Colour background{palette::panelFill};
            const juce::Colour outline{palette::panelOutline};
            const juce::Colour accent{palette::accent};
            const juce::Colour mutedText{palette::mutedText};
            const juce::Colour cream{palette::creamText};
            // The top byte is alpha, so these blend with what lies beneath. Apart from the black,
            // they repeat colour values from Palette.h with their own alpha, so a change there has
            // to be carried over by hand.
            const juce::Colour blackKeyRow{0x38000000};
            const juce::Colour octaveLine{0xe634302a};
            const juce::Colour barLine{0xf2433c34};
            const juce::Colour beatLine{0xcc34302a};
            const juce::Colour stepLine{0x5234302a};
            const juce::Colour slideMark{0xe6e8b55b};
            const juce::Colour playhead{0xcce9dac2};
            const juce::Colour countFill{0xeb161513};
            const juce::Colour countOutline{0x8ce9dac2};
        } // namespace Colours

        constexpr float margin = 8.0f;
        constexpr float maxKeyGutter = 42.0f;
        // Keeps a line of one or two pitches from being drawn as a few huge rows.
        constexpr int minimumPitchSpan = 8;
        constexpr float minimumHitHeight = 11.0f;
        // A fraction of the grid's width: on a grid of 600 pixels it is 0.9 of a pixel.
        constexpr float playheadResolution = 0.0015f;
        // Both the painted badge and its click area, through pinnedCountBounds.
        const juce::Rectangle<float> countBox{5.0f, 7.0f, 40.0f, 16.0f};

        bool isBlackKey (int pitchClass)
        {
            return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        }

        // Louder notes are brighter: velocity 60 sits at 0.55, 127 at 1.0.
        float brightnessOf (int velocity)
        {
            return (float) (velocity - 60) * 0.45f / 67.0f + 0.55f;
        }
    } // namespace

    PianoRoll::PianoRoll()
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    PianoRoll::~PianoRoll() = default;

    void PianoRoll::setPattern (const Pattern& newPattern)
    {
        // An equal pattern costs no repaint, so the owner can pass the current one again freely.
        if (newPattern == pattern)
            return;

        pattern = newPattern;
        repaint();
    }

    void PianoRoll::setPlayhead (float position)
    {
        // Compared with the last accepted position, not the last one passed in, so slow movement
        // adds up: from 0.5, a call with 0.501 is dropped and one with 0.502 is taken.
        if (std::abs (position - playhead) < playheadResolution)
            return;

        playhead = position;
        repaint();
    }

    //==============================================================================
    float PianoRoll::Layout::xOfTick (int tick) const
    {
        // An empty loop would divide by zero, so every tick falls on the left edge instead.
        if (totalTicks <= 0)
            return grid.getX();
        return grid.getX() + (float) tick / (float) totalTicks * grid.getWidth();
    }

    float PianoRoll::Layout::rowTop (int pitch) const
    {
        // Higher pitches lie further up: with a high of 50 and rows of 10, pitch 48 starts at 2 *
        // 10 + 8 = 28.
        return (float) (range.high - pitch) * rowHeight + margin;
    }

    juce::Rectangle<float> PianoRoll::Layout::boundsOf (const GeneratedNote& note) const
    {
        const float x = xOfTick (note.startTick);
        // The sum is 64-bit so that a very long note cannot overflow, and its end is cut at the
        // loop end.
        const float endX = xOfTick ((int) std::min ((juce::int64) totalTicks, (juce::int64) note.startTick + note.lengthTicks));
        // Leaves a gap of one pixel to the next note and to the row's edges; the lower limits keep
        // very short notes and thin rows visible.
        return {x, rowTop (note.note) + 1.0f, std::max (endX - x - 1.0f, 2.5f), std::max (rowHeight - 2.0f, 2.0f)};
    }

    PianoRoll::Layout PianoRoll::layout() const
    {
        Layout l;
        const float innerWidth = std::max ((float) getWidth() - 2.0f * margin, 0.0f);
        // The gutter takes its width first and the grid gets the rest: a width of 400 leaves 384
        // inside, 42 for the gutter and a grid from 50 to 392. A very narrow widget has a grid of
        // zero width.
        l.keyGutter = std::min (innerWidth, maxKeyGutter);
        l.grid = {l.keyGutter + margin, margin, innerWidth - l.keyGutter, std::max ((float) getHeight() - 2.0f * margin, 0.0f)};
        l.range = pitchRange();
        l.rowHeight = l.grid.getHeight() / (float) std::max (l.range.rows(), 1);
        l.totalTicks = pattern.totalTicks;
        return l;
    }

    juce::Rectangle<float> PianoRoll::gridArea() const
    {
        return layout().grid;
    }

    PianoRoll::PitchRange PianoRoll::pitchRange() const
    {
        // Without notes there is no lowest or highest pitch to measure.
        if (pattern.notes.empty())
            return {};

        int lo = pattern.lowestNote();
        int hi = pattern.highestNote();
        if (hi - lo < minimumPitchSpan)
        {
            // Notes from 36 to 39 span 3, so pad is 5: 2 go below and 3 above, giving 34 to 42,
            // and the spare row on each side makes it 33 to 43. For very low notes the result can
            // drop below 0.
            const int pad = minimumPitchSpan - (hi - lo);
            lo -= pad / 2;
            hi += pad - pad / 2;
        }
        return {lo - 1, hi + 1};
    }

    juce::Rectangle<float> PianoRoll::noteBounds (int index) const
    {
        if (!juce::isPositiveAndBelow (index, (int) pattern.notes.size()))
            return {};
        return layout().boundsOf (pattern.notes[(size_t) index]);
    }

    int PianoRoll::noteIndexAt (juce::Point<float> point) const
    {
        const auto l = layout();
        // Backwards, because paintNotes draws in ascending order: where notes overlap, the one
        // drawn last is on top and takes the click. The same holds where enlarged hit areas of
        // neighbouring rows overlap.
        for (int i = (int) pattern.notes.size(); --i >= 0;)
        {
            auto hit = l.boundsOf (pattern.notes[(size_t) i]);
            // Thin rows still take a fingertip-sized click.
            if (hit.getHeight() < minimumHitHeight)
                hit = hit.withSizeKeepingCentre (hit.getWidth(), minimumHitHeight);

            if (hit.contains (point))
                return i;
        }
        return -1;
    }

    int PianoRoll::pinnedCount() const
    {
        return (int) std::count_if (pattern.notes.begin(), pattern.notes.end(), [] (const GeneratedNote& n)
                                    { return n.pinned; });
    }

    juce::Rectangle<float> PianoRoll::pinnedCountBounds() const
    {
        // The empty rectangle contains no point, so without pins a click in that corner goes
        // through to the notes.
        return pinnedCount() > 0 ? countBox : juce::Rectangle<float>();
    }

    //==============================================================================
    void PianoRoll::mouseEnter (const juce::MouseEvent&)
    {
        hovering = true;
        repaint();
    }

    void PianoRoll::mouseExit (const juce::MouseEvent&)
    {
        hovering = false;
        repaint();
    }

    void PianoRoll::mouseDown (const juce::MouseEvent&)
    {
        dragging = false;
    }

    void PianoRoll::mouseDrag (const juce::MouseEvent& e)
    {
        dragOutOnce (*this, e, fileProvider, dragging);
    }

    void PianoRoll::mouseUp (const juce::MouseEvent& e)
    {
        // Read before the flag is cleared. The distance also counts, because the flag stays false
        // when no drag could start and may already be cleared when one has ended; such a press
        // must not act as a click. A movement of 3 is still a click, 4 is not.
        const bool wasDrag = dragging || e.getDistanceFromDragStart() > dragThreshold;
        dragging = false;
        repaint();
        if (wasDrag)
            return;

        // Tested before the notes because the badge is painted over them.
        if (onClearPins != nullptr && pinnedCountBounds().contains (e.position))
        {
            onClearPins();
            return;
        }

        if (onNoteClicked != nullptr)
        {
            const int index = noteIndexAt (e.position);
            if (index >= 0)
            {
                // A copy: the owner's action refreshes this widget, replacing the note it came from.
                const GeneratedNote note = pattern.notes[(size_t) index];
                onNoteClicked (note);
            }
        }
    }

    //==============================================================================
    void PianoRoll::paint (juce::Graphics& g)
    {
        const float w = (float) getWidth();
        const float h = (float) getHeight();
        const bool highlighted = hovering || dragging;

        g.setColour (Colours::background);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
        g.setColour (highlighted ? Colours::accent : Colours::outline);
        g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 4.0f, highlighted ? 1.6f : 1.0f);

        const juce::Rectangle<float> inner{margin, margin, std::max (w - 2.0f * margin, 0.0f), std::max (h - 2.0f * margin, 0.0f)};
        // Returns early, so an empty roll shows neither grid nor playhead.
        if (pattern.notes.empty())
        {
            g.setColour (Colours::mutedText);
            g.setFont (qzr::Fonts::semiBold (16.0f));
            g.drawText ("PRESS BLYX", inner, juce::Justification::centred, true);
            return;
        }

        // Drawn before the grid and the notes, which may cover it, and aligned right, away from
        // the badge on the left.
        if (highlighted)
        {
            g.setColour (Colours::accent.withAlpha (dragging ? 0.95f : 0.65f));
            g.setFont (qzr::Fonts::bold (10.0f));
            g.drawText (dragging ? "DROP IT IN YOUR DAW" : "DRAG ME   CLICK A NOTE TO KEEP IT",
                        juce::Rectangle<float> (10.0f, 4.0f, std::max (w - 20.0f, 0.0f), std::min (std::max (h - 8.0f, 0.0f), 14.0f)),
                        juce::Justification::topRight, true);
        }

        const auto l = layout();
        paintKeysAndGrid (g, l);
        paintNotes (g, l);

        // A negative position hides the playhead; 0 to 1 runs across the grid, so 0.25 on a grid
        // from 50 to 392 is drawn at 135.5.
        if (playhead >= 0.0f)
        {
            g.setColour (Colours::playhead);
            g.fillRect (juce::Rectangle<float> (l.grid.getX() + playhead * l.grid.getWidth(), margin, 1.4f, l.grid.getHeight()));
        }

        // Last, so that neither notes nor playhead cover the count.
        if (const int count = pinnedCount(); count > 0)
            paintPinnedCount (g, count);
    }

    void PianoRoll::paintKeysAndGrid (juce::Graphics& g, const Layout& l) const
    {
        const auto& grid = l.grid;
        for (int p = l.range.low; p <= l.range.high; ++p)
        {
            // The range can start below 0, where % gives a negative remainder: -5 becomes 7.
            const int pitchClass = ((p % 12) + 12) % 12;
            const float top = l.rowTop (p);
            if (isBlackKey (pitchClass))
            {
                g.setColour (Colours::blackKeyRow);
                g.fillRect (juce::Rectangle<float> (grid.getX(), top, grid.getWidth(), l.rowHeight));
            }
            else if (pitchClass == 0)
            {
                g.setColour (Colours::octaveLine);
                // Along the bottom of the C row, the border to the B below it.
                g.fillRect (juce::Rectangle<float> (grid.getX(), top + l.rowHeight - 1.0f, grid.getWidth(), 1.0f));
                g.setColour (Colours::mutedText);
                g.setFont (qzr::Fonts::regular (12.0f));
                // Pitch 36 is labelled C3. The text box is 6 taller than the row, so that the
                // label has room when rows are thin.
                g.drawText ("C" + juce::String (p / 12), juce::Rectangle<float> (margin, top - 3.0f, l.keyGutter - 6.0f, l.rowHeight + 6.0f),
                            juce::Justification::centredRight, true);
            }
        }

        const int lines = pattern.bars * stepsPerBar;
        for (int j = 0; j <= lines; ++j)
        {
            const bool bar = j % 16 == 0;
            const bool beat = j % 4 == 0;
            g.setColour (bar ? Colours::barLine : beat ? Colours::beatLine
                                                       : Colours::stepLine);
            g.fillRect (juce::Rectangle<float> (l.xOfTick (j * ticksPerStep), margin, bar ? 1.4f : 1.0f, grid.getHeight()));
        }
    }

    void PianoRoll::paintNotes (juce::Graphics& g, const Layout& l) const
    {
        const juce::PathStrokeType slideStroke (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        for (size_t i = 0; i < pattern.notes.size(); ++i)
        {
            const auto& note = pattern.notes[i];
            const auto bounds = l.boundsOf (note);
            const float v = brightnessOf (note.velocity);

            if (note.pinned)
            {
                // The lower limit keeps quiet notes readable: pinned ones of velocity 74 or less
                // all get 0.65, while unpinned ones go down to 0.5.
                g.setColour (Colours::cream.withMultipliedBrightness (juce::jlimit (0.65f, 1.1f, v)));
                g.fillRoundedRectangle (bounds, 1.5f);
                g.setColour (Colours::cream);
                g.drawRoundedRectangle (bounds.getX() - 0.8f, bounds.getY() - 0.8f, std::max (bounds.getWidth() + 1.6f, 0.0f),
                                        std::max (bounds.getHeight() + 1.6f, 0.0f), 2.0f, 1.0f);
            }
            else
            {
                g.setColour (Colours::accent.withMultipliedBrightness (juce::jlimit (0.5f, 1.15f, v)));
                g.fillRoundedRectangle (bounds, 1.5f);
            }

            // The first note has no predecessor to slide from, and i - 1 would wrap around.
            if (note.slide && i > 0)
            {
                const float sx = l.xOfTick (note.startTick);
                const float cy = l.rowTop (note.note) + l.rowHeight / 2.0f;
                // The mark shrinks with the rows: a row height of 10 gives 7 by 7, one of 4 gives
                // 5.6 by 3.6.
                const float dx = std::min (1.4f * l.rowHeight, 7.0f);
                const float dy = std::min (0.9f * l.rowHeight, 7.0f);
                // The mark comes from the side of the previous pitch.
                const float fromY = pattern.notes[i - 1].note > note.note ? cy - dy : cy + dy;

                juce::Path mark;
                // The limit keeps the mark of a note at the loop start out of the key gutter.
                mark.startNewSubPath (std::max (sx - dx, l.grid.getX()), fromY);
                mark.lineTo (sx + 1.0f, cy);
                g.setColour (Colours::slideMark);
                g.strokePath (mark, slideStroke);
            }
        }
    }

    void PianoRoll::paintPinnedCount (juce::Graphics& g, int count) const
    {
        g.setColour (Colours::countFill);
        g.fillRoundedRectangle (countBox, 3.0f);
        g.setColour (Colours::countOutline);
        // countBox drawn in by half a pixel on each side; these numbers and those of the text and
        // cross below are fixed, so they must move along with it.
        g.drawRoundedRectangle (5.5f, 7.5f, 39.0f, 15.0f, 3.0f, 1.0f);

        g.setColour (Colours::cream);
        g.setFont (qzr::Fonts::bold (10.0f));
        g.drawText (juce::String (count), juce::Rectangle<float> (9.0f, 7.0f, 23.0f, 16.0f), juce::Justification::centredLeft, true);
        // Two strokes form a cross centred on 36.5, 15, level with the middle of the box. It is
        // only a sign: a click anywhere in countBox clears the pins.
        g.drawLine (33.3f, 11.8f, 39.7f, 18.2f, 1.3f);
        g.drawLine (33.3f, 18.2f, 39.7f, 11.8f, 1.3f);
    }
} // namespace blyx
