#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace blyx
{
    // The settings cog, drawn from vector shapes. Clicks reach the owner through
    // `juce::Button::onClick`.
    class GearButton : public juce::Button
    {
    public:
        GearButton();

    protected:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GearButton)
    };
} // namespace blyx
