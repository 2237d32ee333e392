/*
 * Draws the plugin window's buttons, toggles, knobs, tooltips and alert boxes on top of JUCE's
 * LookAndFeel_V4, which still draws whatever is not overridden here. JUCE calls the overrides
 * while it lays out or paints a component. Colours reach the painting in two ways: applyPalette
 * stores them in JUCE's colour table, and some drawing code reads darkMode directly. Widgets
 * choose variants through named properties on the component, so no subclass is needed. Tooltips
 * and alerts are measured in one call and painted in a later one, and both calls have to agree on
 * fonts, margins and widths.
 */
#include "editor/QZRLookAndFeel.h"

#include "editor/Palette.h"

#include "BinaryData.h"

#include <cmath>

namespace qzr
{
    namespace
    {
        // The tooltip's text keeps JUCE's own face and size; only its width is ours.
        juce::Font tooltipFont()
        {
            return {13.0f, juce::Font::bold};
        }
        // Added by getTooltipBounds and taken off again by layoutTooltip, so both have to use this
        // same constant. Text measured at 120.3 gives a box of 121 + 14 = 135, and painting then
        // lays out at 135 - 14 = 121, which still holds the measured line.
        constexpr int tooltipHorizontalMargins = 14;
        constexpr int tooltipVerticalMargins = 6;

        // The room LookAndFeel_V4 adds round an alert box, and where that moves its buttons.
        constexpr int alertBoxPadding = 50;
        // Goes with alertBoxPadding: 25 is half of the 50 added to the width, so the buttons keep
        // their place relative to the middle. Of the 50 added to the height, 40 goes above the
        // buttons and 10 below them.
        constexpr juce::Point<int> alertButtonShift{25, 40};
    } // namespace

    QZRLookAndFeel::QZRLookAndFeel()
        : typefaceCache (Fonts::TypefaceCache::instance())
    {
        // Runs in the body, once the members are initialised, because the colours chosen depend on
        // darkMode.
        applyPalette();
    }

    QZRLookAndFeel::~QZRLookAndFeel()
    {
        // Released in the body, so the hold on the cache ends before the other members and the
        // LookAndFeel_V4 base are destroyed.
        typefaceCache.reset();
    }

    bool QZRLookAndFeel::isDarkMode (const juce::Component& component)
    {
        // getLookAndFeel searches up through the parents and falls back to JUCE's default look, so
        // a component that is not yet inside the window may find a foreign one. The cast then
        // gives null and the answer is false, meaning the light theme.
        const auto* ours = dynamic_cast<const QZRLookAndFeel*> (&component.getLookAndFeel());
        return ours != nullptr && ours->isDarkMode();
    }

