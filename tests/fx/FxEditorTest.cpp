/*
 * Checks the plugin editor together with the real processor behind it, in a test process that
 * plays the host's part. Host state takes one path through the code: a test sets the fake play
 * head, runs an audio block so that the processor reads it, and calls the editor's timer callback
 * by hand so that the window catches up; skipping a step leaves the old state on show. Results are
 * then read as widget bounds, snapshot pixels, repaint counts, MIDI files on disk, keyboard focus
 * or saved processor state. A probe class reaches into the editor, and the fixture owns play head,
 * processor, editor and probe and takes them apart in reverse order.
 */
#include "../editor/DragRecorder.h"
#include "../editor/WidgetTestSupport.h"
#include "../processor/ProcessorTestSupport.h"

#include "editor/BlyxAudioProcessorEditor.h"
#include "editor/EditorText.h"
#include "editor/Fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace blyx
{
    // The editor's private widgets, as the live-MIDI build has them.
    class EditorProbe
    {
    public:
        // Private members are readable here only while the editor grants this class access by
        // name, so renaming it or moving it to another namespace stops the file from compiling.
        explicit EditorProbe (BlyxAudioProcessorEditor& e)
            : editor (e)
        {
        }

        juce::Component& content() { return editor.content; }
        PianoRoll& pianoRoll() { return editor.pianoRoll; }
        juce::Rectangle<int> hostStatusArea() const { return editor.hostStatusArea; }
        bool hostPlayingShown() const { return editor.hostPlayingShown; }
        // Only while the seed is being edited: the field exists no longer than that.
        juce::TextEditor& seedField() { return *editor.seedField; }
        bool seedFieldOpen() const { return editor.isSeedFieldOpen(); }
        juce::Component& seedHitArea() { return editor.seedHitArea; }
        juce::Component& gearButton() { return editor.gearButton; }
        juce::Component& newSeedButton() { return editor.newSeedButton; }
        MidiDragArea& dragArea() { return *editor.dragArea; }
        LcdSelector& styleSelector() { return *editor.styleSelector; }
        SettingsPanel& settingsPanel() { return *editor.settingsPanel; }
        const std::vector<std::unique_ptr<Knob>>& knobs() const { return editor.knobs; }
        const std::vector<std::unique_ptr<LcdSelector>>& selectors() const { return editor.selectors; }
        juce::File createDragFile() { return editor.createDragFile(); }
        void beginSeedEdit() { editor.beginSeedEdit(); }

        // A plain reference that owns nothing: the probe has to be gone before the editor is,
        // which the fixture's destructor sees to.
        BlyxAudioProcessorEditor& editor;
    };
} // namespace blyx

namespace
{
    using namespace blyx;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;

    // Colours as 0xAARRGGBB with full alpha, which is how they come back from an opaque snapshot
    // and can be compared directly.
    constexpr juce::uint32 accent = 0xffdc9636;
    constexpr juce::uint32 cardFill = 0xff161513;
    constexpr juce::uint32 cardOutline = 0xff433c34;
    constexpr juce::uint32 cream = 0xffe9dac2;
    constexpr juce::uint32 muted = 0xff8a8074;

    // Counts the repaints a component asks for: every one, and those of the whole component.
    struct RepaintCounter : juce::CachedComponentImage
    {
        // Kept apart from the counter because the component deletes the counter, while the test
        // still needs the numbers.
        struct Counts
        {
            int all = 0;
            int whole = 0;
        };

        explicit RepaintCounter (Counts& countsToUse)
            : counts (countsToUse)
        {
        }
        // JUCE paints through the cached image when one is set, so a component draws nothing while
        // a counter is installed. Take snapshots before or after counting, not during it.
        void paint (juce::Graphics&) override {}
        // The result tells JUCE whether to pass the request on to the parent. The counter has just
        // been incremented, so the comparison is true and a child's repaint also reaches the
        // counters above it.
        bool invalidateAll() override
        {
            ++counts.whole;
            return ++counts.all > 0;
        }
        // Partial requests land here, including those a child sends up, because JUCE hands a
        // parent only the child's area. That is why they leave the whole count alone.
        bool invalidate (const juce::Rectangle<int>&) override { return ++counts.all > 0; }
        void releaseResources() override {}
        Counts& counts;
    };

    bool isNear (juce::Colour actual, juce::uint32 expected, int tolerance)
    {
        return blyx::test::colourNear (actual, juce::Colour (expected), tolerance);
    }

    // The FX processor with a host around it and its editor open, sized as the host shows it.
    class FxEditorTest : public ::testing::Test
    {
    protected:
        FxEditorTest()
        {
            // The play head goes in and the processor is prepared before the editor exists, so the
            // editor is built on a processor that is ready to run blocks.
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
            editor = std::make_unique<BlyxAudioProcessorEditor> (processor);
            // JUCE ignores repaint requests on an invisible component, so without this line the
            // repaint counters would stay at zero.
            editor->setVisible (true);
            probe = std::make_unique<EditorProbe> (*editor);
        }

