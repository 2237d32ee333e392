/*
 * Drives a SettingsPanel through its buttons, setters and callbacks, and checks its layout,
 * styling, tab visibility, reported events and painting. The fixture gives each test a fresh panel
 * with the look-and-feel attached, at a size that puts the drawn panel at a fixed offset, so the
 * tables can hold exact coordinates. A click travels from clickButton through the message queue to
 * the button, then to a panel callback, and recordEvents turns that callback into a line in a
 * shared list. Because clicks are posted and not run at once, the queue has to be pumped before
 * any result is read. Most tests walk a table of cases and name the current row in a trace.
 */
#include "editor/SettingsPanel.h"

#include "WidgetTestSupport.h"
#include "editor/QZRLookAndFeel.h"

#include <gtest/gtest.h>

#include <regex>

namespace juce
{
    // JUCE's own step of the message loop; the build forbids modal loops, so the tests run
    // the clicks that Button::triggerClick posts with it directly.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
    using namespace blyx;

    // Runs queued messages until the dispatcher returns false, which it does once nothing is
    // pending, because passing true tells it not to wait. The limit of 100 keeps a test from
    // hanging if handling one message keeps posting another; work beyond that limit stays in the
    // queue.
    void pumpMessages()
    {
        for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    // Takes the same asynchronous route as Button::triggerClick in the application, so the toggle,
    // its radio group and the click handler run as they would for a user. The click has been
    // handled by the time this returns, so callers can check state straight away.
    void clickButton (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }

    // Finds the visible caption by runtime type, so one table can mix labels and buttons.
    // HyperlinkButton derives from Button and so takes the second branch. Any other component
    // gives "?", which makes a wrong table entry show up as a text mismatch and not as a crash.
    juce::String textOf (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label->getText();
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            return button->getButtonText();
        return "?";
    }

    // The three long texts are compared in full with what the labels hold, so a change of wording
    // in the panel has to be repeated here, line breaks included.
    const char* const playbackText = "On, your DAW's play button starts the preview and it plays in time with your project. Off, only PREVIEW starts it and it runs on its own. It follows your tempo either way.";
    const char* const dragOctaveText = "The octave a dragged clip lands at in your DAW. This is separate from OCTAVE, which sets what you hear: the preview is a bass sample and sits low, while the synth you are sending the clip to usually wants it higher. Set it to the same octave as OCTAVE and the two agree again.\n\nThe whole line moves together, so what lands is always what is on the pattern display, just higher or lower.";
    const char* const helpText = "Press BLYX for a new bassline. PREVIEW plays it. When one sounds right, drag it into your DAW from DRAG MIDI OUT, or straight off the pattern display itself.\n\nDENSITY sets how many notes per bar. LENGTH randomly stretches them. SLIDE glides a note into the one before it. SWING shuffles the offbeats.\n\nKEY and SCALE set the notes. OCTAVE is where the line sits, RANGE is how far it reaches.\n\nThe SEED in the header reproduces a bassline exactly. Turning a knob edits the line on screen; only BLYX rolls a new one.\n\nSpacebar starts and stops the preview while this window is focused. Click back on your DAW to give the spacebar back to its transport.";

    // Owns the panel under test together with the look-and-feel it refers to. GoogleTest builds a
    // new fixture for each test, so toggles, the current tab and recorded events do not carry over
    // from one test to the next.
    class SettingsPanelTest : public ::testing::Test
    {
    protected:
        SettingsPanelTest()
        {
            // setLookAndFeel does not take ownership. The destructor detaches it again in its
            // body, which runs while both members still exist.
            panel.setLookAndFeel (&lookAndFeel);
            // At this size the 560 x 494 panel is centred at ((760 - 560) / 2, (672 - 494) / 2) =
            // (100, 89). inPanel adds exactly that offset, so its results hold only while the
            // component keeps these bounds.
            panel.setBounds (0, 0, 760, 672);
        }

        ~SettingsPanelTest() override { panel.setLookAndFeel (nullptr); }

        // Every callback wired as the instrument's editor wires them, each leaving a line here.
        void recordEvents()
        {
            // The callbacks capture the fixture by pointer, which is sound because the panel is a
            // member of that same fixture. Tests that need the callbacks empty do not call
            // recordEvents.
            panel.onClose = [this]
            { events.add ("close"); };
            panel.onThemeChanged = [this] (bool dark)
            { events.add ("theme " + juce::String (dark ? "dark" : "light")); };
            panel.onTooltipsChanged = [this] (bool on)
            { events.add ("tooltips " + juce::String (on ? "on" : "off")); };
            // The float is formatted by juce::String, so an expected entry should be built with
            // the same conversion, as EachControlReportsItsValue does, and not typed out by hand.
            panel.onPanelScaleChanged = [this] (float s)
            { events.add ("scale " + juce::String (s)); };
            panel.onFollowProjectChanged = [this] (bool on)
            { events.add ("follow " + juce::String (on ? "on" : "off")); };
            panel.onDragOctaveChanged = [this] (int i)
            { events.add ("octave " + juce::String (i)); };
        }

        // Canvas coordinates of a point given relative to the panel, which sits at (100, 89).
        static juce::Rectangle<int> inPanel (int x, int y, int w, int h) { return {100 + x, 89 + y, w, h}; }

        // Declared before the panel so that it is destroyed after it, since members are destroyed
        // in reverse order.
        qzr::QZRLookAndFeel lookAndFeel;
        SettingsPanel panel;
        // Collects entries in the order the callbacks run. Joined with ", ", it shows the wrong
        // value, a missing report and a repeated one in a single comparison.
        juce::StringArray events;
    };

    // Resizes the same panel repeatedly, which also proves that the layout is recalculated on each
    // size change and does not depend on the previous one.
    TEST_F (SettingsPanelTest, PanelIsCentredInWhateverItIsGiven)
    {
        struct Case
        {
            int w, h;
            juce::Rectangle<int> expected;
        };
        // Odd leftovers round down: for 761 x 673 the halves are 100.5 and 89.5, giving the same
        // (100, 89) as 760 x 672. When the space is too small the panel keeps its size and hangs
        // over the edges: 400 x 300 gives (400 - 560) / 2 = -80 and (300 - 494) / 2 = -97.
        const Case cases[] = {
            {760, 672, {100, 89, 560, 494}},
            {761, 673, {100, 89, 560, 494}},
            {570, 504, {5, 5, 560, 494}},
            {400, 300, {-80, -97, 560, 494}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
            panel.setSize (c.w, c.h);
            EXPECT_EQ (panel.panelBounds, c.expected);
            // The close button is a child of the whole component and not of the drawn panel, so
            // its position has to be moved along with panelBounds. The offset (521, 7) is the same
            // one the widget table uses.
            EXPECT_EQ (panel.closeButton.getPosition(), c.expected.getPosition() + juce::Point<int> (521, 7));
        }
    }

    // The order of tabButtons is part of the contract: a button's index in it is the value
    // currentTab takes, and the visibility test relies on the same numbering.
    TEST_F (SettingsPanelTest, TabButtonsStackDownTheLeftAndShowTheCurrentTab)
    {
        struct Case
        {
            juce::TextButton* button;
            const char* caption;
            int y;
        };
        // Each tab is 34 high with a gap of 4, so the tops step by 38: 41, 79, 117, 155.
        const Case cases[] = {
            {&panel.displayTabButton, "DISPLAY", 41},
            {&panel.midiTabButton, "MIDI", 79},
            {&panel.helpTabButton, "HELP", 117},
            {&panel.aboutTabButton, "ABOUT", 155},
        };

        const auto shown = panel.tabButtons();
        // Stops the test here on a size mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ (shown.size(), std::size (cases));
        for (size_t i = 0; i < shown.size(); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (c.caption);
            EXPECT_EQ (shown[i], c.button);
            EXPECT_EQ (c.button->getButtonText(), c.caption);
            EXPECT_EQ (c.button->getBounds(), inPanel (11, c.y, 112, 34));
            EXPECT_EQ (c.button->getParentComponent(), &panel);
            EXPECT_TRUE (c.button->isVisible());
            // The shared non-zero group id lets JUCE switch the other tabs off when one is chosen.
            // It must differ from the ids of the option groups, since all these buttons have the
            // same parent and JUCE applies a group among siblings.
            EXPECT_EQ (c.button->getRadioGroupId(), 9000);
            EXPECT_TRUE (c.button->getClickingTogglesState());
            EXPECT_FALSE (c.button->getWantsKeyboardFocus());
        }

        // Clicks the tabs in turn and checks all four toggles each time, so a tab that stays lit
        // after another is chosen is caught as well as one that fails to light.
        for (size_t tab = 0; tab < std::size (cases); ++tab)
        {
            clickButton (*cases[tab].button);
            EXPECT_EQ (panel.currentTab, (int) tab);
            for (size_t i = 0; i < std::size (cases); ++i)
                EXPECT_EQ (cases[i].button->getToggleState(), i == tab) << "tab " << tab << ", button " << i;
        }
    }

    // The widgets of all tabs are direct children of the panel, which is why their bounds can be
    // compared in the component's own coordinates. Pages overlap on purpose: the four headings
    // share one rectangle, and visibility decides which of them is seen.
    TEST_F (SettingsPanelTest, EveryWidgetHasItsTextAndPlace)
    {
        struct Case
        {
            juce::Component* widget;
            juce::String text;
            juce::Rectangle<int> bounds;
        };
        // Option buttons in a row are 8 apart: widths of 84 give x 151, 243 and 335, and widths of
        // 60 give 151, 219, 287 and 355. FOLLOW PROJECT is 208 wide, the span of two 100-wide
        // buttons and their gap. Each page's last widget ends at y 485, for example 413 + 72 and
        // 459 + 26, so a taller text has to take its room from above. The about row only shows
        // that the label holds buildAboutText; the wording is checked in
        // AboutTextNamesTheVersionAndTheBuildDay.
        const Case cases[] = {
            {&panel.closeButton, "X", inPanel (521, 7, 32, 28)},
            {&panel.displayHeading, "DISPLAY", inPanel (151, 49, 390, 28)},
            {&panel.appearanceLabel, "Appearance", inPanel (151, 87, 390, 22)},
            {&panel.lightButton, "LIGHT", inPanel (151, 115, 100, 38)},
            {&panel.darkButton, "DARK", inPanel (259, 115, 100, 38)},
            {&panel.panelSizeLabel, "Panel size", inPanel (151, 171, 390, 22)},
            {panel.panelSizeButtons[0].get(), "75%", inPanel (151, 199, 84, 38)},
            {panel.panelSizeButtons[1].get(), "100%", inPanel (243, 199, 84, 38)},
            {panel.panelSizeButtons[2].get(), "125%", inPanel (335, 199, 84, 38)},
            {&panel.tooltipsLabel, "Tooltips", inPanel (151, 255, 390, 22)},
            {&panel.tooltipsOnButton, "ON", inPanel (151, 283, 100, 38)},
            {&panel.tooltipsOffButton, "OFF", inPanel (259, 283, 100, 38)},
            {&panel.playbackLabel, "Playback", inPanel (151, 339, 390, 22)},
            {&panel.followProjectButton, "FOLLOW PROJECT", inPanel (151, 367, 208, 38)},
            {&panel.playbackHelp, playbackText, inPanel (151, 413, 390, 72)},
            {&panel.midiHeading, "MIDI", inPanel (151, 49, 390, 28)},
            {&panel.dragOctaveLabel, "Drag octave", inPanel (151, 87, 390, 22)},
            {panel.dragOctaveButtons[0].get(), "C2", inPanel (151, 115, 60, 38)},
            {panel.dragOctaveButtons[1].get(), "C3", inPanel (219, 115, 60, 38)},
            {panel.dragOctaveButtons[2].get(), "C4", inPanel (287, 115, 60, 38)},
            {panel.dragOctaveButtons[3].get(), "C5", inPanel (355, 115, 60, 38)},
            {&panel.dragOctaveHelp, dragOctaveText, inPanel (151, 165, 390, 320)},
            {&panel.helpHeading, "HELP", inPanel (151, 49, 390, 28)},
            {&panel.helpText, helpText, inPanel (151, 81, 390, 348)},
            {&panel.websiteLink, "valdoran.com", inPanel (151, 429, 180, 26)},
            {&panel.supportLink, "Email support", inPanel (331, 429, 160, 26)},
            {&panel.manualLink, "Download the BLYX User Manual (PDF)", inPanel (151, 459, 390, 26)},
            {&panel.aboutHeading, "ABOUT", inPanel (151, 49, 390, 28)},
            {&panel.aboutText, SettingsPanel::buildAboutText(), inPanel (151, 83, 390, 402)},
        };
        ASSERT_EQ (panel.panelSizeButtons.size(), 3u);
        ASSERT_EQ (panel.dragOctaveButtons.size(), 4u);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text.substring (0, 30));
            EXPECT_EQ (textOf (*c.widget), c.text);
            EXPECT_EQ (c.widget->getBounds(), c.bounds);
            EXPECT_EQ (c.widget->getParentComponent(), &panel);
        }
    }

