/*
 * Drives the saved-rolls panel against a real store kept in a temporary file, checking its
 * geometry, its pixels and what mouse events do. The panel shows what the store held at the last
 * refresh; some tests connect the store's change callback to refresh, others call it themselves. A
 * refresh that arrives while a row is handling its click leaves the old rows in place and rebuilds
 * them later from the message loop, so those tests pump messages before they look at the new rows.
 * Outside a click the rebuild is immediate.
 */
#include "editor/RollBank.h"
#include "editor/QZRLookAndFeel.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace juce
{
    // JUCE's own step of the message loop (each platform defines it); the build forbids modal
    // loops, so the tests dispatch pending messages with it directly.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
    using namespace blyx;

    // The condition is tested before the clock and before any dispatch, so one that already holds
    // returns true without running a message. A timeout returns false.
    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            // Passing true makes the call return at once when the queue is empty, so the deadline
            // is looked at again; the 1 ms sleep keeps the wait from spinning.
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        return true;
    }

    Roll makeRoll (int seed, const juce::String& genre = "techhouse", int key = 0, int scale = 0, int bars = 1)
    {
        Roll roll;
        roll.seed = seed;
        roll.genre = genre;
        roll.key = key;
        roll.scale = scale;
        roll.bars = bars;
        return roll;
    }

    // Right and bottom are exclusive. Text is judged by counts because glyph shapes and
    // antialiasing differ between machines, so exact pixels would not hold.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& wanted)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += wanted (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    // The panel's own painting, without the rows over it.
    juce::Image panelOnly (RollBank& bank)
    {
        juce::Image image (juce::Image::ARGB, bank.getWidth(), bank.getHeight(), true);
        juce::Graphics g (image);
        bank.paint (g);
        return image;
    }

    // Text on the panel's near-black fill: cream (or accent) strokes are far brighter.
    bool isText (juce::Colour c)
    {
        // 0x70 is 112. The fill, the divider and the outline have a red of 22, 52 and 67, and a
        // hovered row about 42, all below it; cream has 233 and the accent 220.
        return c.getRed() > 0x70;
    }

    // The canvas is 760 × 672: the panel is (100, 121, 560, 430), the viewport (114, 165, 532, 372).
    constexpr int panelX = 100, panelY = 121;
    const juce::Rectangle<int> titleArea{116, 121, 260, 44};
    const juce::Rectangle<int> countArea{500, 121, 110, 44};
    const juce::Rectangle<int> emptyTextArea{146, 195, 468, 282};

    class RollBankTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            store = std::make_unique<RollStore> (file.getFile());
            bank = std::make_unique<RollBank> (*store);
            bank->setBounds (0, 0, 760, 672);
        }

        // Order matters: some tests give the store a callback that captures the fixture and calls
        // the bank, so it is cleared first. The bank, built on the store, then goes before the
        // store does.
        void TearDown() override
        {
            store->onChange = nullptr;
            bank.reset();
        }

        // Saved newest first: after adding 1..n the list reads n, n − 1, …, 1.
        void addRolls (int n)
        {
            for (int seed = 1; seed <= n; ++seed)
                store->add (makeRoll (seed * 111));
        }

        // Asks the bank afresh on each call, because a rebuild destroys the rows; a Row reference
        // kept across one would dangle.
        const std::vector<std::unique_ptr<RollBank::Row>>& rows() { return bank->getRowList().getRows(); }

        // Declared first and so destroyed last: the temporary file is deleted after the store that
        // uses it is gone.
        juce::TemporaryFile file{".xml"};
        std::unique_ptr<RollStore> store;
        std::unique_ptr<RollBank> bank;
    };

    TEST_F (RollBankTest, LayoutCentresThePanelOnTheCanvas)
    {
        addRolls (2);
        bank->refresh();

        // 760 - 560 = 200 and 672 - 430 = 242 leave margins of 100 and 121. The viewport keeps 14
        // pixels from the panel's sides and bottom and 44 from its top, and rows give up 8 of its
        // 532 pixels.
        EXPECT_EQ (bank->getPanelBounds(), juce::Rectangle<int> (100, 121, 560, 430));
        EXPECT_EQ (bank->getCloseButton().getBounds(), juce::Rectangle<int> (622, 131, 26, 26));
        EXPECT_EQ (bank->getViewport().getBounds(), juce::Rectangle<int> (114, 165, 532, 372));
        EXPECT_EQ (bank->getRowList().getBounds(), juce::Rectangle<int> (0, 0, 524, 116));
        ASSERT_EQ (rows().size(), 2u);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (rows()[(size_t) i]->getBounds(), juce::Rectangle<int> (0, 58 * i, 524, 58));

        // Integer halves of odd sizes.
        bank->setBounds (0, 0, 761, 673);
        EXPECT_EQ (bank->getPanelBounds(), juce::Rectangle<int> (100, 121, 560, 430));
        // A canvas smaller than the panel gives negative margins: (400 - 560) / 2 = -80 and (300 -
        // 430) / 2 = -65. The panel keeps its size and is not pushed back into view.
        bank->setBounds (0, 0, 400, 300);
        EXPECT_EQ (bank->getPanelBounds(), juce::Rectangle<int> (-80, -65, 560, 430));
    }

    TEST_F (RollBankTest, ConstructionSetsUpTheCloseButtonAndShowsNoRowsUntilRefresh)
    {
        addRolls (3);
        RollBank fresh (*store);
        fresh.setBounds (0, 0, 760, 672);
        EXPECT_TRUE (fresh.isListEmpty());
        EXPECT_TRUE (fresh.getRowList().getRows().empty());
        EXPECT_EQ (fresh.getViewport().getViewedComponent(), &fresh.getRowList());
        EXPECT_FALSE (fresh.getViewport().getWantsKeyboardFocus());

        auto& close = fresh.getCloseButton();
        EXPECT_EQ (close.getButtonText(), juce::String ("X"));
        EXPECT_EQ (close.getTooltip(), juce::String ("Close the saved rolls list"));
        EXPECT_FALSE (close.getWantsKeyboardFocus());
        EXPECT_EQ (close.findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000));
        EXPECT_EQ (close.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffe9dac2));

        fresh.refresh();
        EXPECT_FALSE (fresh.isListEmpty());
        EXPECT_EQ (fresh.getRowList().getRows().size(), 3u);
    }

    TEST (RollBankText, CountAndDetails)
    {
        const std::pair<int, const char*> counts[] = {{1, "1 ROLL"}, {2, "2 ROLLS"}, {12, "12 ROLLS"}, {512, "512 ROLLS"}};
        for (const auto& [n, text] : counts)
            EXPECT_EQ (RollBank::countText (n), juce::String (text));

        struct Case
        {
            Roll roll;
            const char* details;
        };
        // Key 0 is C and scale 0 is MINOR. bars is an index too: 0, 1 and 2 mean 1, 2 and 4 bars,
        // and 7 is held at 4. Genre names match by exact case, so "Latin" and the empty name fall
        // back to TECH HOUSE.
        const Case cases[] = {
            {makeRoll (48213, "minimalbass", 6, 1, 1), "MINIMAL BASS   F# PHRYGIAN   2 BARS"},
            {makeRoll (1, "techhouse", 0, 0, 0), "TECH HOUSE   C MINOR   1 BAR"},
            {makeRoll (1, "latin", 1, 3, 2), "LATIN TECH HOUSE   C# HARM MINOR   4 BARS"},
            {makeRoll (1, "ukgarage", 11, 5, 7), "UK GARAGE   B MAJOR   4 BARS"},
            {makeRoll (1, "funkdisco", 2, 4, 1), "FUNK / DISCO HOUSE   D PENTATONIC   2 BARS"},
            {makeRoll (1, "minimaldeeptech", 9, 2, 1), "MIN DEEP TECH   A DORIAN   2 BARS"},
            {makeRoll (1, "Latin", 0, 0, 1), "TECH HOUSE   C MINOR   2 BARS"},
            {makeRoll (1, "", 0, 0, 1), "TECH HOUSE   C MINOR   2 BARS"},
        };
        for (const auto& c : cases)
            EXPECT_EQ (RollBank::detailsText (c.roll), juce::String (c.details));
    }

    // Both themes: the panel draws the same fixed colours.
    TEST_F (RollBankTest, PanelPaintsBackdropFillOutlineAndDivider)
    {
        for (bool dark : {true, false})
        {
            SCOPED_TRACE (dark ? "dark" : "light");
            const test::ThemeScope theme (dark, *bank);
            bank->applyColours();
            const auto image = test::snapshot (*bank);

            // The panel covers columns 100 to 659 and rows 121 to 550, so the outline points lie
            // on its first and last ones. The divider runs from 114 to 645 at y = 164, as wide as
            // the viewport and just above it, which is why 113 and 646 show fill.
            test::expectPixels (image, {
                                           {10, 10, 0x8c000000}, // backdrop
                                           {759, 671, 0x8c000000},
                                           {98, 300, 0x8c000000},
                                           {450, 140, 0xff161513}, // panel fill, header
                                           {400, 545, 0xff161513}, // panel fill, below the list
                                           {100, 300, 0xff433c34}, // outline
                                           {659, 300, 0xff433c34},
                                           {400, 121, 0xff433c34},
                                           {400, 550, 0xff433c34},
                                           {300, 164, 0xff34302a}, // divider
                                           {114, 164, 0xff34302a},
                                           {645, 164, 0xff34302a},
                                           {113, 164, 0xff161513},
                                           {646, 164, 0xff161513},
                                       });
            EXPECT_GT (countPixels (image, titleArea, [] (juce::Colour c)
                                    { return test::colourNear (c, juce::Colour (0xffdc9636), 10); }),
                       40);
        }
    }

    TEST_F (RollBankTest, CountShowsOnlyWithRollsAndTheEmptyTextOnlyWithout)
    {
        // Has to be in rising order: the store keeps its rolls between passes, and the loop below
        // can just add.
        for (int n : {0, 1, 2})
        {
            SCOPED_TRACE (n);
            while ((int) store->saved.size() < n)
                store->add (makeRoll ((int) store->saved.size() + 5));
            bank->refresh();
            // Painted without the rows, since their text would lie over emptyTextArea and be
            // counted as the panel's.
            const auto image = panelOnly (*bank);
            EXPECT_EQ (bank->isListEmpty(), n == 0);
            EXPECT_EQ (rows().size(), (size_t) n);
            EXPECT_EQ (countPixels (image, countArea, isText) > 0, n > 0);
            EXPECT_EQ (countPixels (image, emptyTextArea, isText) > 100, n == 0);
        }
    }

    TEST_F (RollBankTest, RowPaintsHoverStarAndDivider)
    {
        addRolls (1);
        bank->refresh();
        auto& row = *rows()[0];
        // Row origin on the canvas: (114, 165); star centre (504, 28.5) inside the row.
        const auto hoverOnFill = juce::Colour (0xff161513).overlaidWith (juce::Colour (0x1adc9636)).getARGB();

        struct Case
        {
            const char* name;
            std::function<void()> gesture;
            juce::uint32 star, margin;
        };
        // The cases run in order on one row, each starting from the hover state the last one left.
        // The star zone begins at x = 484, 40 pixels before the row's end, so 483 and 484 are the
        // two sides of its border.
        const Case cases[] = {
            {"idle", [] {}, 0xffdc9636, 0xff161513},
            {"over the text", [&]
             { row.mouseEnter (test::mouseEventAt (row, {200, 29})); },
             0xffdc9636, hoverOnFill},
            {"over the star", [&]
             { row.mouseMove (test::mouseEventAt (row, {484, 29})); },
             0xffe8b55b, hoverOnFill},
            {"back over the text", [&]
             { row.mouseMove (test::mouseEventAt (row, {483, 29})); },
             0xffdc9636, hoverOnFill},
            {"gone", [&]
             { row.mouseExit (test::mouseEventAt (row, {600, 29})); },
             0xffdc9636, 0xff161513},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            c.gesture();
            const auto image = test::snapshot (*bank);
            // Row coordinates are shifted by the viewport's origin. The point 5 pixels in is clear
            // of the text and shows the background; y = 57 is the last line of the 58-pixel row,
            // so y = 58 is panel fill again.
            test::expectPixels (image, {
                                           {114 + 504, 165 + 28, c.star},
                                           {114 + 504, 165 + 24, c.star},
                                           {114 + 5, 165 + 50, c.margin},
                                           {114 + 300, 165 + 57, 0xff34302a}, // bottom line
                                           {114 + 300, 165 + 58, 0xff161513},
                                       });
            // Seed digits in the seed column, details to the right of it.
            EXPECT_GT (countPixels (image, {128, 165, 112, 57}, isText), 30);
            EXPECT_GT (countPixels (image, {240, 165, 330, 57}, isText), 30);
        }
    }

    TEST_F (RollBankTest, RowHoverTracksTheStarZone)
    {
        addRolls (1);
        bank->refresh();
        auto& row = *rows()[0];
        struct Step
        {
            int x;
            bool exit;
            bool hovering, overDelete;
        };
        // The steps build on each other. Leaving clears both flags even when the exit is reported
        // over the star, as in the last step at x = 500.
        const Step steps[] = {
            {0, false, true, false},
            {483, false, true, false},
            {484, false, true, true},
            {523, false, true, true},
            {10, false, true, false},
            {10, true, false, false},
            {500, false, true, true},
            {500, true, false, false},
        };
        for (const auto& s : steps)
        {
            SCOPED_TRACE (juce::String (s.x) + (s.exit ? " exit" : ""));
            const auto e = test::mouseEventAt (row, {(float) s.x, 20.0f});
            if (s.exit)
                row.mouseExit (e);
            else
                row.mouseMove (e);
            EXPECT_EQ (row.isHovering(), s.hovering);
            EXPECT_EQ (row.isOverDeleteZone(), s.overDelete);
        }
    }

    TEST (RollBankRow, ReleaseInsideSelectsOrDeletesAndOnlyThere)
    {
        RollBank::Row row (makeRoll (4242), 7);
        row.setBounds (0, 0, 524, 58);
        int selected = 0, deleted = -1, deletes = 0;
        row.onSelect = [&] (const Roll& roll)
        { selected = roll.seed; };
        row.onDelete = [&] (int index)
        {
            deleted = index;
            ++deletes;
        };

        struct Case
        {
            float x, y;
            bool select, remove;
        };
        // The zones are half open: 483.4 still selects, 484 deletes, and x = 524 or y = 58 is
        // already outside, where a release does neither.
        const Case cases[] = {
            {0, 0, true, false},
            {483, 29, true, false},
            {483.4f, 29, true, false},
            {484, 29, false, true},
            {523, 57, false, true},
            {524, 29, false, false},
            {-1, 29, false, false},
            {10, 58, false, false},
            {10, -1, false, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
            selected = 0;
            deleted = -1;
            deletes = 0;
            row.mouseDown (test::mouseEventAt (row, {10, 29}));
            EXPECT_EQ (selected, 0) << "nothing happens on the press";
            // The press was over the text in all cases, so the release position alone decides:
            // released over the star, the same press deletes.
            row.mouseUp (test::mouseEventAt (row, {c.x, c.y}, {10, 29}, juce::ModifierKeys()));
            EXPECT_EQ (selected, c.select ? 4242 : 0);
            EXPECT_EQ (deleted, c.remove ? 7 : -1);
            EXPECT_EQ (deletes, c.remove ? 1 : 0);
        }

        // Callbacks that are not set are not called.
        RollBank::Row bare (makeRoll (1), 0);
        bare.setBounds (0, 0, 524, 58);
        test::click (bare, {10, 29});
        test::click (bare, {500, 29});
    }

    TEST_F (RollBankTest, ClicksOutsideThePanelClose)
    {
        int closes = 0;
        bank->onClose = [&]
        { ++closes; };
        struct Case
        {
            int x, y;
            bool closes;
        };
        // 99, 660, 120 and 551 are the first pixels past the panel's four edges; (100, 121) and
        // (659, 550) are its own corner pixels. The press alone closes, with no release needed.
        const Case cases[] = {
            {10, 10, true},
            {99, 300, true},
            {660, 300, true},
            {400, 120, true},
            {400, 551, true},
            {100, 121, false},
            {659, 550, false},
            {400, 545, false},
            {450, 140, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
            closes = 0;
            bank->mouseDown (test::mouseEventAt (*bank, {(float) c.x, (float) c.y}));
            EXPECT_EQ (closes, c.closes ? 1 : 0);
        }

        closes = 0;
        // triggerClick posts its click to the message queue and returns, so onClose runs once
        // messages are pumped.
        bank->getCloseButton().triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return closes == 1; }));

        // Not set: not called.
        bank->onClose = nullptr;
        bank->mouseDown (test::mouseEventAt (*bank, {10, 10}));
    }

    // The store's change callback refreshes the panel, as the editor wires it: the row whose
    // click removed a roll must outlive its own handler, and the list follows afterwards.
    TEST_F (RollBankTest, DeletingAtTheStarRebuildsTheListAfterTheClick)
    {
        addRolls (3);
        store->onChange = [this]
        { bank->refresh(); };
        bank->refresh();

        for (size_t remaining = 3; remaining > 0; --remaining)
        {
            SCOPED_TRACE ((int) remaining);
            // Turns null when the row is deleted, which lets the test see both that the row
            // survives its click and when the rebuild replaces it.
            juce::Component::SafePointer<RollBank::Row> clicked (rows().back().get());
            // Copied before the click, since the row and its roll do not outlast the rebuild.
            const Roll lastRoll = clicked->getRoll();
            test::click (*clicked, {500, 29});

            EXPECT_EQ (store->saved.size(), remaining - 1);
            EXPECT_FALSE (store->contains (lastRoll));
            EXPECT_NE (clicked.getComponent(), nullptr) << "the row is gone inside its own click";

            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return clicked == nullptr; }));
            ASSERT_EQ (rows().size(), remaining - 1);
            for (size_t i = 0; i < rows().size(); ++i)
            {
                EXPECT_EQ (rows()[i]->getRoll(), store->saved[i]);
                EXPECT_EQ (rows()[i]->getIndex(), (int) i);
            }
            const auto image = panelOnly (*bank);
            EXPECT_EQ (bank->isListEmpty(), remaining == 1);
            EXPECT_EQ (countPixels (image, emptyTextArea, isText) > 100, remaining == 1);
            EXPECT_EQ (countPixels (image, countArea, isText) > 0, remaining > 1);
        }
    }

    TEST_F (RollBankTest, ChoosingARollPassesACopyEvenWhenTheHandlerChangesTheStore)
    {
        addRolls (3);
        store->onChange = [this]
        { bank->refresh(); };
        bank->refresh();

        Roll chosen;
        // The store goes from 333, 222, 111 to 999, 333, 222, 111 and then loses index 3, the 111.
        // The clicked roll, 222, has moved from index 1 to 2, so a reference to the store's slot 1
        // would now read 333.
        bank->onRollChosen = [&] (const Roll& roll)
        {
            store->add (makeRoll (999));
            store->removeAt (3);
            chosen = roll; // read after the store changed
        };

        juce::Component::SafePointer<RollBank::Row> clicked (rows()[1].get());
        const Roll expected = clicked->getRoll();
        test::click (*clicked, {40, 29});
        EXPECT_EQ (chosen, expected);
        EXPECT_NE (clicked.getComponent(), nullptr);

        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return clicked == nullptr; }));
        ASSERT_EQ (rows().size(), 3u);
        EXPECT_EQ (rows()[0]->getRoll().seed, 999);
        for (size_t i = 0; i < rows().size(); ++i)
            EXPECT_EQ (rows()[i]->getRoll(), store->saved[i]);
    }

    TEST_F (RollBankTest, RefreshOutsideAClickRebuildsAtOnceAndADeferredOneIsDroppedAfterIt)
    {
        addRolls (2);
        store->onChange = [this]
        { bank->refresh(); };
        bank->refresh();
        // No click is in progress, so the callback's refresh has rebuilt the rows by the time add
        // returns.
        store->add (makeRoll (5));
        EXPECT_EQ (rows().size(), 3u);

        // A click schedules a rebuild; an immediate refresh before it runs leaves it nothing to do.
        test::click (*rows()[0], {500, 29});
        EXPECT_EQ (rows().size(), 3u);
        bank->refresh();
        EXPECT_EQ (rows().size(), 2u);
        // Watches a row of the new list: if the scheduled rebuild still ran, it would destroy this
        // row and the pointer would turn null.
        juce::Component::SafePointer<RollBank::Row> first (rows()[0].get());
        // The condition is never true, so this runs the message loop for the full 50 ms and its
        // result has no meaning.
        pumpMessagesUntil ([]
                           { return false; },
                           50);
        EXPECT_EQ (first.getComponent(), rows()[0].get());
    }

    TEST_F (RollBankTest, LongListsScrollAndRowsAlwaysLeaveTheScrollBarRoom)
    {
        // The 372-pixel viewport holds 6 rows (348) but not 7 (406), so these counts lie on both
        // sides of the point where the bar appears. Rising order matters, as rolls are added and
        // not removed.
        for (int n : {2, 6, 7, 20})
        {
            SCOPED_TRACE (n);
            while ((int) store->saved.size() < n)
                store->add (makeRoll ((int) store->saved.size() + 10));
            bank->refresh();
            EXPECT_EQ (bank->getRowList().getHeight(), 58 * n);
            EXPECT_EQ (bank->getViewport().getVerticalScrollBar().isVisible(), 58 * n > 372);
            EXPECT_FALSE (bank->getViewport().getHorizontalScrollBar().isVisible());
            // The width is 524 with or without the bar, so the star zone does not shift when the
            // list outgrows the view.
            for (const auto& row : rows())
                EXPECT_EQ (row->getWidth(), 524);
        }

        // 20 rows make 1160 pixels, which allows offsets up to 788, so 300 is a valid position to
        // keep across the refresh.
        bank->getViewport().setViewPosition (0, 300);
        store->add (makeRoll (777));
        bank->refresh();
        EXPECT_EQ (bank->getViewport().getViewPositionY(), 300);
    }
} // namespace
