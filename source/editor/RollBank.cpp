/*
 * Shows the saved rolls as a scrolling list in a panel of fixed size, centred over a darkened
 * backdrop. refresh() copies the store's rolls into newly built rows; a click on a row goes
 * through its callback to chooseRoll() or deleteRoll(), and on to the owner or the store.
 * Rebuilding destroys the rows, so a refresh asked for while a row's click is being handled is put
 * off to a later message. Painting relies on what the last refresh left behind, so a change in the
 * store shows only after the next one.
 */
#include "editor/RollBank.h"
#include "editor/Palette.h"

#include "editor/Fonts.h"
#include "editor/Star.h"
#include "generator/Tables.h"

#include <algorithm>

namespace blyx
{
    namespace
    {
        namespace Colours
        {
            const juce::Colour backdrop{palette::overlayBackdrop};
            const juce::Colour panelFill{palette::panelFill};
            const juce::Colour panelOutline{palette::panelOutline};
            const juce::Colour divider{palette::divider};
            const juce::Colour accent{palette::accent};
            const juce::Colour highlighted{palette::highlightedText};
            const juce::Colour cream{palette::creamText};
            // This and the next two are one colour at rising opacity: 0xb2 is 178 of 255, about 70
            // percent, followed by about 78 and 82.
            const juce::Colour countText{0xb2e9dac2};
            const juce::Colour emptyText{0xc7e9dac2};
            const juce::Colour detailsText{0xd1e9dac2};
            const juce::Colour rowHover{0x1adc9636};
            const juce::Colour transparent{0x00000000};
        } // namespace Colours

        // The panel doesn't scale with the editor; resized() only centres it, and several offsets
        // there and in paint() are worked out from these numbers.
        constexpr int panelWidth = 560;
        constexpr int panelHeight = 430;
        constexpr int headerHeight = 44;
        // The rows always leave the scroll bar's room, shown or not, so they never reflow.
        constexpr int scrollBarRoom = 8;
        constexpr int seedColumnWidth = 112;

        const char* const emptyListText = "Nothing saved yet.\n\nPress the star on the seed card to keep the roll you are listening to. "
                                          "Saved rolls live on this computer, so every project sees the same list.";
    } // namespace

    //==============================================================================
    RollBank::Row::Row (const Roll& rollToShow, int indexInList)
        : roll (rollToShow)
        , index (indexInList)
    {
    }

    void RollBank::Row::updateHover (const juce::MouseEvent& e)
    {
        // The boundary has to match the one in mouseUp(), or the star would light up where a click
        // selects the roll.
        const bool over = e.getPosition().x >= getWidth() - starZoneWidth;
        // Repaints only on entering the row or crossing into or out of the star zone, not on every
        // mouse move.
        if (hovering && over == overDeleteZone)
            return;
        overDeleteZone = over;
        hovering = true;
        repaint();
    }

    void RollBank::Row::mouseMove (const juce::MouseEvent& e)
    {
        updateHover (e);
    }

    void RollBank::Row::mouseEnter (const juce::MouseEvent& e)
    {
        updateHover (e);
    }

    void RollBank::Row::mouseExit (const juce::MouseEvent&)
    {
        hovering = false;
        overDeleteZone = false;
        repaint();
    }

    void RollBank::Row::mouseUp (const juce::MouseEvent& e)
    {
        const auto position = e.getPosition();
        // Acting on release lets the user back out of a click by dragging off the row before
        // letting go.
        if (! getLocalBounds().contains (position))
            return;

        // The handlers may rebuild the list and so destroy this row: work from copies, and touch
        // nothing of the row once one has been called.
        if (position.x < getWidth() - starZoneWidth)
        {
            const auto select = onSelect;
            const Roll chosen = roll;
            if (select)
                select (chosen);
        }
        else
        {
            const auto remove = onDelete;
            // The index is the row's place at the last setRolls(), so the rows must be rebuilt
            // after the store's order changes for it to name the same roll.
            const int chosenIndex = index;
            if (remove)
                remove (chosenIndex);
        }
    }

