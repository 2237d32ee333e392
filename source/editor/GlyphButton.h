#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace blyx
{
    // A small icon button drawn from vector shapes, so that it scales with the panel and follows
    // the theme. Clicks reach the owner through `juce::Button::onClick`.
    class GlyphButton : public juce::Button
    {
    public:
        // The glyph ids; any other id draws nothing and has no tooltip.
        enum Glyph
        {
            previousRoll = 0,
            nextRoll = 1,
            saveRoll = 2,
            savedRolls = 3,
            forgetFile = 4,
            followProject = 5,
            mutePreview = 6
        };

        explicit GlyphButton (int glyph);
        ~GlyphButton() override;

        // Each repaints only when the value changes.
        void setActive (bool shouldBeActive);
        void setEmphasised (bool shouldBeEmphasised);

        int getGlyph() const noexcept { return glyph; }
        bool isActive() const noexcept { return active; }
        bool isEmphasised() const noexcept { return emphasised; }

        static juce::String glyphTooltip (int id);

    protected:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        int glyph;
        bool active = false;
        bool emphasised = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlyphButton)
    };
} // namespace blyx
