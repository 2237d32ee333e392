/*
 * Feeds made-up mouse events to a MidiDragArea and uses a DragRecorder to see which file drags it
 * asks the platform for. A press followed by enough movement makes the box ask its provider for a
 * file; if that file exists and the platform accepts, the box counts as dragging until the drag
 * finishes, the button is released or a new press comes. The recorder has to exist before the
 * movement that starts a drag. The last test does the same inside a whole editor window whose
 * export folders cannot be created, and follows the resulting alert beyond the window's life.
 */
#include "editor/MidiDragArea.h"

#include "DragRecorder.h"
#include "EditorTestSupport.h"
#include "MidiExportTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    using namespace blyx;
    using test::Probe;

    // ARGB, alpha first. `clear` is what a snapshot holds where the box paints nothing, such as
    // outside its rounded corners.
    constexpr juce::uint32 fill = 0xff161513;
    constexpr juce::uint32 outline = 0xff433c34;
    constexpr juce::uint32 accent = 0xffdc9636;
    constexpr juce::uint32 muted = 0xff8a8074;
    constexpr juce::uint32 cream = 0xffe9dac2;
    constexpr juce::uint32 clear = 0x00000000;

    // Well inside the 174 x 54 box, so moves of a few pixels in any direction do not leave it.
    const juce::Point<float> pressPoint{80.0f, 27.0f};

    // A box at its size on the canvas whose provider hands out one real file and counts asks.
    struct Fixture
    {
        Fixture()
        {
            // The file has to exist on disk, because the box starts no drag for a missing one.
            file.getFile().replaceWithText ("MThd");
            // The provider captures this fixture by address, so a Fixture must not be copied or
            // moved. It returns `provided` as it stands when asked, which lets a test swap the
            // file after construction.
            box = std::make_unique<MidiDragArea> ([this]
                                                  {
                                                      ++asked;
                                                      return provided; });
            box->setBounds (0, 0, 174, 54);
            provided = file.getFile();
        }

        void press() { box->mouseDown (test::mouseEventAt (*box, pressPoint)); }

        // The offset is taken from the press point and not from the previous move: moveBy (5, 0)
        // followed by moveBy (20, 5) ends 20 right and 5 down.
        void moveBy (float dx, float dy)
        {
            box->mouseDrag (test::mouseEventAt (*box, pressPoint + juce::Point<float> (dx, dy), pressPoint,
                                                juce::ModifierKeys::leftButtonModifier, 1, true));
        }

        // Deletes its file when the fixture goes.
        juce::TemporaryFile file{".mid"};
        juce::File provided;
        // How often the provider was asked, which shows whether the box fetched a file too early
        // or twice.
        int asked = 0;
        // Declared last so that it is destroyed first, while the members its provider reads still
        // exist.
        std::unique_ptr<MidiDragArea> box;
    };

    // Inclusive pixel bounds; -1 in all four means that no pixel matched.
    struct TextExtent
    {
        int left = -1, right = -1, top = -1, bottom = -1;
    };

    // Where pixels of the text colour lie, right of the grip.
    TextExtent textExtent (const juce::Image& image, juce::uint32 colour)
    {
        // The scan starts at x 37 because the grip, which ends at 32.5, has the same colour as the
        // text in the idle state.
        TextExtent e;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 37; x < image.getWidth(); ++x)
                if (test::colourNear (image.getPixelAt (x, y), juce::Colour (colour), 24))
                {
                    // The minimum needs a special case for the first hit, as -1 would always win.
                    // The maximum does not, since any coordinate beats -1.
                    e.left = e.left < 0 ? x : juce::jmin (e.left, x);
                    e.right = juce::jmax (e.right, x);
                    e.top = e.top < 0 ? y : juce::jmin (e.top, y);
                    e.bottom = juce::jmax (e.bottom, y);
                }
        return e;
    }

    TEST (MidiDragArea, PaintsEachStateInItsColours)
    {
        struct Case
        {
            const char* name;
            bool hover;
            bool drag;
            juce::uint32 frame, grip, text;
            const char* label;
        };
        const Case cases[] = {
            {"idle", false, false, outline, muted, muted, "DRAG MIDI OUT"},
            {"hover", true, false, accent, accent, cream, "DRAG MIDI OUT"},
            {"dragging", false, true, accent, accent, cream, "DROP IT IN YOUR DAW"},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            Fixture f;
            // Has to be in place before the move below, which starts a drag in the last case.
            test::DragRecorder recorder;
            if (c.hover)
                f.box->mouseEnter (test::mouseEventAt (*f.box, pressPoint));
            if (c.drag)
            {
                // A move of 10 px is well past the threshold. Hover is left out of this case, so
                // the accent colour must come from the drag alone.
                f.press();
                f.moveBy (10.0f, 0.0f);
                ASSERT_TRUE (f.box->isDragging());
            }

            const auto image = test::snapshot (*f.box);
            test::expectPixels (image, {
                                           // rounded corner, then the frame on every side
                                           {0, 0, clear},
                                           {87, 0, c.frame},
                                           {87, 53, c.frame},
                                           {0, 27, c.frame},
                                           {173, 27, c.frame},
                                           {87, 47, fill},
                                           {160, 27, fill},
                                           // grip bars at y 20.5, 26 and 31.5, x 18.5 to 32.5
                                           {25, 21, c.grip},
                                           {19, 26, c.grip},
                                           {31, 27, c.grip},
                                           {25, 32, c.grip},
                                           {25, 19, fill},
                                           {25, 24, fill},
                                           {25, 29, fill},
                                           {25, 35, fill},
                                           {33, 26, fill},
                                       });

            // Left-aligned in (42.5, 0.5, 115, 53) and vertically centred, whole: as wide as
            // the widget's own face sets the label, squeezed to the 115 px where it is wider.
            juce::GlyphArrangement laidOut;
            // Sets the label in one unsqueezed line starting at x 0, so the right edge of its
            // bounds is its full width.
            laidOut.addLineOfText (MidiDragArea::labelFont(), c.label, 0.0f, 0.0f);
            const auto fullWidth = laidOut.getBoundingBox (0, -1, true).getRight();
            // If this failed, even the narrowest allowed letters would not fit into 115 px and the
            // label would have to be cut.
            EXPECT_LE (fullWidth * MidiDragArea::labelMinimumHorizontalScale, 115.0f);
            // A label wider than 115 is expected to end at 42.5 + 115 = 157.5, a narrower one at
            // its natural width.
            const auto right = 42.5f + juce::jmin (fullWidth, 115.0f);
            const auto extent = textExtent (image, c.text);
            // The tolerances leave room for the blank space a font puts beside its letters and for
            // faint edge pixels that miss the colour match.
            EXPECT_GE (extent.left, 42);
            EXPECT_LE (extent.left, 45);
            EXPECT_GE ((float) extent.right, right - 4.0f);
            EXPECT_LE ((float) extent.right, right + 1.0f);
            // `bottom` is inclusive, hence the + 1: text on rows 22 to 31 has its middle at (22 +
            // 31 + 1) / 2 = 27, half of the box's height.
            EXPECT_NEAR ((extent.top + extent.bottom + 1) * 0.5f, 27.0f, 1.5f);
            const auto textBounds = juce::Rectangle<int>::leftTopRightBottom (extent.left, extent.top, extent.right + 1, extent.bottom + 1);
            EXPECT_TRUE (test::endsInALetter (image, textBounds, juce::Colour (c.text), 24));
        }
    }

    // The label is cut only when even the allowed squeeze cannot fit it.
    TEST (MidiDragArea, LabelIsSqueezedWholeIntoItsAreaAndCutOnlyWhenFarTooWide)
    {
        struct Case
        {
            const char* label;
            float width;
            bool whole;
        };
        // The same label fits whole in 115 and is cut at 80, so the width decides and not the
        // text.
        const Case cases[] = {
            {"DROP IT IN YOUR DAW", 115.0f, true},
            {"DRAG MIDI OUT", 115.0f, true},
            {"DROP IT IN YOUR DAW", 80.0f, false},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.label) + " in " + juce::String (c.width));
            const juce::Rectangle<float> area (42.5f, 0.5f, c.width, 53.0f);
            auto glyphs = MidiDragArea::layOutLabel (c.label, area);

            juce::String drawn;
            // Rebuilds the text from the glyphs laid out, so a dropped or replaced letter makes it
            // differ from the label.
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                drawn += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
            EXPECT_EQ (drawn == juce::String (c.label), c.whole) << drawn;

            const auto bounds = glyphs.getBoundingBox (0, -1, true);
            // Holds for the cut label too: whatever is left must stay inside the area, give or
            // take half a pixel.
            EXPECT_GE (bounds.getX(), area.getX() - 0.5f);
            EXPECT_LE (bounds.getRight(), area.getRight() + 0.5f);
        }
    }

    TEST (MidiDragArea, ShowsTheDraggingHand)
    {
        Fixture f;
        EXPECT_TRUE (f.box->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    }

    TEST (MidiDragArea, HoverFollowsTheMouse)
    {
        // The handlers are called directly, so the result does not depend on where the real
        // pointer is.
        Fixture f;
        f.box->mouseEnter (test::mouseEventAt (*f.box, pressPoint));
        EXPECT_TRUE (f.box->isHovering());
        f.box->mouseExit (test::mouseEventAt (*f.box, pressPoint));
        EXPECT_FALSE (f.box->isHovering());
    }

    // The distance is rounded to whole pixels, then it must exceed 3.
    TEST (MidiDragArea, ADragStartsOnceThePressMovesFurtherThanThreePixels)
    {
        struct Case
        {
            float dx, dy;
            bool starts;
        };
        // The length of the diagonal counts: (2, 2) is 2.83, rounds to 3 and does not start, while
        // (3, 3) is 4.24, rounds to 4 and does. Along one axis 3.4 becomes 3 and 3.6 becomes 4.
        const Case cases[] = {
            {3.0f, 0.0f, false},
            {0.0f, -3.0f, false},
            {2.0f, 2.0f, false},
            {3.4f, 0.0f, false},
            {3.6f, 0.0f, true},
            {4.0f, 0.0f, true},
            {0.0f, -4.0f, true},
            {3.0f, 3.0f, true},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
            // A fresh box per row, so a drag started by one row cannot hold back the next.
            Fixture f;
            test::DragRecorder recorder;
            f.press();
            f.moveBy (c.dx, c.dy);

            EXPECT_EQ (recorder.drags.size(), c.starts ? 1u : 0u);
            // The provider must not be asked for a mere click or a small wobble, only once a drag
            // is really due.
            EXPECT_EQ (f.asked, c.starts ? 1 : 0);
            EXPECT_EQ (f.box->isDragging(), c.starts);
            if (c.starts)
                EXPECT_EQ (recorder.drags[0].paths, juce::StringArray (dragPathFor (f.provided)));
        }
    }

    // While a drag runs, further moves neither start another nor ask for the file again.
    TEST (MidiDragArea, OneDragAtATime)
    {
        Fixture f;
        test::DragRecorder recorder;
        f.press();
        f.moveBy (5.0f, 0.0f);
        f.moveBy (20.0f, 5.0f);
        f.moveBy (40.0f, 10.0f);
        EXPECT_EQ (recorder.drags.size(), 1u);
        EXPECT_EQ (f.asked, 1);

        // The drag's end, and any new press, leave the box ready for the next one.
        recorder.drags[0].onFinished();
        EXPECT_FALSE (f.box->isDragging());
        // No new press is needed after a drag has finished; the distance is still measured from
        // the old press point.
        f.moveBy (10.0f, 0.0f);
        EXPECT_TRUE (f.box->isDragging());
        f.press();
        EXPECT_FALSE (f.box->isDragging());
        f.moveBy (10.0f, 0.0f);
        f.box->mouseUp (test::mouseEventAt (*f.box, pressPoint, pressPoint, juce::ModifierKeys(), 1, true));
        EXPECT_FALSE (f.box->isDragging());
        // One drag from the first three moves, one after onFinished and one after the second
        // press.
        EXPECT_EQ (recorder.drags.size(), 3u);
    }

    TEST (MidiDragArea, NothingToDragStartsNoDrag)
    {
        struct Case
        {
            const char* name;
            // Takes the fixture because the paths are derived from that row's own temporary file.
            std::function<juce::File (Fixture&)> file;
            bool platformStarts;
        };
        const Case cases[] = {
            {"empty file", [] (Fixture&)
             { return juce::File(); },
             true},
            {"missing file", [] (Fixture& f)
             { return f.file.getFile().getSiblingFile ("gone.mid"); },
             true},
            {"a folder", [] (Fixture& f)
             { return f.file.getFile().getParentDirectory(); },
             true},
            {"the platform refuses", [] (Fixture& f)
             { return f.file.getFile(); },
             false},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            Fixture f;
            // Replaces the file before the press; the provider reads it when the drag is due.
            f.provided = c.file (f);
            test::DragRecorder recorder (c.platformStarts);
            f.press();
            f.moveBy (10.0f, 0.0f);

            EXPECT_EQ (f.asked, 1);
            EXPECT_FALSE (f.box->isDragging());
            // The first three rows are turned down before the platform is involved. In the last
            // one the attempt is recorded, but the refusal must leave the box not dragging.
            EXPECT_EQ (recorder.drags.size(), c.platformStarts ? 0u : 1u);
        }

        // A box built without a provider has nobody to ask; the gesture must pass without a call
        // through the empty function.
        MidiDragArea withoutProvider{nullptr};
        withoutProvider.setBounds (0, 0, 174, 54);
        test::DragRecorder recorder;
        test::drag (withoutProvider, pressPoint, pressPoint + juce::Point<float> (10.0f, 0.0f));
        EXPECT_TRUE (recorder.drags.empty());
    }

    // Run under AddressSanitizer too: the late callback must not reach the freed box.
    TEST (MidiDragArea, ADragThatEndsAfterTheBoxIsGoneTouchesNothing)
    {
        Fixture f;
        test::DragRecorder recorder;
        f.press();
        f.moveBy (10.0f, 0.0f);
        ASSERT_EQ (recorder.drags.size(), 1u);

        // The recorder still holds the drag's end callback after the box is destroyed, as a
        // platform would while the user keeps dragging.
        f.box.reset();
        // Nothing is asserted afterwards: the test passes when this call returns without reaching
        // the box.
        recorder.drags[0].onFinished();
    }
} // namespace