    // Checks the parts of the look that are set per widget and are not covered by the bounds or
    // colour tables.
    TEST_F (SettingsPanelTest, WidgetsAreStyledAsHeadingsBodyTextAndFocuslessButtons)
    {
        for (auto* heading : {&panel.displayHeading, &panel.midiHeading, &panel.helpHeading, &panel.aboutHeading})
        {
            SCOPED_TRACE (heading->getText());
            EXPECT_EQ (heading->getFont(), qzr::Fonts::bold (20.0f));
        }

        struct Body
        {
            juce::Label* label;
            juce::Justification justification;
        };
        const auto topLeft = juce::Justification (juce::Justification::topLeft);
        const auto centredLeft = juce::Justification (juce::Justification::centredLeft);
        // One-line captions are centred vertically in their 22-high strips, while the wrapped
        // texts start at the top of their boxes, so spare height stays below the text.
        const Body bodies[] = {
            {&panel.appearanceLabel, centredLeft},
            {&panel.panelSizeLabel, centredLeft},
            {&panel.tooltipsLabel, centredLeft},
            {&panel.playbackLabel, centredLeft},
            {&panel.dragOctaveLabel, centredLeft},
            {&panel.playbackHelp, topLeft},
            {&panel.dragOctaveHelp, topLeft},
            {&panel.helpText, topLeft},
            {&panel.aboutText, topLeft},
        };
        for (const auto& b : bodies)
        {
            SCOPED_TRACE (b.label->getText().substring (0, 20));
            EXPECT_EQ (b.label->getFont(), qzr::Fonts::regular (14.0f));
            EXPECT_EQ (b.label->getJustificationType(), b.justification);
        }

        // Held as Component pointers because text buttons and hyperlink buttons are mixed. None of
        // them may take keyboard focus, so a click on a setting does not move the focus onto that
        // button.
        std::vector<juce::Component*> focusless{&panel.closeButton, &panel.lightButton, &panel.darkButton, &panel.tooltipsOnButton,
                                                &panel.tooltipsOffButton, &panel.followProjectButton, &panel.websiteLink, &panel.supportLink, &panel.manualLink};
        for (auto* tab : panel.tabButtons())
            focusless.push_back (tab);
        for (auto& b : panel.panelSizeButtons)
            focusless.push_back (b.get());
        for (auto& b : panel.dragOctaveButtons)
            focusless.push_back (b.get());
        for (auto* c : focusless)
            EXPECT_FALSE (c->getWantsKeyboardFocus()) << textOf (*c);
    }

