/*
 * Draws small icons chosen by an integer id, which also picks the tooltip at construction.
 * Painting first settles the colours from the hover, enabled, emphasised and active states, then
 * fits a box inside the button, and finally draws the glyph in proportion to that box. The owner
 * changes the look through the active and emphasised flags, and each change asks for a repaint.
 */
#include "editor/GlyphButton.h"
#include "editor/Palette.h"

#include "editor/QZRLookAndFeel.h"
#include "editor/Star.h"

#include <cmath>

namespace blyx
{
    namespace
    {
        namespace Colours
        {
            const juce::Colour accent{palette::accent};
            const juce::Colour idle{palette::mutedText};
            // The two emphasised tints equal the cog's idle colours in GearButton.cpp; change them
            // together if the icons are to keep matching.
            const juce::Colour emphasisedDark{0xffb4ae9f};
            const juce::Colour emphasisedLight{0xff656054};
            const juce::Colour activeHot{palette::highlightedText};
        } // namespace Colours

        // Typed as a byte so that withAlpha reads it on the 0 to 255 scale: 89 of 255, about 35%
        // opaque.
        constexpr juce::uint8 disabledAlpha = 0x59;
        constexpr float degreesToRadians = 0.017453292f;

        juce::PathStrokeType thinStroke (float width)
        {
            // Butt ends stop a stroke exactly at the arc's last angle, so it does not run on
            // beneath an arrowhead placed there.
            return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        }

        void drawLine (juce::Graphics& g, float x1, float y1, float x2, float y2, float width)
        {
            g.drawLine (juce::Line<float> (x1, y1, x2, y2), width);
        }

        void drawTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
        {
            juce::Path triangle;
            triangle.addTriangle (a, b, c);
            g.fillPath (triangle);
        }

        // An arrowhead at the end of an arc, pointing along the clockwise tangent.
        void drawChevron (juce::Graphics& g, float angleDegrees, juce::Point<float> centre, float radius)
        {
            const float a = angleDegrees * degreesToRadians;
            const juce::Point<float> end (centre.x + radius * std::sin (a), centre.y - radius * std::cos (a));
            // The direction of travel at the arc's end. At 150 degrees, on the lower right, it is
            // about (-0.87, 0.5), which is left and down on screen, as clockwise motion should be.
            const juce::Point<float> ahead (std::cos (a), std::sin (a));
            const juce::Point<float> outwards (std::sin (a), -std::cos (a));
            drawTriangle (g, end + ahead * (0.55f * radius), end + outwards * (0.34f * radius), end - outwards * (0.34f * radius));
        }

