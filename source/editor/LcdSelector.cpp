/*
 * Shows one choice parameter as a box and lets the user change it by arrows or menu. resized()
 * divides the box into three zones, and both paint() and mouseDown() work from those, so what is
 * drawn and what is clicked agree. Arrow clicks go through step() and menu picks through the
 * asynchronous callback, and both end in setIndex(), where the parameter is written. In the other
 * direction the listener raises repaintPending, and repaintIfChanged() must be called regularly to
 * turn that into a repaint. The selector keeps no copy of the index, so each read asks the
 * parameter.
 */
#include "editor/LcdSelector.h"
#include "editor/Palette.h"

#include "editor/Fonts.h"
#include "editor/QZRLookAndFeel.h"

namespace blyx
{
    namespace
    {
        namespace Palette
        {
            // The two caption colours are named for the theme they are drawn in, not for their own
            // shade: the dark theme gets the lighter one.
            const juce::Colour captionDark{0xffb4ae9f};
            const juce::Colour captionLight{0xff656054};
            const juce::Colour boxFill{palette::panelFill};
            const juce::Colour boxOutline{palette::panelOutline};
            const juce::Colour valueText{palette::creamText};
            const juce::Colour arrow{palette::mutedText};
            const juce::Colour arrowHot{palette::accent};
        } // namespace Palette

        constexpr float disabledOpacity = 0.38f;

        bool inside (juce::Rectangle<int> zone, juce::Point<int> p)
        {
            // The right and bottom edges are excluded, so a zone at x = 0 with width 28 takes 0 to
            // 27 and its neighbour starts at 28 with no pixel claimed twice. An empty zone
            // contains no point at all.
            return p.x >= zone.getX() && p.y >= zone.getY() && p.x < zone.getRight() && p.y < zone.getBottom();
        }
    } // namespace

