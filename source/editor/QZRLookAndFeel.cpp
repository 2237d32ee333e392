#include "editor/QZRLookAndFeel.h"

namespace qzr
{
    bool QZRLookAndFeel::darkMode = false;

    QZRLookAndFeel::QZRLookAndFeel()
        : typefaceCache (Fonts::TypefaceCache::instance())
    {
        applyPalette();
    }

    QZRLookAndFeel::~QZRLookAndFeel()
    {
        typefaceCache.reset();
    }

    void QZRLookAndFeel::applyPalette()
    {
        const juce::Colour valueText{darkMode ? 0xffb4ae9fu : 0xff656054u};

        setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff161513));
        setColour (juce::ComboBox::textColourId, juce::Colour (0xffe9dac2));
        // LookAndFeel_V4 outlines text buttons in this colour too, so it clears theirs as well.
        setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
        setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff8a8074));
        setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff161513));
        setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff232220));
        setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe9dac2));
        setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x38dc9636));
        setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffe8b55b));
        setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffdc9636));
        setColour (juce::Slider::textBoxTextColourId, valueText);
        setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
        setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
        setColour (juce::Slider::thumbColourId, juce::Colour (0xffdc9636));
        setColour (juce::Label::textColourId, valueText);
    }

    void QZRLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    }

    juce::Font QZRLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        const auto& size = button.getProperties()["qzrFontSize"];
        const float height = size.isVoid() ? juce::jmin (0.42f * (float) buttonHeight, 18.0f) : (float) size;
        return Fonts::semiBold (height).withExtraKerningFactor (0.08f);
    }

    void QZRLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                           bool shouldDrawButtonAsDown)
    {
        LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    }

    juce::Font QZRLookAndFeel::getPopupMenuFont()
    {
        return Fonts::regular (19.5f);
    }

    juce::Font QZRLookAndFeel::getComboBoxFont (juce::ComboBox&)
    {
        return Fonts::regular (19.5f);
    }

    juce::Font QZRLookAndFeel::getLabelFont (juce::Label& label)
    {
        // The value box under a knob is a label inside the slider.
        if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
            return Fonts::semiBold (24.0f);
        return label.getFont();
    }

    void QZRLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
    {
        LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    }
} // namespace qzr