    // The table stores finished colours, not the theme, so this has to run again after darkMode
    // changes. A colour set on a component itself still takes precedence over these.
    void QZRLookAndFeel::applyPalette()
    {
        const juce::Colour valueText{blyx::palette::themedText (darkMode)};

        // Combo boxes and popup menus keep their dark fill and cream text in both themes; only the
        // values, labels and alerts below follow darkMode.
        setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff161513));
        setColour (juce::ComboBox::textColourId, juce::Colour (0xffe9dac2));
        // LookAndFeel_V4 outlines text buttons in this colour too, so it clears theirs as well.
        setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
        setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff8a8074));
        setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff161513));
        setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff232220));
        setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe9dac2));
        // The accent colour at alpha 0x38, 56 of 255 or about 22%, so the menu's background still
        // shows through the highlighted row.
        setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x38dc9636));
        setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffe8b55b));
        setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffdc9636));
        setColour (juce::Slider::textBoxTextColourId, valueText);
        setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
        setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
        setColour (juce::Slider::thumbColourId, juce::Colour (0xffdc9636));
        setColour (juce::Label::textColourId, valueText);
        setColour (juce::AlertWindow::backgroundColourId, juce::Colour (blyx::palette::windowBackground (darkMode)));
        setColour (juce::AlertWindow::textColourId, juce::Colour (blyx::palette::inkText (darkMode)));
        setColour (juce::AlertWindow::outlineColourId, juce::Colour (blyx::palette::accent));
    }

    void QZRLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        // A button without the property yields an empty string and takes the standard drawing. The
        // values told apart here are "left", "right", "solo" and "mid"; any other text gets square
        // corners and no divider.
        const auto edge = button.getProperties()["qzrSegEdge"].toString();
        if (edge.isEmpty())
        {
            LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
            return;
        }

        // A segment of a joined row rounds only the corners on the row's outside.
        const bool curveLeft = edge == "left" || edge == "solo";
        const bool curveRight = edge == "right" || edge == "solo";
        const auto width = (float) button.getWidth();
        const auto height = (float) button.getHeight();

        juce::Path segment;
        // The four flags are top left, top right, bottom left and bottom right. "left" gives true,
        // false, true, false; "solo" rounds all four and "mid" none.
        segment.addRoundedRectangle (0.0f, 0.0f, width, height, 6.0f, 6.0f, curveLeft, curveRight, curveLeft, curveRight);

        auto fill = backgroundColour;
        // Down is tested first because a pressed button usually has the mouse over it as well, and
        // the press should be what shows.
        if (shouldDrawButtonAsDown)
            fill = fill.darker (0.15f);
        else if (shouldDrawButtonAsHighlighted)
            fill = fill.brighter (0.08f);
        g.setColour (fill);
        g.fillPath (segment);

        // The window's background shows through between neighbouring segments.
        if (edge == "left" || edge == "mid")
        {
            // The same two colours as palette::windowBackground, at alpha 0x59 or about 35%;
            // change them together. Each segment draws only the divider on its right, so a row of
            // left, mid and right gets two and none at its outer end.
            g.setColour (juce::Colour (darkMode ? 0x591d1c1bu : 0x59cac7c0u));
            g.drawLine (width, 3.0f, width, height - 3.0f, 1.0f);
        }
    }

    juce::Font QZRLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        const auto& size = button.getProperties()["qzrFontSize"];
        // Without the property the height follows the button and stops at 18: a button 30 high
        // gets 12.6, and one of 43 or more gets 18. A size set through the property is used as it
        // is, without that limit.
        const float height = size.isVoid() ? juce::jmin (0.42f * (float) buttonHeight, 18.0f) : (float) size;
        return Fonts::semiBold (height).withExtraKerningFactor (0.08f);
    }

    void QZRLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
    {
        const auto font = Fonts::regular (17.0f);
        const auto text = button.getButtonText();
        // The 26 is the 19 wide box plus the gap of 7. A text 74 wide makes a block of 100; in a
        // button 140 wide it starts at 20, the box ends at 39 and the text runs from 46 to 120.
        const float blockWidth = font.getStringWidthFloat (text) + 26.0f;

        // Box and text travel together as one block centred on the button; a text wider than
        // the button pushes the box past its left edge rather than off-centre.
        const float left = (float) button.getWidth() / 2.0f - blockWidth / 2.0f;
        const float top = (float) button.getHeight() / 2.0f - 9.5f;
        const float boxWidth = juce::jmin (19.0f, blockWidth);
        const float gap = juce::jmin (7.0f, blockWidth - boxWidth);
        const juce::Rectangle<float> box{left, top, boxWidth, 19.0f};
        const juce::Rectangle<float> textArea{left + boxWidth + gap, top, blockWidth - boxWidth - gap, 19.0f};

        g.setColour (button.findColour (juce::ToggleButton::tickDisabledColourId));
        g.drawRoundedRectangle (box, 2.0f, 1.0f);

        if (button.getToggleState())
        {
            const auto tick = getTickShape (0.75f);
            g.setColour (button.findColour (juce::ToggleButton::tickColourId));
            // The tick is stretched to fill the box less its insets, 15 by 14, without keeping its
            // proportions, so the height passed to getTickShape does not decide its final size.
            // The jmax keeps the width from going negative.
            g.fillPath (tick, tick.getTransformToScaleToFit (box.getX() + 2.0f, box.getY() + 2.5f,
                                                             juce::jmax (box.getWidth() - 4.0f, 0.0f), 14.0f, false));
        }

        g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
        g.setFont (font);
        g.drawText (text, textArea, juce::Justification::centredLeft, true);
    }

    juce::Font QZRLookAndFeel::getPopupMenuFont()
    {
        return Fonts::regular (19.5f);
    }

    juce::Font QZRLookAndFeel::getComboBoxFont (juce::ComboBox&)
    {
        // The same font as getPopupMenuFont, so a choice reads alike in the closed box and in its
        // list; change both together.
        return Fonts::regular (19.5f);
    }

    juce::Font QZRLookAndFeel::getLabelFont (juce::Label& label)
    {
        // The value box under a knob is a label inside the slider.
        if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
            return Fonts::semiBold (24.0f);
        // A label without a parent ends up here too, since casting a null pointer gives null.
        return label.getFont();
    }

    void QZRLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
    {
        // Leaves 4 pixels on each side, into which the scale's ticks reach. An area of 120 by 100
        // gives 112 by 92, a radius of 46 and a centre 60 across and 50 down. The jmax stops an
        // area smaller than 8 from giving a negative radius.
        const float innerWidth = juce::jmax ((float) width - 8.0f, 0.0f);
        const float innerHeight = juce::jmax ((float) height - 8.0f, 0.0f);
        const float radius = juce::jmin (innerWidth, innerHeight) / 2.0f;
        const float cx = (float) x + 4.0f + innerWidth / 2.0f;
        const float cy = (float) y + 4.0f + innerHeight / 2.0f;
        const float travel = rotaryEndAngle - rotaryStartAngle;
        // sliderPos is the proportion from 0 to 1. With a range of 1.2 pi to 2.8 pi, 0.5 gives 2
        // pi, which points straight up.
        const float valueAngle = rotaryStartAngle + sliderPos * travel;

        // Angles run clockwise from 12 o'clock, as the slider reports them.
        const auto at = [cx, cy] (float angle, float r)
        { return juce::Point<float> (cx + r * std::sin (angle), cy - r * std::cos (angle)); };

        // One path for the whole scale: the ticks never overlap, so a single fill looks the same.
        juce::Path scale;
        // Both ends are included, which makes eleven ticks with i = 5 in the middle of the travel.
        for (int i = 0; i <= 10; ++i)
        {
            const float angle = rotaryStartAngle + (float) i / 10.0f * travel;
            scale.addLineSegment ({at (angle, 0.92f * radius), at (angle, 1.05f * radius)}, 1.4f);
        }
        g.setColour (juce::Colour (darkMode ? 0xd98a8478u : 0xd96b665cu));
        g.fillPath (scale);

        // A missing property converts to false, so a slider has to ask for this mark. It is longer
        // and thicker than the middle tick and drawn after it, so it covers it.
        if ((bool) slider.getProperties()["centreTick"])
        {
            const float middle = rotaryStartAngle + travel / 2.0f;
            g.setColour (juce::Colour (0xffdc9636));
            g.drawLine ({at (middle, 0.9f * radius), at (middle, 1.1f * radius)}, 2.0f);
        }

        // From here the knob is painted back to front: shadow, grey disc, face image, pointer.
        // Every size derives from the radius, so the knob scales as a whole; a radius of 46 gives
        // a knobRadius of about 40.
        const float knobRadius = 0.87f * radius;
        const float shadowRadius = 0.957f * knobRadius;
        const auto disc = [] (float centreX, float centreY, float diameter)
        { return juce::Rectangle<float> (diameter, diameter).withCentre ({centreX, centreY}); };

        // Two faint discs, the larger one lighter, overlap into a soft edge. The offset is
        // slightly right and further down, as if lit from the upper left.
        const float shadowX = cx + 0.03f * shadowRadius;
        const float shadowY = cy + 0.05f * shadowRadius;
        g.setColour (juce::Colour (0x0d000000));
        g.fillEllipse (disc (shadowX, shadowY, 2.0f * shadowRadius * 1.045f));
        g.setColour (juce::Colour (0x21000000));
        g.fillEllipse (disc (shadowX, shadowY, 2.0f * shadowRadius * 1.0225f));

        // This disc is smaller than the face image drawn over it. It shows through where the image
        // is transparent, and serves as the knob's body if the image could not be decoded.
        g.setColour (juce::Colour (0xffb4b0a8));
        g.fillEllipse (disc (cx, cy, 2.0f * 0.98f * shadowRadius));

        // Decoded on the first knob painted and kept for the life of the process.
        static const juce::Image face = juce::ImageCache::getFromMemory (BinaryData::knob_face_satin_png,
                                                                         BinaryData::knob_face_satin_pngSize);
        if (face.isValid())
        {
            const juce::Rectangle<int> square{(int) (cx - knobRadius), (int) (cy - knobRadius), (int) (2.0f * knobRadius),
                                              (int) (2.0f * knobRadius)};
            // Skips scaling the image when the region being repainted does not touch the knob.
            if (g.clipRegionIntersects (square))
                g.drawImage (face, square.getX(), square.getY(), square.getWidth(), square.getHeight(), 0, 0, face.getWidth(),
                             face.getHeight());
        }

        const float pointerLength = 0.83f * knobRadius;
        juce::Path pointer;
        pointer.startNewSubPath (at (valueAngle, 0.18f * pointerLength));
        pointer.lineTo (at (valueAngle, 0.86f * pointerLength));
        g.setColour (juce::Colour (0xffdc9636));
        // The pointer is a tenth of the radius thick, 4.6 at a radius of 46, but no thinner than
        // 2.4, which takes over below a radius of 24.
        g.strokePath (pointer, juce::PathStrokeType (juce::jmax (0.1f * radius, 2.4f), juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }

    juce::TextLayout QZRLookAndFeel::layoutTooltip (const juce::String& text, juce::Colour colour, int tooltipWidth)
    {
        juce::AttributedString tip;
        tip.setJustification (juce::Justification::centred);
        tip.append (text, tooltipFont(), colour);

        // Not balanced: balancing narrows a wrapped text until its lines are alike, which broke
        // a short line's last words onto a line of their own.
        juce::TextLayout layout;
        // Widths of 14 or less would leave nothing after the margins, so at least 1 is passed on.
        layout.createLayout (tip, (float) juce::jmax (tooltipWidth - tooltipHorizontalMargins, 1));
        return layout;
    }

    juce::Rectangle<int> QZRLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
    {
        // Never wider than the window it shows in, which would clip its lines instead of wrapping them.
        const int maxWidth = juce::jmin (maxTooltipTextWidth + tooltipHorizontalMargins, parentArea.getWidth());
        // The colour has no effect on the measurements, so any will do here; drawTooltip passes
        // the real one.
        const auto layout = layoutTooltip (tipText, juce::Colours::black, maxWidth);
        // Rounded up, because cutting off the fraction would make the painted layout narrower than
        // the measured one and could wrap its last word.
        const int w = (int) std::ceil (layout.getWidth()) + tooltipHorizontalMargins;
        const int h = (int) std::ceil (layout.getHeight()) + tooltipVerticalMargins;

        // The tip goes on the side of the pointer with more room. In an area from 0 to 800 with w
        // = 135 the switch is at 400 - 67 = 333: a pointer at 200 puts the left edge at 224, one
        // at 500 puts it at 353. The vertical rule works alike, and constrainedWithin then pulls
        // the result back inside the area.
        return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() - w / 2 ? screenPos.x - (w + 12) : screenPos.x + 24,
                                     screenPos.y > parentArea.getCentreY() - h / 2 ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
            .constrainedWithin (parentArea);
    }

    void QZRLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
    {
        const juce::Rectangle<float> bounds{(float) width, (float) height};
        constexpr float cornerSize = 5.0f;

        g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
        g.fillRoundedRectangle (bounds, cornerSize);
        g.setColour (findColour (juce::TooltipWindow::outlineColourId));
        // Moved in by half a pixel so that the 1 pixel line lies wholly inside the bounds instead
        // of being half cut off.
        g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);

        // Laid out at the width the bounds were made for, so the lines break where they were measured.
        layoutTooltip (text, findColour (juce::TooltipWindow::textColourId), width).draw (g, bounds);
    }

    juce::AlertWindow* QZRLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                                          const juce::String& button2, const juce::String& button3,
                                                          juce::MessageBoxIconType iconType, int numButtons,
                                                          juce::Component* associatedComponent)
    {
        // An alert is a window of its own, so it would draw through JUCE's default look unless
        // it is given this one; it then lays itself out again with these fonts.
        auto* alert = LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons, associatedComponent);
        // The alert refers to this object from now on, so this object has to outlive it. Set
        // before the loop below, so that the buttons are measured with this look's font.
        alert->setLookAndFeel (this);

        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                button->setColour (juce::TextButton::buttonColourId, juce::Colour (blyx::palette::accent));
                // The alert's button reads as the window's one call to action, like the new-seed button.
                button->setColour (juce::TextButton::textColourOffId, juce::Colour (blyx::palette::actionText));
                button->changeWidthToFitText (getAlertWindowButtonHeight());
            }
        // Lays the alert out again now that the button widths have changed. This has to come
        // before the padding, since a new layout sets the size and button positions afresh and
        // would undo it.
        alert->sendLookAndFeelChange();

        // An alert of 300 by 140 becomes 350 by 190 around the same centre. Resizing does not move
        // the children, so the buttons are shifted separately below.
        alert->setBounds (alert->getBounds().withSizeKeepingCentre (alert->getWidth() + alertBoxPadding, alert->getHeight() + alertBoxPadding));
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                button->setBounds (button->getBounds() + alertButtonShift);
        return alert;
    }

    void QZRLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                       juce::TextLayout& textLayout)
    {
        // LookAndFeel_V4's geometry, in the window's colours and with the accent for the icon.
        constexpr float cornerSize = 4.0f;
        // The 2 pixel line is centred on the edge, so only its inner half lies within the alert.
        // The fill below starts one pixel in and leaves that half visible.
        g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
        g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

        const auto bounds = alert.getLocalBounds().reduced (1);
        // Also trims the icon, which starts at negative coordinates and would otherwise run over
        // the outline.
        g.reduceClipRegion (bounds);
        g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
        g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

        constexpr int iconWidth = 80;
        int iconSpaceUsed = 0;
        if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
        {
            // An alert 190 high has bounds of 188, so the size is the smaller of 130 and 208. The
            // icon then starts at -13 and ends at 117, cropped by the corner.
            int iconSize = juce::jmin (iconWidth + 50, bounds.getHeight() + 20);
            if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
                iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);
            const juce::Rectangle<float> iconArea{(float) (iconSize / -10), (float) (iconSize / -10), (float) iconSize, (float) iconSize};

            juce::Path icon;
            juce::juce_wchar character = '?';
            if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
            {
                character = '!';
                icon.addTriangle (iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(), iconArea.getX(),
                                  iconArea.getBottom());
                icon = icon.createPathWithRoundedCorners (5.0f);
            }
            else
            {
                if (alert.getAlertType() == juce::MessageBoxIconType::InfoIcon)
                    character = 'i';
                icon.addEllipse (iconArea);
            }

            // The letter is cut out of the shape.
            juce::GlyphArrangement letter;
            letter.addFittedText (Fonts::bold (iconArea.getHeight() * 0.7f), juce::String::charToString (character), iconArea.getX(),
                                  iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(), juce::Justification::centred, 1);
            letter.createPath (icon);
            // With the even-odd rule the area covered by both the shape and the letter counts as
            // outside, which makes the hole. It is set after the rounding above, which replaces
            // the whole path.
            icon.setUsingNonZeroWinding (false);
            g.setColour (juce::Colour (blyx::palette::accent).withAlpha (0.5f));
            g.fillPath (icon);
            iconSpaceUsed = iconWidth;
        }

        // The text moves right by the fixed 80, not by the icon's real size, so a large icon
        // reaches under it; the icon is half transparent and painted first. The height leaves out
        // the row of buttons.
        const juce::Rectangle<int> textBounds{bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20};
        textLayout.draw (g, textBounds.toFloat());
    }

    juce::Font QZRLookAndFeel::getAlertWindowTitleFont()
    {
        // The alert measures its text with the title and message fonts, so a change to either also
        // changes the size of the box.
        return Fonts::bold (18.0f);
    }

    juce::Font QZRLookAndFeel::getAlertWindowMessageFont()
    {
        return Fonts::regular (16.0f);
    }

    juce::Font QZRLookAndFeel::getAlertWindowFont()
    {
        return Fonts::regular (14.0f);
    }
} // namespace qzr
