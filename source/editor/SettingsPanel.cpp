/*
 * Builds a tabbed overlay of options and hands what the user picks to its owner through
 * std::function members. The constructor creates and wires the widgets of each tab once; showTab()
 * then switches tabs by changing visibility alone, and resized() places the widgets of hidden tabs
 * as well. A click runs from a button's onClick through isChosenByClick() to a callback, while the
 * setters that bring a stored value back change the toggle states without notification, so they
 * cannot start that path again. Whether the Playback row appears depends on
 * onFollowProjectChanged, which is looked at anew each time showTab() runs.
 */
#include "editor/SettingsPanel.h"
#include "editor/Palette.h"

#include "editor/Fonts.h"

#include <cmath>

namespace blyx
{
    namespace
    {
        // The panel keeps these in both themes: it sits on a darkened backdrop either way.
        const juce::Colour backdropColour{palette::overlayBackdrop};
        const juce::Colour panelFillColour{palette::panelFill};
        const juce::Colour panelOutlineColour{palette::panelOutline};
        const juce::Colour dividerColour{palette::divider};
        const juce::Colour accentColour{palette::accent};
        const juce::Colour creamTextColour{palette::creamText};
        const juce::Colour mutedTextColour{palette::mutedText};
        const juce::Colour highlightedTextColour{palette::highlightedText};
        const juce::Colour selectedFillColour{palette::selectedFill};
        const juce::Colour optionFillColour{0xff0d0c0b};

        // Tab numbers are the same in every build, so the owner's view of a tab never depends on
        // which build it runs in. BLYX FX has no drag octave and no preview, so its MIDI tab is
        // never put on screen and the buttons below close up.
#if BLYX_FX
        constexpr int shownTabs[] = {SettingsPanel::displayTab, SettingsPanel::helpTab, SettingsPanel::aboutTab};
#else
        // tabButtons() walks this list, so its order is the order from top to bottom in the tab
        // column. A tab left out still has its button wired and its widgets built, but that button
        // is never made a child of the panel.
        constexpr int shownTabs[] = {SettingsPanel::displayTab, SettingsPanel::midiTab, SettingsPanel::helpTab, SettingsPanel::aboutTab};
#endif

        constexpr int panelWidth = 560;
        constexpr int panelHeight = 494;
        // Measured from the panel's left edge, not the component's: the content column runs from
        // 151 to 541, which leaves 19 of the panel's 560 pixels at the right.
        constexpr int columnX = 151;
        constexpr int columnWidth = 390;
        constexpr int buttonGap = 8;

        // These texts go into labels whose bounds are fixed numbers in resized(). A longer text
        // does not push the widgets below it down, so a change has to be checked against the
        // label's height, which is 72 pixels for this one.
        const char* const playbackExplanation = "On, your DAW's play button starts the preview and it plays in time with your project. Off, only PREVIEW starts it and it runs on its own. It follows your tempo either way.";

        const char* const dragOctaveExplanation = "The octave a dragged clip lands at in your DAW. This is separate from OCTAVE, which sets what you hear: the preview is a bass sample and sits low, while the synth you are sending the clip to usually wants it higher. Set it to the same octave as OCTAVE and the two agree again.\n\n"
                                                  "The whole line moves together, so what lands is always what is on the pattern display, just higher or lower.";

        const char* const helpExplanation = "Press BLYX for a new bassline. PREVIEW plays it. When one sounds right, drag it into your DAW from DRAG MIDI OUT, or straight off the pattern display itself.\n\n"
                                            "DENSITY sets how many notes per bar. LENGTH randomly stretches them. SLIDE glides a note into the one before it. SWING shuffles the offbeats.\n\n"
                                            "KEY and SCALE set the notes. OCTAVE is where the line sits, RANGE is how far it reaches.\n\n"
                                            "The SEED in the header reproduces a bassline exactly. Turning a knob edits the line on screen; only BLYX rolls a new one.\n\n"
                                            "Spacebar starts and stops the preview while this window is focused. Click back on your DAW to give the spacebar back to its transport.";

        void styleHeading (juce::Label& label, const juce::String& text)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (qzr::Fonts::bold (20.0f));
            label.setColour (juce::Label::textColourId, creamTextColour);
        }

