#pragma once

#include "editor/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qzr
{
    // The look of what the editor takes ready-made from JUCE: text buttons, knobs and their
    // value boxes, labels, popup menus, combo boxes, tooltips and alert boxes. The editor's own
    // widgets paint themselves and ask `isDarkMode` of the component where the themes differ.
    class QZRLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        QZRLookAndFeel();
        ~QZRLookAndFeel() override;

        // The theme of the one window this look-and-feel belongs to. Each window keeps its own,
        // so that two windows of one process never paint a mix of both; message thread only.
        void setDarkMode (bool dark) noexcept { darkMode = dark; }
        bool isDarkMode() const noexcept { return darkMode; }

        // The theme a component paints in: that of the look-and-feel it draws through, light
        // when that is not one of ours.
        static bool isDarkMode (const juce::Component& component);

        // Sets the colour ids from the current theme; run again after `setDarkMode`.
        void applyPalette();

        // A tooltip is as wide as its longest line, so that no line breaks before the text is
        // this wide, nor is the tooltip wider than the window it shows in.
        static constexpr int maxTooltipTextWidth = 560;
        // The text of a tooltip that many pixels wide, laid out as `drawTooltip` draws it.
        static juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour, int tooltipWidth);

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
        juce::Font getPopupMenuFont() override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getLabelFont (juce::Label&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea) override;
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                              const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType,
                                              int numButtons, juce::Component* associatedComponent) override;
        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
        juce::Font getAlertWindowTitleFont() override;
        juce::Font getAlertWindowMessageFont() override;
        juce::Font getAlertWindowFont() override;

        std::shared_ptr<Fonts::TypefaceCache> typefaceCache;

    private:
        bool darkMode = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QZRLookAndFeel)
    };
} // namespace qzr
