#pragma once

#include "editor/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qzr
{
    // The look of what the editor takes ready-made from JUCE: text buttons, knobs and their
    // value boxes, labels, popup menus and combo boxes. The editor's own widgets paint
    // themselves and read `darkMode` where the themes differ.
    class QZRLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        QZRLookAndFeel();
        ~QZRLookAndFeel() override;

        // The one theme flag of the process, shared by every open editor; message thread only.
        static bool darkMode;

        // Sets the colour ids from the current `darkMode`; run again after the flag changes.
        void applyPalette();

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

        std::shared_ptr<Fonts::TypefaceCache> typefaceCache;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QZRLookAndFeel)
    };
} // namespace qzr
