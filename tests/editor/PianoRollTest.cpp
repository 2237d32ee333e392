#include "editor/PianoRoll.h"

#include "editor/MidiExport.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
    using blyx::GeneratedNote;
    using blyx::Pattern;
    using blyx::PianoRoll;
    using namespace blyx::test;
    using Rect = juce::Rectangle<float>;

    constexpr juce::uint32 background = 0xff161513;

    GeneratedNote makeNote (int start, int length, int pitch, int velocity, bool slide = false, bool pinned = false)
    {
        GeneratedNote n;
        n.startTick = start;
        n.lengthTicks = length;
        n.note = pitch;
        n.velocity = velocity;
        n.slide = slide;
        n.pinned = pinned;
        return n;
    }

    Pattern makePattern (std::vector<GeneratedNote> notes, int bars = 1)
    {
        Pattern p;
        p.notes = std::move (notes);
        p.bars = bars;
        p.totalTicks = bars * blyx::ticksPerBar;
        p.seed = 7;
        return p;
    }

    // Pitches 36..49 give 16 rows of 10 px in a 160 px grid.
    Pattern referencePattern()
    {
        return makePattern ({
            makeNote (0, 480, 36, 127, false, true), // kept, full brightness
            makeNote (960, 240, 49, 60, true),       // slid into from below, dimmest
            makeNote (1920, 960, 43, 100, true),     // slid into from above
            makeNote (3600, 960, 40, 80),            // runs past the loop end
        });
    }

    juce::Colour over (juce::uint32 below, juce::uint32 above)
    {
        return juce::Colour (below).overlaidWith (juce::Colour (above));
    }

    // Counts the repaints a component asks for; without a window nothing else would see them.
    struct RepaintCounter : juce::CachedComponentImage
    {
        explicit RepaintCounter (int& countToUse)
            : count (countToUse)
        {
        }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++count > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++count > 0; }
        void releaseResources() override {}
        int& count;
    };

    // Puts a recorder in place of the platform's drag for the lifetime of a test.
    struct DragRecorder
    {
        DragRecorder()
            : previous (blyx::externalFileDrag())
        {
            blyx::externalFileDrag() = [this] (const juce::StringArray& paths, std::function<void()> onFinished)
            {
                ++calls;
                lastPaths = paths;
                finished = std::move (onFinished);
                return true;
            };
        }
        ~DragRecorder() { blyx::externalFileDrag() = previous; }

        blyx::ExternalFileDrag previous;
        int calls = 0;
        juce::StringArray lastPaths;
        std::function<void()> finished;
    };

    //==============================================================================
    TEST (PianoRoll, GridAndKeyGutterFollowTheSize)
    {
        struct Case
        {
            int w, h;
            Rect grid;
        };
        const Case cases[] = {
            {720, 176, {50, 8, 662, 160}}, // the editor's size
            {720, 142, {50, 8, 662, 126}}, // with a source bar beneath
            {40, 30, {32, 8, 0, 14}},      // the gutter takes all that is left
            {10, 6, {8, 8, 0, 0}},         // smaller than the margins
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
            PianoRoll roll;
            roll.setSize (c.w, c.h);
            EXPECT_EQ (roll.gridArea(), c.grid);
        }
    }

    TEST (PianoRoll, PitchRangeSpansAtLeastEightSemitonesPlusAMarginRow)
    {
        struct Case
        {
            std::vector<int> pitches;
            int low, high;
        };
        const Case cases[] = {
            {{}, 36, 48},           // nothing to show
            {{60}, 55, 65},         // one note widens to 8 around it: 11 rows
            {{40, 47}, 39, 49},     // odd padding goes above
            {{40, 48}, 39, 49},     // exactly 8: no widening
            {{50, 40, 62}, 39, 63}, // wide lines keep their own span
        };
        for (const auto& c : cases)
        {
            std::vector<GeneratedNote> notes;
            for (int p : c.pitches)
                notes.push_back (makeNote ((int) notes.size() * 240, 240, p, 100));
            PianoRoll roll;
            roll.setPattern (makePattern (notes));
            const auto range = roll.pitchRange();
            SCOPED_TRACE (c.pitches.size());
            EXPECT_EQ (range.low, c.low);
            EXPECT_EQ (range.high, c.high);
        }
    }

    TEST (PianoRoll, NoteRectanglesFollowTicksAndRows)
    {
        PianoRoll roll;
        roll.setSize (720, 176);
        roll.setPattern (referencePattern());

        // Grid x 50, 662 wide; rows of 10 px from pitch 50 at y 8.
        const float tick = 662.0f / 3840.0f;
        struct Case
        {
            int index;
            Rect bounds;
        };
        const Case cases[] = {
            {0, {50, 149, 480 * tick - 1, 8}},
            {1, {50 + 960 * tick, 19, 240 * tick - 1, 8}},
            {2, {50 + 1920 * tick, 79, 960 * tick - 1, 8}},
            {3, {50 + 3600 * tick, 109, 240 * tick - 1, 8}}, // cut at the loop end
            {-1, {}},
            {4, {}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.index);
            const auto b = roll.noteBounds (c.index);
            EXPECT_FLOAT_EQ (b.getX(), c.bounds.getX());
            EXPECT_FLOAT_EQ (b.getY(), c.bounds.getY());
            EXPECT_FLOAT_EQ (b.getWidth(), c.bounds.getWidth());
            EXPECT_FLOAT_EQ (b.getHeight(), c.bounds.getHeight());
        }
    }

    TEST (PianoRoll, TinyNotesAndTinyWidgetsKeepAMinimumSize)
    {
        PianoRoll roll;
        roll.setSize (720, 20); // 4 px of grid for 11 rows
        roll.setPattern (makePattern ({makeNote (960, 1, 60, 100)}));

        const auto b = roll.noteBounds (0);
        EXPECT_FLOAT_EQ (b.getWidth(), 2.5f);
        EXPECT_FLOAT_EQ (b.getHeight(), 2.0f);

        // The hit area is 11 px high around the bar's centre.
        const float cy = b.getCentreY();
        EXPECT_EQ (roll.noteIndexAt ({b.getX() + 1.0f, cy - 5.4f}), 0);
        EXPECT_EQ (roll.noteIndexAt ({b.getX() + 1.0f, cy + 5.4f}), 0);
        EXPECT_EQ (roll.noteIndexAt ({b.getX() + 1.0f, cy + 5.6f}), -1);
        EXPECT_EQ (roll.noteIndexAt ({b.getRight(), cy}), -1); // the right edge is outside
    }

    TEST (PianoRoll, OverlapsGoToTheLaterNoteAndEmptyGridToNone)
    {
        PianoRoll roll;
        roll.setSize (698, 176); // a 640 px grid: one tick is 1/6 px
        roll.setPattern (makePattern ({makeNote (0, 960, 44, 100), makeNote (480, 960, 44, 90)}));
        const float y = roll.noteBounds (0).getCentreY();

        struct Case
        {
            float x, y;
            int index;
        };
        const Case cases[] = {
            {60, y, 0},
            {150, y, 1}, // both cover it: the one drawn last
            {288, y, 1},
            {290, y, -1},
            {150, 4, -1}, // above every row
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
            EXPECT_EQ (roll.noteIndexAt ({c.x, c.y}), c.index);
        }
    }

    TEST (PianoRoll, CountBoxExistsOnlyWithKeptNotes)
    {
        auto kept = referencePattern();
        kept.notes[2].pinned = true;
        auto none = referencePattern();
        none.notes[0].pinned = false;

        struct Case
        {
            Pattern pattern;
            int count;
            Rect box;
        };
        const Case cases[] = {
            {referencePattern(), 1, {5, 7, 40, 16}},
            {kept, 2, {5, 7, 40, 16}},
            {none, 0, {}},
            {Pattern(), 0, {}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.count);
            PianoRoll roll;
            roll.setSize (720, 176);
            roll.setPattern (c.pattern);
            EXPECT_EQ (roll.pinnedCount(), c.count);
            EXPECT_EQ (roll.pinnedCountBounds(), c.box);
        }
    }

    //==============================================================================
    // 698 × 176 puts every grid line on a whole pixel: grid (50, 8, 640, 160), steps 40 px apart,
    // rows 10 px high from pitch 50 at y 8.
    struct PianoRollPaint : ::testing::Test
    {
        PianoRollPaint()
        {
            roll.setSize (698, 176);
            roll.setPattern (referencePattern());
        }

        // Pixels in the area that stand out from the box: drawn text or marks.
        int pixelsBrighterThan (const juce::Image& image, juce::Rectangle<int> area, int red) const
        {
            int count = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    count += image.getPixelAt (x, y).getRed() > red ? 1 : 0;
            return count;
        }

        PianoRoll roll;
    };

    TEST_F (PianoRollPaint, RowsAndGridLines)
    {
        expectPixels (snapshot (roll), {
                                           {150, 43, background},                              // white-key row
                                           {150, 53, over (background, 0x38000000).getARGB()}, // black-key row (pitch 46)
                                           {150, 37, over (background, 0xe634302a).getARGB()}, // the line under C4
                                           {50, 43, over (background, 0xf2433c34).getARGB()},  // bar line
                                           {370, 43, over (background, 0xcc34302a).getARGB()}, // beat line
                                           {130, 43, over (background, 0x5234302a).getARGB()}, // step line
                                           {690, 43, over (background, 0xf2433c34).getARGB()}, // closing bar line
                                           {100, 0, 0xff433c34},                               // outline
                                           {100, 1, background},
                                       });
    }

    TEST_F (PianoRollPaint, OnlyCRowsAreLabelled)
    {
        const auto image = snapshot (roll);
        EXPECT_GT (pixelsBrighterThan (image, {8, 25, 36, 16}, 0x40), 10);  // "C4"
        EXPECT_GT (pixelsBrighterThan (image, {8, 145, 36, 16}, 0x40), 10); // "C3"
        EXPECT_EQ (pixelsBrighterThan (image, {8, 45, 36, 95}, 0x30), 0);   // the rows between
        EXPECT_EQ (pixelsBrighterThan (image, {0, 162, 50, 12}, 0x50), 0);  // below the lowest row
    }

    TEST_F (PianoRollPaint, NotesAreBrighterForLouderVelocitiesAndKeptOnesOutlined)
    {
        const auto image = snapshot (roll);
        expectPixels (image, {
                                 {90, 153, 0xffe9dac2},  // kept, velocity 127: cream at full brightness
                                 {230, 23, 0xff79521e},  // velocity 60: accent × 0.55
                                 {450, 83, 0xffb47b2c},  // velocity 100: accent × 0.819
                                 {670, 113, 0xff976725}, // velocity 80: accent × 0.684
                                 {689, 113, background}, // drawn only to the loop end, less a pixel
                                 {692, 113, background},
                             });
        // The outline 0.8 px outside the kept note covers 70 % of the pixel beside it.
        expectPixels (image, {{49, 153, juce::Colour (background).interpolatedWith (juce::Colour (0xffe9dac2), 0.7f).getARGB()}}, 8);

        auto unkept = referencePattern();
        unkept.notes[0].pinned = false;
        roll.setPattern (unkept);
        expectPixels (snapshot (roll), {{90, 153, 0xffdc9636}, {49, 153, background}});
    }

    TEST_F (PianoRollPaint, SlideMarksComeFromTheSideOfThePreviousPitch)
    {
        const auto slide = over (background, 0xe6e8b55b).getARGB();
        const auto image = snapshot (roll);
        // Note 1 (pitch 49) follows a lower note: the mark rises from (203, 30) to (211, 23).
        expectPixels (image, {{207, 26, slide}}, 14);
        expectPixels (image, {{207, 19, background}});
        // Note 2 (pitch 43) follows a higher note: the mark falls from (363, 76) to (371, 83).
        expectPixels (image, {{367, 79, slide}}, 14);
        expectPixels (image, {{367, 86, background}});
        // The first note never gets a mark, slide flag or not.
        auto first = referencePattern();
        first.notes[0].slide = true;
        first.notes[0].startTick = 960; // x 210, clear of the bar line
        roll.setPattern (first);
        expectPixels (snapshot (roll), {{207, 153, background}, {207, 150, background}, {207, 156, background}});
    }

    TEST_F (PianoRollPaint, PlayheadIsDrawnAtItsFractionOfTheGrid)
    {
        struct Case
        {
            float position;
            int x;
            juce::uint32 argb;
        };
        const auto barLine = over (background, 0xf2433c34).getARGB();
        const Case cases[] = {
            {0.3f, 242, over (background, 0xcce9dac2).getARGB()},
            {0.0f, 50, over (barLine, 0xcce9dac2).getARGB()},
            {-1.0f, 242, background},
            {-0.5f, 242, background}, // any negative value hides it
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.position);
            roll.setPlayhead (c.position);
            expectPixels (snapshot (roll), {{c.x, 43, c.argb}, {c.x, 160, c.argb}});
        }
    }

    TEST_F (PianoRollPaint, CountBoxIsDrawnOnlyWithKeptNotes)
    {
        const auto image = snapshot (roll);
        expectPixels (image, {{5, 15, 0xff8a8072}, {36, 14, 0xffe9dac2}}, 10); // box outline, cross
        EXPECT_GT (pixelsBrighterThan (image, {9, 9, 10, 12}, 0x80), 3);       // the count "1"

        auto unkept = referencePattern();
        unkept.notes[0].pinned = false;
        roll.setPattern (unkept);
        const auto without = snapshot (roll);
        expectPixels (without, {{5, 15, background}, {36, 14, background}});
        EXPECT_EQ (pixelsBrighterThan (without, {5, 7, 40, 16}, 0x30), 0);
    }

    TEST_F (PianoRollPaint, HoveringHighlightsTheOutlineAndShowsTheHint)
    {
        const juce::Rectangle<int> hint{400, 4, 288, 8}; // top right, crossing only grid lines
        const auto idle = snapshot (roll);
        EXPECT_EQ (pixelsBrighterThan (idle, hint, 0x50), 0);

        roll.mouseEnter (mouseEventAt (roll, {300, 100}));
        const auto hovered = snapshot (roll);
        expectPixels (hovered, {{100, 0, 0xffdc9636}});
        EXPECT_GT (pixelsBrighterThan (hovered, hint, 0x50), 10);

        roll.mouseExit (mouseEventAt (roll, {300, 100}));
        expectPixels (snapshot (roll), {{100, 0, 0xff433c34}});
    }

    TEST_F (PianoRollPaint, AnEmptyPatternShowsOnlyTheBoxAndItsPrompt)
    {
        roll.setPattern (Pattern());
        roll.setPlayhead (0.3f);
        roll.mouseEnter (mouseEventAt (roll, {300, 100}));
        const auto image = snapshot (roll);

        EXPECT_GT (pixelsBrighterThan (image, {280, 78, 140, 20}, 0x60), 20); // "PRESS BLYX"
        EXPECT_EQ (pixelsBrighterThan (image, {10, 2, 678, 70}, 0x30), 0);    // no hint, grid or playhead
        EXPECT_EQ (pixelsBrighterThan (image, {10, 100, 678, 70}, 0x30), 0);
        expectPixels (image, {{50, 43, background}, {242, 43, background}});
    }

    //==============================================================================
    struct PianoRollMouse : PianoRollPaint
    {
        PianoRollMouse()
        {
            dragFile.getFile().replaceWithText ("MThd");
            roll.onNoteClicked = [this] (GeneratedNote n)
            { clicked.push_back (n); };
            roll.onClearPins = [this]
            { ++clears; };
            roll.fileProvider = [this]
            { ++provided; return providedFile; };
            providedFile = dragFile.getFile();
        }

        juce::TemporaryFile dragFile{".mid"};
        juce::File providedFile;
        DragRecorder recorder;
        std::vector<GeneratedNote> clicked;
        int clears = 0;
        int provided = 0;
    };

    TEST_F (PianoRollMouse, ClicksReportTheNoteOrTheCountBox)
    {
        struct Case
        {
            float x, y;
            int note; // index into the pattern, -1 for none
            int clears;
        };
        const Case cases[] = {
            {230, 23, 1, 0},
            {230, 18, 1, 0},  // above the bar but inside its 11 px hit area
            {230, 17, -1, 0}, // beyond it
            {90, 153, 0, 0},
            {150, 43, -1, 0}, // empty grid
            {20, 15, -1, 1},  // the count box
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
            clicked.clear();
            clears = 0;
            click (roll, {c.x, c.y});
            ASSERT_EQ (clicked.size(), c.note >= 0 ? 1u : 0u);
            if (c.note >= 0)
                EXPECT_EQ (clicked[0], referencePattern().notes[(size_t) c.note]);
            EXPECT_EQ (clears, c.clears);
        }
        EXPECT_EQ (provided, 0);
    }

    TEST_F (PianoRollMouse, TheCountBoxWinsOverANoteBeneathIt)
    {
        // So small that the grid sits under the count box: x 32, no width, rows 2.2 px high.
        roll.setSize (40, 40);
        auto pattern = makePattern ({makeNote (0, 3840, 64, 100)});
        roll.setPattern (pattern);
        const juce::Point<float> at{33, 20};
        ASSERT_EQ (roll.noteIndexAt (at), 0);

        click (roll, at);
        EXPECT_EQ (clears, 0); // no kept notes, no box
        EXPECT_EQ (clicked.size(), 1u);

        pattern.notes[0].pinned = true;
        roll.setPattern (pattern);
        click (roll, at);
        EXPECT_EQ (clears, 1);
        EXPECT_EQ (clicked.size(), 1u);

        // Without a clear callback the box passes the click through to the note.
        roll.onClearPins = nullptr;
        click (roll, at);
        EXPECT_EQ (clicked.size(), 2u);
    }

    TEST_F (PianoRollMouse, TheOwnerMayReplaceThePatternBeforeReadingTheNote)
    {
        std::optional<GeneratedNote> seen;
        roll.onNoteClicked = [this, &seen] (const GeneratedNote& note)
        {
            // As many notes as before, so a reference into the old list would now see another note.
            auto replacement = referencePattern();
            for (auto& n : replacement.notes)
                n = makeNote (0, 100, 90, 1);
            roll.setPattern (replacement);
            seen = note;
        };
        click (roll, {450, 83});
        ASSERT_TRUE (seen.has_value());
        EXPECT_EQ (*seen, referencePattern().notes[2]);
    }

    TEST_F (PianoRollMouse, MovesOfMoreThanThreePixelsAreDrags)
    {
        struct Case
        {
            float dx, dy;
            bool drag;
        };
        const Case cases[] = {
            {3.0f, 0.0f, false},
            {3.4f, 0.0f, false}, // rounds to 3
            {2.0f, 2.0f, false}, // 2.83
            {0.0f, -4.0f, true},
            {3.6f, 0.0f, true}, // rounds to 4
            {2.9f, 2.9f, true}, // 4.10
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
            clicked.clear();
            provided = 0;
            recorder.calls = 0;
            drag (roll, {230, 23}, {230 + c.dx, 23 + c.dy});
            EXPECT_EQ (clicked.size(), c.drag ? 0u : 1u);
            EXPECT_EQ (provided, c.drag ? 1 : 0);
            EXPECT_EQ (recorder.calls, c.drag ? 1 : 0);
            EXPECT_FALSE (roll.isDragging());
        }
    }

    TEST_F (PianoRollMouse, OneGestureStartsOneDragThatEndsWithItsCallback)
    {
        const juce::Point<float> from{300, 100};
        roll.mouseDown (mouseEventAt (roll, from));
        for (float dx : {5.0f, 10.0f, 20.0f})
            roll.mouseDrag (mouseEventAt (roll, from.translated (dx, 0), from));

        EXPECT_EQ (provided, 1);
        ASSERT_EQ (recorder.calls, 1);
        EXPECT_EQ (recorder.lastPaths, juce::StringArray (blyx::dragPathFor (dragFile.getFile())));
        EXPECT_TRUE (roll.isDragging());
        expectPixels (snapshot (roll), {{100, 0, 0xffdc9636}}); // highlighted while it lasts

        ASSERT_TRUE (recorder.finished != nullptr);
        recorder.finished();
        EXPECT_FALSE (roll.isDragging());
        expectPixels (snapshot (roll), {{100, 0, 0xff433c34}});

        // A release at the press point after a drag is still no click.
        roll.mouseDown (mouseEventAt (roll, {230, 23}));
        roll.mouseDrag (mouseEventAt (roll, {240, 23}, {230, 23}));
        ASSERT_TRUE (roll.isDragging());
        roll.mouseUp (mouseEventAt (roll, {230, 23}, {230, 23}, {}));
        EXPECT_FALSE (roll.isDragging());
        EXPECT_TRUE (clicked.empty());
        recorder.finished(); // late, after the release: harmless
        EXPECT_FALSE (roll.isDragging());
    }

    TEST_F (PianoRollMouse, ADragWithoutAFileFallsBackAtOnce)
    {
        struct Case
        {
            const char* name;
            juce::File file;
        };
        const Case cases[] = {
            {"empty", juce::File()},
            {"folder", juce::File::getSpecialLocation (juce::File::tempDirectory)},
            {"missing", dragFile.getFile().getSiblingFile ("gone.mid")},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            providedFile = c.file;
            provided = 0;
            roll.mouseDown (mouseEventAt (roll, {300, 100}));
            roll.mouseDrag (mouseEventAt (roll, {310, 100}, {300, 100}));
            EXPECT_EQ (provided, 1);
            EXPECT_FALSE (roll.isDragging());
            EXPECT_EQ (recorder.calls, 0);
        }

        // No provider: no drag, and the release is no click either.
        roll.fileProvider = nullptr;
        drag (roll, {230, 23}, {240, 23});
        EXPECT_EQ (recorder.calls, 0);
        EXPECT_TRUE (clicked.empty());
    }

    TEST_F (PianoRollMouse, ADragThatOutlivesTheRollDoesNothingWhenItEnds)
    {
        auto doomed = std::make_unique<PianoRoll>();
        doomed->setSize (698, 176);
        doomed->setPattern (referencePattern());
        doomed->fileProvider = [this]
        { return dragFile.getFile(); };
        doomed->mouseDown (mouseEventAt (*doomed, {300, 100}));
        doomed->mouseDrag (mouseEventAt (*doomed, {320, 100}, {300, 100}));
        ASSERT_EQ (recorder.calls, 1);
        ASSERT_TRUE (doomed->isDragging());

        doomed.reset();
        recorder.finished(); // under AddressSanitizer a write through a stale pointer would fail here
        SUCCEED();
    }

    //==============================================================================
    TEST_F (PianoRollPaint, SettersRepaintOnlyOnChange)
    {
        int repaints = 0;
        roll.setVisible (true);
        roll.setCachedComponentImage (new RepaintCounter (repaints));
        roll.setPlayhead (0.1f);
        repaints = 0;

        auto other = referencePattern();
        other.seed = 8;

        struct Case
        {
            const char* name;
            std::function<void()> change;
            int repaints;
            float playhead;
        };
        const Case cases[] = {
            {"same pattern", [&]
             { roll.setPattern (referencePattern()); },
             0, 0.1f},
            {"other seed", [&]
             { roll.setPattern (other); },
             1, 0.1f},
            {"playhead nudged", [&]
             { roll.setPlayhead (0.1014f); },
             0, 0.1f},
            {"playhead moved", [&]
             { roll.setPlayhead (0.1016f); },
             1, 0.1016f},
            {"playhead hidden", [&]
             { roll.setPlayhead (-1.0f); },
             1, -1.0f},
            {"still hidden", [&]
             { roll.setPlayhead (-1.001f); },
             0, -1.0f},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            repaints = 0;
            c.change();
            EXPECT_EQ (repaints, c.repaints);
            EXPECT_FLOAT_EQ (roll.getPlayhead(), c.playhead);
        }
        EXPECT_EQ (roll.getPattern(), other);
        roll.setCachedComponentImage (nullptr);
    }
} // namespace