        void styleBody (juce::Label& label, const juce::String& text)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (qzr::Fonts::regular (14.0f));
            label.setColour (juce::Label::textColourId, mutedTextColour);
        }

        void styleSegmentButton (juce::TextButton& button)
        {
            button.setClickingTogglesState (true);
            // JUCE applies a radio group among children of the same parent, and the tab and option
            // buttons are all direct children of the panel. Each set therefore needs its own group
            // number, or choosing an option would switch a tab button off.
            button.setRadioGroupId (SettingsPanel::tabGroup);
            button.setWantsKeyboardFocus (false);
            // Alpha 0 lets the panel's own fill show behind a tab that is not selected.
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
            button.setColour (juce::TextButton::buttonOnColourId, selectedFillColour);
            button.setColour (juce::TextButton::textColourOffId, mutedTextColour);
            button.setColour (juce::TextButton::textColourOnId, highlightedTextColour);
        }

        // A toggling choice; radio group 0 leaves it on its own.
        void styleOption (juce::TextButton& button, int radioGroup)
        {
            // Sets behaviour but no colours. Those come from applyTheme() by way of
            // optionButtons(), so a new option button has to be added to that list too, or it
            // keeps the look-and-feel's colours.
            button.setClickingTogglesState (true);
            button.setRadioGroupId (radioGroup);
            button.setWantsKeyboardFocus (false);
        }

        // JUCE also sends a click to the button that its radio group turns off. Only the button
        // that is now on may act, or one click would report the old choice before the new one.
        bool isChosenByClick (const juce::Button& button)
        {
            // With LIGHT on and DARK clicked, LIGHT's onClick runs with its toggle already off and
            // is dropped, while DARK's passes. A button in group 0 has no partner to turn it off,
            // so both of its states count as chosen.
            return button.getRadioGroupId() == 0 || button.getToggleState();
        }

        // Buttons in a row take their widths from the left of the column while it lasts.
        void layoutRow (juce::Rectangle<int> row, std::initializer_list<std::pair<juce::Component*, int>> buttons)
        {
            // The gap goes before each button except the first, so two buttons of 100 land at x 0
            // and 108 within the row. Both jmin calls cap what is taken at what is left: once the
            // row is used up, further buttons get width 0 instead of running past its end.
            bool first = true;
            for (const auto& [button, width] : buttons)
            {
                if (!first)
                    row.removeFromLeft (juce::jmin (buttonGap, row.getWidth()));
                first = false;
                button->setBounds (row.removeFromLeft (juce::jmin (width, row.getWidth())));
            }
        }
    } // namespace

    const char* const SettingsPanel::websiteCaption = "valdoran.com";
    const char* const SettingsPanel::websiteAddress = "https://valdoran.com";
    const char* const SettingsPanel::supportAddress = "mailto:support@valdoran.com";
    const char* const SettingsPanel::manualAddress = "https://files.valdoran.com/blyx/BLYX-User-Manual.pdf";

    // Starting from a juce::String makes each + a string concatenation, since two bare literals
    // cannot be added. The date is the day this source file was compiled, so a build that reuses
    // its object file keeps the earlier date.
    juce::String SettingsPanel::buildAboutText()
    {
        // __DATE__ is already "Mmm dd yyyy" with the day padded by a space.
        return juce::String ("BLYX") + "\n" + "Bassline MIDI generator" + "\n\n" + "Version " + JucePlugin_VersionString + "\n" + "Built " + __DATE__ + "\n\n" + "Valdoran";
    }

    SettingsPanel::SettingsPanel()
    {
        // The first flag makes the panel take clicks that miss its children, which is what lets
        // mouseDown() swallow them; the second keeps the buttons clickable.
        setInterceptsMouseClicks (true, true);

        addAndMakeVisible (closeButton);
        closeButton.onClick = [this]
        {
            if (onClose)
                onClose();
        };

        // Runs over the tab numbers rather than tabButtons(), so it relies on displayTab to
        // aboutTab being consecutive. The handler looks its button up again by number, so
        // capturing the number is enough.
        for (int tab = displayTab; tab <= aboutTab; ++tab)
            tabButton (tab).onClick = [this, tab]
            {
                if (isChosenByClick (tabButton (tab)))
                    showTab (tab);
            };
        // Goes through the shown tabs only, so a tab button that is not in shownTabs gets no radio
        // group and no parent.
        for (auto* button : tabButtons())
        {
            styleSegmentButton (*button);
            addAndMakeVisible (*button);
        }

        styleHeading (displayHeading, "DISPLAY");
        addAndMakeVisible (displayHeading);

        styleBody (appearanceLabel, "Appearance");
        addAndMakeVisible (appearanceLabel);
        for (auto [button, dark] : {std::pair{&lightButton, false}, std::pair{&darkButton, true}})
        {
            styleOption (*button, themeGroup);
            // The init captures copy the pointer and the flag into the handler. Structured
            // bindings cannot be captured by plain name before C++20, and a reference would dangle
            // once the loop moves on.
            button->onClick = [this, button = button, dark = dark]
            {
                if (isChosenByClick (*button) && onThemeChanged)
                    onThemeChanged (dark);
            };
            addAndMakeVisible (*button);
        }

        styleBody (panelSizeLabel, "Panel size");
        addAndMakeVisible (panelSizeLabel);
        for (const float scale : panelScaleChoices)
        {
            // The caption is the factor as a whole percentage: 0.75 becomes "75%" and 1.25 becomes
            // "125%". Buttons are appended in the order of panelScaleChoices, and showPanelScale()
            // depends on both having the same index.
            auto button = std::make_unique<juce::TextButton> (juce::String (juce::roundToInt (scale * 100.0f)) + "%");
            styleOption (*button, panelSizeGroup);
            // The raw pointer stays valid after the unique_ptr is moved into the vector below,
            // because the move transfers ownership and leaves the button at its address.
            button->onClick = [this, b = button.get(), scale]
            {
                if (isChosenByClick (*b) && onPanelScaleChanged)
                    onPanelScaleChanged (scale);
            };
            addAndMakeVisible (*button);
            panelSizeButtons.push_back (std::move (button));
        }

        styleBody (tooltipsLabel, "Tooltips");
        addAndMakeVisible (tooltipsLabel);
        for (auto [button, on] : {std::pair{&tooltipsOnButton, true}, std::pair{&tooltipsOffButton, false}})
        {
            styleOption (*button, tooltipsGroup);
            button->onClick = [this, button = button, on = on]
            {
                if (isChosenByClick (*button) && onTooltipsChanged)
                    onTooltipsChanged (on);
            };
            addAndMakeVisible (*button);
        }

        styleBody (playbackLabel, "Playback");
        addAndMakeVisible (playbackLabel);
        styleOption (followProjectButton, 0);
        // This is a lone on/off switch in group 0, so there is no choice to filter with
        // isChosenByClick(). JUCE flips the toggle before it calls onClick, so the state read here
        // is the new one.
        followProjectButton.onClick = [this]
        {
            if (onFollowProjectChanged)
                onFollowProjectChanged (followProjectButton.getToggleState());
        };
        addAndMakeVisible (followProjectButton);
        styleBody (playbackHelp, playbackExplanation);
        playbackHelp.setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (playbackHelp);

        styleHeading (midiHeading, "MIDI");
        addAndMakeVisible (midiHeading);
        styleBody (dragOctaveLabel, "Drag octave");
        addAndMakeVisible (dragOctaveLabel);
        for (int index = 0; index < dragOctaveCount; ++index)
        {
            // Index 0 to 3 gives 24, 36, 48 and 60, divided by 12: the captions C2, C3, C4 and C5.
            // The callback reports the index, not the octave number, and showDragOctave() expects
            // the same index back.
            auto button = std::make_unique<juce::TextButton> ("C" + juce::String ((24 + 12 * index) / 12));
            styleOption (*button, dragOctaveGroup);
            button->onClick = [this, b = button.get(), index]
            {
                if (isChosenByClick (*b) && onDragOctaveChanged)
                    onDragOctaveChanged (index);
            };
            addAndMakeVisible (*button);
            dragOctaveButtons.push_back (std::move (button));
        }
        styleBody (dragOctaveHelp, dragOctaveExplanation);
        dragOctaveHelp.setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (dragOctaveHelp);

        styleHeading (helpHeading, "HELP");
        addAndMakeVisible (helpHeading);
        styleBody (helpText, helpExplanation);
        helpText.setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (helpText);
        // The addresses stay out of the buttons: a HyperlinkButton with a URL opens it itself,
        // past the launcher.
        const std::pair<juce::HyperlinkButton*, std::pair<const char*, const char*>> links[] = {
            {&websiteLink, {websiteCaption, websiteAddress}},
            {&supportLink, {"Email support", supportAddress}},
            {&manualLink, {"Download the BLYX User Manual (PDF)", manualAddress}},
        };
        for (const auto& [link, captionAndAddress] : links)
        {
            link->setButtonText (captionAndAddress.first);
            // The address is copied into a juce::String owned by the handler, since the links
            // array ends with the constructor. launchLink is read at click time, so replacing it
            // after construction takes effect.
            link->onClick = [this, address = juce::String (captionAndAddress.second)]
            {
                if (launchLink)
                    launchLink (juce::URL (address));
            };
            addAndMakeVisible (*link);
        }

        styleHeading (aboutHeading, "ABOUT");
        addAndMakeVisible (aboutHeading);
        styleBody (aboutText, buildAboutText());
        aboutText.setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (aboutText);

        // closeButton and the three links go through no style helper, so this is where they are
        // kept from taking keyboard focus.
        for (auto* c : std::initializer_list<juce::Component*>{&closeButton, &lightButton, &darkButton, &tooltipsOnButton, &tooltipsOffButton, &websiteLink, &supportLink, &manualLink})
            c->setWantsKeyboardFocus (false);

        // Has to come after the option buttons are created, because optionButtons() collects them
        // from the vectors filled above.
        applyTheme();
        // No owner can have set onFollowProjectChanged yet, so this first call leaves the Playback
        // row hidden. visibilityChanged() repeats the call later, when the callback may be there.
        showTab (displayTab);
    }

    SettingsPanel::~SettingsPanel() = default;

    // A number outside the four tabs falls back to the DISPLAY button, so a reference can be
    // returned in every case.
    juce::TextButton& SettingsPanel::tabButton (int tab)
    {
        switch (tab)
        {
            case midiTab:
                return midiTabButton;
            case helpTab:
                return helpTabButton;
            case aboutTab:
                return aboutTabButton;
            default:
                return displayTabButton;
        }
    }

    std::vector<juce::TextButton*> SettingsPanel::tabButtons()
    {
        std::vector<juce::TextButton*> buttons;
        for (const int tab : shownTabs)
            buttons.push_back (&tabButton (tab));
        return buttons;
    }

    // showTab() shows and hides exactly what is listed here. Widgets start out visible, so one
    // that is added to the panel but left out of this list would stay on screen under each tab. An
    // unknown number gives an empty list.
    std::vector<juce::Component*> SettingsPanel::widgetsOfTab (int tab)
    {
        std::vector<juce::Component*> widgets;
        switch (tab)
        {
            case displayTab:
                widgets = {&displayHeading, &appearanceLabel, &lightButton, &darkButton, &panelSizeLabel, &tooltipsLabel, &tooltipsOnButton, &tooltipsOffButton};
                for (auto& b : panelSizeButtons)
                    widgets.push_back (b.get());
                break;
            case midiTab:
                widgets = {&midiHeading, &dragOctaveLabel, &dragOctaveHelp};
                for (auto& b : dragOctaveButtons)
                    widgets.push_back (b.get());
                break;
            case helpTab:
                widgets = {&helpHeading, &helpText, &websiteLink, &supportLink, &manualLink};
                break;
            case aboutTab:
                widgets = {&aboutHeading, &aboutText};
                break;
            default:
                break;
        }
        return widgets;
    }

    // Kept out of widgetsOfTab() because being on the DISPLAY tab is not enough to show these;
    // showTab() applies the extra condition.
    std::vector<juce::Component*> SettingsPanel::playbackRow()
    {
        return {&playbackLabel, &playbackHelp, &followProjectButton};
    }

    std::vector<juce::Label*> SettingsPanel::bodyLabels()
    {
        // "Panel size" keeps the colour it was styled with.
        return {&appearanceLabel, &helpText, &aboutText, &playbackLabel, &playbackHelp, &dragOctaveLabel, &dragOctaveHelp, &tooltipsLabel};
    }

    std::vector<juce::TextButton*> SettingsPanel::optionButtons()
    {
        std::vector<juce::TextButton*> buttons;
        for (auto& b : panelSizeButtons)
            buttons.push_back (b.get());
        for (auto& b : dragOctaveButtons)
            buttons.push_back (b.get());
        for (auto* b : {&lightButton, &darkButton, &followProjectButton, &tooltipsOnButton, &tooltipsOffButton})
            buttons.push_back (b);
        return buttons;
    }

    // Writes fixed colours and fonts and reads no theme, so calling it again gives the same
    // result. Toggle states and the current tab are left as they are.
    void SettingsPanel::applyTheme()
    {
        for (auto* button : tabButtons())
            styleSegmentButton (*button);

        closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        closeButton.setColour (juce::TextButton::textColourOffId, creamTextColour);

        for (auto* heading : {&displayHeading, &midiHeading, &helpHeading, &aboutHeading})
            heading->setColour (juce::Label::textColourId, creamTextColour);
        for (auto* label : bodyLabels())
            label->setColour (juce::Label::textColourId, mutedTextColour);

        for (auto* button : optionButtons())
        {
            button->setColour (juce::TextButton::buttonColourId, optionFillColour);
            button->setColour (juce::TextButton::buttonOnColourId, selectedFillColour);
            button->setColour (juce::TextButton::textColourOffId, mutedTextColour);
            button->setColour (juce::TextButton::textColourOnId, highlightedTextColour);
        }

        for (auto* link : {&websiteLink, &supportLink, &manualLink})
        {
            link->setColour (juce::HyperlinkButton::textColourId, accentColour);
            // The false keeps the font at 14 instead of letting JUCE resize it to the height of
            // the button.
            link->setFont (qzr::Fonts::semiBold (14.0f), false, juce::Justification::centredLeft);
        }

        repaint();
    }

    // Toggle states are set without notification because the tab buttons' own onClick calls this
    // method, and a notification would lead back into it. For tab 2 the loop sets buttons 0, 1 and
    // 3 off and 2 on. A number that matches no tab turns the four buttons off and hides their
    // widgets.
    void SettingsPanel::showTab (int tab)
    {
        currentTab = tab;

        for (int t = displayTab; t <= aboutTab; ++t)
            tabButton (t).setToggleState (t == tab, juce::dontSendNotification);

        for (int t = displayTab; t <= aboutTab; ++t)
            for (auto* widget : widgetsOfTab (t))
                widget->setVisible (t == tab);

        // Only a build that lets the preview follow the host wires the callback.
        const bool showPlayback = tab == displayTab && onFollowProjectChanged != nullptr;
        for (auto* widget : playbackRow())
            widget->setVisible (showPlayback);

        repaint();
    }

    void SettingsPanel::showTheme (bool dark)
    {
        lightButton.setToggleState (!dark, juce::dontSendNotification);
        darkButton.setToggleState (dark, juce::dontSendNotification);
    }

    // The choices lie 0.25 apart, so the tolerance of 0.001 absorbs float rounding and can match
    // one button at most. A scale of 1.0 differs by 0.25, 0 and 0.25 and lights the middle button;
    // 0.9 matches none, and all three go off.
    void SettingsPanel::showPanelScale (float scale)
    {
        for (size_t i = 0; i < panelSizeButtons.size(); ++i)
            panelSizeButtons[i]->setToggleState (std::abs (panelScaleChoices[i] - scale) < 0.001f, juce::dontSendNotification);
    }

    void SettingsPanel::showTooltips (bool on)
    {
        tooltipsOnButton.setToggleState (on, juce::dontSendNotification);
        tooltipsOffButton.setToggleState (!on, juce::dontSendNotification);
    }

    // Takes the index that onDragOctaveChanged reports. An index outside 0 to 3 leaves the whole
    // row unlit.
    void SettingsPanel::showDragOctave (int index)
    {
        for (size_t i = 0; i < dragOctaveButtons.size(); ++i)
            dragOctaveButtons[i]->setToggleState ((int) i == index, juce::dontSendNotification);
    }

    void SettingsPanel::showFollowProject (bool on)
    {
        followProjectButton.setToggleState (on, juce::dontSendNotification);
    }

    // Taken so that a click on the backdrop neither closes the panel nor reaches the editor.
    void SettingsPanel::mouseDown (const juce::MouseEvent&) {}

    // Runs the current tab through showTab() again on each showing, so a follow-project callback
    // set since the last call brings up the Playback row.
    void SettingsPanel::visibilityChanged()
    {
        if (isVisible())
            showTab (currentTab);
    }

    // Order matters: the backdrop covers the whole component first, then the panel goes over it.
    // JUCE paints the child widgets after this method, so they end up on top.
    void SettingsPanel::paint (juce::Graphics& g)
    {
        g.fillAll (backdropColour);

        const auto panel = panelBounds.toFloat();
        g.setColour (panelFillColour);
        g.fillRoundedRectangle (panel, 6.0f);
        g.setColour (panelOutlineColour);
        // Moving the outline in by half a pixel centres the stroke on the panel's outermost pixels
        // instead of on its edge. Before the first resized() panelBounds is empty, and jmax turns
        // the resulting size of -1 into 0.
        const juce::Rectangle<float> outline (panel.getX() + 0.5f, panel.getY() + 0.5f, juce::jmax (0.0f, panel.getWidth() - 1.0f), juce::jmax (0.0f, panel.getHeight() - 1.0f));
        g.drawRoundedRectangle (outline, 6.0f, 1.2f);

        g.setColour (dividerColour);
        // The line starts below the 38-pixel title strip and is 494 - 46 = 448 high, so it ends at
        // 486, 8 pixels above the panel's bottom.
        g.fillRect (panelBounds.getX() + 132, panelBounds.getY() + 38, 1, panelBounds.getHeight() - 46);

        g.setColour (accentColour);
        g.setFont (qzr::Fonts::bold (15.0f));
        g.drawText ("SETTINGS", juce::Rectangle<int> (panelBounds.getX() + 16, panelBounds.getY(), 200, 38), juce::Justification::centredLeft, true);
    }

    // Centres a panel of fixed size and places everything relative to it. In a component of 1000
    // by 700 the panel gets x = 500 - 280 = 220 and y = 350 - 247 = 103. The two lambdas below add
    // that origin, so the numbers passed to them are panel coordinates.
    void SettingsPanel::resized()
    {
        const int a = getHeight() / 2;
        const int b = getWidth() / 2 - panelWidth / 2;
        panelBounds = {b, a - panelHeight / 2, panelWidth, panelHeight};

        const auto place = [this] (juce::Component& c, int x, int y, int w, int h)
        { c.setBounds (panelBounds.getX() + x, panelBounds.getY() + y, w, h); };
        const auto row = [this] (int y, int h)
        { return juce::Rectangle<int> (panelBounds.getX() + columnX, panelBounds.getY() + y, columnWidth, h); };

        place (closeButton, 521, 7, 32, 28);

        // Each tab takes 34 pixels plus a gap of 4, so the tops are at 41, 79, 117 and 155. A
        // shorter tabButtons() list closes up without a hole.
        auto tabColumn = juce::Rectangle<int> (panelBounds.getX() + 11, panelBounds.getY() + 41, 112, 452);
        for (auto* button : tabButtons())
        {
            button->setBounds (tabColumn.removeFromTop (34));
            tabColumn.removeFromTop (4);
        }

        for (auto* heading : {&displayHeading, &midiHeading, &helpHeading, &aboutHeading})
            place (*heading, columnX, 49, columnWidth, 28);

        // The DISPLAY sections repeat every 84 pixels: labels at 87, 171, 255 and 339, each with
        // its buttons 28 pixels further down. The Playback space stays reserved even when that row
        // is hidden.
        place (appearanceLabel, columnX, 87, columnWidth, 22);
        layoutRow (row (115, 38), {{&lightButton, 100}, {&darkButton, 100}});
        place (panelSizeLabel, columnX, 171, columnWidth, 22);
        // The fixed indexes need three panel size buttons, so a change to panelScaleChoices has to
        // be matched here. Three of 84 with two gaps take 268 of the 390 pixels.
        layoutRow (row (199, 38), {{panelSizeButtons[0].get(), 84}, {panelSizeButtons[1].get(), 84}, {panelSizeButtons[2].get(), 84}});
        place (tooltipsLabel, columnX, 255, columnWidth, 22);
        layoutRow (row (283, 38), {{&tooltipsOnButton, 100}, {&tooltipsOffButton, 100}});
        place (playbackLabel, columnX, 339, columnWidth, 22);
        layoutRow (row (367, 38), {{&followProjectButton, 208}});
        place (playbackHelp, columnX, 413, columnWidth, 72);

        // Shares its place with the Appearance label of the DISPLAY tab; the two do not collide
        // because showTab() shows one tab at a time.
        place (dragOctaveLabel, columnX, 87, columnWidth, 22);
        // Relies on dragOctaveCount being 4 in the same way; the row uses 4 * 60 + 3 * 8 = 264
        // pixels.
        layoutRow (row (115, 38), {{dragOctaveButtons[0].get(), 60}, {dragOctaveButtons[1].get(), 60}, {dragOctaveButtons[2].get(), 60}, {dragOctaveButtons[3].get(), 60}});
        place (dragOctaveHelp, columnX, 165, columnWidth, 320);

        // The text ends at 81 + 348 = 429, exactly where the first row of links starts, so making
        // it taller means moving the links. The last of them ends at 485, the same bottom line as
        // on the other tabs.
        place (helpText, columnX, 81, columnWidth, 348);
        place (websiteLink, columnX, 429, 180, 26);
        place (supportLink, 331, 429, 160, 26);
        place (manualLink, columnX, 459, columnWidth, 26);

        place (aboutText, columnX, 83, columnWidth, 402);
    }
} // namespace blyx
