/*
 * Drives the settings panel as a plain component and compares it with literal expectations. The
 * fixture gives the panel callbacks that append a word to one shared list, so a test sees which
 * reports were made and in which order. clickButton posts a click and then works through the
 * message queue itself, so the callbacks have run by the time it returns. What the panel offers
 * depends on which callbacks are set: without the follow callback, the playback row stays hidden.
 */
#include "../editor/WidgetTestSupport.h"

#include "editor/QZRLookAndFeel.h"
#include "editor/SettingsPanel.h"

#include <gtest/gtest.h>

namespace juce
{
    // JUCE's own step of the message loop; the build forbids modal loops, so the tests run
    // the clicks that Button::triggerClick posts with it directly.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
    using namespace blyx;

    // Opaque ARGB background that markedPixelsBelowTooltips compares with; if the panel's fill
    // changes, this has to change with it.
    constexpr juce::uint32 panelFill = 0xff161513;

    void clickButton (juce::Button& button)
    {
        // triggerClick only posts the click, so the button's callback runs inside the loop. The
        // loop ends when the queue is empty; the cap of 100 messages keeps a message that posts
        // another from running the test forever.
        button.triggerClick();
        for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    // The panel as the live-MIDI editor sets it up: four callbacks, the follow and drag-octave
    // ones left empty.
    class FxSettingsPanelTest : public ::testing::Test
    {
    protected:
        FxSettingsPanelTest()
        {
            panel.setLookAndFeel (&lookAndFeel);
            panel.onClose = [this]
            { events.add ("close"); };
            panel.onThemeChanged = [this] (bool dark)
            { events.add (dark ? "dark" : "light"); };
            panel.onTooltipsChanged = [this] (bool on)
            { events.add (on ? "tooltips on" : "tooltips off"); };
            panel.onPanelScaleChanged = [this] (float s)
            { events.add ("scale " + juce::String (s)); };
            // The component covers a 760 by 672 canvas and the panel proper is inset in it, which
            // is why expected bounds go through inPanel.
            panel.setBounds (0, 0, 760, 672);
        }

        // setLookAndFeel takes no ownership, so the pointer is cleared while both objects still
        // exist.
        ~FxSettingsPanelTest() override { panel.setLookAndFeel (nullptr); }

        // Canvas coordinates of a rectangle given relative to the panel, which sits at (100, 89).
        static juce::Rectangle<int> inPanel (int x, int y, int w, int h) { return {100 + x, 89 + y, w, h}; }

        qzr::QZRLookAndFeel lookAndFeel;
        SettingsPanel panel;
        juce::StringArray events;
    };

    TEST_F (FxSettingsPanelTest, ThreeTabButtonsCloseUpWhereTheMidiTabWouldBe)
    {
        struct Case
        {
            juce::TextButton* button;
            const char* caption;
            int y;
        };
        // Tabs are 34 high and 38 apart, which leaves 4 pixels between them and no hole for a
        // fourth. With the panel's offset, HELP comes out at (111, 168).
        const Case cases[] = {
            {&panel.displayTabButton, "DISPLAY", 41},
            {&panel.helpTabButton, "HELP", 79},
            {&panel.aboutTabButton, "ABOUT", 117},
        };

        const auto shown = panel.tabButtons();
        // Stops the test on a wrong count, since the loop below indexes cases with shown's size.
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
            EXPECT_EQ (c.button->getRadioGroupId(), SettingsPanel::tabGroup);
        }

        // Built and wired, but never styled or put on screen.
        EXPECT_EQ (panel.midiTabButton.getParentComponent(), nullptr);
        EXPECT_FALSE (panel.midiTabButton.isShowing());
        EXPECT_EQ (panel.midiTabButton.getRadioGroupId(), 0);
        for (auto* child : panel.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                EXPECT_NE (button->getButtonText(), "MIDI");
    }

    TEST_F (FxSettingsPanelTest, EachTabButtonStandsForItsOwnTab)
    {
        struct Case
        {
            juce::TextButton* button;
            int tab;
            juce::Component* heading;
        };
        // HELP comes first and last, so a tab is also entered a second time. The last entry
        // doubles as the expected state after the hide and show at the end.
        const Case cases[] = {
            {&panel.helpTabButton, SettingsPanel::helpTab, &panel.helpHeading},
            {&panel.aboutTabButton, SettingsPanel::aboutTab, &panel.aboutHeading},
            {&panel.displayTabButton, SettingsPanel::displayTab, &panel.displayHeading},
            {&panel.helpTabButton, SettingsPanel::helpTab, &panel.helpHeading},
        };
        juce::Component* const headings[] = {&panel.displayHeading, &panel.midiHeading, &panel.helpHeading, &panel.aboutHeading};

        // One button lit and one heading visible, the rest off. midiHeading belongs to no case, so
        // it has to be hidden on each tab, and so do the drag-octave buttons.
        const auto expectShown = [&] (const Case& c)
        {
            EXPECT_EQ (panel.currentTab, c.tab);
            for (auto* button : panel.tabButtons())
                EXPECT_EQ (button->getToggleState(), button == c.button) << button->getButtonText();
            for (auto* heading : headings)
                EXPECT_EQ (heading->isVisible(), heading == c.heading);
            for (auto& b : panel.dragOctaveButtons)
                EXPECT_FALSE (b->isVisible());
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.button->getButtonText() + " clicked");
            clickButton (*c.button);
            expectShown (c);
        }
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.button->getButtonText() + " shown by the owner");
            // The click loop ends on HELP, so without this step the first showTab would ask for
            // the tab already shown. The DISPLAY entry does make such a repeated request, which
            // must leave the state as it is.
            panel.showTab (SettingsPanel::displayTab);
            panel.showTab (c.tab);
            expectShown (c);
        }

        // The tab persists while the panel is hidden and comes back lit.
        panel.setVisible (false);
        panel.setVisible (true);
        expectShown (cases[3]);
        EXPECT_TRUE (events.isEmpty());
    }

    TEST_F (FxSettingsPanelTest, DisplayTabHasNoPlaybackRow)
    {
        using R = juce::Rectangle<int>;
        panel.showTab (SettingsPanel::displayTab);

        for (auto* hidden : std::initializer_list<juce::Component*>{&panel.playbackLabel, &panel.playbackHelp, &panel.followProjectButton})
            EXPECT_FALSE (hidden->isVisible());

        struct Case
        {
            juce::Component* widget;
            R bounds;
        };
        // A row starts 28 below its label and the next label 56 below that row: 87, 115, 171, 199,
        // 255, 283. Buttons in a row are 8 apart, so the second size button is at 151 + 84 + 8 =
        // 243.
        const Case shown[] = {
            {&panel.displayHeading, inPanel (151, 49, 390, 28)},
            {&panel.appearanceLabel, inPanel (151, 87, 390, 22)},
            {&panel.lightButton, inPanel (151, 115, 100, 38)},
            {&panel.darkButton, inPanel (259, 115, 100, 38)},
            {&panel.panelSizeLabel, inPanel (151, 171, 390, 22)},
            {panel.panelSizeButtons[0].get(), inPanel (151, 199, 84, 38)},
            {panel.panelSizeButtons[1].get(), inPanel (243, 199, 84, 38)},
            {panel.panelSizeButtons[2].get(), inPanel (335, 199, 84, 38)},
            {&panel.tooltipsLabel, inPanel (151, 255, 390, 22)},
            {&panel.tooltipsOnButton, inPanel (151, 283, 100, 38)},
            {&panel.tooltipsOffButton, inPanel (259, 283, 100, 38)},
        };
        for (const auto& c : shown)
        {
            SCOPED_TRACE (c.widget->getName() + " " + c.bounds.toString());
            EXPECT_TRUE (c.widget->isVisible());
            EXPECT_EQ (c.widget->getBounds(), c.bounds);
        }
    }

    // Pixels of the column below the Tooltips row that are not the plain panel fill.
    int markedPixelsBelowTooltips (SettingsPanel& panel)
    {
        const auto image = blyx::test::snapshot (panel);
        int marked = 0;
        // Starts 4 pixels under the tooltips buttons, which end at 283 + 38 = 321, and covers the
        // width of the labels, reading each second pixel in both directions.
        for (int y = 89 + 325; y < 89 + 486; y += 2)
            for (int x = 100 + 151; x < 100 + 541; x += 2)
                marked += image.getPixelAt (x, y) == juce::Colour (panelFill) ? 0 : 1;
        return marked;
    }

    TEST_F (FxSettingsPanelTest, SpaceBelowTheTooltipsRowStaysEmpty)
    {
        struct Case
        {
            const char* what;
            bool followCallback;
            bool empty;
        };
        // The instrument's wiring shows the row in the same place, so the probe would see it.
        const Case cases[] = {
            {"live-MIDI wiring", false, true},
            {"instrument wiring", true, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            // The callback is settled before showTab, so that the tab is shown under this case's
            // wiring.
            panel.onFollowProjectChanged = nullptr;
            if (c.followCallback)
                panel.onFollowProjectChanged = [] (bool) {};
            panel.showTab (SettingsPanel::displayTab);
            EXPECT_EQ (markedPixelsBelowTooltips (panel) == 0, c.empty);
        }
    }

    TEST_F (FxSettingsPanelTest, EveryClickReportsOnlyWhatTheLiveBuildHas)
    {
        // Every button of the panel, those no user can reach included.
        std::vector<juce::Button*> buttons{&panel.closeButton, &panel.lightButton, &panel.darkButton, &panel.tooltipsOnButton, &panel.tooltipsOffButton, &panel.followProjectButton, &panel.midiTabButton};
        for (auto& b : panel.panelSizeButtons)
            buttons.push_back (b.get());
        for (auto& b : panel.dragOctaveButtons)
            buttons.push_back (b.get());

        // The clicks run in list order and the events are compared in that order. The follow, MIDI
        // tab and drag-octave buttons have no callback in the fixture, so clicking them must add
        // nothing.
        for (auto* button : buttons)
            clickButton (*button);

        const juce::StringArray expected{"close", "light", "dark", "tooltips on", "tooltips off", "scale 0.75", "scale 1", "scale 1.25"};
        EXPECT_EQ (events, expected);
    }
} // namespace