    // findColour returns a colour set on the component itself before it asks the look-and-feel.
    // Identical values after both theme switches therefore mean that the theme does not reach
    // these widgets' own colours.
    TEST_F (SettingsPanelTest, ColoursAreTheSameInBothThemes)
    {
        struct Case
        {
            juce::Component* widget;
            int colourId;
            juce::uint32 argb;
        };
        // Values are ARGB, so 0x00000000 is fully transparent and lets the panel show through the
        // button.
        std::vector<Case> cases{
            {&panel.closeButton, juce::TextButton::buttonColourId, 0x00000000},
            {&panel.closeButton, juce::TextButton::textColourOffId, 0xffe9dac2},
            {&panel.websiteLink, juce::HyperlinkButton::textColourId, 0xffdc9636},
            {&panel.supportLink, juce::HyperlinkButton::textColourId, 0xffdc9636},
            {&panel.manualLink, juce::HyperlinkButton::textColourId, 0xffdc9636},
        };
        // The first pair fixes the element type for the braced ones after it. The u suffix matters
        // on 0x00000000u: without it the value would be an int, and putting it into the uint32
        // field inside braces would be a narrowing error.
        for (auto* tab : panel.tabButtons())
            for (auto [id, argb] : {std::pair{juce::TextButton::buttonColourId, 0x00000000u}, {juce::TextButton::buttonOnColourId, 0xff433520u}, {juce::TextButton::textColourOffId, 0xff8a8074u}, {juce::TextButton::textColourOnId, 0xffe8b55bu}})
                cases.push_back ({tab, id, argb});
        // Option buttons share the tabs' three other colours but have an opaque background when
        // off, so an unselected choice still reads as a button.
        std::vector<juce::Component*> options{&panel.lightButton, &panel.darkButton, &panel.followProjectButton, &panel.tooltipsOnButton, &panel.tooltipsOffButton};
        for (auto& b : panel.panelSizeButtons)
            options.push_back (b.get());
        for (auto& b : panel.dragOctaveButtons)
            options.push_back (b.get());
        for (auto* option : options)
            for (auto [id, argb] : {std::pair{juce::TextButton::buttonColourId, 0xff0d0c0bu}, {juce::TextButton::buttonOnColourId, 0xff433520u}, {juce::TextButton::textColourOffId, 0xff8a8074u}, {juce::TextButton::textColourOnId, 0xffe8b55bu}})
                cases.push_back ({option, id, argb});
        for (auto* heading : {&panel.displayHeading, &panel.midiHeading, &panel.helpHeading, &panel.aboutHeading})
            cases.push_back ({heading, juce::Label::textColourId, 0xffe9dac2});
        for (auto* body : {&panel.appearanceLabel, &panel.panelSizeLabel, &panel.tooltipsLabel, &panel.playbackLabel, &panel.playbackHelp,
                           &panel.dragOctaveLabel, &panel.dragOctaveHelp, &panel.helpText, &panel.aboutText})
            cases.push_back ({body, juce::Label::textColourId, 0xff8a8074});

        for (const bool dark : {true, false})
        {
            // The look-and-feel is switched and its palette applied first, so that applyTheme runs
            // with the new mode already in place.
            lookAndFeel.setDarkMode (dark);
            lookAndFeel.applyPalette();
            panel.applyTheme();
            for (const auto& c : cases)
            {
                SCOPED_TRACE (textOf (*c.widget).substring (0, 20) + " colour " + juce::String::toHexString (c.colourId) + (dark ? " dark" : " light"));
                EXPECT_EQ (c.widget->findColour (c.colourId).getARGB(), c.argb);
            }
        }
    }

