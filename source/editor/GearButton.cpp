/*
 * Paints the settings cog as one filled path with a disc over its middle, all sized from the
 * button's bounds at each paint. The theme is also looked up while painting, so a resize or theme
 * change needs nothing but a repaint.
 */
#include "editor/GearButton.h"
#include "editor/Palette.h"

#include "editor/QZRLookAndFeel.h"

#include <cmath>

namespace blyx
{
    namespace
    {
        namespace Colours
        {
            const juce::Colour hot{palette::accent};
            const juce::Colour idleDark{0xffb4ae9f};
            const juce::Colour idleLight{0xff656054};
            // The window background, so that the hub reads as a hole.
            const juce::Colour hubDark{0xff1d1c1b};
            const juce::Colour hubLight{0xffcac7c0};
        } // namespace Colours

        constexpr int teeth = 8;
        // In radians, about 8.2 degrees to either side, so a tooth covers some 16.4 of the 45
        // degrees it has to itself.
        constexpr float toothHalfSpan = 0.14279968f;
    } // namespace

    GearButton::GearButton()
        : juce::Button ("Settings")
    {
        setTooltip ("Settings");
    }

    void GearButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const bool dark = qzr::QZRLookAndFeel::isDarkMode (*this);
        const auto colour = (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown) ? Colours::hot
                                                                                      : (dark ? Colours::idleDark : Colours::idleLight);

        // Leaves 3 pixels free on each side and stops at zero for tiny buttons. A 30 by 26 button
        // gives w = 24, h = 20, centre (15, 13) and R = 10.
        const float w = (float) std::max (getWidth() - 6, 0);
        const float h = (float) std::max (getHeight() - 6, 0);
        const juce::Point<float> centre (3.0f + w / 2.0f, 3.0f + h / 2.0f);
        const float R = std::min (w, h) / 2.0f;

        // Angle 0 points up and angles grow clockwise, since y runs downwards.
        const auto at = [centre] (float radius, float angle)
        { return juce::Point<float> (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)); };

        juce::Path gear;
        gear.addEllipse (centre.x - 0.62f * R, centre.y - 0.62f * R, 1.24f * R, 1.24f * R);
        for (int i = 0; i < teeth; ++i)
        {
            const float t = (float) i * juce::MathConstants<float>::twoPi / (float) teeth;
            // Teeth start at 0.55 R, inside the 0.62 R body, so their straight bases leave no gaps
            // against its curve.
            gear.startNewSubPath (at (0.55f * R, t - toothHalfSpan));
            gear.lineTo (at (0.98f * R, t - toothHalfSpan));
            gear.lineTo (at (0.98f * R, t + toothHalfSpan));
            gear.lineTo (at (0.55f * R, t + toothHalfSpan));
            gear.closeSubPath();
        }

        g.setColour (colour);
        g.fillPath (gear);

        // Painted over the gear, not cut out of it, so it has to follow fillPath.
        g.setColour (dark ? Colours::hubDark : Colours::hubLight);
        g.fillEllipse (centre.x - 0.26f * R, centre.y - 0.26f * R, 0.52f * R, 0.52f * R);
    }
} // namespace blyx