namespace blyx::test
{
    // With no export folder to be had, a drag out of the window says so, in the window's
    // look-and-feel and once however long the mouse moves; the alert outlives the window safely.
    TEST_F (EditorTest, ADragWithNoExportFolderSaysSo)
    {
        // Set up before the editor opens, so the export finds these folders already blocked.
        ExportPlaces places;
        // A plain file sits where a folder is needed, so the folder cannot be created. The
        // temporary folder and the cache are both blocked, because the export can use the cache
        // when the first is not to be had.
        ASSERT_TRUE (places.temporaryFolder().replaceWithText ("taken"));
        const auto cache = places.home.getChildFile (".cache");
        ASSERT_TRUE (cache.replaceWithText ("not a folder"));

        auto& e = openEditor();
        // With an empty pattern a missing drag would prove nothing about the folders.
        ASSERT_FALSE (processor->getLatestPattern().notes.empty());
        auto& box = EditorProbe::dragArea (e);
        box.setBounds (0, 0, 174, 54);
        // Presses and then moves in eleven steps, 5 to 55 px, all past the threshold. It does not
        // release the button, so a drag it starts is still running when it returns.
        const auto dragOut = [&box]
        {
            const juce::Point<float> from{80.0f, 27.0f};
            box.mouseDown (mouseEventAt (box, from));
            for (float dx = 5.0f; dx < 60.0f; dx += 5.0f)
                box.mouseDrag (mouseEventAt (box, from + juce::Point<float> (dx, 0.0f), from, juce::ModifierKeys::leftButtonModifier, 1, true));
        };

        DragRecorder recorder;
        dragOut();
        auto* alert = showingAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "BLYX");
        EXPECT_TRUE (alert->isCurrentlyModal());
        EXPECT_EQ (&alert->getLookAndFeel(), &e.getLookAndFeel());
        // One alert for the eleven moves of a single press.
        EXPECT_EQ (alertsShowing(), 1);
        EXPECT_TRUE (recorder.drags.empty());
        EXPECT_FALSE (box.isDragging());
        dismissAlerts();

