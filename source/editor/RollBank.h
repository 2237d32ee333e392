#pragma once

#include "rolls/Roll.h"
#include "rolls/RollStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace blyx
{
    // The overlay that lists the saved rolls, newest first: a click on a row recalls its roll,
    // a click on the row's star removes it from the saved list. It covers the whole canvas and
    // darkens it; the panel itself looks the same in both themes.
    class RollBank : public juce::Component, private juce::AsyncUpdater
    {
    public:
        static constexpr int rowHeight = 58;
        static constexpr int starZoneWidth = 40;

        // One saved roll: seed, style, key and scale, bars, and the delete star at its right end.
        class Row : public juce::Component
        {
        public:
            Row (const Roll& rollToShow, int indexInList);

            // Each gets a copy made for the call, never a reference into the row: the handler
            // may rebuild the list.
            std::function<void (const Roll&)> onSelect;
            std::function<void (int)> onDelete;

            const Roll& getRoll() const noexcept { return roll; }
            int getIndex() const noexcept { return index; }
            bool isHovering() const noexcept { return hovering; }
            bool isOverDeleteZone() const noexcept { return overDeleteZone; }

            void mouseMove (const juce::MouseEvent& e) override;
            void mouseEnter (const juce::MouseEvent& e) override;
            void mouseExit (const juce::MouseEvent& e) override;
            void mouseUp (const juce::MouseEvent& e) override;
            void paint (juce::Graphics& g) override;

        private:
            void updateHover (const juce::MouseEvent& e);

            Roll roll;
            int index;
            bool hovering = false;
            bool overDeleteZone = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
        };

        // The scrolled content: one row per roll, stacked.
        class RowList : public juce::Component
        {
        public:
            void setRolls (const std::vector<Roll>& rolls, const std::function<void (const Roll&)>& select,
                           const std::function<void (int)>& remove);

            const std::vector<std::unique_ptr<Row>>& getRows() const noexcept { return rows; }

            void resized() override;

        private:
            void layoutRows();

            std::vector<std::unique_ptr<Row>> rows;
        };

        explicit RollBank (RollStore& storeToShow);
        ~RollBank() override;

        std::function<void (const Roll&)> onRollChosen;
        std::function<void()> onClose;

        // Rebuilds the rows from the saved list. Asked for while a row's own click is being
        // handled, the rebuild waits for the next message so the row outlives its handler.
        void refresh();

        void applyColours();

        juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
        juce::Viewport& getViewport() noexcept { return viewport; }
        RowList& getRowList() noexcept { return *rowList; }
        juce::TextButton& getCloseButton() noexcept { return closeButton; }
        bool isListEmpty() const noexcept { return listEmpty; }

        // "1 ROLL", "12 ROLLS".
        static juce::String countText (int rolls);
        // Style, key and scale, and bars, three spaces apart: "MINIMAL BASS   F# PHRYGIAN   2 BARS".
        static juce::String detailsText (const Roll& roll);

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        struct RowClickScope;

        // What a row's click does; the roll arrives as a copy of the row's own.
        void chooseRoll (Roll chosen);
        void deleteRoll (int index);
        // The rebuild a row's click asked for, on the next message.
        void handleAsyncUpdate() override;

        RollStore& store;
        juce::Rectangle<int> panelBounds;
        juce::Viewport viewport;
        std::unique_ptr<RowList> rowList;
        juce::TextButton closeButton{"X"};
        bool listEmpty = true;

        bool handlingRowClick = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RollBank)
    };
} // namespace blyx