        // Angles run clockwise from the top, as in drawChevron, so the same number places an arc's
        // end and its arrowhead. The last argument starts a new sub-path, so no line leads into
        // the arc.
        juce::Path arc (juce::Point<float> centre, float radius, float fromDegrees, float toDegrees)
        {
            juce::Path path;
            path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromDegrees * degreesToRadians, toDegrees * degreesToRadians, true);
            return path;
        }
    } // namespace

    GlyphButton::GlyphButton (int glyphId)
        : juce::Button ({})
        , glyph (glyphId)
    {
        setTooltip (glyphTooltip (glyphId));
    }

    GlyphButton::~GlyphButton() = default;

    void GlyphButton::setActive (bool shouldBeActive)
    {
        // An unchanged value costs nothing, which lets the editor's timer call this at every tick.
        if (active == shouldBeActive)
            return;
        active = shouldBeActive;
        repaint();
    }

    void GlyphButton::setEmphasised (bool shouldBeEmphasised)
    {
        if (emphasised == shouldBeEmphasised)
            return;
        emphasised = shouldBeEmphasised;
        repaint();
    }

    juce::String GlyphButton::glyphTooltip (int id)
    {
        // The id is a plain int and the default case accepts any value, so a new glyph left out
        // here or in paintButton goes unnoticed by the compiler.
        switch (id)
        {
            case previousRoll:
                return "Previous roll";
            case nextRoll:
                return "Next roll";
            case saveRoll:
                return "Save this roll";
            case savedRolls:
                return "Saved rolls";
            case forgetFile:
                return "Forget this file";
            case followProject:
                return "Follow project: play in time with your DAW";
            case mutePreview:
                return "Mute the preview, without stopping it";
            default:
                return {};
        }
    }

    void GlyphButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        // A disabled button never takes the hover colour, even with the pointer over it.
        const bool hot = isEnabled() && (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown);

        auto base = hot ? Colours::accent
                        : (emphasised ? (qzr::QZRLookAndFeel::isDarkMode (*this) ? Colours::emphasisedDark : Colours::emphasisedLight)
                                      : Colours::idle);
        // Faded before toggled is derived from base, so a glyph that is not active dims as well.
        if (! isEnabled())
            base = base.withAlpha (disabledAlpha);
        const auto activeColour = hot ? Colours::activeHot : Colours::accent;
        // For glyphs that have an on and an off state; the plain action glyphs draw with base and
        // ignore the active flag.
        const auto toggled = active ? activeColour : base;

        // Margins are 5 pixels at the sides and 3 above and below, with the size held at zero or
        // more. A 30 by 22 button gives V = 20, U = 16 and a centre of (15, 11).
        const float V = (float) std::max (getWidth() - 10, 0);
        const float U = (float) std::max (getHeight() - 6, 0);
        const juce::Rectangle<float> box (5.0f, 3.0f, V, U);
        const auto centre = box.getCentre();
        const float cx = centre.x;
        const float cy = centre.y;

        switch (glyph)
        {
            case previousRoll:
            case nextRoll:
            {
                const float hw = 0.55f * V / 2.0f;
                const float hh = 0.78f * U / 2.0f;
                // One shape serves both directions by swapping the flat side and the tip. With V =
                // 20 and cx = 15, the previous arrow has its side at 20.5 and its tip at 9.5.
                const float side = glyph == previousRoll ? cx + hw : cx - hw;
                const float tip = glyph == previousRoll ? cx - hw : cx + hw;
                g.setColour (base);
                drawTriangle (g, {side, cy - hh}, {side, cy + hh}, {tip, cy});
                break;
            }

            case saveRoll:
                drawStar (g, box, toggled, active);
                break;

            case savedRolls:
            {
                constexpr float barHeight = 1.6f;
                // Spaces the bars so the last ends on the box's lower edge. With U = 16 the step
                // is 7.2, the tops lie at 3, 10.2 and 17.4, and the last bar ends at 19.
                const float step = (U - 3.0f * barHeight) * 0.5f + barHeight;
                g.setColour (base);
                for (int i = 0; i < 3; ++i)
                    g.fillRect (juce::Rectangle<float> (5.0f, 3.0f + (float) i * step, V, barHeight));
                break;
            }

            case forgetFile:
            {
                // An inset of 26% and a span of 48% leave 26% on the far side, which centres the
                // cross.
                const float left = 5.0f + 0.26f * V;
                const float top = 3.0f + 0.26f * U;
                const float right = left + std::max (0.48f * V, 0.0f);
                const float bottom = top + std::max (0.48f * U, 0.0f);
                g.setColour (base);
                drawLine (g, left, top, right, bottom, 1.6f);
                drawLine (g, left, bottom, right, top, 1.6f);
                break;
            }

            case followProject:
            {
                // The smaller dimension sets the radius, so the ring stays round in an oblong
                // button. Its two 120 degree arcs leave 60 degree gaps, into which the arrowheads
                // at 150 and 330 point.
                const float radius = 0.4f * std::min (U, V);
                g.setColour (toggled);
                g.strokePath (arc (centre, radius, 30.0f, 150.0f), thinStroke (1.4f));
                g.strokePath (arc (centre, radius, 210.0f, 330.0f), thinStroke (1.4f));
                drawChevron (g, 150.0f, centre, radius);
                drawChevron (g, 330.0f, centre, radius);
                break;
            }

            case mutePreview:
            {
                const float x0 = 5.0f + 0.12f * V;
                const float D = std::max (0.76f * V, 0.0f);
                const float G = U;
                const float mid = 3.0f + G / 2.0f;
                // The cone narrows while muted to leave room for the cross.
                const float C = (active ? 0.40f : 0.46f) * D;
                const float B = 0.4f * C;

                // The box and the cone meet at x0 + B with the same height, 0.38 G, so they read
                // as one silhouette before the cone flares to the full height.
                juce::Path speaker;
                speaker.addRectangle (x0, mid - 0.19f * G, B, 0.38f * G);
                speaker.startNewSubPath (x0 + B, mid - 0.19f * G);
                speaker.lineTo (x0 + C, 3.0f);
                speaker.lineTo (x0 + C, 3.0f + G);
                speaker.lineTo (x0 + B, mid + 0.19f * G);
                speaker.closeSubPath();

                g.setColour (toggled);
                g.fillPath (speaker);

                if (active)
                {
                    // Both directions use J, so the cross stays square. With V = 20 and U = 16,
                    // the muted cone ends at x = 13.48 and the cross begins at 14.62, clear of it.
                    const float J = 0.24f * G;
                    const float right = x0 + D - 0.3f;
                    drawLine (g, right - 2.0f * J, mid - J, right, mid + J, 1.6f);
                    drawLine (g, right - 2.0f * J, mid + J, right, mid - J, 1.6f);
                }
                else
                {
                    // Arcs from 35 to 145 degrees are centred on 90, which points right, so the
                    // waves spread away from the cone.
                    const juce::Point<float> waveCentre (x0 + C + 0.12f * D, mid);
                    g.strokePath (arc (waveCentre, 0.26f * G, 35.0f, 145.0f), thinStroke (1.3f));
                    g.strokePath (arc (waveCentre, 0.46f * G, 35.0f, 145.0f), thinStroke (1.3f));
                }
                break;
            }

            default:
                break;
        }
    }
} // namespace blyx