        // Once a folder can be had again, the drag starts and nothing is shown.
        ASSERT_TRUE (cache.deleteFile());
        dragOut();
        EXPECT_EQ (showingAlert(), nullptr);
        ASSERT_EQ (recorder.drags.size(), 1u);
        // The recorded path is in URL form and has to be turned back into a file before its folder
        // can be compared.
        EXPECT_EQ (juce::URL (recorder.drags[0].paths[0]).getLocalFile().getParentDirectory(), places.cacheFolder());

        // Run under AddressSanitizer too: the window's look-and-feel dies with it.
        ASSERT_TRUE (cache.deleteRecursively());
        ASSERT_TRUE (cache.replaceWithText ("not a folder"));
        // Ends the drag left running above, whose finish was never reported.
        box.mouseUp (mouseEventAt (box, {80.0f, 27.0f}));
        dragOut();
        // Turns null by itself when the alert is deleted, so it can be checked after the window
        // has gone.
        juce::Component::SafePointer<juce::AlertWindow> shown (showingAlert());
        ASSERT_NE (shown.getComponent(), nullptr);
        // Kept only to compare addresses; it must not be dereferenced once the editor is
        // destroyed.
        const auto* windowLook = &e.getLookAndFeel();
        editor.reset();
        // The alert may vanish with the window or a little later. If it is still there, it must
        // already have let go of the window's look-and-feel.
        if (shown != nullptr)
            EXPECT_NE (&shown->getLookAndFeel(), windowLook);
        // Gives the alert up to 2000 ms of message handling to close and delete itself.
        pumpMessagesUntil ([&shown]
                           { return shown == nullptr; },
                           2000);
        EXPECT_EQ (shown.getComponent(), nullptr);
    }
} // namespace blyx::test