    // Reads each widget's own visible flag, which does not depend on its parents being on screen,
    // so no window is needed.
    TEST_F (SettingsPanelTest, EachTabShowsOnlyItsOwnWidgets)
    {
        // Says which tab index a widget belongs to, and whether it is part of the playback row,
        // which also needs the follow callback to be set.
        struct Row
        {
            juce::Component* widget;
            int tab;
            bool playback;
        };
        std::vector<Row> rows{
            {&panel.displayHeading, 0, false},
            {&panel.appearanceLabel, 0, false},
            {&panel.lightButton, 0, false},
            {&panel.darkButton, 0, false},
            {&panel.panelSizeLabel, 0, false},
            {&panel.tooltipsLabel, 0, false},
            {&panel.tooltipsOnButton, 0, false},
            {&panel.tooltipsOffButton, 0, false},
            {&panel.playbackLabel, 0, true},
            {&panel.playbackHelp, 0, true},
            {&panel.followProjectButton, 0, true},
            {&panel.midiHeading, 1, false},
            {&panel.dragOctaveLabel, 1, false},
            {&panel.dragOctaveHelp, 1, false},
            {&panel.helpHeading, 2, false},
            {&panel.helpText, 2, false},
            {&panel.websiteLink, 2, false},
            {&panel.supportLink, 2, false},
            {&panel.manualLink, 2, false},
            {&panel.aboutHeading, 3, false},
            {&panel.aboutText, 3, false},
        };
        for (auto& b : panel.panelSizeButtons)
            rows.push_back ({b.get(), 0, false});
        for (auto& b : panel.dragOctaveButtons)
            rows.push_back ({b.get(), 1, false});

        for (const bool followWired : {false, true})
        {
            // Assigning the callback is not expected to change anything by itself; the tab click
            // that follows makes the panel work out visibility again. The second pass starts from
            // ABOUT, where the first one ended, so its click on DISPLAY is a real change of tab.
            panel.onFollowProjectChanged = nullptr;
            if (followWired)
                panel.onFollowProjectChanged = [] (bool) {};

            const auto tabs = panel.tabButtons();
            for (int tab = 0; tab < (int) tabs.size(); ++tab)
            {
                clickButton (*tabs[(size_t) tab]);
                // For followProjectButton on tab 0 the expected value is true && (false ||
                // followWired), so it follows the wiring. For a plain widget such as
                // displayHeading the bracket is true and only the tab decides.
                for (const auto& r : rows)
                {
                    SCOPED_TRACE ("tab " + juce::String (tab) + (followWired ? ", follow wired: " : ", follow empty: ") + textOf (*r.widget).substring (0, 20));
                    EXPECT_EQ (r.widget->isVisible(), r.tab == tab && (!r.playback || followWired));
                }
                // The close button belongs to no tab and has to stay available on each of them.
                EXPECT_TRUE (panel.closeButton.isVisible());
            }
        }
    }