    void RollBank::Row::paint (juce::Graphics& g)
    {
        const int w = getWidth();
        const int h = getHeight();

        if (hovering)
        {
            g.setColour (Colours::rowHover);
            g.fillRoundedRectangle (juce::Rectangle<int> (2, 1, std::max (w - 4, 0), std::max (h - 2, 0)).toFloat(), 3.0f);
        }

        g.setColour (Colours::divider);
        g.fillRect (0, h - 1, w, 1);

        // The bottom pixel belongs to the divider, so the contents are centred in the height above
        // it.
        const int strip = h - 1;
        // Limiting the zone to the row's width keeps its left edge from going negative on a very
        // narrow row.
        const int zone = std::min (w, starZoneWidth);
        const juce::Rectangle<int> starZone (w - zone, 0, zone, strip);
        const juce::Rectangle<int> textArea (14, 0, std::max (w - starZoneWidth - 28, 0), strip);
        // The seed takes up to 112 of the text width and the details get what is left, which may
        // be nothing.
        const int seedWidth = std::min (seedColumnWidth, textArea.getWidth());
        const auto seedArea = textArea.withWidth (seedWidth);
        const auto detailsArea = textArea.withTrimmedLeft (seedWidth);

        g.setColour (Colours::cream);
        g.setFont (qzr::Fonts::bold (23.0f));
        g.drawText (juce::String (roll.seed), seedArea, juce::Justification::centredLeft, true);

        g.setColour (Colours::detailsText);
        g.setFont (qzr::Fonts::semiBold (15.0f));
        // One line only, squeezed to no less than 85 percent of its width before it is cut short.
        g.drawFittedText (detailsText (roll), detailsArea, juce::Justification::centredLeft, 1, 0.85f);

        drawStar (g, starZone.reduced (12).toFloat(), overDeleteZone ? Colours::highlighted : Colours::accent, true);
    }

    //==============================================================================
    void RollBank::RowList::setRolls (const std::vector<Roll>& rolls, const std::function<void (const Roll&)>& select,
                                      const std::function<void (int)>& remove)
    {
        // Destroys the old rows, and each takes itself out of this component as it goes. No row
        // may be running its own click handler at this point, which refresh() sees to.
        rows.clear();
        rows.reserve (rolls.size());
        for (size_t i = 0; i < rolls.size(); ++i)
        {
            auto row = std::make_unique<Row> (rolls[i], (int) i);
            row->onSelect = select;
            row->onDelete = remove;
            row->setInterceptsMouseClicks (true, false);
            // Adding a child doesn't hand over ownership; `rows` owns it, and moving the pointer
            // into the vector leaves the row at the same address.
            addAndMakeVisible (*row);
            rows.push_back (std::move (row));
        }

        // Keeps the present width, which RollBank::resized() sets, and changes only the height.
        // The viewport scrolls by that height.
        setSize (getWidth(), rowHeight * (int) rows.size());
        // The height may be what it was, in which case no resized() follows to place the new rows.
        layoutRows();
    }

    void RollBank::RowList::resized()
    {
        layoutRows();
    }

