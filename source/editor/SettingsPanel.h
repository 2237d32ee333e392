#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace blyx
{
    // The settings overlay over the whole canvas. It changes nothing itself: every choice goes
    // out through a callback, and the owner answers through the selection setters, so the
    // buttons always show what the owner stored rather than what was last clicked.
    class SettingsPanel : public juce::Component
    {
    public:
        SettingsPanel();
        ~SettingsPanel() override;

        static constexpr int displayTab = 0;
        static constexpr int midiTab = 1;
        static constexpr int helpTab = 2;
        static constexpr int aboutTab = 3;

        static constexpr std::array<float, 3> panelScaleChoices{0.75f, 1.0f, 1.25f};
        static constexpr int dragOctaveCount = 4;

        static constexpr int tabGroup = 9000;
        static constexpr int themeGroup = 9001;
        static constexpr int panelSizeGroup = 9002;
        static constexpr int dragOctaveGroup = 9003;
        static constexpr int tooltipsGroup = 9004;

        // Caption of the web-site link and the three link targets.
        static const char* const websiteCaption;
        static const char* const websiteAddress;
        static const char* const supportAddress;
        static const char* const manualAddress;

        // "BLYX … Version 1.3.1 … Built Nov  9 2026 … Valdoran", from the build's own version and date.
        static juce::String buildAboutText();

        void showTab (int tab);
        // The tab buttons this build puts on screen, in tab order.
        std::vector<juce::TextButton*> tabButtons();
        void applyTheme();

        void showTheme (bool dark);
        void showPanelScale (float scale);
        void showTooltips (bool on);
        void showDragOctave (int index);
        void showFollowProject (bool on);

        void mouseDown (const juce::MouseEvent&) override;
        void visibilityChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        std::function<void()> onClose;
        std::function<void (bool dark)> onThemeChanged;
        std::function<void (float scale)> onPanelScaleChanged;
        std::function<void (bool on)> onFollowProjectChanged;
        std::function<void (int index)> onDragOctaveChanged;
        std::function<void (bool on)> onTooltipsChanged;

        int currentTab = displayTab;

        juce::TextButton closeButton{"X"};
        juce::TextButton displayTabButton{"DISPLAY"}, midiTabButton{"MIDI"}, helpTabButton{"HELP"}, aboutTabButton{"ABOUT"};

        juce::Label displayHeading;
        juce::Label panelSizeLabel;
        std::vector<std::unique_ptr<juce::TextButton>> panelSizeButtons;
        juce::Label appearanceLabel;
        juce::TextButton lightButton{"LIGHT"}, darkButton{"DARK"};
        juce::Label playbackLabel, playbackHelp;
        juce::TextButton followProjectButton{"FOLLOW PROJECT"};
        juce::Label tooltipsLabel;
        juce::TextButton tooltipsOnButton{"ON"}, tooltipsOffButton{"OFF"};

        juce::Label midiHeading, dragOctaveLabel, dragOctaveHelp;
        std::vector<std::unique_ptr<juce::TextButton>> dragOctaveButtons;

        juce::Label helpHeading, helpText;
        juce::HyperlinkButton websiteLink, supportLink, manualLink;

        juce::Label aboutHeading, aboutText;

        juce::Rectangle<int> panelBounds;

        // Where a link's address goes when it is clicked. Tests put a recorder here, so that
        // no browser or mail program is started.
        std::function<void (const juce::URL&)> launchLink = [] (const juce::URL& url)
        { url.launchInDefaultBrowser(); };

    private:
        juce::TextButton& tabButton (int tab);
        std::vector<juce::Component*> widgetsOfTab (int tab);
        std::vector<juce::Component*> playbackRow();
        std::vector<juce::Label*> bodyLabels();
        std::vector<juce::TextButton*> optionButtons();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
    };
} // namespace blyx