    TEST_F (SettingsPanelTest, OpeningShowsTheTabLastShownWithThePlaybackRowOnlyWhenWired)
    {
        // The editor adds the panel hidden and wires the callbacks after constructing it.
        SettingsPanel fresh;
        // A separate panel is used because the fixture's has already been through its own setup,
        // and this test is about the sequence from construction to first opening.
        fresh.setLookAndFeel (&lookAndFeel);
        fresh.setVisible (false);
        fresh.onFollowProjectChanged = [] (bool) {};
        // Setting the callback on a hidden panel does not show the row yet; that is left to the
        // opening step below.
        EXPECT_FALSE (fresh.followProjectButton.isVisible());

        fresh.setVisible (true);
        EXPECT_EQ (fresh.currentTab, 0);
        EXPECT_TRUE (fresh.displayTabButton.getToggleState());
        EXPECT_TRUE (fresh.displayHeading.isVisible());
        EXPECT_TRUE (fresh.followProjectButton.isVisible());
        EXPECT_TRUE (fresh.playbackLabel.isVisible());

        clickButton (fresh.helpTabButton);
        // JUCE ignores setVisible when the state does not change, so the panel has to be hidden
        // first for the second call to count as opening it again.
        fresh.setVisible (false);
        fresh.setVisible (true);
        EXPECT_EQ (fresh.currentTab, 2);
        EXPECT_TRUE (fresh.helpTabButton.getToggleState());
        EXPECT_TRUE (fresh.helpText.isVisible());
        EXPECT_FALSE (fresh.displayHeading.isVisible());

        // A build that never wires the follow callback never shows the row.
        fresh.onFollowProjectChanged = nullptr;
        // The row must be hidden on the tab click and must stay hidden after closing and
        // reopening, even though DISPLAY is the current tab and its other widgets are shown.
        clickButton (fresh.displayTabButton);
        fresh.setVisible (false);
        fresh.setVisible (true);
        EXPECT_TRUE (fresh.lightButton.isVisible());
        EXPECT_FALSE (fresh.followProjectButton.isVisible());
        // The fixture's destructor detaches only its own panel, so this local one has to be
        // detached here.
        fresh.setLookAndFeel (nullptr);
    }

