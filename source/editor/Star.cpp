/*
 * Builds a closed path of ten corners around the centre of the area, alternating between two
 * radii, then fills or strokes it.
 */
#include "editor/Star.h"

#include <cmath>

namespace blyx
{
    void drawStar (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool filled)
    {
        constexpr float innerRatio = 0.45f;
        constexpr float outlineThickness = 1.3f;

        // Half the shorter side keeps the corners inside the area: 20 by 30 gives an outer radius
        // of 10 and an inner one of 4.5.
        const float outer = std::min (area.getWidth(), area.getHeight()) / 2.0f;
        const auto centre = area.getCentre();

        juce::Path star;
        for (int i = 0; i < 10; ++i)
        {
            const float radius = (i % 2 == 0) ? outer : outer * innerRatio;
            // Corners are 36 degrees apart. As y grows downwards, subtracting 90 puts corner 0
            // straight up.
            const float angle = (float) i * juce::MathConstants<float>::pi / 5.0f - juce::MathConstants<float>::halfPi;
            const juce::Point<float> point (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));
            if (i == 0)
                star.startNewSubPath (point);
            else
                star.lineTo (point);
        }
        star.closeSubPath();

        g.setColour (colour);
        if (filled)
            g.fillPath (star);
        else
            g.strokePath (star, juce::PathStrokeType (outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
} // namespace blyx
