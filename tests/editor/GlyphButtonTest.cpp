/*
 * Renders glyph and gear buttons into images without a window and checks their pixels, along with
 * tooltips, names and flags. A typical drawing test builds a button, puts a theme in scope, sets
 * bounds and flags, forces the mouse state and takes a snapshot. Exact colours are compared where
 * a pixel is fully covered; the ink and blank helpers serve thin strokes and edges. Expected
 * values sit in tables of literal colours and coordinates, so a change to a palette, a shape's
 * proportions or the margin round the box means working them out again.
 */
#include "editor/GlyphButton.h"
#include "editor/GearButton.h"
#include "editor/QZRLookAndFeel.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using namespace blyx;

    using test::ThemeScope;

    // Mouse state as the tables write it; setState turns it into JUCE's own button state.
    enum class State
    {
        idle,
        over,
        down
    };

    // Forces the state directly, since no real mouse is over a component that is never put on
    // screen. JUCE counts a pressed button as hovered too, so the down rows also exercise the
    // hover colour.
    void setState (juce::Button& button, State state)
    {
        button.setState (state == State::over ? juce::Button::buttonOver
                                              : (state == State::down ? juce::Button::buttonDown : juce::Button::buttonNormal));
    }

    // Thin strokes cover pixels only in part: what matters is the ink's colour, unpremultiplied,
    // and that the pixel is clearly covered.
    void expectInk (const juce::Image& image, int x, int y, juce::Colour colour)
    {
        SCOPED_TRACE ("ink at " + juce::String (x) + ", " + juce::String (y));
        const auto pixel = image.getPixelAt (x, y);
        // For an opaque colour the floor is (int) (0.35 × 255) = 89, so a stroke must cover about
        // a third of the pixel.
        EXPECT_GE (pixel.getAlpha(), (int) (0.35f * colour.getAlpha()));
        // Alpha is overwritten before comparing, so coverage can't fail the colour check. The
        // tolerance is needed because unpremultiplying magnifies rounding: at alpha 89 one stored
        // step becomes nearly 3 in the recovered channel.
        EXPECT_TRUE (test::colourNear (pixel.withAlpha (colour.getAlpha()), colour, 8));
    }

    void expectBlank (const juce::Image& image, int x, int y)
    {
        SCOPED_TRACE ("blank at " + juce::String (x) + ", " + juce::String (y));
        // Up to 19 of 255 is let through as antialiasing fringe. Between this limit and the 89
        // that opaque ink needs, a pixel fails both helpers, so probes must stay off the edges of
        // a shape.
        EXPECT_LT (image.getPixelAt (x, y).getAlpha(), 0x14);
    }

    TEST (GlyphButton, EachGlyphTakesItsOwnTooltipAndNoName)
    {
        // Glyph ids run from 0 to 6. The rows for -1 and 7 sit just outside and show that an
        // unknown id can be constructed and gets an empty tooltip.
        const std::pair<int, const char*> cases[] = {
            {-1, ""},
            {0, "Previous roll"},
            {1, "Next roll"},
            {2, "Save this roll"},
            {3, "Saved rolls"},
            {4, "Forget this file"},
            {5, "Follow project: play in time with your DAW"},
            {6, "Mute the preview, without stopping it"},
            {7, ""},
        };
        for (const auto& [id, tooltip] : cases)
        {
            SCOPED_TRACE (id);
            EXPECT_EQ (GlyphButton::glyphTooltip (id), juce::String (tooltip));
            GlyphButton button (id);
            EXPECT_EQ (button.getTooltip(), juce::String (tooltip));
            EXPECT_EQ (button.getName(), juce::String());
            EXPECT_EQ (button.getGlyph(), id);
            EXPECT_FALSE (button.isActive());
            EXPECT_FALSE (button.isEmphasised());
        }

        // Unlike the glyph buttons, the gear carries a component name as well as a tooltip.
        GearButton gear;
        EXPECT_EQ (gear.getName(), juce::String ("Settings"));
        EXPECT_EQ (gear.getTooltip(), juce::String ("Settings"));
    }

    // The previous-roll triangle at its header size fully covers (13, 9).
    TEST (GlyphButton, BaseColourFollowsHoverEnablementEmphasisAndTheme)
    {
        struct Case
        {
            const char* name;
            bool dark;
            State state;
            bool enabled;
            bool parentEnabled;
            bool emphasised;
            juce::uint32 argb;
        };
        // The rows fix an order of precedence: disabled beats hover, and hover beats emphasis.
        // Disabling keeps the resting colour and lowers its alpha to 0x59, which is 89 or about 35
        // % of 255, so an emphasised button fades from 0xffb4ae9f to 0x59b4ae9f. A disabled parent
        // counts the same, and only the emphasised colour differs between themes.
        const Case cases[] = {
            {"idle dark", true, State::idle, true, true, false, 0xff8a8074},
            {"idle light", false, State::idle, true, true, false, 0xff8a8074},
            {"over", true, State::over, true, true, false, 0xffdc9636},
            {"down", false, State::down, true, true, false, 0xffdc9636},
            {"disabled under the mouse", true, State::over, false, true, false, 0x598a8074},
            {"disabled while pressed", false, State::down, false, true, false, 0x598a8074},
            {"parent disabled", true, State::over, true, false, false, 0x598a8074},
            {"emphasised dark", true, State::idle, true, true, true, 0xffb4ae9f},
            {"emphasised light", false, State::idle, true, true, true, 0xff656054},
            {"emphasised over", false, State::over, true, true, true, 0xffdc9636},
            {"emphasised disabled", true, State::idle, false, true, true, 0x59b4ae9f},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            juce::Component parent;
            GlyphButton button (GlyphButton::previousRoll);
            // The button finds the theme through its parent, as in the window.
            const ThemeScope theme (c.dark, parent);
            parent.addAndMakeVisible (button);
            parent.setBounds (0, 0, 24, 18);
            button.setBounds (0, 0, 24, 18);
            button.setEmphasised (c.emphasised);
            button.setEnabled (c.enabled);
            parent.setEnabled (c.parentEnabled);
            // The state has to be forced last: JUCE works it out again from the real mouse when
            // enablement or visibility changes, which would wipe out the hover in the disabled
            // rows.
            setState (button, c.state);
            test::expectPixels (test::snapshot (button), {{13, 9, c.argb}});
        }
    }

    // Hovering or pressing brightens the active colour from 0xffdc9636 to 0xffe8b55b. A disabled
    // button ignores the hover and stays at the plain active colour in place of the greyed base
    // colour.
    TEST (GlyphButton, ToggledGlyphsUseTheActiveColour)
    {
        struct Case
        {
            int glyph;
            int w, h;
            int x, y; // a pixel the toggled shape covers
        };
        const Case cases[] = {
            {GlyphButton::saveRoll, 24, 18, 12, 9},      // centre of the filled star
            {GlyphButton::followProject, 24, 18, 16, 9}, // the right arc at three o'clock
            {GlyphButton::mutePreview, 24, 18, 7, 8},    // the magnet
        };
        struct Look
        {
            bool dark;
            State state;
            bool enabled;
            juce::uint32 argb;
        };
        const Look looks[] = {
            {true, State::idle, true, 0xffdc9636},
            {false, State::idle, true, 0xffdc9636},
            {true, State::over, true, 0xffe8b55b},
            {false, State::down, true, 0xffe8b55b},
            {true, State::over, false, 0xffdc9636},
        };
        for (const auto& c : cases)
            for (const auto& look : looks)
            {
                SCOPED_TRACE ("glyph " + juce::String (c.glyph) + " state " + juce::String ((int) look.state) + (look.dark ? " dark" : " light"));
                GlyphButton button (c.glyph);
                const ThemeScope theme (look.dark, button);
                button.setBounds (0, 0, c.w, c.h);
                button.setActive (true);
                button.setEnabled (look.enabled);
                setState (button, look.state);
                expectInk (test::snapshot (button), c.x, c.y, juce::Colour (look.argb));
            }
    }

    TEST (GlyphButton, SettersChangeOnlyTheirOwnFlag)
    {
        GlyphButton button (GlyphButton::saveRoll);
        button.setActive (true);
        // Repeating the call shows that the setter assigns the value; if it flipped the flag, the
        // button would be inactive here.
        button.setActive (true);
        EXPECT_TRUE (button.isActive());
        EXPECT_FALSE (button.isEmphasised());
        button.setEmphasised (true);
        button.setActive (false);
        EXPECT_FALSE (button.isActive());
        EXPECT_TRUE (button.isEmphasised());
    }

    // Drawn large (box 5, 3, 200 × 180, centre 105, 93) so that each shape's outline can be
    // probed clear of antialiasing.
    TEST (GlyphButton, ShapesFillTheirBox)
    {
        // Ink points must be covered in the glyph's colour and blank points must be clear, so
        // together they pin an outline from both sides.
        struct Case
        {
            const char* name;
            int glyph;
            bool active;
            std::vector<juce::Point<int>> ink;
            std::vector<juce::Point<int>> blank;
        };
        // The next triangle mirrors the previous one about x 105, so its probes are 210 - x: 150
        // becomes 60 and 165 becomes 45. The cross reaches 48 % of the half box, 48 across and
        // 43.2 down, and its probes lie halfway along the arms: 105 - 24 = 81, 93 - 21.6 = 71.4.
        // The arcs are probed about 72 from the centre, with gaps at the same distance above and
        // below. The toggled star and cone reuse points such as (105, 93) and (95, 93) with the
        // opposite expectation.
        const Case cases[] = {
            {"previous: side at x 160, tip at 50", 0, false, {{150, 93}, {155, 30}, {155, 156}}, {{165, 93}, {60, 40}, {45, 93}}},
            {"next: side at x 50, tip at 160", 1, false, {{60, 93}, {55, 30}, {55, 156}}, {{45, 93}, {150, 40}, {165, 93}}},
            {"save, outlined", 2, false, {{116, 31}}, {{105, 93}, {105, 60}, {40, 20}}},
            {"save, filled", 2, true, {{110, 40}, {105, 93}, {105, 60}}, {{40, 20}, {30, 93}}},
            {"saved rolls: bars at 3, 92.2, 181.4", 3, false, {{105, 3}, {105, 93}, {182, 182}, {6, 3}}, {{105, 50}, {105, 140}, {3, 3}, {206, 3}, {105, 184}}},
            {"forget: cross in the inner 48 %", 4, false, {{105, 93}, {81, 71}, {129, 114}, {81, 114}}, {{105, 60}, {40, 40}, {170, 150}}},
            {"follow: arcs, arrowheads clockwise", 5, false, {{176, 93}, {33, 93}, {129, 161}, {80, 23}}, {{105, 93}, {105, 21}, {105, 165}, {45, 45}}},
            {"mute, sounding: cone and waves", 6, false, {{40, 93}, {90, 20}, {95, 93}, {163, 93}, {199, 93}}, {{40, 40}, {140, 93}, {137, 93}}},
            {"mute, muted: narrower cone and a cross", 6, true, {{40, 93}, {85, 20}, {137, 93}, {100, 55}}, {{95, 93}, {163, 93}, {199, 93}}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            GlyphButton button (c.glyph);
            button.setBounds (0, 0, 210, 186);
            button.setActive (c.active);
            const auto image = test::snapshot (button);
            // No theme is set up here because neither of these colours depends on it.
            const auto colour = juce::Colour (c.active ? 0xffdc9636 : 0xff8a8074);
            for (auto p : c.ink)
                expectInk (image, p.x, p.y, colour);
            for (auto p : c.blank)
                expectBlank (image, p.x, p.y);
        }
    }

    TEST (GlyphButton, UnknownIdsDrawNothing)
    {
        for (int id : {-1, 7, 100})
        {
            SCOPED_TRACE (id);
            GlyphButton button (id);
            button.setBounds (0, 0, 24, 18);
            // Hover is forced so that a highlight drawn behind a missing glyph would show up as
            // well.
            button.setState (juce::Button::buttonOver);
            const auto image = test::snapshot (button);
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
        }
    }

    // The forget glyph as placed in the source bar: 22 × 22, box (5, 3, 12, 16), the cross about (11, 11).
    TEST (GlyphButton, ForgetGlyphAtItsPlacedSize)
    {
        // With a box 12 × 16, 48 % of the half sizes gives arms of 2.88 and 3.84. They end near
        // (8.1, 7.2) and (13.9, 14.8), so (8, 7) and (13, 14) probe the tips. One button serves
        // both themes, which shows that the colour is looked up again at each paint.
        GlyphButton button (GlyphButton::forgetFile);
        button.setBounds (0, 0, 22, 22);
        button.setEmphasised (true);
        for (bool dark : {true, false})
        {
            SCOPED_TRACE (dark ? "dark" : "light");
            const ThemeScope theme (dark, button);
            const auto image = test::snapshot (button);
            const auto colour = juce::Colour (dark ? 0xffb4ae9f : 0xff656054);
            expectInk (image, 10, 10, colour);
            expectInk (image, 8, 7, colour);
            expectInk (image, 13, 14, colour);
            expectBlank (image, 11, 4);
            expectBlank (image, 4, 11);
        }
    }

    // At 34 × 34: centre (17, 17), R = 14; body to 8.68, teeth 7.7 to 13.72, hub 3.64.
    TEST (GearButton, CogColoursAndShape)
    {
        struct Case
        {
            const char* name;
            bool dark;
            State state;
            bool enabled;
            juce::uint32 gear, hub;
        };
        // The hub follows the theme alone, while the cog also reacts to hover. Enablement changes
        // neither, so a disabled gear still lights up under the mouse.
        const Case cases[] = {
            {"idle dark", true, State::idle, true, 0xffb4ae9f, 0xff1d1c1b},
            {"idle light", false, State::idle, true, 0xff656054, 0xffcac7c0},
            {"over", true, State::over, true, 0xffdc9636, 0xff1d1c1b},
            {"down light", false, State::down, true, 0xffdc9636, 0xffcac7c0},
            {"disabled is not consulted", true, State::idle, false, 0xffb4ae9f, 0xff1d1c1b},
            {"disabled under the mouse", false, State::over, false, 0xffdc9636, 0xffcac7c0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            GearButton gear;
            const ThemeScope theme (c.dark, gear);
            gear.setBounds (0, 0, 34, 34);
            gear.setEnabled (c.enabled);
            setState (gear, c.state);
            const auto image = test::snapshot (gear);
            // Measured from pixel centres, (17, 11) is about 5.5 from the middle, between hub and
            // body, and (17, 5) is about 11.5, where only a tooth reaches. At (17, 8), about 8.5
            // out, tooth and body overlap, and the fill must not cancel itself there. (21, 5) lies
            // about 12.3 out at roughly 21 degrees, near the middle of the gap between the teeth
            // at 0 and 45.
            test::expectPixels (image, {
                                           {17, 17, c.hub},  // hub
                                           {17, 11, c.gear}, // body
                                           {17, 8, c.gear},  // where tooth and body overlap
                                           {17, 5, c.gear},  // twelve o'clock tooth
                                           {24, 8, c.gear},  // the tooth at 45 degrees
                                           {21, 5, 0},       // between two teeth
                                           {1, 1, 0},
                                       });
        }
    }
} // namespace