    void RollBank::RowList::layoutRows()
    {
        // Rows are stacked without gaps, row i starting at i times rowHeight, which adds up to the
        // height given in setRolls().
        const int width = std::max (getWidth(), 0);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i]->setBounds (0, rowHeight * (int) i, width, rowHeight);
    }

    //==============================================================================
    RollBank::RollBank (RollStore& storeToShow)
        : store (storeToShow)
        , rowList (std::make_unique<RowList>())
    {
        // The false keeps ownership with `rowList`; the viewport only displays it.
        viewport.setViewedComponent (rowList.get(), false);
        viewport.setScrollBarsShown (true, false);
        viewport.setScrollBarThickness (scrollBarRoom);
        viewport.setWantsKeyboardFocus (false);
        addAndMakeVisible (viewport);

        closeButton.setWantsKeyboardFocus (false);
        closeButton.setTooltip ("Close the saved rolls list");
        closeButton.onClick = [this]
        {
            // Looked up at the time of the click, so the owner may set onClose after construction
            // or leave it empty.
            if (onClose)
                onClose();
        };
        addAndMakeVisible (closeButton);

        applyColours();
        // The component takes clicks on the backdrop itself, so they don't fall through to the
        // editor underneath.
        setInterceptsMouseClicks (true, true);
    }

    RollBank::~RollBank()
    {
        // Detaches the list first, so the viewport holds no pointer to it while the members are
        // destroyed, in whatever order that happens.
        viewport.setViewedComponent (nullptr, false);
    }

    // Marks the time a row's own handler runs; survives the panel being destroyed inside it.
    struct RollBank::RowClickScope
    {
        explicit RowClickScope (RollBank& bank)
            : owner (&bank)
            , wasHandling (bank.handlingRowClick)
        {
            bank.handlingRowClick = true;
        }

        ~RowClickScope()
        {
            // The pointer turns null if the handler destroyed the bank. Otherwise the earlier
            // value comes back rather than plain false, so with nested scopes the inner one
            // restores true and only the outer one clears the flag.
            if (owner != nullptr)
                owner->handlingRowClick = wasHandling;
        }

        SafePointer<RollBank> owner;
        bool wasHandling;
    };

    // The roll comes by value and the callback is copied, as the owner may close and destroy this
    // panel from inside it. Nothing of the panel may be touched after the call except through the
    // scope's guarded pointer.
    void RollBank::chooseRoll (Roll chosen)
    {
        const RowClickScope scope (*this);
        const auto chosenCallback = onRollChosen;
        if (chosenCallback)
            chosenCallback (chosen);
    }

    void RollBank::deleteRoll (int index)
    {
        const RowClickScope scope (*this);
        // If the removal leads back into refresh(), the flag is still set and the rebuild waits
        // until the clicked row has finished.
        store.removeAt (index);
    }

    void RollBank::handleAsyncUpdate()
    {
        // Goes through the same check again, so if a handler is still running, say inside a nested
        // message loop, the update is simply posted once more.
        refresh();
    }

    void RollBank::refresh()
    {
        if (handlingRowClick)
        {
            // Several requests made during one click merge into a single later refresh.
            triggerAsyncUpdate();
            return;
        }
        // This rebuild already covers a refresh that is still waiting, so the list isn't built
        // twice.
        cancelPendingUpdate();

        listEmpty = store.saved.empty();

        // Both lambdas hold a bare pointer to the bank; the rows that store them belong to the
        // bank's own list.
        const auto select = [this] (const Roll& roll)
        { chooseRoll (roll); };
        const auto remove = [this] (int index)
        { deleteRoll (index); };
        rowList->setRolls (store.saved, select, remove);

        viewport.setViewedComponent (rowList.get(), false);
        repaint();
    }

    void RollBank::applyColours()
    {
        closeButton.setColour (juce::TextButton::buttonColourId, Colours::transparent);
        closeButton.setColour (juce::TextButton::textColourOffId, Colours::cream);
        repaint();
    }

    juce::String RollBank::countText (int rolls)
    {
        // One gives "1 ROLL"; other counts take the plural, so 0 gives "0 ROLLS".
        return juce::String (rolls) + (rolls == 1 ? " ROLL" : " ROLLS");
    }

    juce::String RollBank::detailsText (const Roll& roll)
    {
        // The field holds a choice and not a number of bars: 0 means 1 bar, 1 means 2, and any
        // other value reads as 4.
        const int bars = roll.bars == 0 ? 1 : (roll.bars == 1 ? 2 : 4);
        const juce::String style (styleDisplayName (styleIndexFromId (roll.genre.toStdString())));
        return style + "   " + RollStore::keyScaleLabel (roll) + "   " + juce::String (bars) + (bars == 1 ? " BAR" : " BARS");
    }

    void RollBank::mouseDown (const juce::MouseEvent& e)
    {
        // A press on an empty part of the panel does nothing; only one on the backdrop closes the
        // list.
        if (panelBounds.contains (e.getPosition()))
            return;
        if (onClose)
            onClose();
    }

    void RollBank::paint (juce::Graphics& g)
    {
        const auto P = panelBounds;
        {
            // The panel's opaque fill covers everything inside its corner radius, so darkening
            // that area too would only double the cost of the largest fill of every repaint.
            const juce::Graphics::ScopedSaveState saved (g);
            // The inset equals the corner radius, so the backdrop is still painted behind the
            // rounded corners. The saved state must end before the panel is drawn, or this clip
            // would cut away its middle.
            g.excludeClipRegion (P.reduced (6));
            g.fillAll (Colours::backdrop);
        }

        g.setColour (Colours::panelFill);
        g.fillRoundedRectangle (P.toFloat(), 6.0f);
        g.setColour (Colours::panelOutline);
        // Shifting by half a pixel and shrinking by one centres the line on the panel's edge
        // pixels: for a width of 560 it runs from 0.5 to 559.5.
        const auto outline = P.toFloat().translated (0.5f, 0.5f).withSize (std::max ((float) P.getWidth() - 1.0f, 0.0f), std::max ((float) P.getHeight() - 1.0f, 0.0f));
        g.drawRoundedRectangle (outline, 6.0f, 1.2f);

        g.setColour (Colours::accent);
        g.setFont (qzr::Fonts::bold (18.0f));
        g.drawText ("SAVED ROLLS", juce::Rectangle<int> (P.getX() + 16, P.getY(), 260, headerHeight), juce::Justification::centredLeft, true);

        if (! listEmpty)
        {
            g.setColour (Colours::countText);
            g.setFont (qzr::Fonts::semiBold (13.0f));
            // Counts the rows on show and not the store, so the number agrees with the list even
            // when a refresh is pending. The text ends 510 into the panel, 12 short of the close
            // button.
            g.drawText (countText ((int) rowList->getRows().size()), juce::Rectangle<int> (P.getRight() - 160, P.getY(), 110, headerHeight),
                        juce::Justification::centredRight, true);
        }

        g.setColour (Colours::divider);
        g.fillRect (P.getX() + 14, P.getY() + headerHeight - 1, P.getWidth() - 28, 1);

        if (listEmpty)
        {
            g.setColour (Colours::emptyText);
            g.setFont (qzr::Fonts::regular (15.0f));
            g.drawFittedText (emptyListText,
                              juce::Rectangle<int> (P.getX() + 46, P.getY() + 74, std::max (P.getWidth() - 92, 0), std::max (P.getHeight() - 148, 0)),
                              juce::Justification::centredTop, 6, 1.0f);
        }
    }

    void RollBank::resized()
    {
        // An editor of 1000 by 600 puts the panel at (220, 85). One narrower than 560 gives a
        // negative x, and the panel overhangs both sides equally.
        panelBounds = {getWidth() / 2 - panelWidth / 2, getHeight() / 2 - panelHeight / 2, panelWidth, panelHeight};
        const auto P = panelBounds;
        closeButton.setBounds (P.getX() + 522, P.getY() + 10, 26, 26);
        // Leaves 532 by 372 below the header, with margins of 14 at the sides and the bottom.
        viewport.setBounds (P.getX() + 14, P.getY() + headerHeight, std::max (panelWidth - 28, 0), std::max (panelHeight - 58, 0));
        // The list gets 532 less the scroll bar's 8, so 524. This is where its width comes from:
        // rows built before the first layout have no width until this runs.
        rowList->setSize (std::max (viewport.getWidth() - scrollBarRoom, 0), rowHeight * (int) rowList->getRows().size());
    }
} // namespace blyx