        ~FxEditorTest() override
        {
            // Each object refers to the one after it: the probe to the editor, the editor to the
            // processor. The play head is detached last, when no editor is left.
            probe.reset();
            editor.reset();
            processor.setPlayHead (nullptr);
        }

        // One audio block at the play head's current position.
        void runBlock (bool bypassed = false)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            // Hosts call a separate entry point for a bypassed plugin, and the timer test relies
            // on the two behaving differently.
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        }

        juce::Image snapshot() { return blyx::test::snapshot (*editor); }

        // Members are destroyed from the bottom up, so the play head has to stay declared above
        // the processor that holds a pointer to it.
        test::FakePlayHead playHead;
        BlyxAudioProcessor processor;
        std::unique_ptr<BlyxAudioProcessorEditor> editor;
        std::unique_ptr<EditorProbe> probe;
    };

    std::vector<juce::Component*> visibleChildren (juce::Component& parent)
    {
        std::vector<juce::Component*> shown;
        for (auto* child : parent.getChildren())
            if (child->isVisible())
                shown.push_back (child);
        return shown;
    }

    //==============================================================================
    TEST_F (FxEditorTest, WidgetsSitWhereTheLiveBuildPutsThem)
    {
        using R = juce::Rectangle<int>;
        // These stop the test at once on a wrong count, because the lambdas below index both
        // vectors without a check.
        ASSERT_EQ (probe->knobs().size(), 4u);
        ASSERT_EQ (probe->selectors().size(), 5u);

        struct Case
        {
            const char* what;
            juce::Component* widget;
            R bounds;
        };
        const auto knob = [this] (size_t i) -> Knob&
        { return *probe->knobs()[i]; };
        const auto selector = [this] (size_t i) -> juce::Component&
        { return *probe->selectors()[i]; };
        // The seed field exists only while it is open.
        probe->beginSeedEdit();
        // The widget addresses are taken once here, so the seed field has to stay open until the
        // loop ends. The numbers follow a grid: captions start every 120 pixels from 140, each
        // slider is inset by 8 (140 + 8 = 148) and starts below its caption (388 + 16 = 404).
        // Selectors step by 240, and the second row is shifted by half of that, from 28 to 148.
        const Case cases[] = {
            {"STYLE selector", &probe->styleSelector(), {20, 316, 180, 54}},
            {"BLYX button", &probe->newSeedButton(), {210, 316, 120, 54}},
            {"drag-out box", &probe->dragArea(), {566, 316, 174, 54}},
            {"DENSITY caption", &knob (0).caption, {140, 388, 120, 16}},
            {"LENGTH caption", &knob (1).caption, {260, 388, 120, 16}},
            {"SLIDE caption", &knob (2).caption, {380, 388, 120, 16}},
            {"SWING caption", &knob (3).caption, {500, 388, 120, 16}},
            {"DENSITY knob", &knob (0).slider, {148, 404, 104, 90}},
            {"LENGTH knob", &knob (1).slider, {268, 404, 104, 90}},
            {"SLIDE knob", &knob (2).slider, {388, 404, 104, 90}},
            {"SWING knob", &knob (3).slider, {508, 404, 104, 90}},
            {"KEY", &selector (0), {28, 506, 224, 52}},
            {"SCALE", &selector (1), {268, 506, 224, 52}},
            {"OCTAVE", &selector (2), {508, 506, 224, 52}},
            {"RANGE", &selector (3), {148, 566, 224, 52}},
            {"BARS", &selector (4), {388, 566, 224, 52}},
            {"gear", &probe->gearButton(), {464, 34, 34, 34}},
            {"seed click area", &probe->seedHitArea(), {522, 43, 206, 25}},
            {"seed field", &probe->seedField(), {520, 42, 210, 25}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            EXPECT_EQ (c.widget->getBounds(), c.bounds);
        }

        // The status box is an area and not a widget, so it is compared on its own. It spans 340
        // to 556, which leaves 10 pixels to the BLYX button ending at 330 and 10 to the drag-out
        // box starting at 566.
        EXPECT_EQ (probe->hostStatusArea(), R (340, 324, 216, 38));
    }

    TEST_F (FxEditorTest, KnobsAndSelectorsAreTheLiveBuildsOnly)
    {
        // The order counts as well as the words: other code here takes knob 0 as DENSITY and knob
        // 3 as SWING.
        const char* const captions[] = {"DENSITY", "LENGTH", "SLIDE", "SWING"};
        ASSERT_EQ (probe->knobs().size(), std::size (captions));
        for (size_t i = 0; i < std::size (captions); ++i)
            EXPECT_EQ (probe->knobs()[i]->caption.getText(), captions[i]);

        // The selectors' captions are private; their tooltips name them as well.
        const char* const tooltips[] = {
            "The root note every pattern is built from",
            "Which notes the line is allowed to use",
            "The octave you HEAR. Where a dragged clip lands is set\nseparately, under MIDI in Settings",
            "How many octaves the line is allowed to reach up",
            "Loop length. Bars after the first are variations of bar one,\nnot separate rolls",
        };
        ASSERT_EQ (probe->selectors().size(), std::size (tooltips));
        for (size_t i = 0; i < std::size (tooltips); ++i)
            EXPECT_EQ (probe->selectors()[i]->getTooltip(), tooltips[i]);

        // The only text button on the canvas is BLYX: no PREVIEW (or STOP) and no DRUMS.
        for (auto* child : probe->content().getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                EXPECT_EQ (button, &probe->newSeedButton()) << button->getButtonText();
    }

    TEST_F (FxEditorTest, HeaderShowsFourGlyphsAndLeavesTwoSlotsEmpty)
    {
        using R = juce::Rectangle<int>;
        // Slots are 24 wide with 3 between them, hence the step of 27: 623, 650, 677, 704. The two
        // empty slots checked at the end continue the row to the left, at 596 and 569.
        const std::pair<int, R> expected[] = {
            {0, {623, 25, 24, 18}},
            {1, {650, 25, 24, 18}},
            {2, {677, 25, 24, 18}},
            {3, {704, 25, 24, 18}},
        };

        // Filled in child order, so the comparison also fixes the order in which the glyph buttons
        // sit in the canvas.
        std::vector<std::pair<int, R>> shown;
        for (auto* child : probe->content().getChildren())
            if (auto* glyph = dynamic_cast<GlyphButton*> (child))
            {
                // Checked for hidden buttons too. A button with glyph 4 may exist, but it has to
                // be hidden, since the visible ones must be exactly 0 to 3.
                EXPECT_LE (glyph->getGlyph(), 4) << "the follow and mute glyphs are not built";
                if (glyph->isVisible())
                    shown.emplace_back (glyph->getGlyph(), glyph->getBounds());
            }
        // A wrong count has to end the test here, because the loop uses the index on both lists.
        ASSERT_EQ (shown.size(), std::size (expected));
        for (size_t i = 0; i < shown.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (shown[i].first, expected[i].first);
            EXPECT_EQ (shown[i].second, expected[i].second);
        }

        for (const auto slot : {R (569, 25, 24, 18), R (596, 25, 24, 18)})
            for (auto* child : visibleChildren (probe->content()))
                EXPECT_FALSE (child->getBounds().intersects (slot)) << child->getName() << " in slot " << slot.toString();
    }

    //==============================================================================
    TEST (FxBadge, StartsRightOfTheLogoWordButNeverPastTheLogoArea)
    {
        struct Case
        {
            int logoTextWidth, logoAreaRight, left;
        };
        // The expected values follow the smaller of text width + 38 and area right - 58. With 300
        // in 420 that is min (338, 362) = 338; with 325 it is min (363, 362) = 362. In the last
        // row the narrower area decides: 250 + 38 = 288, but 300 - 58 = 242.
        const Case cases[] = {
            {300, 420, 338},
            {0, 420, 38},
            {324, 420, 362}, // ends exactly at the edge
            {325, 420, 362}, // one more would pass it
            {400, 420, 362},
            {250, 300, 242},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.logoTextWidth) + " in " + juce::String (c.logoAreaRight));
            EXPECT_EQ (fxBadgeLeft (c.logoTextWidth, c.logoAreaRight), c.left);
        }
    }

    TEST_F (FxEditorTest, BadgeSitsWhereTheLogoFontPutsIt)
    {
        // The width is cut to a whole number before it goes in, so the expected left edge is a
        // whole pixel and the probes below can sit right beside it.
        const int w = (int) qzr::Fonts::bold (78.0f).getStringWidthFloat ("BLYX");
        const int left = fxBadgeLeft (w, 420);
        const auto image = snapshot();

        struct Case
        {
            int x, y;
            bool badge;
        };
        // Each pair straddles one edge: the badge covers columns left to left + 57 and rows 30 to
        // 63, so it is 58 by 34. Probes sit near the middle of an edge, where the shape of the
        // corners has no influence.
        const Case cases[] = {
            {left, 47, true},
            {left - 1, 47, false},
            {left + 57, 47, true},
            {left + 58, 47, false},
            {left + 29, 30, true},
            {left + 29, 29, false},
            {left + 29, 63, true},
            {left + 29, 64, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
            EXPECT_EQ (isNear (image.getPixelAt (c.x, c.y), accent, 6), c.badge) << image.getPixelAt (c.x, c.y).toString();
        }

        // "FX" sits in the middle of the badge in its own dark ink.
        bool inkFound = false;
        // Walks along one row through the letters and stops at the first hit. The wider tolerance
        // of 12 allows for smoothed glyph edges.
        for (int x = left + 10; x < left + 48 && ! inkFound; ++x)
            inkFound = isNear (image.getPixelAt (x, 47), 0xff1d1408, 12);
        EXPECT_TRUE (inkFound);
    }

    TEST_F (FxEditorTest, TaglineNamesTheLiveOutput)
    {
        const auto image = snapshot();
        const auto font = qzr::Fonts::bold (17.0f);

        // The accent text of the tagline row ends where the text does.
        int rightmost = -1;
        // Only the tagline's rows, and columns up to 420, are searched, so accent pixels elsewhere
        // in the window cannot move the result.
        for (int y = 80; y < 102; ++y)
            for (int x = 20; x < 420; ++x)
                if (isNear (image.getPixelAt (x, y), accent, 24))
                    rightmost = std::max (rightmost, x);

        const float full = font.getStringWidthFloat ("BASSLINES ON TAP. LIVE MIDI OUT.");
        // The search covers 400 columns. A wider text would run out of it, and the measured end
        // would say nothing about the text.
        ASSERT_LT (full, 400.0f);
        // Rules out a tagline that stops after its first sentence: accent pixels have to reach at
        // least 20 pixels beyond that sentence's width.
        EXPECT_GT (rightmost, 20.0f + font.getStringWidthFloat ("BASSLINES ON TAP.") + 20.0f);
        EXPECT_NEAR (rightmost, 20.0f + full, 5.0f);
    }

    TEST_F (FxEditorTest, StatusBoxShowsTheHostState)
    {
        struct Case
        {
            bool playing;
            juce::uint32 light;
            juce::uint32 text;
            float textWidth;
        };
        const auto font = qzr::Fonts::semiBold (13.0f);
        // The stopped light is a half-transparent colour, and a snapshot holds only the blended
        // result, so the expected value is the same blend over the card fill. Stopped comes twice
        // to show that the box also returns from playing.
        const Case cases[] = {
            {false, juce::Colour (cardFill).overlaidWith (juce::Colour (0x808a8074)).getARGB(), muted, font.getStringWidthFloat ("HOST STOPPED")},
            {true, accent, cream, font.getStringWidthFloat ("HOST PLAYING")},
            {false, juce::Colour (cardFill).overlaidWith (juce::Colour (0x808a8074)).getARGB(), muted, font.getStringWidthFloat ("HOST STOPPED")},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.playing ? "playing" : "stopped");
            // The order matters: the block carries the play head's state into the processor, the
            // timer callback carries it into the editor, and only then does a snapshot show it.
            playHead.playing = c.playing;
            runBlock();
            editor->timerCallback();
            const auto image = snapshot();

            // The outline is probed at the box's first and last column, 340 and 340 + 216 - 1 =
            // 555. The fill at 353 and 368 shows that the light ends on both sides before the text
            // begins.
            blyx::test::expectPixels (image, {{345, 330, cardFill}, {340, 343, cardOutline}, {555, 343, cardOutline}, {353, 342, cardFill}, {368, 342, cardFill}});
            // A block of 6 by 6 pixels inside the light, well away from its smoothed rim.
            for (int y = 340; y <= 345; ++y)
                for (int x = 358; x <= 363; ++x)
                    EXPECT_TRUE (isNear (image.getPixelAt (x, y), c.light, 6)) << x << ", " << y;

            // Start values that no real text gives: if nothing matches, left stays at 1000 and
            // right at -1, and the position checks fail.
            int textPixels = 0, creamPixels = 0, left = 1000, right = -1;
            // Starts at 370, to the right of the light, so that the light's own colour cannot be
            // counted as text.
            for (int y = 324; y < 362; ++y)
                for (int x = 370; x < 556; ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    creamPixels += isNear (pixel, cream, 12) ? 1 : 0;
                    if (isNear (pixel, c.text, 12))
                    {
                        ++textPixels;
                        left = std::min (left, x);
                        right = std::max (right, x);
                    }
                }
            EXPECT_GT (textPixels, 20);
            // Cream is counted in both states, so a stopped box with any cream left in it fails as
            // well.
            EXPECT_EQ (creamPixels > 0, c.playing);
            EXPECT_GE (left, 378);
            EXPECT_LE (left, 381);
            // The right end depends on the wording through its measured width, so the wrong
            // caption in the right colour would show up here when its width differs.
            EXPECT_NEAR (right, 378.0f + c.textWidth, 3.0f);
        }
    }

    //==============================================================================
    TEST_F (FxEditorTest, TimerFollowsTheHostAndRepaintsOnlyOnChange)
    {
        RepaintCounter::Counts all, canvas, roll;
        // The component takes ownership of the counter. The three are nested: a repaint of the
        // roll passes through the canvas to the editor, and each level counts it.
        editor->setCachedComponentImage (new RepaintCounter (all));
        probe->content().setCachedComponentImage (new RepaintCounter (canvas));
        probe->pianoRoll().setCachedComponentImage (new RepaintCounter (roll));

        struct Step
        {
            const char* what;
            std::function<void()> host;
            bool playing;
            int canvasRepaints;
            int rollRepaints;
        };
        const auto block = [this] (bool playing, double ppq)
        {
            // Copies the values, because this inner function runs long after the call that made it
            // has returned.
            return [this, playing, ppq]
            {
                playHead.playing = playing;
                playHead.ppq = ppq;
                runBlock();
            };
        };
        // The steps form one sequence, and the expected repaints are differences from the step
        // before. From beat 1.0 to 1.5 only the roll changes; a start or stop changes the status
        // box too, so canvas and roll are each repainted once. A move of 0.002 beats is too small
        // to repaint anything.
        const Step steps[] = {
            {"stopped, first tick", block (false, 0.0), false, 0, 0},
            {"stopped, next block", block (false, 0.5), false, 0, 0},
            {"host starts at beat 1", block (true, 1.0), true, 1, 1},
            {"no block since", [] {}, true, 0, 0},
            {"a move below the resolution", block (true, 1.002), true, 0, 0},
            {"half a beat on", block (true, 1.5), true, 0, 1},
            {"host stops", block (false, 1.5), false, 1, 1},
            {"stopped again", block (false, 1.5), false, 0, 0},
            {"host plays again", block (true, 2.25), true, 1, 1},
            {"bypassed", [this]
             { runBlock (true); },
             false, 1, 1},
            {"no song position", [this]
             {
                 // The play head says it is playing but gives no position, and the processor has
                 // to count that as stopped. Nothing is repainted, because the bypassed step
                 // already left the editor showing a stopped host.
                 playHead.playing = true;
                 playHead.reportsPosition = false;
                 runBlock();
             },
             false, 0, 0},
        };

        for (const auto& s : steps)
        {
            SCOPED_TRACE (s.what);
            s.host();
            // Cleared after the block and before the timer callback, so that only the repaints of
            // the callback itself are counted.
            all = {};
            canvas = {};
            roll = {};

            editor->timerCallback();

            EXPECT_EQ (processor.isHostPlaying(), s.playing);
            EXPECT_EQ (probe->hostPlayingShown(), s.playing);
            // Only whole repaints count for the canvas, since a repaint of the roll also arrives
            // here as a partial one. For the roll, partial and whole requests both count.
            EXPECT_EQ (canvas.whole, s.canvasRepaints);
            EXPECT_EQ (roll.all, s.rollRepaints);
            // Nothing else asks for a repaint: the window's total is the two of them.
            EXPECT_EQ (all.all, s.canvasRepaints + s.rollRepaints);
            // Requests from children arrive at the editor as areas, so a whole one could only come
            // from the editor repainting itself.
            EXPECT_EQ (all.whole, 0);
            if (s.playing)
            {
                // Makes sure the phase has left zero; otherwise the next check could pass with two
                // values that were never set.
                EXPECT_GT (processor.getLoopPhase(), 0.01f);
                // The tolerance leaves room for the move that was too small to repaint, after
                // which the roll still shows the earlier position.
                EXPECT_NEAR (probe->pianoRoll().getPlayhead(), processor.getLoopPhase(), 0.0015f);
            }
            else
            {
                // With the host stopped, the roll holds -1, a value outside the loop, in place of
                // a position.
                EXPECT_EQ (probe->pianoRoll().getPlayhead(), -1.0f);
            }
        }

        // Passing null deletes the counters. This has to happen before the test ends: the counts
        // are locals, while the fixture keeps the editor alive a little longer, and a late repaint
        // would write to counts that are gone.
        probe->pianoRoll().setCachedComponentImage (nullptr);
        probe->content().setCachedComponentImage (nullptr);
        editor->setCachedComponentImage (nullptr);
    }

    //==============================================================================
    struct WrittenFile
    {
        std::vector<std::pair<int, int>> notes; // (tick, note) of each note-on
        int microsPerQuarter = 0;
    };

    WrittenFile readBack (const juce::File& file)
    {
        // Returned as it stands when the file cannot be opened or parsed, or does not have exactly
        // one track. Callers expect notes or a positive tempo, so the empty result fails their
        // comparison.
        WrittenFile written;
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        if (! in.openedOk() || ! midi.readFrom (in) || midi.getNumTracks() != 1)
            return written;

        const auto& track = *midi.getTrack (0);
        for (const auto* event : track)
        {
            // Time stamps are still in ticks here, as the file stores them, and can be compared
            // with a pattern's start ticks without conversion.
            const auto& m = event->message;
            if (m.isNoteOn())
                written.notes.emplace_back ((int) m.getTimeStamp(), m.getNoteNumber());
            else if (m.isTempoMetaEvent())
                written.microsPerQuarter = (int) std::lround (m.getTempoSecondsPerQuarterNote() * 1.0e6);
        }
        // Notes that share a tick may be stored in any order, so this list and the one from the
        // pattern are both sorted before they are compared.
        std::sort (written.notes.begin(), written.notes.end());
        return written;
    }

    // Reduces a pattern to the same (tick, note) pairs as the file reader. Length and velocity are
    // left out, so the comparison says nothing about them.
    std::vector<std::pair<int, int>> notesOf (const Pattern& pattern)
    {
        std::vector<std::pair<int, int>> notes;
        for (const auto& n : pattern.notes)
            notes.emplace_back (n.startTick, n.note);
        std::sort (notes.begin(), notes.end());
        return notes;
    }

    TEST_F (FxEditorTest, DraggedLineKeepsItsOwnPitchesWhateverOctaveAndRange)
    {
        // The lookup gives null for an unknown ID, so this states that the processor has no such
        // parameter.
        EXPECT_EQ (processor.parameters.getParameter ("dragOctave"), nullptr);

        struct Case
        {
            int octave, range;
        };
        // These are choice indices, not octave numbers. The mix changes octave and range together
        // and apart.
        const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {0, 2}};

        std::set<int> lowestNotes;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.octave) + " / " + juce::String (c.range));
            processor.setChoiceIndex ("baseOctave", c.octave);
            processor.setChoiceIndex ("octaveRange", c.range);
            // Lets the message loop run after the two changes, so that work they post to it is
            // done before the pattern is read.
            test::pumpMessagesFor (30);

            const auto pattern = processor.getLatestPattern();
            ASSERT_FALSE (pattern.notes.empty());
            const auto notes = notesOf (pattern);
            // The pairs are ordered by tick first, so the lowest pitch has to be searched for by
            // the second value. The check for an empty pattern above is what allows the result to
            // be dereferenced.
            lowestNotes.insert (std::min_element (notes.begin(), notes.end(), [] (auto& a, auto& b)
                                                  { return a.second < b.second; })
                                    ->second);

            const auto file = probe->createDragFile();
            ASSERT_TRUE (file.existsAsFile());
            // Holds the file against the pattern read before the export: the pitches have to
            // arrive unshifted, whatever the two choices are.
            EXPECT_EQ (readBack (file).notes, notesOf (pattern));
        }
        // The choices moved the line, so the files above held different pitches.
        EXPECT_GT (lowestNotes.size(), 1u);
    }

    TEST_F (FxEditorTest, DraggedFileCarriesTheLastHostTempo)
    {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        constexpr double inf = std::numeric_limits<double>::infinity();
        struct Case
        {
            const char* what;
            bool reports;
            double bpm;
            double written;
        };
        // In order: each case sees what the ones before it reported.
        const Case cases[] = {
            {"nothing reported yet", false, 0.0, 126.0},
            {"120 reported", true, 120.0, 120.0},
            {"then a block without a tempo", false, 0.0, 120.0},
            {"not a number", true, nan, 126.0},
            {"infinite", true, inf, 126.0},
            {"the slowest in range", true, 20.0, 20.0},
            {"too fast", true, 400.5, 126.0},
            {"the fastest in range", true, 400.0, 400.0},
            {"too slow", true, 19.99, 126.0},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            // An empty optional stands for a host that gives no tempo. That differs from a bad
            // value: no tempo keeps the last 120, while a reported NaN, infinity, 19.99 or 400.5
            // leads to 126. The limits 20 and 400 themselves are accepted.
            playHead.bpm = c.reports ? std::optional<double> (c.bpm) : std::nullopt;
            // The first case runs no block, so the file is written before the processor has seen
            // any play head. Comparing the pointers is enough, as both come from the same array.
            if (c.what != cases[0].what)
                runBlock();

            const auto file = probe->createDragFile();
            ASSERT_TRUE (file.existsAsFile());
            // A MIDI file stores tempo as whole microseconds per quarter note: 120 gives 500000,
            // and 126 gives 476190.48, rounded to 476190.
            EXPECT_EQ (readBack (file).microsPerQuarter, (int) std::lround (60000000.0 / c.written));
        }
    }

    //==============================================================================
    TEST_F (FxEditorTest, ConsumesNoKey)
    {
        const juce::KeyPress keys[] = {
            juce::KeyPress (juce::KeyPress::spaceKey),
            juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0),
            juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0),
            juce::KeyPress (juce::KeyPress::returnKey),
            juce::KeyPress (juce::KeyPress::escapeKey),
            juce::KeyPress ('a'),
        };
        for (const auto& key : keys)
        {
            SCOPED_TRACE (key.getTextDescription());
            // A true result would mean the key was used up here. False lets it travel on, for
            // instance to a host that starts and stops with the space bar.
            EXPECT_FALSE (editor->keyPressed (key));
        }
    }

    TEST_F (FxEditorTest, ReturnInTheSeedFieldLeavesNothingFocused)
    {
        test::FocusedWindow window;
        window.setBounds (editor->getLocalBounds());
        window.addAndMakeVisible (*editor);
        window.setVisible (true);
        // Gives the window a native peer. Keyboard focus needs a component that is really showing,
        // which the next check confirms.
        window.addToDesktop (0);
        ASSERT_TRUE (editor->isShowing());

        struct Case
        {
            const char* typed;
            int seed;
        };
        // An empty text keeps the seed the case before it set.
        const Case cases[] = {{"4242", 4242}, {"0", 1}, {"", 1}};

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.typed);
            probe->beginSeedEdit();
            // The field really had the keyboard, so giving it away is what is being tested.
            ASSERT_TRUE (probe->seedField().hasKeyboardFocus (false));
            // Keys go in as a host delivers them: to the window's peer, which hands them to the
            // component that holds the focus.
            auto* peer = window.getPeer();
            // One backspace has to clear the whole old seed, which works only if the text is
            // selected when the field opens. The check after typing would find leftover digits.
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
            for (auto ch : juce::String (c.typed))
                peer->handleKeyPress (juce::KeyPress ((int) ch, {}, ch));
            EXPECT_EQ (probe->seedField().getText(), c.typed);
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            // The field answers Return with a message of its own.
            EXPECT_TRUE (test::pumpMessagesUntil ([this]
                                                  { return ! probe->seedFieldOpen(); }));

            // The text 0 ends up as seed 1, and the empty text leaves that 1 in place.
            EXPECT_EQ (processor.seed.load(), c.seed);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            // Focus may rest nowhere or outside the editor. The editor itself or any component
            // inside it would catch the keys that follow.
            EXPECT_TRUE (focused == nullptr || ! (focused == editor.get() || editor->isParentOf (focused)))
                << (focused != nullptr ? focused->getName() : juce::String());
            EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
            EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
        }

        // The fixture owns the editor and the window is a local, so the two are separated before
        // the window is destroyed.
        window.removeChildComponent (editor.get());
    }

    TEST_F (FxEditorTest, BlyxPressedWhileASeedIsTypedDropsTheTextRollsOnceAndLeavesNothingFocused)
    {
        test::FocusedWindow window;
        window.setBounds (editor->getLocalBounds());
        window.addAndMakeVisible (*editor);
        window.setVisible (true);
        window.addToDesktop (0);
        ASSERT_TRUE (editor->isShowing());
        auto* peer = window.getPeer();
        // Clicks are sent to the window, so a widget's centre has to be converted from its own
        // coordinates into the window's.
        const auto centreOf = [&] (juce::Component& c)
        { return window.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); };

        processor.setSeed (4242);
        // Counted after the seed is set, so that the later comparisons see only what the click on
        // the button adds.
        const auto entries = processor.rollStore.history.size();

        test::clickThroughPeer (window, centreOf (probe->seedHitArea()));
        ASSERT_TRUE (probe->seedField().hasKeyboardFocus (false));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
        for (auto ch : juce::String ("5555"))
            peer->handleKeyPress (juce::KeyPress ((int) ch, {}, ch));
        ASSERT_EQ (probe->seedField().getText(), "5555");

        test::clickThroughPeer (window, centreOf (probe->newSeedButton()));
        EXPECT_FALSE (probe->seedFieldOpen());
        // A seed of 5555 would mean the typed text was taken over, and 4242 that nothing was
        // rolled. One more history entry shows that the click rolled once.
        const int rolled = processor.seed.load();
        EXPECT_NE (rolled, 4242);
        EXPECT_NE (rolled, 5555);
        EXPECT_EQ (processor.rollStore.history.size(), entries + 1);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused == nullptr || ! (focused == editor.get() || editor->isParentOf (focused)))
            << (focused != nullptr ? focused->getName() : juce::String());

        // A Return that arrives late must find no field to commit. The message loop runs
        // afterwards so that a delayed commit or a second roll would show in the two checks below.
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        test::pumpMessagesFor (20);
        EXPECT_EQ (processor.seed.load(), rolled);
        EXPECT_EQ (processor.rollStore.history.size(), entries + 1);

        window.removeChildComponent (editor.get());
    }

    TEST_F (FxEditorTest, DragBoxShowsItsDropCaptionWhole)
    {
        const juce::String caption ("DROP IT IN YOUR DAW");
        auto glyphs = MidiDragArea::layOutLabel (caption, {42.5f, 0.5f, 115.0f, 53.0f});
        // Reads the laid-out characters back as text, which would expose a caption shortened with
        // dots or missing its last letters.
        juce::String drawn;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            drawn += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        EXPECT_EQ (drawn, caption);

        // Has to exist before the mouse moves, so that it is there to record the drag the gesture
        // starts.
        test::DragRecorder recorder;
        auto& box = probe->dragArea();
        ASSERT_EQ (box.getBounds(), juce::Rectangle<int> (566, 316, 174, 54));
        const juce::Point<float> from (80.0f, 27.0f);
        box.mouseDown (test::mouseEventAt (box, from));
        box.mouseDrag (test::mouseEventAt (box, from + juce::Point<float> (10.0f, 0.0f), from, juce::ModifierKeys::leftButtonModifier, 1, true));
        ASSERT_TRUE (box.isDragging());
        ASSERT_EQ (recorder.drags.size(), 1u);

        // Cream text from the left of the text area to its right edge, ending in the W.
        const auto image = test::snapshot (box);
        // Searches from x = 37 to the right edge (37 + 137 = 174), which leaves out the left part
        // of the box. The bounds expected below match the label area used above, from 42.5 to 42.5
        // + 115 = 157.5.
        const auto text = test::boundsOfColour (image, {37, 0, 137, 54}, juce::Colour (cream), 24);
        EXPECT_GE (text.getX(), 42);
        EXPECT_LE (text.getX(), 45);
        EXPECT_GE (text.getRight(), 154);
        EXPECT_LE (text.getRight(), 158);
        EXPECT_TRUE (test::endsInALetter (image, text, juce::Colour (cream), 24));
    }

    TEST_F (FxEditorTest, DropMessageShowsOverThePianoRollAndTheStatusBoxStaysClear)
    {
        // Only the path is handed over; this test does not create the file.
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bass.mid");
        const auto roll = probe->pianoRoll().getBounds();
        editor->fileDragEnter ({file.getFullPathName()}, 10, 10);
        // Taken between enter and exit, because the message belongs to a drag that is still over
        // the window.
        const auto image = snapshot();
        editor->fileDragExit ({file.getFullPathName()});

        // A mask of where the message should be: the same text, font and centring drawn in white
        // on a transparent image. Pixels with alpha 255 lie fully inside a letter, so smoothed
        // edges stay out of the comparison.
        juce::Image coverage (juce::Image::ARGB, 760, 672, true);
        {
            juce::Graphics g (coverage);
            g.setColour (juce::Colours::white);
            g.setFont (qzr::Fonts::bold (15.0f));
            g.drawText ("DROP A MIDI FILE TO VARY IT", juce::Rectangle<float> (0.0f, 0.0f, 760.0f, 448.0f), juce::Justification::centred, true);
        }
        int covered = 0, inAccent = 0;
        for (int y = roll.getY(); y < roll.getBottom(); ++y)
            for (int x = roll.getX(); x < roll.getRight(); ++x)
                if (coverage.getPixelAt (x, y).getAlpha() == 255)
                {
                    ++covered;
                    inAccent += isNear (image.getPixelAt (x, y), accent, 40) ? 1 : 0;
                }
        // Without this check, an empty mask would make the comparison below pass as 0 equals 0.
        EXPECT_GT (covered, 100);
        EXPECT_EQ (inAccent, covered);

        // The status box is painted after the tint, in its own colours.
        blyx::test::expectPixels (image, {{345, 330, cardFill}, {353, 342, cardFill}, {548, 350, cardFill}}, 1);
    }

    //==============================================================================
    TEST_F (FxEditorTest, SettingsPanelCannotReachADragOctaveOrFollowSetting)
    {
        auto& panel = probe->settingsPanel();
        // An empty function object converts to false, so these two say that no handler is
        // attached, while the four below must have one.
        EXPECT_FALSE ((bool) panel.onFollowProjectChanged);
        EXPECT_FALSE ((bool) panel.onDragOctaveChanged);
        EXPECT_TRUE ((bool) panel.onClose && (bool) panel.onThemeChanged && (bool) panel.onTooltipsChanged && (bool) panel.onPanelScaleChanged);

        juce::MemoryBlock before;
        processor.getStateInformation (before);

        // Even a click that no user can make, on the hidden buttons, reaches nothing.
        std::vector<juce::Button*> unreachable{&panel.followProjectButton, &panel.midiTabButton};
        for (auto& b : panel.dragOctaveButtons)
            unreachable.push_back (b.get());
        for (auto* button : unreachable)
        {
            // The click is delivered later through the message loop, so each one is given time to
            // arrive before the next.
            button->triggerClick();
            test::pumpMessagesFor (5);
        }
        panel.showTab (SettingsPanel::displayTab);
        // Runs the timer once before the second reading, so that a change it might carry from the
        // panel to the processor would be included.
        editor->timerCallback();

        juce::MemoryBlock after;
        processor.getStateInformation (after);
        EXPECT_EQ (before, after);

        // The editor never shows a drag octave or a follow setting in the panel.
        panel.showFollowProject (false);
        // Puts the toggles back after the clicks above, with -1 selecting none of the octave
        // buttons. If the timer callback set any of them again, the checks below would fail.
        panel.showDragOctave (-1);
        editor->timerCallback();
        EXPECT_FALSE (panel.followProjectButton.getToggleState());
        for (auto& b : panel.dragOctaveButtons)
            EXPECT_FALSE (b->getToggleState());
        EXPECT_FALSE (panel.followProjectButton.isVisible());
    }
} // namespace
