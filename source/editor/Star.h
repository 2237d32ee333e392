#pragma once

#include <juce_graphics/juce_graphics.h>

namespace blyx
{
    // The five-pointed star of the saved-rolls rows and the save-roll glyph, one point straight
    // up, its inner radius 0.45 of the outer. Filled, or outlined with a thin mitred stroke.
    void drawStar (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool filled);
} // namespace blyx
