/*
 * Drives a real editor on a real processor and checks what the window does as a whole: its size
 * and layout, its painted pixels, its tooltips, its refresh timer, its keys and the order in which
 * it is torn down. Most tests open the window through the fixture, act on it by calling a widget's
 * callback, a drop handler or the timer directly, and then read bounds, states or a snapshot
 * through EditorProbe. Pixel and layout checks use the coordinates of the unscaled 760 × 672
 * canvas, so they need a panel scale of 1. Tests that compare exact background colours drop the
 * grain first. Changes made on the processor's flags reach the widgets only when the timer
 * callback runs, which is why the tests call it by hand.
 */
#include "EditorTestSupport.h"
#include "editor/Fonts.h"

#include <cmath>
#include <limits>

namespace
{
    using blyx::EditorProbe;
    using namespace blyx::test;
    using Rect = juce::Rectangle<int>;

    // A NaN compares false with every number, so a clamp made of less-than and greater-than checks
    // alone would hand it through unchanged. That is why it gets cases of its own beside the
    // infinities.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    //==============================================================================
    TEST_F (EditorTest, StoredPanelScaleOpensAtItsSizeOrAtOneWhenUnusable)
    {
        // A stored scale is used only when it lies from 0.75 to 1.25, ends included; anything else
        // opens at 1, not at the nearer end. So 0.7499 gives 760 × 672, while 0.75 gives 0.75 ·
        // 760 = 570 by 0.75 · 672 = 504.
        struct Case
        {
            float stored;
            int width, height;
        };
        const Case cases[] = {
            {0.75f, 570, 504},
            {1.0f, 760, 672},
            {1.25f, 950, 840},
            {notANumber, 760, 672},
            {infinity, 760, 672},
            {-infinity, 760, 672},
            {0.5f, 760, 672},
            {0.7499f, 760, 672},
            {1.2501f, 760, 672},
            {2.0f, 760, 672},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.stored));
            // Written before the window opens, because the case is what an opening editor makes of
            // a scale already in the processor.
            processor->uiScale = c.stored;
            auto& e = openEditor();