    LcdSelector::LcdSelector (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& id, const juce::String& captionText,
                              int style)
        : state (stateToUse)
        , paramId (id)
        , caption (captionText)
        , layoutStyle (style)
    {
        // The cast gives null when the id names no parameter or one of another type; the other
        // methods then act as if there were no choices.
        choiceParam = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (paramId));
        state.addParameterListener (paramId, &listener);
    }

    LcdSelector::~LcdSelector()
    {
        // The listener is a member, so it has to be unregistered before it is destroyed, or a
        // later change would call into freed memory. This also means the state must outlive the
        // selector.
        state.removeParameterListener (paramId, &listener);

        // The menu draws through the editor's look-and-feel, which may go right after us.
        if (menuShowing)
            juce::PopupMenu::dismissAllActiveMenus();
    }

    int LcdSelector::currentIndex() const
    {
        return choiceParam != nullptr ? choiceParam->getIndex() : 0;
    }

    int LcdSelector::numChoices() const
    {
        return choiceParam != nullptr ? choiceParam->choices.size() : 0;
    }

    juce::String LcdSelector::currentText() const
    {
        if (choiceParam == nullptr)
            return {};
        // The index is checked against the list, so an empty choice list gives an empty text too.
        const int index = currentIndex();
        return juce::isPositiveAndBelow (index, numChoices()) ? choiceParam->choices[index] : juce::String();
    }

    void LcdSelector::setIndex (int index)
    {
        const int n = numChoices();
        if (choiceParam == nullptr || n < 1)
            return;

        // The early return above guarantees n >= 1, which keeps the upper limit from falling below
        // the lower one.
        index = juce::jlimit (0, n - 1, index);
        // Choosing the current value again ends here, so the host is not sent a gesture without a
        // change.
        if (index == currentIndex())
            return;

        // The host takes everything between begin and end as one edit, so the two calls must stay
        // paired. The parameter expects a normalised value: with five choices, index 2 is sent as
        // 0.5.
        choiceParam->beginChangeGesture();
        choiceParam->setValueNotifyingHost (choiceParam->convertTo0to1 ((float) index));
        choiceParam->endChangeGesture();
        repaint();
    }

    // With four choices, -1 from index 0 gives (4 + 0 - 1) % 4 = 3, and +1 from index 3 gives 8 %
    // 4 = 0. A step of -9 from 0 leaves -1 after the first modulo, which the added n turns into 3.
    void LcdSelector::step (int delta)
    {
        const int n = numChoices();
        if (choiceParam == nullptr || n < 1)
            return;
        // Wraps both ways; the modulo of a negative sum would be negative in C++.
        setIndex (((n + currentIndex() + delta) % n + n) % n);
    }

    juce::PopupMenu LcdSelector::createChoiceMenu() const
    {
        juce::PopupMenu menu;
        const int current = currentIndex();
        for (int i = 0; i < numChoices(); ++i)
            menu.addItem (i + 1, choiceParam->choices[i], true, i == current);
        return menu;
    }

    void LcdSelector::showChoiceMenu()
    {
        if (choiceParam == nullptr)
            return;

        auto menu = createChoiceMenu();
        // A menu is a window of its own: without this it would draw with the process default,
        // not the editor's look-and-feel the selector inherits.
        menu.setLookAndFeel (&getLookAndFeel());
        menuShowing = true;

        // The menu's result arrives after this method has returned, and the selector may be gone
        // by then; the callback must test this pointer before it touches a member.
        juce::Component::SafePointer<LcdSelector> safeThis (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                            [safeThis] (int result)
                            {
                                if (safeThis == nullptr)
                                    return;
                                safeThis->menuShowing = false;
                                // 0 means the menu was closed without a pick, which is why the
                                // item ids start at 1: id 1 is index 0.
                                if (result > 0)
                                    safeThis->setIndex (result - 1);
                            });
    }

    void LcdSelector::mouseDown (const juce::MouseEvent& e)
    {
        if (! isEnabled())
            return;

        if (layoutStyle == 1)
        {
            showChoiceMenu();
            return;
        }

        // A point in none of the zones, such as one in the caption row of layout 0, does nothing.
        const auto p = e.getPosition();
        if (inside (prevZone, p))
            step (-1);
        else if (inside (nextZone, p))
            step (+1);
        else if (inside (valueBox, p))
            showChoiceMenu();
    }

    void LcdSelector::paint (juce::Graphics& g)
    {
        const int w = getWidth();
        const int h = getHeight();

        if (layoutStyle != 1)
        {
            g.setColour (qzr::QZRLookAndFeel::isDarkMode (*this) ? Palette::captionDark : Palette::captionLight);
            g.setFont (qzr::Fonts::semiBold (13.0f));
            g.drawText (caption, juce::Rectangle<int> (0, 0, w, juce::jmin (h, 17)), juce::Justification::centred, true);
        }

        // The outline runs from the first zone to the end of the last. Layout 1 has an empty
        // prevZone, so its box starts at valueBox instead.
        const auto box = layoutStyle == 1
                             ? juce::Rectangle<int> (valueBox.getX(), valueBox.getY(), nextZone.getRight() - valueBox.getX(), valueBox.getHeight())
                             : juce::Rectangle<int> (prevZone.getX(), prevZone.getY(), nextZone.getRight() - prevZone.getX(), prevZone.getHeight());
        const float corner = layoutStyle == 1 ? 6.0f : 3.0f;
        const auto boxArea = box.toFloat();
        g.setColour (Palette::boxFill);
        g.fillRoundedRectangle (boxArea, corner);
        g.setColour (Palette::boxOutline);
        // The half-pixel inset puts the one-pixel stroke on whole pixels inside the bounds, and
        // the limits keep a tiny box from getting a negative size.
        g.drawRoundedRectangle (boxArea.getX() + 0.5f, boxArea.getY() + 0.5f, juce::jmax (boxArea.getWidth() - 1.0f, 0.0f),
                                juce::jmax (boxArea.getHeight() - 1.0f, 0.0f), corner, 1.0f);

        const bool enabled = isEnabled();
        const bool hot = enabled && isMouseOver (true);
        const float opacity = enabled ? 1.0f : disabledOpacity;
        const auto text = currentText();

        if (layoutStyle == 1)
        {
            // A disabled selector gets 255 * 0.38 = 96.9, rounded to 97.
            const auto alpha = (juce::uint8) juce::jmin (juce::roundToInt (255.0f * opacity), 255);
            // Centres a chevron 10 wide and 6 high: in a zone 26 wide it starts (26 - 10) / 2 = 8
            // pixels in.
            const float x0 = (float) (nextZone.getX() + (nextZone.getWidth() - 10) / 2);
            const float y0 = (float) (nextZone.getY() + (nextZone.getHeight() - 6) / 2);
            juce::Path chevron;
            chevron.startNewSubPath (x0, y0);
            chevron.lineTo (x0 + 5.0f, y0 + 6.0f);
            chevron.lineTo (x0 + 10.0f, y0);
            g.setColour ((hot ? Palette::arrowHot : Palette::arrow).withAlpha (alpha));
            g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            g.setColour (Palette::valueText.withAlpha (alpha));
            g.setFont (qzr::Fonts::semiBold (16.0f));
            const juce::Rectangle<int> textArea{valueBox.getX() + 10, valueBox.getY(), juce::jmax (valueBox.getWidth() - 20, 0),
                                                valueBox.getHeight()};
            // The text stays on one line and may shrink to 72% of its width before it is cut.
            g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1, 0.72f);
            return;
        }

        // Hover is decided here, from where the mouse is now; nothing repaints on a move alone.
        const auto mouse = getMouseXYRelative();
        g.setFont (qzr::Fonts::bold (16.0f));
        g.setColour (hot && inside (prevZone, mouse) ? Palette::arrowHot : Palette::arrow);
        g.drawText ("<", prevZone, juce::Justification::centred, false);
        g.setColour (hot && inside (nextZone, mouse) ? Palette::arrowHot : Palette::arrow);
        g.drawText (">", nextZone, juce::Justification::centred, false);

        g.setColour (Palette::valueText);
        g.setFont (qzr::Fonts::semiBold (16.0f));
        g.drawText (text, valueBox, juce::Justification::centred, true);
    }

    void LcdSelector::resized()
    {
        const int w = getWidth();
        const int h = getHeight();
        // Each arrow takes at most a quarter of the width, so the value keeps at least half: a
        // width of 100 gives 25, 50, 25 and a width of 200 gives 28, 144, 28.
        const int arrow = juce::jmin (w / 4, 28);
        const int left = juce::jmin (w, arrow);
        const int right = juce::jmin (w - left, arrow);
        const int middle = w - left - right;

        if (layoutStyle == 0)
        {
            // A component lower than the 18 pixel caption row gets zones of height 0, never a
            // negative one.
            const int top = juce::jmin (h, 18);
            prevZone = {0, top, left, h - top};
            nextZone = {w - right, top, right, h - top};
            valueBox = {left, top, middle, h - top};
        }
        else if (layoutStyle == 1)
        {
            const int zone = juce::jmin (w, 26);
            // Cleared so that no old zone is left for drawing or hit tests.
            prevZone = {};
            nextZone = {w - zone, 0, zone, h};
            valueBox = {0, 0, w - zone, h};
        }
        else
        {
            prevZone = {0, 0, left, h};
            nextZone = {w - right, 0, right, h};
            valueBox = {left, 0, middle, h};
        }
    }

    void LcdSelector::repaintIfChanged()
    {
        // Reading and clearing are one atomic step, so a change that arrives in between cannot be
        // lost. Several changes since the last call give a single repaint.
        if (repaintPending.exchange (false))
            repaint();
    }

    void LcdSelector::Listener::parameterChanged (const juce::String&, float)
    {
        owner.repaintPending.store (true);
    }
} // namespace blyx