    // These setters let the owner push stored values into the panel. If they also reported, each
    // update would come back to the owner as though the user had made the choice.
    TEST_F (SettingsPanelTest, SelectionSettersSetTogglesAndReportNothing)
    {
        recordEvents();
        auto& p = panel;
        const std::vector<juce::Button*> theme{&p.lightButton, &p.darkButton};
        // Listed in panelSizeButtons order, which is also the order of the flags in the expected
        // vectors.
        const std::vector<juce::Button*> sizes{p.panelSizeButtons[0].get(), p.panelSizeButtons[1].get(), p.panelSizeButtons[2].get()};
        const std::vector<juce::Button*> tooltips{&p.tooltipsOnButton, &p.tooltipsOffButton};
        const std::vector<juce::Button*> octaves{p.dragOctaveButtons[0].get(), p.dragOctaveButtons[1].get(), p.dragOctaveButtons[2].get(), p.dragOctaveButtons[3].get()};
        const std::vector<juce::Button*> follow{&p.followProjectButton};

        // Run in order: each case starts from what the one before it left.
        struct Case
        {
            const char* name;
            std::function<void()> set;
            std::vector<juce::Button*> buttons;
            std::vector<bool> expected;
        };
        // Scales match within a small tolerance: 1.0005 still selects 100%, while 1.01 selects
        // nothing. The cases with no match start from a lit button, 1.25 before 1.01, octave 3's
        // replacement 0 before 4, and 1 before -1, so they prove that the old choice is cleared
        // and not merely left alone. Moving a case can lose that.
        const Case cases[] = {
            {"showTheme(true)", [&]
             { p.showTheme (true); },
             theme,
             {false, true}},
            {"showTheme(false)", [&]
             { p.showTheme (false); },
             theme,
             {true, false}},
            {"showPanelScale(0.75)", [&]
             { p.showPanelScale (0.75f); },
             sizes,
             {true, false, false}},
            {"showPanelScale(1.0005)", [&]
             { p.showPanelScale (1.0005f); },
             sizes,
             {false, true, false}},
            {"showPanelScale(1.25)", [&]
             { p.showPanelScale (1.25f); },
             sizes,
             {false, false, true}},
            {"showPanelScale(1.01)", [&]
             { p.showPanelScale (1.01f); },
             sizes,
             {false, false, false}},
            {"showTooltips(false)", [&]
             { p.showTooltips (false); },
             tooltips,
             {false, true}},
            {"showTooltips(true)", [&]
             { p.showTooltips (true); },
             tooltips,
             {true, false}},
            {"showDragOctave(3)", [&]
             { p.showDragOctave (3); },
             octaves,
             {false, false, false, true}},
            {"showDragOctave(0)", [&]
             { p.showDragOctave (0); },
             octaves,
             {true, false, false, false}},
            {"showDragOctave(4)", [&]
             { p.showDragOctave (4); },
             octaves,
             {false, false, false, false}},
            {"showDragOctave(1)", [&]
             { p.showDragOctave (1); },
             octaves,
             {false, true, false, false}},
            {"showDragOctave(-1)", [&]
             { p.showDragOctave (-1); },
             octaves,
             {false, false, false, false}},
            {"showFollowProject(true)", [&]
             { p.showFollowProject (true); },
             follow,
             {true}},
            {"showFollowProject(false)", [&]
             { p.showFollowProject (false); },
             follow,
             {false}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            c.set();
            // Gives any posted notification the chance to arrive, so that the check for an empty
            // event list after the loop also covers late reports.
            pumpMessages();
            ASSERT_EQ (c.buttons.size(), c.expected.size());
            for (size_t i = 0; i < c.buttons.size(); ++i)
                EXPECT_EQ (c.buttons[i]->getToggleState(), c.expected[i]) << c.buttons[i]->getButtonText();
        }
        EXPECT_TRUE (events.isEmpty()) << events.joinIntoString (", ");
    }

    // Follow project starts off in a new fixture, so its single click reports "follow on".
    TEST_F (SettingsPanelTest, EachControlReportsItsValue)
    {
        recordEvents();
        struct Case
        {
            juce::Button* button;
            juce::String event;
        };
        const Case cases[] = {
            {&panel.closeButton, "close"},
            {&panel.lightButton, "theme light"},
            {&panel.darkButton, "theme dark"},
            {panel.panelSizeButtons[0].get(), "scale " + juce::String (0.75f)},
            {panel.panelSizeButtons[1].get(), "scale " + juce::String (1.0f)},
            {panel.panelSizeButtons[2].get(), "scale " + juce::String (1.25f)},
            {&panel.tooltipsOnButton, "tooltips on"},
            {&panel.tooltipsOffButton, "tooltips off"},
            {&panel.followProjectButton, "follow on"},
            {panel.dragOctaveButtons[0].get(), "octave 0"},
            {panel.dragOctaveButtons[1].get(), "octave 1"},
            {panel.dragOctaveButtons[2].get(), "octave 2"},
            {panel.dragOctaveButtons[3].get(), "octave 3"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.button->getButtonText());
            // Clearing before each click makes the comparison exact. Clicking DARK after LIGHT
            // must leave just "theme dark"; an extra entry from the button that its group switches
            // off would make the joined string differ.
            events.clear();
            clickButton (*c.button);
            EXPECT_EQ (events.joinIntoString (", "), c.event);
            // Closing is an action and not a choice, so it has no toggle state to check.
            if (c.button != &panel.closeButton)
                EXPECT_TRUE (c.button->getToggleState());
        }
    }

    // The groups need different ids because their buttons are all children of the same panel. With
    // a shared id, choosing a theme would clear the selected panel size.
    TEST_F (SettingsPanelTest, ChoicesInAGroupTurnEachOtherOff)
    {
        struct Group
        {
            int id;
            std::vector<juce::Button*> buttons;
        };
        const Group groups[] = {
            {9001, {&panel.lightButton, &panel.darkButton}},
            {9002, {panel.panelSizeButtons[0].get(), panel.panelSizeButtons[1].get(), panel.panelSizeButtons[2].get()}},
            {9003, {panel.dragOctaveButtons[0].get(), panel.dragOctaveButtons[1].get(), panel.dragOctaveButtons[2].get(), panel.dragOctaveButtons[3].get()}},
            {9004, {&panel.tooltipsOnButton, &panel.tooltipsOffButton}},
        };
        for (const auto& g : groups)
        {
            // Each member is chosen in turn, so every button in a group is seen both switching on
            // and being switched off by another.
            for (size_t chosen = 0; chosen < g.buttons.size(); ++chosen)
            {
                SCOPED_TRACE ("group " + juce::String (g.id) + ", " + g.buttons[chosen]->getButtonText());
                clickButton (*g.buttons[chosen]);
                for (size_t i = 0; i < g.buttons.size(); ++i)
                {
                    EXPECT_EQ (g.buttons[i]->getRadioGroupId(), g.id);
                    EXPECT_EQ (g.buttons[i]->getToggleState(), i == chosen) << g.buttons[i]->getButtonText();
                }
            }
        }
        // Id 0 means no radio group in JUCE, which is what allows a second click to switch this
        // button off again.
        EXPECT_EQ (panel.followProjectButton.getRadioGroupId(), 0);
    }

    // Trace: the toggle starts off, so two clicks report on and then off. showFollowProject (true)
    // sets it silently, and the third click turns it off. Reporting "follow off" there shows that
    // the value comes from the button's current state and not from a count of clicks or the last
    // value reported.
    TEST_F (SettingsPanelTest, FollowProjectReportsItsOwnToggleState)
    {
        recordEvents();
        clickButton (panel.followProjectButton);
        clickButton (panel.followProjectButton);
        panel.showFollowProject (true);
        clickButton (panel.followProjectButton);
        EXPECT_EQ (events.joinIntoString (", "), "follow on, follow off, follow off");
    }

    // recordEvents is not called here, so the panel callbacks are empty, and launchLink is cleared
    // by hand. The clicks have to get through without calling an empty callback, and the toggles
    // must still change.
    TEST_F (SettingsPanelTest, AnUnsetCallbackLeavesOnlyTheButtonsOwnToggle)
    {
        panel.launchLink = nullptr;
        // The list type is spelled out because text buttons and hyperlink buttons have different
        // pointer types, from which no common element type could be deduced.
        for (auto* button : std::initializer_list<juce::Button*>{&panel.closeButton, &panel.darkButton, panel.panelSizeButtons[2].get(), &panel.tooltipsOffButton,
                                                                 &panel.followProjectButton, panel.dragOctaveButtons[1].get(), &panel.websiteLink})
            clickButton (*button);

        EXPECT_TRUE (panel.darkButton.getToggleState());
        EXPECT_TRUE (panel.panelSizeButtons[2]->getToggleState());
        EXPECT_TRUE (panel.tooltipsOffButton.getToggleState());
        EXPECT_TRUE (panel.followProjectButton.getToggleState());
        EXPECT_TRUE (panel.dragOctaveButtons[1]->getToggleState());
    }

    // Replaces the launcher with a recorder, so the addresses can be checked without opening a
    // browser or a mail program.
    TEST_F (SettingsPanelTest, LinksHandTheirAddressesToTheLauncher)
    {
        juce::StringArray launched;
        panel.launchLink = [&] (const juce::URL& url)
        { launched.add (url.toString (true)); };

        struct Case
        {
            juce::HyperlinkButton* link;
            const char* address;
        };
        const Case cases[] = {
            {&panel.websiteLink, "https://valdoran.com"},
            {&panel.supportLink, "mailto:support@valdoran.com"},
            {&panel.manualLink, "https://files.valdoran.com/blyx/BLYX-User-Manual.pdf"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.address);
            launched.clear();
            clickButton (*c.link);
            EXPECT_EQ (launched.joinIntoString (", "), c.address);
            // A HyperlinkButton that holds a URL opens it itself, past the launcher.
            EXPECT_TRUE (c.link->getURL().isEmpty());
        }
        // The web-site caption is the address's host name.
        EXPECT_EQ (panel.websiteLink.getButtonText(), juce::URL (cases[0].address).getDomain());
    }

    TEST_F (SettingsPanelTest, AboutTextNamesTheVersionAndTheBuildDay)
    {
        const auto text = panel.aboutText.getText().toStdString();
        // The whole text has to match, so a new version number must be changed here too. The day
        // follows the layout of the compiler's __DATE__, where a single digit is padded with a
        // space: day 5 appears as two spaces and a 5, while day 15 has one space before it.
        const std::regex expected ("BLYX\nBassline MIDI generator\n\nVersion 1\\.3\\.1\nBuilt (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12][0-9]|3[01]) 20[0-9]{2}\n\nValdoran");
        EXPECT_TRUE (std::regex_match (text, expected)) << text;
    }

    // Samples single pixels at the places where a wrong edge would show. (100, 89) is the panel's
    // own top-left corner but must show the backdrop because the corner is rounded, the right
    // outline is at x = 100 + 560 - 1 = 659, and the pixels just past both ends of the divider
    // must be plain fill.
    TEST_F (SettingsPanelTest, PaintsBackdropPanelOutlineDividerAndTitle)
    {
        const auto image = test::snapshot (panel);
        // P = (100, 89, 560, 494); the divider runs from y 127 to 574 at x 232.
        test::expectPixels (image, {
                                       {20, 20, 0x8c000000},   // backdrop
                                       {700, 650, 0x8c000000}, // backdrop
                                       {100, 89, 0x8c000000},  // outside the rounded corner
                                       {400, 109, 0xff161513}, // panel fill between title and close button
                                       {400, 580, 0xff161513}, // panel fill below the content
                                       {100, 339, 0xff433c34}, // left outline
                                       {659, 339, 0xff433c34}, // right outline
                                       {400, 89, 0xff433c34},  // top outline
                                       {232, 127, 0xff34302a}, // divider top
                                       {232, 574, 0xff34302a}, // divider bottom
                                       {232, 126, 0xff161513},
                                       {232, 575, 0xff161513},
                                       {233, 300, 0xff161513},
                                   });

        // "SETTINGS" in the accent, left-aligned in (116, 89, 200, 38).
        int accentLeft = 0, accentRight = 0;
        // Counts accent-coloured pixels in the title strip on either side of x 216, the middle of
        // the 200-wide text box that starts at 116. The tolerance of 24 takes in slightly blended
        // glyph pixels.
        for (int y = 89; y < 127; ++y)
            for (int x = 100; x < 330; ++x)
                if (test::colourNear (image.getPixelAt (x, y), juce::Colour (0xffdc9636), 24))
                    (x < 216 ? accentLeft : accentRight)++;
        // Left-aligned text puts all of its accent pixels in the left half, while centred text
        // would spill into the right one. The lower limit only proves that something was drawn, so
        // it does not depend on the exact glyph shapes.
        EXPECT_GT (accentLeft, 40);
        EXPECT_EQ (accentRight, 0);
        // Column 114 lies just left of the text box and must be plain fill, so the title does not
        // start too early. The scan begins at y 91 to stay clear of the outline along the top
        // edge.
        for (int y = 91; y < 127; ++y)
            EXPECT_TRUE (test::colourNear (image.getPixelAt (114, y), juce::Colour (0xff161513))) << y;
    }

    // The component fills the whole editor even though the drawn panel is smaller. A click on the
    // dimmed area therefore lands on the panel and cannot reach the controls behind it, and it
    // does not count as a request to close.
    TEST_F (SettingsPanelTest, BackdropClicksAreTakenAndCloseNothing)
    {
        recordEvents();
        juce::Component editor;
        editor.setBounds (0, 0, 760, 672);
        // JUCE components start out invisible, and getComponentAt finds nothing inside an
        // invisible parent.
        editor.setVisible (true);
        editor.addAndMakeVisible (panel);

        // The points lie on the backdrop above and below the panel and on the empty title strip,
        // at places where no child widget would take the click first.
        for (const auto& at : {juce::Point<int> (20, 20), juce::Point<int> (400, 109), juce::Point<int> (700, 650)})
        {
            SCOPED_TRACE (at.toString());
            EXPECT_EQ (editor.getComponentAt (at), &panel);
            test::click (panel, at.toFloat());
        }
        // A close request that was posted and not made directly would be delivered here, before
        // the checks below.
        pumpMessages();
        EXPECT_TRUE (panel.isVisible());
        EXPECT_TRUE (events.isEmpty());
        // The panel belongs to the fixture and outlives the local editor, so it is taken out while
        // both still exist.
        editor.removeChildComponent (&panel);
    }
} // namespace