            EXPECT_EQ (e.getWidth(), c.width);
            EXPECT_EQ (e.getHeight(), c.height);
            // The content keeps its unscaled bounds at each scale. Only the editor's own size
            // changes, so the layout inside never has to deal with the scale.
            EXPECT_EQ (EditorProbe::content (e).getBounds(), Rect (0, 0, 760, 672));
            // The old editor has to go before the next pass: openEditor builds the new one before
            // the assignment destroys the old, so two editors would otherwise share the processor
            // for a moment.
            editor.reset();
        }
    }

    TEST_F (EditorTest, PanelScaleFromTheSettingsIsClampedAndStored)
    {
        // Unlike a stored scale, a chosen one is pulled to the nearer end of the range: 0.5
        // becomes 0.75 here, where the same value read from the store opens at 1. The clamped
        // value is the one that must be stored, so that the next window accepts it.
        struct Case
        {
            float chosen, stored;
            int width, height;
        };
        const Case cases[] = {
            {0.5f, 0.75f, 570, 504},
            {0.75f, 0.75f, 570, 504},
            {1.0f, 1.0f, 760, 672},
            {1.25f, 1.25f, 950, 840},
            {2.0f, 1.25f, 950, 840},
        };

        auto& e = openEditor();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.chosen));
            // The settings panel reports a choice through this callback. Calling it directly takes
            // the same path into the editor without needing the panel to be open or a mouse.
            EditorProbe::settingsPanel (e).onPanelScaleChanged (c.chosen);

            EXPECT_FLOAT_EQ (processor->uiScale.load(), c.stored);
            EXPECT_EQ (e.getWidth(), c.width);
            EXPECT_EQ (e.getHeight(), c.height);
            EXPECT_EQ (EditorProbe::content (e).getBounds(), Rect (0, 0, 760, 672));
            // These two matrix entries are the horizontal and vertical scale factors. Both are
            // checked, as a transform that scaled one axis only would still leave the content's
            // own bounds at 760 × 672.
            EXPECT_FLOAT_EQ (EditorProbe::content (e).getTransform().mat00, c.stored);
            EXPECT_FLOAT_EQ (EditorProbe::content (e).getTransform().mat11, c.stored);
        }

        // The direct call clamps as well.
        e.setPanelScale (0.5f);
        // The last case of the loop left the window 950 wide, so both direct calls have to change
        // the size, first down to 570 and then back up to 950.
        EXPECT_EQ (e.getBounds().getWidth(), 570);
        e.setPanelScale (2.0f);
        EXPECT_EQ (e.getBounds().getWidth(), 950);
    }

    TEST_F (EditorTest, PanelScaleClampsInfinitiesToTheNearerEndAndNotANumberToOne)
    {
        // The infinities have a nearer end and go to it; NaN has none and goes to 1. The largest
        // and lowest finite floats show that ordinary huge values take the same route as the
        // infinities.
        struct Case
        {
            const char* name;
            float chosen, clamped;
            int width, height;
        };
        const Case cases[] = {
            {"+inf", infinity, 1.25f, 950, 840},
            {"-inf", -infinity, 0.75f, 570, 504},
            {"NaN", notANumber, 1.0f, 760, 672},
            {"largest float", std::numeric_limits<float>::max(), 1.25f, 950, 840},
            {"lowest float", std::numeric_limits<float>::lowest(), 0.75f, 570, 504},
        };

        auto& e = openEditor();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // The static clamp is checked by itself first, so that a wrong size further down can
            // be told from a wrong clamp.
            EXPECT_FLOAT_EQ (blyx::BlyxAudioProcessorEditor::clampedPanelScale (c.chosen), c.clamped);

            // Start each case from a size the case does not give, so the call must change it.
            e.setPanelScale (c.clamped == 1.0f ? 0.75f : 1.0f);
            e.setPanelScale (c.chosen);
            EXPECT_EQ (e.getWidth(), c.width);
            EXPECT_EQ (e.getHeight(), c.height);
            EXPECT_FLOAT_EQ (EditorProbe::content (e).getTransform().mat00, c.clamped);

            // The direct call has just reached the expected size, so the window is moved away once
            // more. Otherwise the settings route could do nothing and still pass. For a case that
            // clamps to 1 the starting scale is 0.75, for the others it is 1.
            e.setPanelScale (c.clamped == 1.0f ? 0.75f : 1.0f);
            EditorProbe::settingsPanel (e).onPanelScaleChanged (c.chosen);
            EXPECT_FLOAT_EQ (processor->uiScale.load(), c.clamped);
            EXPECT_EQ (e.getWidth(), c.width);
            EXPECT_EQ (e.getHeight(), c.height);
        }
    }

    //==============================================================================
    // Records, at the moment a widget is destroyed, what the editor had already let go of.
    struct DeathWatch : juce::ComponentListener
    {
        // Both objects are held by reference and must outlive the widgets being watched. The
        // editor is read while it is being destroyed, which works because its member widgets die
        // before its base classes, the timer among them.
        DeathWatch (blyx::BlyxAudioProcessorEditor& e, blyx::BlyxAudioProcessor& p)
            : editorToWatch (e)
            , processorToWatch (p)
        {
        }

        void componentBeingDeleted (juce::Component& component) override
        {
            // Called from the destructor of a watched widget. The flags gather with |=, so a
            // single death at which the timer still ran or the callback was still set is kept,
            // whatever the later deaths find.
            ++deaths;
            timerRunningAtADeath |= editorToWatch.isTimerRunning();
            onChangeSetAtADeath |= processorToWatch.rollStore.onChange != nullptr;
            // The listener takes itself off the dying widget, so no further event of that widget
            // can reach it and each one is counted once. JUCE's listener lists allow a removal
            // during a call.
            component.removeComponentListener (this);
        }

        blyx::BlyxAudioProcessorEditor& editorToWatch;
        blyx::BlyxAudioProcessor& processorToWatch;
        // With no deaths at all both flags would stay false, so they mean something only together
        // with this count.
        int deaths = 0;
        bool timerRunningAtADeath = false;
        bool onChangeSetAtADeath = false;
    };

    TEST_F (EditorTest, TooltipWindowLivesOnlyWhileThePointerIsOverTheWindow)
    {
        auto& e = openEditor();
        // The editor watches the pointer through this listener. The test feeds it enter and exit
        // events at chosen positions in the editor's coordinates, and so needs no real pointer.
        auto& watch = EditorProbe::pointerWatch (e);
        ASSERT_EQ (EditorProbe::tooltipWindow (e), nullptr);

        // One event and the state expected after it: `enter` picks the callback, `at` is where the
        // pointer is by then.
        struct Step
        {
            const char* what;
            bool enter;
            juce::Point<float> at;
            bool exists;
        };
        // The steps build on each other and must stay in this order. An exit whose position is
        // still inside only means that the pointer went on to another widget, so the tooltip
        // window stays; an exit outside removes it. The edges are exact: (759, 671) is the last
        // pixel inside and (760, 672) the first point beyond the corner. The late exit arrives
        // when the window is already gone and must change nothing.
        const Step steps[] = {
            {"enter a widget", true, {100.0f, 300.0f}, true},
            {"pass on to the next widget", false, {101.0f, 300.0f}, true},
            {"enter the next widget", true, {102.0f, 300.0f}, true},
            {"leave through the left edge", false, {-1.0f, 300.0f}, false},
            {"a late exit outside", false, {800.0f, 300.0f}, false},
            {"come back", true, {759.0f, 671.0f}, true},
            {"leave through the bottom right corner", false, {760.0f, 672.0f}, false},
            {"come back again", true, {5.0f, 5.0f}, true},
            {"leave through the top", false, {5.0f, -0.5f}, false},
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);
            const auto event = mouseEventAt (e, step.at, step.at, juce::ModifierKeys());
            if (step.enter)
                watch.mouseEnter (event);
            else
                watch.mouseExit (event);

            auto* window = EditorProbe::tooltipWindow (e);
            ASSERT_EQ (window != nullptr, step.exists);
            if (window != nullptr)
            {
                // As a child of the editor the tooltip window is no desktop window of its own. It
                // stays invisible as long as no tip is being shown.
                EXPECT_EQ (window->getParentComponent(), &e);
                EXPECT_FALSE (window->isVisible());
            }
        }

        // Tooltips turned off while the window is away stay off in the next one, and back on.
        watch.mouseExit (mouseEventAt (e, {-10.0f, 0.0f}, {-10.0f, 0.0f}, juce::ModifierKeys()));
        // The setting changes while no tooltip window exists. The editor has to keep it, picked up
        // here by the timer callback, and hand it to the window that the next enter creates.
        processor->showTooltips = false;
        e.timerCallback();
        watch.mouseEnter (mouseEventAt (e, {10.0f, 10.0f}, {10.0f, 10.0f}, juce::ModifierKeys()));
        // The probe also answers false when there is no window, so without this assertion the next
        // check would pass on a missing one.
        ASSERT_NE (EditorProbe::tooltipWindow (e), nullptr);
        EXPECT_FALSE (EditorProbe::tooltipWindowShowsTips (e));
        processor->showTooltips = true;
        e.timerCallback();
        EXPECT_TRUE (EditorProbe::tooltipWindowShowsTips (e));
    }

    TEST_F (EditorTest, TeardownLetsGoOfTheProcessorBeforeAnyWidgetAndDismissesMenus)
    {
        auto& e = openEditor();
        EXPECT_TRUE (e.isTimerRunning());
        EXPECT_TRUE (processor->rollStore.onChange != nullptr);

        // Lives on the stack of the test and so outlasts the editor, which is destroyed further
        // down while the widgets still report to it.
        DeathWatch watch (e, *processor);
        // The seed field exists only while it is open: closing the window in an edit is the case.
        EditorProbe::beginSeedEdit (e);
        // Raw pointers to widgets that the editor owns. They are used only until the editor is
        // reset; after that only the number of entries is read.
        std::vector<juce::Component*> watched{&EditorProbe::styleSelector (e), &EditorProbe::pianoRoll (e), &EditorProbe::content (e),
                                              &EditorProbe::settingsPanel (e), &EditorProbe::rollBank (e), &EditorProbe::seedField (e)};
        for (auto& selector : EditorProbe::selectors (e))
            watched.push_back (selector.get());
        for (auto& knob : EditorProbe::knobs (e))
            watched.push_back (&knob->slider);
        for (auto* component : watched)
            component->addComponentListener (&watch);

        // Counted before the menu opens. A menu is a desktop component of its own, so the count
        // tells both that it opened, by one more, and later that closing the editor took it away
        // again.
        const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
        EditorProbe::styleSelector (e).showChoiceMenu();
        ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore + 1);

        // A regeneration posted just before the window closes must not reach it afterwards.
        processor->patternBroadcaster.sendChangeMessage();
        // No message is pumped between the posted change and this line, so the change is still
        // waiting when the editor goes.
        editor.reset();
        // The menu need not vanish within the editor's destructor: it may take messages to close,
        // so the test pumps until the desktop count is back.
        pumpMessagesUntil ([&]
                           { return juce::Desktop::getInstance().getNumComponents() == desktopBefore; });

        // Equality shows that each watched widget reported its death exactly once, and with that
        // the two flags below were sampled at every one of them.
        EXPECT_EQ (watch.deaths, (int) watched.size());
        EXPECT_FALSE (watch.timerRunningAtADeath);
        EXPECT_FALSE (watch.onChangeSetAtADeath);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore);

        // With the window gone the processor must go on working. These calls change the line and
        // the rolls, so a callback or listener still pointing at the dead editor would be run here
        // or while the messages are pumped. The second toggle undoes the first.
        processor->newSeed();
        processor->toggleCurrentRollSaved();
        processor->toggleCurrentRollSaved();
        pumpMessagesFor (20);
    }

    TEST_F (EditorTest, OpeningAndClosingWhileTheLineChangesAndRollsAreSaved)
    {
        // Delivers what is waiting without blocking: the argument makes the dispatch return at
        // once when the queue is empty, and that ends the loop. The limit of 50 keeps messages
        // that post further messages from holding the test forever.
        const auto drain = []
        {
            for (int i = 0; i < 50 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
            {
            }
        };

        // Compared with the count at the end, so the test does not depend on how many rolls a new
        // processor starts with.
        const size_t savedBefore = processor->rollStore.saved.size();
        for (int i = 0; i < 100; ++i)
        {
            SCOPED_TRACE (i);
            auto& e = openEditor();
            processor->newSeed();
            // Runs through 0.0 to 0.9 and starts over every ten passes: pass 37 sets 0.7. The line
            // thus changes by a parameter as well as by its seed.
            setNormalised (*processor, "density", (float) (i % 10) / 10.0f);
            drain();
            processor->toggleCurrentRollSaved();
            drain();
            e.timerCallback();
            // Undoes the save of the same pass before the seed moves on. The toggle acts on the
            // current roll, so after a new seed it would save another roll instead of removing
            // this one.
            processor->toggleCurrentRollSaved();
            processor->newSeed();
            // Nothing is drained after the last new seed, so the window closes with that change
            // possibly still queued; the drain that follows then delivers it without an editor.
            editor.reset();
            drain();
        }
        EXPECT_EQ (processor->rollStore.saved.size(), savedBefore);
        // Two new seeds a pass make 200 over the loop, which fill the history up to its limit,
        // where it has to stop growing.
        EXPECT_EQ (processor->rollStore.history.size(), (size_t) blyx::RollStore::maxHistory);
    }

    //==============================================================================
    struct Bounds
    {
        const char* name;
        // Not owned: the pointer is good only as long as the editor that holds the widget.
        juce::Component* component;
        // In the coordinates of the widget's parent, so the panel scale does not enter into it.
        Rect expected;
    };

    void expectBounds (const std::vector<Bounds>& table)
    {
        // The checks do not stop at a failure, so one run lists every row that is out of place,
        // each under its name.
        for (const auto& row : table)
        {
            SCOPED_TRACE (row.name);
            EXPECT_EQ (row.component->getBounds(), row.expected);
        }
    }

    // The widgets whose place does not depend on a MIDI source. The layout test compares this
    // table before a drop, with a source in use and after forgetting it, so a source bar that
    // pushed any of them would show. The table points into the editor and must not outlive it.
    std::vector<Bounds> fixedBounds (blyx::BlyxAudioProcessorEditor& e)
    {
        std::vector<Bounds> table{
            {"settings panel", &EditorProbe::settingsPanel (e), {0, 0, 760, 672}},
            {"saved rolls", &EditorProbe::rollBank (e), {0, 0, 760, 672}},
            {"gear", &EditorProbe::gearButton (e), {464, 34, 34, 34}},
            {"mute", &EditorProbe::muteGlyph (e), {569, 25, 24, 18}},
            {"follow", &EditorProbe::followGlyph (e), {596, 25, 24, 18}},
            {"previous", &EditorProbe::previousRollGlyph (e), {623, 25, 24, 18}},
            {"next", &EditorProbe::nextRollGlyph (e), {650, 25, 24, 18}},
            {"save", &EditorProbe::saveRollGlyph (e), {677, 25, 24, 18}},
            {"saved rolls glyph", &EditorProbe::savedRollsGlyph (e), {704, 25, 24, 18}},
            {"seed hit area", &EditorProbe::seedHitArea (e), {522, 43, 206, 25}},
            {"style", &EditorProbe::styleSelector (e), {20, 316, 180, 54}},
            {"BLYX", &EditorProbe::newSeedButton (e), {210, 316, 120, 54}},
            {"PREVIEW", &EditorProbe::previewButton (e), {340, 316, 110, 54}},
            {"DRUMS", &EditorProbe::drumsButton (e), {460, 316, 96, 54}},
            {"drag out", &EditorProbe::dragArea (e), {566, 316, 174, 54}},
        };

        auto& knobs = EditorProbe::knobs (e);
        // An expectation and not an assertion, because Google Test allows fatal assertions only in
        // functions returning void. The loop runs over the real size, so a wrong count reads
        // nothing out of range.
        EXPECT_EQ (knobs.size(), 6u);
        for (int i = 0; i < (int) knobs.size(); ++i)
        {
            // Each knob has a column 120 wide, starting at 20, and its slider is inset by 8 on
            // both sides. For the third knob, i = 2, the caption starts at 260 and the slider at
            // 268 with a width of 104.
            table.push_back ({"knob caption", &knobs[(size_t) i]->caption, {20 + 120 * i, 388, 120, 16}});
            table.push_back ({"knob slider", &knobs[(size_t) i]->slider, {28 + 120 * i, 404, 104, 90}});
        }

        auto& selectors = EditorProbe::selectors (e);
        EXPECT_EQ (selectors.size(), 6u);
        // Two rows of three, in columns 240 wide. Selector 4 is the second of the lower row: 4 % 3
        // = 1 gives x = 268, and y is 566.
        for (int i = 0; i < (int) selectors.size(); ++i)
            table.push_back ({"selector", selectors[(size_t) i].get(), {28 + 240 * (i % 3), i < 3 ? 506 : 566, 224, 52}});
        return table;
    }

    TEST_F (EditorTest, CanvasBoundsWithoutAndWithAMidiSource)
    {
        auto& e = openEditor();

        expectBounds (fixedBounds (e));
        EXPECT_EQ (EditorProbe::pianoRoll (e).getBounds(), Rect (20, 124, 720, 176));
        EXPECT_TRUE (EditorProbe::sourceBarArea (e).isEmpty());
        EXPECT_TRUE (EditorProbe::sourceNameArea (e).isEmpty());
        EXPECT_FALSE (EditorProbe::varySlider (e).isVisible());
        EXPECT_FALSE (EditorProbe::forgetFileGlyph (e).isVisible());

        const auto file = scratch.getChildFile ("Two Bar Loop.mid");
        ASSERT_TRUE (writeMidi (bassFile (2), file));
        // The drop is handed straight to the editor, as JUCE would do. No message is pumped before
        // the checks, so the load and the new layout have to be finished when the call returns.
        e.filesDropped ({file.getFullPathName()}, 10, 10);

        expectBounds (fixedBounds (e));
        // The roll gives up 34 pixels: 28 for the source bar and 6 for the gap above it. It now
        // ends at 266 and the bar runs from 272 to 300, where the roll ended before.
        EXPECT_EQ (EditorProbe::pianoRoll (e).getBounds(), Rect (20, 124, 720, 142));
        EXPECT_EQ (EditorProbe::sourceBarArea (e), Rect (20, 272, 720, 28));
        // From left to right the bar holds the texts from 20 to 506, a gap of 8, the slider from
        // 514 to 664, its value up to 710, and the forget glyph from 717 to 739. The glyph is 22
        // high in a bar of 28, hence 3 pixels below its top.
        EXPECT_EQ (EditorProbe::sourceNameArea (e), Rect (20, 272, 486, 28));
        EXPECT_EQ (EditorProbe::varyValueArea (e), Rect (664, 272, 46, 28));
        EXPECT_EQ (EditorProbe::varySlider (e).getBounds(), Rect (514, 272, 150, 28));
        EXPECT_EQ (EditorProbe::forgetFileGlyph (e).getBounds(), Rect (717, 275, 22, 22));
        EXPECT_TRUE (EditorProbe::varySlider (e).isVisible());
        EXPECT_TRUE (EditorProbe::forgetFileGlyph (e).isVisible());

        // Runs the click handler itself. The layout has to return to its first state within the
        // call, not at a later timer tick.
        EditorProbe::forgetFileGlyph (e).onClick();
        expectBounds (fixedBounds (e));
        EXPECT_EQ (EditorProbe::pianoRoll (e).getBounds(), Rect (20, 124, 720, 176));
        EXPECT_TRUE (EditorProbe::sourceBarArea (e).isEmpty());
        EXPECT_FALSE (EditorProbe::varySlider (e).isVisible());
    }

    //==============================================================================
    struct ThemeColours
    {
        bool dark;
        juce::uint32 base, top, bottom, ink, separator, credit, frame;
    };

    // The order is part of the contract: the tests that need a certain theme take index 0 for dark
    // and index 1 for light.
    const ThemeColours themes[] = {
        {true, 0xff1d1c1b, 0xff31302f, 0xff1a1918, 0xffefe9dc, 0xff2a2826, 0xffb4ae9f, 0xff413f3d},
        {false, 0xffcac7c0, 0xffceccc5, 0xffb7b4ae, 0xff211f1a, 0xffaba691, 0xff656054, 0xff8e897f},
    };

    // The drag tint further down is this same colour with an alpha of 0x1a. The card's two colours
    // are expected in both themes and therefore stand outside the table.
    constexpr juce::uint32 accent = 0xffdc9636;
    constexpr juce::uint32 cardFill = 0xff161513;
    constexpr juce::uint32 cardOutline = 0xff433c34;

    // How many pixels of an area are within a tolerance of a colour: text is present where a
    // glyph's core takes the ink.
    int pixelsNear (const juce::Image& image, Rect area, juce::uint32 argb, int tolerance)
    {
        // The right and bottom edges are exclusive, so neighbouring areas share no pixel.
        // Antialiased edges mix ink with background and mostly fall outside a small tolerance,
        // which is why callers ask for a minimum and not an exact number.
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (colourNear (image.getPixelAt (x, y), juce::Colour (argb), tolerance))
                    ++n;
        return n;
    }

    int pixelsFarFrom (const juce::Image& image, Rect area, juce::Colour background)
    {
        // Finds ink without knowing its colour, for text too small to reach its full colour. The
        // tolerance of 48 is wide enough to pass over small differences in the background, such as
        // a gradient's.
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! colourNear (image.getPixelAt (x, y), background, 48))
                    ++n;
        return n;
    }

    TEST_F (EditorTest, CanvasPaintsItsBackgroundCardSeparatorsAndFrameInBothThemes)
    {
        auto& e = openEditor();
        EditorProbe::dropGrain (e);

        for (const auto& theme : themes)
        {
            SCOPED_TRACE (theme.dark ? "dark" : "light");
            EditorProbe::settingsPanel (e).onThemeChanged (theme.dark);
            EXPECT_EQ (processor->darkTheme.load(), theme.dark);

            const auto image = snapshot (e);
            // The probes below are canvas coordinates, so they hold only in a snapshot taken at
            // scale 1.
            ASSERT_EQ (image.getWidth(), 760);
            // The background is probed at x = 5, left of the widgets, which start at 20. The
            // gradient's middle stop lies at 0.45 · 672 = 302.4, hence the base colour at y = 302.
            // The top and bottom are read at 1 and 670, because rows 0 and 671 belong to the
            // frame. The card's outline is met at x = 510 and 739 and at y = 20 and 93.
            expectPixels (image, {
                                     {5, 1, theme.top},
                                     {5, 302, theme.base},
                                     {5, 670, theme.bottom},
                                     {30, 108, theme.separator},
                                     {739, 108, theme.separator},
                                     {30, 626, theme.separator},
                                     {739, 626, theme.separator},
                                     {0, 0, theme.frame},
                                     {0, 300, theme.frame},
                                     {759, 300, theme.frame},
                                     {380, 671, theme.frame},
                                     {380, 0, theme.frame},
                                     {515, 50, cardFill},
                                     {510, 50, cardOutline},
                                     {739, 50, cardOutline},
                                     {600, 20, cardOutline},
                                     {600, 93, cardOutline},
                                 },
                          3);

            // The separators are one pixel high. In the dark theme the gradient passes through
            // the separator colour at that height, so only the light one can tell.
            if (! theme.dark)
            {
                EXPECT_FALSE (colourNear (image.getPixelAt (30, 107), juce::Colour (theme.separator), 2));
                EXPECT_FALSE (colourNear (image.getPixelAt (30, 109), juce::Colour (theme.separator), 2));
                // The line ends at 739, so its colour must be gone two pixels further to the
                // right.
                EXPECT_FALSE (colourNear (image.getPixelAt (741, 108), juce::Colour (theme.separator), 2));
            }

            // Logo, tagline and credit each put their own ink on the canvas.
            EXPECT_GT (pixelsNear (image, {20, 8, 400, 72}, theme.ink, 10), 200);
            EXPECT_GT (pixelsNear (image, {20, 80, 400, 22}, accent, 10), 40);
            EXPECT_GT (pixelsNear (image, {0, 632, 760, 28}, theme.credit, 10), 40);
        }
    }

    // The most opaque pixel of an area, which holds a text's colour when it is drawn over nothing.
    juce::Colour mostOpaqueIn (const juce::Image& image, Rect area)
    {
        // Starts fully transparent, so an area without a drawn pixel gives transparent black. Of
        // equally opaque pixels the first one found is kept.
        juce::Colour best (0x00000000);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    }

    // What reads the theme of its window as it paints: the canvas, a selector's caption and the
    // gear, whose hub shows the window's background.
    void expectTheme (blyx::BlyxAudioProcessorEditor& e, const ThemeColours& theme)
    {
        // Needs an editor whose grain was dropped, because the canvas colours are compared with a
        // tolerance of 3.
        SCOPED_TRACE (theme.dark ? "expected dark" : "expected light");
        const auto canvas = snapshot (e);
        expectPixels (canvas, {{5, 302, theme.base}, {0, 300, theme.frame}, {30, 108, theme.separator}}, 3);
        EXPECT_GT (pixelsNear (canvas, {20, 8, 400, 72}, theme.ink, 10), 200) << "logo";

        auto& selector = *EditorProbe::selectors (e).front();
        // The selector is drawn alone, so its caption, in the top 17 rows, lies over nothing and
        // its pixels carry the text's colour with the glyph's coverage as alpha.
        const auto caption = mostOpaqueIn (snapshot (selector), {0, 0, selector.getWidth(), 17});
        EXPECT_GT (caption.getAlpha(), 0xa0);
        // Even the most opaque pixel may be covered only in part, so the alpha is set to full
        // before the colours are compared. The check before it demands more than 160 of 255, since
        // a thinly covered pixel gives its colour back only roughly.
        EXPECT_TRUE (colourNear (caption.withAlpha ((juce::uint8) 0xff), juce::Colour (theme.credit), 8)) << "selector caption";

        auto& gear = EditorProbe::gearButton (e);
        EXPECT_TRUE (colourNear (snapshot (gear).getPixelAt (gear.getWidth() / 2, gear.getHeight() / 2), juce::Colour (theme.base), 3)) << "gear hub";
    }

    // Two instances of one process, as in a DAW: nothing one window does reaches the other.
    TEST_F (EditorTest, TwoWindowsEachKeepTheirOwnTheme)
    {
        const auto& dark = themes[0];
        const auto& light = themes[1];

        // Set before the window opens, so this also checks that an editor starts in its
        // processor's theme.
        processor->darkTheme = true;
        auto& first = openEditor();
        EditorProbe::dropGrain (first);
        expectTheme (first, dark);

        auto secondProcessor = std::make_unique<blyx::BlyxAudioProcessor>();
        secondProcessor->setSyncToHost (false);
        // The second processor must begin light although the first is already dark; the first step
        // relies on it.
        ASSERT_FALSE (secondProcessor->darkTheme.load());
        auto second = std::make_unique<blyx::BlyxAudioProcessorEditor> (*secondProcessor);
        EditorProbe::dropGrain (*second);

        // An action and the theme expected in each window after it. The references point into the
        // constant table and stay valid for the whole test.
        struct Step
        {
            const char* name;
            std::function<void()> action;
            const ThemeColours& first;
            const ThemeColours& second;
        };
        // The steps build on each other. Each changes at most one window, so the other's expected
        // theme stays that of the step before.
        const Step steps[] = {
            {"the light window opens", [] {}, dark, light},
            {"it turns dark", [&]
             { EditorProbe::settingsPanel (*second).onThemeChanged (true); },
             dark, dark},
            {"the first turns light", [&]
             { EditorProbe::settingsPanel (first).onThemeChanged (false); },
             light, dark},
            {"the second turns light and dark again", [&]
             {
                 EditorProbe::settingsPanel (*second).onThemeChanged (false);
                 EditorProbe::settingsPanel (*second).onThemeChanged (true);
             },
             light, dark},
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.name);
            step.action();
            // Both windows are painted after each step, since a theme kept in a place they share
            // would show in the window that was not touched.
            expectTheme (first, step.first);
            expectTheme (*second, step.second);
            EXPECT_EQ (processor->darkTheme.load(), step.first.dark);
            EXPECT_EQ (secondProcessor->darkTheme.load(), step.second.dark);
        }

        // The editor refers to its processor and so goes first. The remaining window is then
        // painted again, to show that closing a dark window leaves a light one as it was.
        second.reset();
        secondProcessor.reset();
        SCOPED_TRACE ("the dark window closed");
        expectTheme (first, light);

        // A window opened later starts from its own instance's choice, not from the last one made.
        auto third = std::make_unique<blyx::BlyxAudioProcessor>();
        third->darkTheme = true;
        auto thirdEditor = std::make_unique<blyx::BlyxAudioProcessorEditor> (*third);
        EditorProbe::dropGrain (*thirdEditor);
        expectTheme (*thirdEditor, dark);
        expectTheme (first, light);
        thirdEditor.reset();
    }

    void collectTooltips (juce::Component& component, juce::StringArray& tips)
    {
        // Not every component offers tooltips, so the cast picks those that do. Empty tips are
        // skipped and equal ones kept once. The walk covers hidden children too, so the tips of
        // closed panels are collected with the rest.
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
            if (client->getTooltip().isNotEmpty())
                tips.addIfNotAlreadyThere (client->getTooltip());
        for (auto* child : component.getChildren())
            collectTooltips (*child, tips);
    }

    // Every tooltip of the window, at the smallest panel scale, breaks only where its text does.
    TEST_F (EditorTest, TooltipsBreakOnlyWhereTheirTextDoes)
    {
        auto& e = openEditor();
        e.setPanelScale (0.75f);
        juce::StringArray tips;
        collectTooltips (e, tips);
        // Makes sure that at least one of the collected tips has a line break of its own. With
        // single-line tips alone, the line starts below would prove little.
        const auto newSeedTip = EditorProbe::newSeedButton (e).getTooltip();
        ASSERT_TRUE (newSeedTip.contains ("seed:\n"));
        ASSERT_TRUE (tips.contains (newSeedTip));
        ASSERT_GE (tips.size(), 15);

        for (const auto& tip : tips)
        {
            SCOPED_TRACE (tip.replace ("\n", " / "));
            for (const auto at : {juce::Point<int> (20, 20), juce::Point<int> (550, 480)})
            {
                // The window is 570 × 504 at this scale, so the second position leaves only 20
                // pixels to the right and 24 below. The tip must be moved to stay inside, and not
                // narrowed until its lines wrap.
                const auto bounds = e.getLookAndFeel().getTooltipBounds (tip, at, e.getLocalBounds());
                EXPECT_TRUE (e.getLocalBounds().contains (bounds));

                const auto layout = qzr::QZRLookAndFeel::layoutTooltip (tip, juce::Colours::black, bounds.getWidth());
                const auto lines = juce::StringArray::fromLines (tip);
                // Fatal, because the loop below uses one index for both the laid-out lines and
                // those of the text.
                ASSERT_EQ (layout.getNumLines(), lines.size());
                int start = 0;
                for (int i = 0; i < lines.size(); ++i)
                {
                    // A line must start where the text's own line does, counting one character for
                    // each break passed: for "ab\ncd" the starts are 0 and 3. Equal numbers of
                    // lines alone could not show that the breaks fall in the right places.
                    EXPECT_EQ (layout.getLine (i).stringRange.getStart(), start) << "line " << i;
                    start += lines[i].length() + 1;
                }
            }
        }
    }

    TEST_F (EditorTest, GrainIsDrawnFaintlyOverTheGradient)
    {
        auto& e = openEditor();
        const auto grain = EditorProbe::grainOverlay (e);
        ASSERT_TRUE (grain.isValid());
        const auto& theme = themes[1];
        EditorProbe::settingsPanel (e).onThemeChanged (theme.dark);
        const auto grained = snapshot (e);

        // The same two layers drawn straight, as the canvas is specified.
        juce::Image reference (juce::Image::ARGB, 760, 672, true);
        {
            // The inner scope ends the drawing context before the image's pixels are read.
            juce::Graphics g (reference);
            juce::ColourGradient gradient (juce::Colour (theme.top), 0.0f, 0.0f, juce::Colour (theme.bottom), 0.0f, 672.0f, false);
            gradient.addColour (0.45, juce::Colour (theme.base));
            g.setGradientFill (gradient);
            g.fillAll();
            // The opacity belongs to the current fill, so it is set only when the gradient is
            // down. Set earlier, it would either thin the gradient or be replaced by it. At 0.055
            // the grain can move a channel by at most about 14 of 255.
            g.setOpacity (0.055f);
            g.drawImage (grain, {0.0f, 0.0f, 760.0f, 672.0f}, juce::RectanglePlacement::fillDestination);
        }

        EditorProbe::dropGrain (e);
        const auto plain = snapshot (e);

        // The strip from x = 2 to 17 lies between the frame and the first widgets, so only the
        // background is compared there.
        int textured = 0;
        for (int y = 120; y < 600; ++y)
            for (int x = 2; x < 18; ++x)
            {
                SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
                ASSERT_TRUE (colourNear (grained.getPixelAt (x, y), reference.getPixelAt (x, y), 2));
                textured += grained.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;
            }
        // The match above allows a difference of 2, which grain this faint might not exceed.
        // Counting the pixels that differ from the picture without grain shows that it was drawn
        // at all.
        EXPECT_GT (textured, 0);
    }

    TEST_F (EditorTest, DragOverTintsTheCanvasAndFramesItUnderTheSeparators)
    {
        auto& e = openEditor();
        EditorProbe::dropGrain (e);
        // The file is never written: the hover state has to come from the path alone.
        const auto file = scratch.getChildFile ("bass.mid");

        for (const auto& theme : themes)
        {
            SCOPED_TRACE (theme.dark ? "dark" : "light");
            EditorProbe::settingsPanel (e).onThemeChanged (theme.dark);

            e.fileDragEnter ({file.getFullPathName()}, 10, 10);
            EXPECT_TRUE (EditorProbe::fileDragOver (e));
            const auto tinted = snapshot (e);
            // The accent at an alpha of 0x1a, 26 of 255, moves each channel about a tenth of the
            // way towards it. The dark base has a red of 29, which rises towards 220 and ends at
            // about 49.
            const auto tint = [] (juce::uint32 below)
            { return juce::Colour (below).overlaidWith (juce::Colour (0x1adc9636)).getARGB(); };
            // The accent frame is inset by 6 and two pixels wide: x = 5 is still only tinted, 6
            // and 7 are accent. On the far sides it is met at 759 - 6 = 753 and 671 - 6 = 665. The
            // separators and the window's outer frame keep their plain theme colours, so they are
            // drawn above the tint.
            expectPixels (tinted, {
                                      {5, 302, tint (theme.base)},
                                      {6, 302, accent},
                                      {7, 302, accent},
                                      {380, 6, accent},
                                      {753, 302, accent},
                                      {380, 665, accent},
                                      {30, 108, theme.separator},
                                      {30, 626, theme.separator},
                                      {0, 300, theme.frame},
                                  },
                          3);
            // The pixel just inside the frame is tinted background again, which fixes the frame's
            // width at two.
            EXPECT_TRUE (colourNear (tinted.getPixelAt (8, 302), juce::Colour (tint (theme.base)), 3));

            e.fileDragExit ({file.getFullPathName()});
            EXPECT_FALSE (EditorProbe::fileDragOver (e));
            const auto plain = snapshot (e);
            expectPixels (plain, {{5, 302, theme.base}, {6, 302, theme.base}}, 3);
        }
    }

    // Where the drop message's glyphs cover their pixels wholly, on a 760 × 672 canvas.
    juce::Image dropMessageCoverage()
    {
        juce::Image mask (juce::Image::ARGB, 760, 672, true);
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        g.setFont (qzr::Fonts::bold (15.0f));
        // The message is centred in the upper two thirds of the canvas, 448 of 672, so its middle
        // is at y = 224, within the roll's 124 to 300. Font, text and rectangle have to match the
        // editor's own, or the mask would point at the wrong pixels.
        g.drawText ("DROP A MIDI FILE TO VARY IT", juce::Rectangle<float> (0.0f, 0.0f, 760.0f, 448.0f), juce::Justification::centred, true);
        return mask;
    }

    TEST_F (EditorTest, DragOverShowsTheMessageOverThePianoRollAndTintsTheWidgets)
    {
        auto& e = openEditor();
        EditorProbe::dropGrain (e);
        const auto file = scratch.getChildFile ("bass.mid");
        const auto roll = EditorProbe::pianoRoll (e).getBounds();
        const auto coverage = dropMessageCoverage();

        for (const auto& theme : themes)
        {
            SCOPED_TRACE (theme.dark ? "dark" : "light");
            EditorProbe::settingsPanel (e).onThemeChanged (theme.dark);
            // Taken in the same theme just before the hover, so every later difference is due to
            // the drag alone.
            const auto plain = snapshot (e);
            e.fileDragEnter ({file.getFullPathName()}, 10, 10);
            const auto hovered = snapshot (e);
            e.fileDragExit ({file.getFullPathName()});

            // A pixel is sorted by the mask: fully covered ones must show the accent, uncovered
            // ones the tinted roll. Partly covered ones are a blend of both and are not judged.
            int covered = 0, coveredInAccent = 0, tinted = 0, untinted = 0;
            for (int y = roll.getY() + 2; y < roll.getBottom() - 2; ++y)
                for (int x = roll.getX() + 2; x < roll.getRight() - 2; ++x)
                {
                    const auto cover = coverage.getPixelAt (x, y).getAlpha();
                    if (cover == 255)
                    {
                        ++covered;
                        // A glyph's edge falls a little differently from one rendering to the
                        // next; the roll beneath is far darker or lighter than the accent.
                        coveredInAccent += colourNear (hovered.getPixelAt (x, y), juce::Colour (accent), 40) ? 1 : 0;
                    }
                    else if (cover == 0)
                    {
                        // The expectation is built from the picture without the drag, so it holds
                        // for whatever the roll shows at that pixel.
                        const auto expected = plain.getPixelAt (x, y).overlaidWith (juce::Colour (0x1adc9636));
                        (colourNear (hovered.getPixelAt (x, y), expected, 2) ? tinted : untinted) += 1;
                    }
                }

            // The message lies on the roll, every glyph core in the accent; the rest of the
            // roll shows through the tint.
            EXPECT_GT (covered, 100);
            EXPECT_EQ (coveredInAccent, covered);
            // The roll without its two-pixel rim is 716 × 172 = 123152 pixels. More than 100000 of
            // them must be plainly tinted, so the zero below cannot come from an area that was
            // hardly looked at.
            EXPECT_GT (tinted, 100000);
            EXPECT_EQ (untinted, 0);

            // Other widgets lie under the tint as well: the PREVIEW button and a knob's face.
            for (const auto at : {juce::Point<int> (350, 330), juce::Point<int> (80, 449)})
            {
                SCOPED_TRACE (at.toString());
                EXPECT_TRUE (colourNear (hovered.getPixelAt (at.x, at.y), plain.getPixelAt (at.x, at.y).overlaidWith (juce::Colour (0x1adc9636)), 2));
                // A tolerance of 0 asks for any change at all. Without it, a widget so near the
                // accent that the tint moved it by 2 or less would pass untinted.
                EXPECT_FALSE (colourNear (hovered.getPixelAt (at.x, at.y), plain.getPixelAt (at.x, at.y), 0));
            }
        }
    }

    TEST_F (EditorTest, SourceBarShowsItsTextsOnlyWhileASourceIsInUse)
    {
        auto& e = openEditor();
        EditorProbe::dropGrain (e);
        const auto file = scratch.getChildFile ("Deep Rolling Bassline.mid");
        ASSERT_TRUE (writeMidi (bassFile (1), file));
        e.filesDropped ({file.getFullPathName()}, 0, 0);
        setNormalised (*processor, "vary", 0.42f);

        for (const auto& theme : themes)
        {
            SCOPED_TRACE (theme.dark ? "dark" : "light");
            EditorProbe::settingsPanel (e).onThemeChanged (theme.dark);
            const auto image = snapshot (e);

            EXPECT_GT (pixelsNear (image, {20, 272, 78, 28}, accent, 24), 15) << "FROM MIDI";
            // Small text in the ink of the theme: counted as pixels well away from the bare
            // background, sampled where the bar holds no text.
            const auto background = image.getPixelAt (510, 274);
            // The name lies between the label, which ends at 98, and the VARY caption, which
            // starts at 460. Separate areas show that each text is there, where one count over the
            // bar could be met by a single long text.
            EXPECT_GT (pixelsFarFrom (image, {98, 272, 362, 28}, background), 40) << "file name";
            EXPECT_GT (pixelsNear (image, {460, 272, 46, 28}, theme.credit, 24), 15) << "VARY";
            EXPECT_GT (pixelsFarFrom (image, {664, 272, 46, 28}, background), 15) << "percentage";
            // The background was sampled inside this gap, so not one pixel may stand out. A file
            // name too long for its place would run into it.
            EXPECT_EQ (pixelsFarFrom (image, {506, 272, 8, 28}, background), 0) << "gap before the slider";
        }

        EditorProbe::forgetFileGlyph (e).onClick();
        const auto image = snapshot (e);
        // The roll has taken back the bar's rows, so the look goes to the free strip below it,
        // rows 302 to 313, above the buttons that start at 316.
        EXPECT_EQ (pixelsNear (image, {20, 302, 720, 12}, accent, 24), 0);
    }

    //==============================================================================
    class EditorRefreshTest : public EditorTest
    {
    protected:
        // The editor counts as shown, so that its widgets' repaints reach the counter.
        blyx::BlyxAudioProcessorEditor& openCounted()
        {
            auto& e = openEditor();
            e.setVisible (true);
            // Lets the repaints and change messages that opening the window sets off run out
            // before the counter is in place.
            pumpMessagesFor (20);
            // The editor takes ownership of the counter, which in turn holds a reference to the
            // fixture's count.
            e.setCachedComponentImage (new RepaintCounter (repaints));
            // Cleared last, as setting the counter can itself ask for a repaint.
            repaints = 0;
            return e;
        }

        void TearDown() override
        {
            // The counter comes off before the base class destroys the editor, so the repaints of
            // the teardown no longer reach it. The editor is null when a test has closed it or
            // never opened one.
            if (editor != nullptr)
                editor->setCachedComponentImage (nullptr);
            EditorTest::TearDown();
        }

        int repaints = 0;
    };

    TEST_F (EditorRefreshTest, TimerRepaintsNothingWhileNothingChanged)
    {
        auto& e = openCounted();
        for (int i = 0; i < 5; ++i)
            e.timerCallback();
        EXPECT_EQ (repaints, 0);
        // A negative playhead means that no position is shown, as nothing is playing.
        EXPECT_LT (EditorProbe::pianoRoll (e).getPlayhead(), 0.0f);

        struct Case
        {
            const char* what;
            std::function<void()> change;
            std::function<bool()> shown;
        };
        // Each change writes a processor flag directly and notifies nobody, so only the timer's
        // own comparison can carry it to the widget. The follow case is a real change because the
        // fixture turned syncing off.
        const Case cases[] = {
            {"drums", [&]
             { processor->drumsEnabled = true; },
             [&]
             { return EditorProbe::drumsButton (e).getToggleState(); }},
            {"follow", [&]
             { processor->syncToHost = true; },
             [&]
             { return EditorProbe::followGlyph (e).isActive(); }},
            {"mute", [&]
             { processor->previewMuted = true; },
             [&]
             { return EditorProbe::muteGlyph (e).isActive(); }},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            repaints = 0;
            c.change();
            e.timerCallback();
            EXPECT_TRUE (c.shown());
            EXPECT_GT (repaints, 0);

            // The first tick had to repaint; the next two must not. A refresh that set its widgets
            // anew on each tick, changed or not, would fail here.
            repaints = 0;
            e.timerCallback();
            e.timerCallback();
            EXPECT_EQ (repaints, 0);
        }

        // Tooltips live in no widget that paints; the settings panel is hidden.
        processor->showTooltips = false;
        e.timerCallback();
        EXPECT_FALSE (EditorProbe::tooltipsEnabled (e));
        EXPECT_EQ (repaints, 0);
    }

    TEST_F (EditorRefreshTest, PreviewButtonShowsWhatTheSchedulerDoes)
    {
        auto& e = openCounted();
        auto& button = EditorProbe::previewButton (e);

        processor->togglePreview();
        EXPECT_TRUE (processor->isPreviewPlaying());
        e.timerCallback();
        // The request is already on, but no audio block has run. The button follows what the
        // scheduler really does, so it stays as it was and asks for no repaint.
        EXPECT_FALSE (button.getToggleState());
        EXPECT_EQ (button.getButtonText(), "PREVIEW");
        EXPECT_EQ (repaints, 0);

        processor->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const auto runBlocks = [&]
        {
            // Four blocks of 512 samples at 44100 Hz are about 46 ms, enough for the scheduler to
            // take up a start or a stop.
            for (int i = 0; i < 4; ++i)
                processor->processBlock (buffer, midi);
        };

        runBlocks();
        e.timerCallback();
        EXPECT_TRUE (button.getToggleState());
        EXPECT_EQ (button.getButtonText(), "STOP");
        EXPECT_GE (EditorProbe::pianoRoll (e).getPlayhead(), 0.0f);

        processor->togglePreview();
        e.timerCallback();
        // The same delay on the way out: the stop is requested, but until the next blocks run the
        // preview still counts as playing and the button still offers to stop it.
        EXPECT_EQ (button.getButtonText(), "STOP");
        runBlocks();
        e.timerCallback();
        EXPECT_FALSE (button.getToggleState());
        EXPECT_EQ (button.getButtonText(), "PREVIEW");
        EXPECT_LT (EditorProbe::pianoRoll (e).getPlayhead(), 0.0f);

        repaints = 0;
        e.timerCallback();
        EXPECT_EQ (repaints, 0);
        processor->releaseResources();
    }

    TEST_F (EditorTest, SpaceTogglesThePreviewUnlessCtrlOrAltIsHeld)
    {
        auto& e = openEditor();
        struct Case
        {
            const char* name;
            juce::ModifierKeys modifiers;
            bool consumed;
        };
        // Shift does not matter by itself, but Ctrl refuses the key even together with Shift.
        const Case cases[] = {
            {"Space", {}, true},
            {"Shift+Space", juce::ModifierKeys::shiftModifier, true},
            {"Ctrl+Space", juce::ModifierKeys::ctrlModifier, false},
            {"Alt+Space", juce::ModifierKeys::altModifier, false},
            {"Ctrl+Shift+Space", juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Read anew for each case, because a consumed key flips the state and the next case
            // starts from the flipped one.
            const bool before = processor->isPreviewPlaying();
            // The return value counts as much as the effect: with false JUCE offers the key to
            // others, so shortcuts with Ctrl or Alt are not swallowed by the window.
            EXPECT_EQ (e.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, c.modifiers, ' ')), c.consumed);
            EXPECT_EQ (processor->isPreviewPlaying(), c.consumed ? ! before : before);
        }

        EXPECT_FALSE (e.keyPressed (juce::KeyPress ('a', {}, 'a')));
        EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    }

    TEST_F (EditorTest, NoControlTakesTheKeyboardFocusAwayFromTheEditor)
    {
        auto& e = openEditor();
        EXPECT_TRUE (e.getWantsKeyboardFocus());
        // Keys go to the focused component first, so a control that took the focus on a click
        // could keep Space from reaching the editor's keyPressed. The seed field is not in the
        // list: it exists only during an edit, and typing needs the focus.
        std::vector<juce::Component*> controls{&EditorProbe::newSeedButton (e), &EditorProbe::previewButton (e), &EditorProbe::drumsButton (e),
                                               &EditorProbe::gearButton (e), &EditorProbe::dragArea (e), &EditorProbe::pianoRoll (e),
                                               &EditorProbe::varySlider (e), &EditorProbe::forgetFileGlyph (e), &EditorProbe::content (e),
                                               &EditorProbe::previousRollGlyph (e), &EditorProbe::nextRollGlyph (e),
                                               &EditorProbe::saveRollGlyph (e), &EditorProbe::savedRollsGlyph (e),
                                               &EditorProbe::followGlyph (e), &EditorProbe::muteGlyph (e), &EditorProbe::styleSelector (e)};
        for (auto& knob : EditorProbe::knobs (e))
            controls.push_back (&knob->slider);
        for (auto& selector : EditorProbe::selectors (e))
            controls.push_back (selector.get());
        for (auto* control : controls)
        {
            SCOPED_TRACE (control->getName());
            EXPECT_FALSE (control->getWantsKeyboardFocus());
        }
    }
} // namespace
