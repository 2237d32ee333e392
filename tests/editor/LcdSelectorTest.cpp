#include "editor/LcdSelector.h"

#include "editor/QZRLookAndFeel.h"
#include "processor/BlyxAudioProcessor.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace juce
{
    // JUCE's own step of the message loop; the build forbids modal loops, so the tests deliver
    // pending messages (menu results) with it directly.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
    using blyx::LcdSelector;
    using blyx::test::click;
    using blyx::test::colourNear;
    using blyx::test::expectPixels;
    using blyx::test::snapshot;

    // ARGB, alpha first. The box colours are expected unchanged in light and dark mode; the
    // caption's expected colours sit in their own test because they differ by theme.
    constexpr juce::uint32 boxFill = 0xff161513;
    constexpr juce::uint32 boxOutline = 0xff433c34;
    constexpr juce::uint32 cream = 0xffe9dac2;
    constexpr juce::uint32 muted = 0xff8a8074;

    // Keeps going until the time is up even when the queue runs empty, because a message may be
    // posted later by a timer or by the handling of an earlier one. The sleep of 1 ms stops an
    // empty queue from spinning the processor.
    void pumpMessagesFor (int milliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < deadline)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // A bare X server without a window manager lacks the atoms JUCE sets on a menu window of its
    // own, so the tests' menus open inside the host component instead. A menu only finds this
    // look-and-feel when the selector hands it over, which is what the tests check.
    struct MenuInHostLookAndFeel : public qzr::QZRLookAndFeel
    {
        // JUCE asks this for the component that should hold a new menu. A component makes the menu
        // its child; null makes it a desktop window.
        juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override { return parentForMenus; }

        // Not owned. The fixture points it at its host before any menu opens.
        juce::Component* parentForMenus = nullptr;
    };

    // The popup menus now showing; JUCE names each menu window "menu".
    std::vector<juce::Component*> visibleMenus (juce::Component& host)
    {
        // Host children come first, so front() is a menu inside the host whenever there is one.
        // The pointers are good only until the menu closes, so callers fetch them afresh after
        // each opening.
        std::vector<juce::Component*> menus;
        for (auto* c : host.getChildren())
            if (c->getName() == "menu" && c->isVisible())
                menus.push_back (c);
        // The desktop is searched as well, so that a menu which failed to pick up the
        // look-and-feel and opened as its own window still counts as showing. A component is
        // either a child or on the desktop, so none is listed twice.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
                menus.push_back (c);
        return menus;
    }

    // Highlights the item at `index` with the arrow keys and chooses it, as a user would.
    void chooseMenuItem (juce::Component& menu, int index)
    {
        // A fresh menu has nothing highlighted and the first press lands on item 0, so reaching
        // `index` takes index + 1 presses: index 2 needs three. This relies on a menu of plain
        // enabled items, which the tests' choice menus are.
        for (int i = 0; i <= index; ++i)
            menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        // Return only queues the result. The caller has to pump messages before the parameter can
        // show it.
        menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    // Counts the repaints a component asks for, without a window to deliver them to.
    struct RepaintCounter : public juce::CachedComponentImage
    {
        // Draws nothing, so a component carrying this counter cannot be used for colour checks.
        void paint (juce::Graphics&) override {}
        // The comma operator counts first and then yields true, which lets JUCE carry the repaint
        // on to the parents as it would without a cache.
        bool invalidateAll() override { return ++count, true; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
        void releaseResources() override {}

        // Whole and partial invalidations both add one, so a test need not know which kind the
        // selector asks for.
        int count = 0;
    };

    // Gestures the host would see.
    struct GestureCounter : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        // JUCE calls this with true when a gesture begins and false when it ends. The call is made
        // directly from the change, so the counts can be read right after a click without pumping
        // messages.
        void parameterGestureChanged (int, bool starting) override { starting ? ++begun : ++ended; }

        // Tests reset these with `gestures = {}`. That overwrites the counters in place, and since
        // the parameter keeps the listener by address, the registration survives.
        int begun = 0, ended = 0;
    };

    // The brightest pixel of an area: the fully covered part of a glyph.
    juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Transparent black has brightness 0, so any lit pixel replaces it. This finds text only
        // because the text is lighter than the box; over a box without text the result is the fill
        // itself, which the tests use to show that nothing was drawn.
        juce::Colour best (0x00000000);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = p;
        return best;
    }

    // The most opaque pixel of an area drawn over transparency, which holds the text's colour.
    juce::Colour mostOpaqueIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Edge pixels of a glyph carry the text colour at low alpha, where rounding distorts it.
        // The pixel with the most coverage gives the truest reading.
        juce::Colour best (0x00000000);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getAlpha() > best.getAlpha())
                    best = p;
        return best;
    }

    // Holds one processor and one host for a test. Selectors live in the test body, so they are
    // gone before TearDown runs, and the members below are destroyed in reverse order: host, then
    // look-and-feel, then processor.
    class LcdSelectorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Must come before a menu is opened, or the menu would go to the desktop.
            laf.parentForMenus = &host;
            host.setLookAndFeel (&laf);
            // Large enough for the widest selector used here, 224, with room left for a menu to
            // lie inside.
            host.setBounds (0, 0, 400, 200);
        }

        void TearDown() override
        {
            // Menus draw through `laf`, so they are dismissed and the pending messages run before
            // the host lets go of it. Clearing it last also keeps JUCE from finding the
            // look-and-feel still in use when it is destroyed.
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessagesFor (20);
            host.setLookAndFeel (nullptr);
        }

        // The caller owns the selector; the host only lists it as a child, and the component takes
        // itself off that list when destroyed. The id may be unknown to the processor, which the
        // tests of unbound selectors use. Sitting at the origin, the selector has the same
        // coordinates as the host.
        std::unique_ptr<LcdSelector> makeSelector (const juce::String& id, int style, int width = 224, int height = 52)
        {
            auto selector = std::make_unique<LcdSelector> (processor.parameters, id, id.toUpperCase(), style);
            host.addAndMakeVisible (*selector);
            selector->setBounds (0, 0, width, height);
            return selector;
        }

        // The id must name a choice parameter, because the cast's result is dereferenced directly.
        // Ids such as "density" have to go through getParameter instead.
        juce::AudioParameterChoice& choice (const juce::String& id)
        {
            return *dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
        }

        // Declared first so that it outlives the components attached to its parameters.
        blyx::BlyxAudioProcessor processor;
        MenuInHostLookAndFeel laf;
        juce::Component host;
    };

    // Ties three views of a parameter together: the parameter's own choices, the selector's count
    // and text, and the menu's items. All three must agree in length, order and wording.
    TEST_F (LcdSelectorTest, EverySelectorIdResolvesToItsChoiceParameter)
    {
        struct Case
        {
            const char* id;
            int style;
            // Null skips the name check where the list of choices is not pinned down.
            const char* firstChoice;
        };
        // "sound" is in the table only when BLYX_FX is zero or undefined, so the table's length
        // depends on the build.
        const Case cases[] = {
            {"genre", 1, "TECH HOUSE"},
            {"key", 0, "C"},
            {"scale", 0, "MINOR"},
            {"baseOctave", 0, "C2"},
            {"octaveRange", 0, "1 OCT"},
            {"bars", 0, "1 BAR"},
#if ! BLYX_FX
            {"sound", 0, nullptr},
#endif
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.id);
            auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (c.id));
            ASSERT_NE (parameter, nullptr);
            auto selector = makeSelector (c.id, c.style);

            ASSERT_GT (selector->numChoices(), 0);
            EXPECT_EQ (selector->numChoices(), parameter->choices.size());
            if (c.firstChoice != nullptr)
                EXPECT_EQ (parameter->choices[0], c.firstChoice);

            std::vector<juce::String> items;
            // The menu is kept in a variable because the iterator refers to it and would outlive a
            // temporary.
            const auto menu = selector->createChoiceMenu();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                // Item ids are the choice index plus one: choice 0 has id 1, choice 4 has id 5.
                // JUCE reports 0 for a menu closed without a choice, so no item may use it.
                EXPECT_EQ (item.itemID, (int) items.size() + 1);
                EXPECT_TRUE (item.isEnabled);
                // Compares in both directions, so exactly the current choice is ticked and the
                // others are not.
                EXPECT_EQ (item.isTicked, item.itemID - 1 == parameter->getIndex());
                items.push_back (item.text);
            }
            // Has to stop the test on a mismatch, since the loop below indexes `items` by choice
            // number.
            ASSERT_EQ ((int) items.size(), parameter->choices.size());

            // Walk the choices from the last down, so that every index is a change.
            for (int i = parameter->choices.size(); --i >= 0;)
            {
                // The write goes in through the selector and is read back from the parameter as
                // well, so a selector that merely remembered its own index would fail.
                selector->setIndex (i);
                EXPECT_EQ (parameter->getIndex(), i);
                EXPECT_EQ (selector->currentIndex(), i);
                EXPECT_EQ (selector->currentText(), parameter->choices[i]);
                EXPECT_EQ (selector->currentText(), items[(size_t) i]);
            }
        }
    }

    // Pins the layout at ordinary and degenerate sizes. The arrows of styles 0 and 2 take a
    // quarter of the width up to 28: 60 gives 15, 200 gives 28 and 3 gives 0. Whatever lies
    // between them is the value box, 200 - 28 - 28 = 144.
    TEST_F (LcdSelectorTest, ZonesFollowTheWidthAndTheLayoutStyle)
    {
        using R = juce::Rectangle<int>;
        struct Case
        {
            int style, width, height;
            // An empty rectangle for `prev` means the layout has no back arrow, as in style 1.
            R prev, next, value;
        };
        // Style 0 sets 18 aside for the caption, so at height 12 the zones start at y 12 with no
        // height instead of a negative one. Style 1 gives its right-hand zone 26; at width 20 that
        // zone takes all 20 and leaves the value box empty.
        const Case cases[] = {
            {0, 60, 52, {0, 18, 15, 34}, {45, 18, 15, 34}, {15, 18, 30, 34}},
            {0, 200, 52, {0, 18, 28, 34}, {172, 18, 28, 34}, {28, 18, 144, 34}},
            {0, 224, 12, {0, 12, 28, 0}, {196, 12, 28, 0}, {28, 12, 168, 0}},
            {0, 3, 52, {0, 18, 0, 34}, {3, 18, 0, 34}, {0, 18, 3, 34}},
            {1, 180, 54, {}, {154, 0, 26, 54}, {0, 0, 154, 54}},
            {1, 20, 54, {}, {0, 0, 20, 54}, {0, 0, 0, 54}},
            {2, 60, 30, {0, 0, 15, 30}, {45, 0, 15, 30}, {15, 0, 30, 30}},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE ("style " + juce::String (c.style) + ", " + juce::String (c.width) + " x " + juce::String (c.height));
            auto selector = makeSelector ("key", c.style, c.width, c.height);
            EXPECT_EQ (selector->getPrevZone(), c.prev);
            EXPECT_EQ (selector->getNextZone(), c.next);
            EXPECT_EQ (selector->getValueBox(), c.value);
        }
    }

    // A click on an arrow must move by one, wrap at either end and reach the host as one begun and
    // one ended gesture, so that the host records a single edit.
    TEST_F (LcdSelectorTest, ArrowsStepAndWrapInsideOneGesture)
    {
        // "octaveRange" has three choices; the selector is 224 wide, its arrows 28.
        struct Case
        {
            int start;
            float clickX;
            int expected;
        };
        // The right arrow covers x 196 to 223. From 0 the left arrow wraps to 2 and from 2 the
        // right arrow wraps to 0; the last two rows hit the outermost pixels, 0 and 223.
        const Case cases[] = {
            {0, 10.0f, 2},
            {0, 214.0f, 1},
            {2, 214.0f, 0},
            {1, 10.0f, 0},
            {1, 0.0f, 0},
            {1, 223.0f, 2},
        };

        auto& parameter = choice ("octaveRange");
        auto selector = makeSelector ("octaveRange", 0);
        GestureCounter gestures;
        parameter.addListener (&gestures);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.start) + " clicked at " + juce::String (c.clickX));
            // Sets the start value outside a gesture, and the counters are cleared afterwards, so
            // only the click is counted.
            parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) c.start));
            gestures = {};
            click (*selector, {c.clickX, 30.0f});
            EXPECT_EQ (parameter.getIndex(), c.expected);
            EXPECT_EQ (gestures.begun, 1);
            EXPECT_EQ (gestures.ended, 1);
        }

        // The same index again sends nothing; anything beyond the list is clamped first, so
        // 99 on the last choice is no change either.
        gestures = {};
        // The last case left the index at 2, so this call repeats the current value.
        selector->setIndex (parameter.getIndex());
        EXPECT_EQ (gestures.begun, 0);
        selector->setIndex (-5);
        EXPECT_EQ (parameter.getIndex(), 0);
        selector->setIndex (99);
        EXPECT_EQ (parameter.getIndex(), 2);
        selector->setIndex (99);
        // Of the four calls, only -5 (from 2 to 0) and the first 99 (from 0 to 2) changed the
        // index, which makes two gestures.
        EXPECT_EQ (gestures.begun, 2);
        EXPECT_EQ (gestures.ended, 2);

        // The caption row takes no click.
        gestures = {};
        // Both points lie above the zones, which begin at y 18. The second is on the row directly
        // above them, in the middle where a value click would open the menu.
        click (*selector, {10.0f, 5.0f});
        click (*selector, {112.0f, 17.0f});
        EXPECT_EQ (gestures.begun, 0);
        EXPECT_TRUE (visibleMenus (host).empty());

        // The parameter belongs to the fixture and outlives the counter on this stack, so the
        // listener has to be taken off.
        parameter.removeListener (&gestures);
    }

    // Opening the menu depends on the place of the click, on the selector being enabled and on a
    // choice parameter being bound. The last four rows each lack one of the latter two.
    TEST_F (LcdSelectorTest, ClicksThatOpenTheMenuAndClicksThatDoNothing)
    {
        struct Case
        {
            const char* id;
            int style;
            bool enabled;
            juce::Point<float> at;
            bool opensMenu;
        };
        const Case cases[] = {
            {"key", 0, true, {112.0f, 30.0f}, true},
            {"key", 2, true, {112.0f, 5.0f}, true},
            {"genre", 1, true, {20.0f, 20.0f}, true},
            {"genre", 1, true, {170.0f, 20.0f}, true},
            // While a MIDI file is in use the editor disables STYLE.
            {"genre", 1, false, {20.0f, 20.0f}, false},
            {"key", 0, false, {112.0f, 30.0f}, false},
            // Not a choice parameter, and no parameter at all.
            {"density", 0, true, {112.0f, 30.0f}, false},
            {"nothing", 1, true, {20.0f, 20.0f}, false},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.id) + " style " + juce::String (c.style) + (c.enabled ? "" : " disabled"));
            auto selector = makeSelector (c.id, c.style);
            selector->setEnabled (c.enabled);
            // Read before any click. For an id without a parameter the 0 is never compared, as the
            // check below is skipped.
            const auto before = processor.parameters.getParameter (c.id) != nullptr ? processor.parameters.getParameter (c.id)->getValue() : 0.0f;

            click (*selector, c.at);
            const auto menus = visibleMenus (host);
            // Counts menus in the host and on the desktop alike, so a second menu would be caught
            // wherever it opened.
            EXPECT_EQ (menus.size(), c.opensMenu ? 1u : 0u);
            // The menu is a window of its own, yet it draws with the editor's look-and-feel.
            for (auto* menu : menus)
                EXPECT_EQ (&menu->getLookAndFeel(), &laf);

            // Nor do the arrows of a disabled or unbound selector change anything.
            if (! c.opensMenu)
            {
                // Both points fall near the outer edges at a width of 224; x 219 is inside the
                // right-hand zone for styles 0 and 1.
                click (*selector, {5.0f, 30.0f});
                click (*selector, {219.0f, 30.0f});
                if (auto* parameter = processor.parameters.getParameter (c.id))
                    EXPECT_EQ (parameter->getValue(), before);
            }
            // The menu is closed and its messages delivered while the selector still exists, so
            // the next case starts with no menu showing.
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessagesFor (10);
        }
    }

    // Follows a choice from the key press through the queued result to the parameter. Picking the
    // item that is already ticked must not bother the host with an empty gesture.
    TEST_F (LcdSelectorTest, MenuChoiceWritesTheIndexAndTheTickedItemChangesNothing)
    {
        auto& parameter = choice ("scale");
        auto selector = makeSelector ("scale", 0);
        GestureCounter gestures;
        parameter.addListener (&gestures);

        struct Case
        {
            // `item` counts from 0 like the parameter's index, so item 5 is the entry with menu id
            // 6 and should write 5.
            int item, expected, gestures;
        };
        // Starting at 0 ("MINOR"): choose DORIAN, then DORIAN again, then MAJOR.
        const Case cases[] = {{2, 2, 1}, {2, 2, 0}, {5, 5, 1}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.item);
            gestures = {};
            selector->showChoiceMenu();
            const auto menus = visibleMenus (host);
            // Stops the test when no menu opened, because front() on an empty vector is undefined.
            ASSERT_EQ (menus.size(), 1u);
            chooseMenuItem (*menus.front(), c.item);
            // The selector learns of the choice from a queued message, so the parameter is only
            // checked after this.
            pumpMessagesFor (30);
            EXPECT_EQ (parameter.getIndex(), c.expected);
            EXPECT_EQ (gestures.begun, c.gestures);
        }

        // Dismissed without a choice.
        selector->showChoiceMenu();
        ASSERT_EQ (visibleMenus (host).size(), 1u);
        // Escape closes the menu with result 0, which belongs to no item. The index must therefore
        // stay at 5 from the last case.
        visibleMenus (host).front()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessagesFor (30);
        EXPECT_EQ (parameter.getIndex(), 5);
        parameter.removeListener (&gestures);
    }

    // Covers the two moments at which a selector can vanish: with its menu still open, and after
    // an item was picked but before the result was delivered.
    TEST_F (LcdSelectorTest, DestroyingTheSelectorTakesItsMenuDownAndIgnoresItsResult)
    {
        auto& parameter = choice ("key");
        for (const bool chosenFirst : {false, true})
        {
            SCOPED_TRACE (chosenFirst ? "item chosen, result still queued" : "menu open");
            // Starting at index 0 makes a result that slips through visible, since the item picked
            // below would set 4.
            parameter.setValueNotifyingHost (0.0f);
            auto selector = makeSelector ("key", 0);
            selector->showChoiceMenu();
            ASSERT_EQ (visibleMenus (host).size(), 1u);
            // Valid only until the selector is destroyed, which takes the menu with it.
            auto* menu = visibleMenus (host).front();
            if (chosenFirst)
                chooseMenuItem (*menu, 4);

            // The menu has to be gone as soon as this returns; it is looked for before any message
            // is pumped.
            selector.reset();
            // Nothing may draw through the look-and-feel once the editor lets it go.
            EXPECT_TRUE (visibleMenus (host).empty());
            pumpMessagesFor (30);
            EXPECT_EQ (parameter.getIndex(), 0);
        }
    }

    // Parameter callbacks can come from the audio thread, where a component must not be repainted.
    // The change therefore only leaves a mark, and repaintIfChanged turns it into a repaint on the
    // message thread.
    TEST_F (LcdSelectorTest, AutomationOffTheMessageThreadOnlyRaisesAFlagTheTimerRepaints)
    {
        auto& parameter = choice ("bars");
        auto selector = makeSelector ("bars", 0);
        // The selector takes ownership through setCachedComponentImage, so this pointer is not
        // deleted here.
        auto* counter = new RepaintCounter();
        selector->setCachedComponentImage (counter);
        // Installing the cache asks for a repaint of its own, which must not be counted.
        counter->count = 0;

        std::thread audio ([&parameter]
                           {
                               parameter.beginChangeGesture();
                               parameter.setValueNotifyingHost (parameter.convertTo0to1 (2.0f));
                               parameter.endChangeGesture(); });
        // Joining before the checks means the whole change, gestures included, is over and nothing
        // is read while the other thread still writes.
        audio.join();
        EXPECT_EQ (parameter.getIndex(), 2);
        EXPECT_EQ (counter->count, 0);

        selector->repaintIfChanged();
        EXPECT_EQ (counter->count, 1);
        // One repaint per change: a quiet tick compares and does nothing.
        selector->repaintIfChanged();
        EXPECT_EQ (counter->count, 1);

        // The editor's own changes arrive on the message thread the same way.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.0f));
        EXPECT_EQ (counter->count, 1);
        selector->repaintIfChanged();
        EXPECT_EQ (counter->count, 2);
        // Deletes the counter, so `counter` must not be read after this line.
        selector->setCachedComponentImage (nullptr);
    }

    // Paints the same selector in both themes. Only the caption's expected colour changes between
    // the rows; box, value and arrows are compared with the same constants.
    TEST_F (LcdSelectorTest, CaptionFollowsTheThemeAndTheBoxDoesNot)
    {
        auto& parameter = choice ("scale");
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (4.0f)); // "PENTATONIC"
        auto selector = makeSelector ("scale", 0);

        struct Case
        {
            bool dark;
            juce::uint32 caption;
        };
        const Case cases[] = {{false, 0xff656054}, {true, 0xffb4ae9f}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.dark ? "dark" : "light");
            laf.setDarkMode (c.dark);
            const auto image = snapshot (*selector);

            // Drawn over nothing, the caption's most opaque pixel holds its colour.
            const auto caption = mostOpaqueIn (image, {0, 0, 224, 17});
            // A pixel with too little coverage would give an unreliable colour, so the next check
            // means something only when this one holds.
            EXPECT_GT (caption.getAlpha(), 0xa0);
            EXPECT_TRUE (colourNear (caption.withAlpha ((juce::uint8) 0xff), juce::Colour (c.caption), 8));
            // Row 17 between caption and box stays transparent, as does the box's rounded corner
            // at (0, 18). The other points are one on each side of the outline and two of the
            // fill.
            expectPixels (image, {{112, 17, 0x00000000}, {0, 35, boxOutline}, {223, 35, boxOutline}, {112, 18, boxOutline}, {112, 51, boxOutline}, {3, 48, boxFill}, {220, 22, boxFill}, {0, 18, 0x00000000}});

            // The three areas are the value box and the two arrows, each pulled in from its edges
            // so the outline stays out. Value text is cream and arrows are muted, so a value
            // spilling into an arrow's area would show as too bright there.
            EXPECT_TRUE (colourNear (brightestIn (image, {31, 19, 162, 32}), juce::Colour (cream), 8));
            EXPECT_TRUE (colourNear (brightestIn (image, {1, 19, 26, 32}), juce::Colour (muted), 8));
            EXPECT_TRUE (colourNear (brightestIn (image, {197, 19, 26, 32}), juce::Colour (muted), 8));
        }
    }

    // A disabled selector keeps its box as it is and fades only what is drawn on it, equally in
    // both themes.
    TEST_F (LcdSelectorTest, DisabledStyleSelectorFadesItsChevronAndText)
    {
        auto selector = makeSelector ("genre", 1, 180, 54);
        // The chevron's corner pixel: its top-left is (154 + 8, 24), the corner 5 right, 6 down.
        const juce::Point<int> chevronCorner{162 + 4, 24 + 5};
        // Alpha 0x61 is 97 of 255, about 38 percent. Blended over the fill, the red of `muted`
        // goes from 138 to about 22 + 116 * 0.38 = 66, and that of `cream` from 233 to about 102.
        const auto faded = [] (juce::uint32 colour)
        { return juce::Colour (boxFill).overlaidWith (juce::Colour (colour).withAlpha ((juce::uint8) 0x61)); };

        struct Case
        {
            bool enabled, dark;
            juce::Colour chevron, text;
        };
        const Case cases[] = {
            {true, false, juce::Colour (muted), juce::Colour (cream)},
            {true, true, juce::Colour (muted), juce::Colour (cream)},
            {false, false, faded (muted), faded (cream)},
            {false, true, faded (muted), faded (cream)},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.enabled ? "enabled" : "disabled") + (c.dark ? " dark" : " light"));
            laf.setDarkMode (c.dark);
            selector->setEnabled (c.enabled);
            const auto image = snapshot (*selector);

            // The same for all four rows, which shows that neither theme nor enabled state touches
            // the box.
            expectPixels (image, {{0, 27, boxOutline}, {179, 27, boxOutline}, {90, 0, boxOutline}, {4, 4, boxFill}, {150, 48, boxFill}, {0, 0, 0x00000000}});
            EXPECT_TRUE (colourNear (image.getPixelAt (chevronCorner.x, chevronCorner.y), c.chevron, 8));
            // "TECH HOUSE" sits left in the box, 10 in from its edge.
            EXPECT_TRUE (colourNear (brightestIn (image, {10, 1, 144, 52}), c.text, 8));
            // The strip from x 2 to 8 lies between the outline and the text. It must be pure fill,
            // so this comparison has no tolerance.
            EXPECT_EQ (brightestIn (image, {2, 8, 7, 38}), juce::Colour (boxFill));
        }
    }

    // "density" exists but is not a choice parameter, so the selector has no choices to show or
    // write.
    TEST_F (LcdSelectorTest, UnboundSelectorShowsItsCaptionOverAnEmptyBox)
    {
        auto selector = makeSelector ("density", 0);
        EXPECT_EQ (selector->numChoices(), 0);
        EXPECT_EQ (selector->currentIndex(), 0);
        EXPECT_TRUE (selector->currentText().isEmpty());
        // With no choices there is nothing to wrap around or clamp to; both calls have to return
        // without touching the parameter, which stays at 0.5.
        selector->step (1);
        selector->setIndex (1);
        EXPECT_EQ (processor.parameters.getParameter ("density")->getValue(), 0.5f);

        const auto image = snapshot (*selector);
        EXPECT_GT (mostOpaqueIn (image, {0, 0, 224, 17}).getAlpha(), 0xa0);
        // The area lies inside the value box, and its brightest pixel being the fill means no text
        // was drawn there.
        EXPECT_EQ (brightestIn (image, {29, 19, 166, 32}), juce::Colour (boxFill));
    }
} // namespace
