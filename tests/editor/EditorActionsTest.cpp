/*
 * Presses the editor's buttons, glyphs and fields through their own callbacks and checks what
 * reaches the processor: the seed, the roll history, the pinned notes and the saved rolls. The
 * fixture owns the processor and the editor, and EditorProbe hands out the private widgets. Some
 * actions refresh the window at once, while others leave it to a change message, so those tests
 * pump the message queue before they look at the piano roll. History counts are taken relative to
 * a size read at the start of a test or case.
 */
#include "EditorTestSupport.h"

namespace
{
    using blyx::EditorProbe;
    using namespace blyx::test;

    TEST_F (EditorTest, NewSeedAddsAnEntryAndPreviousRestoresTheRecipeItLeft)
    {
        auto& e = openEditor();
        const int start = historySize();
        const int startSeed = processor->seed.load();

        EditorProbe::newSeedButton (e).onClick();
        const int first = processor->seed.load();
        // Moved while the first roll is current. The second press leaves that roll, so its entry
        // has to take 0.2 with it, and that is the value the previous glyph brings back below.
        setNormalised (*processor, "density", 0.2f);
        EditorProbe::newSeedButton (e).onClick();
        const int second = processor->seed.load();
        // No new roll follows this change, so it is the step back that has to write 0.9 into the
        // second entry before the first one is restored.
        setNormalised (*processor, "density", 0.9f);
        // BLYX leaves the window to the change message.
        pumpMessagesFor (20);

        EXPECT_EQ (historySize(), start + 2);
        EXPECT_NE (first, startSeed);
        EXPECT_NE (second, first);
        EXPECT_TRUE (EditorProbe::previousRollGlyph (e).isEnabled());

        EditorProbe::previousRollGlyph (e).onClick();
        EXPECT_EQ (processor->seed.load(), first);
        EXPECT_NEAR (raw (*processor, "density"), 0.2f, 1e-4f);
        // Stepping moves the index through the entries and neither adds nor drops one.
        EXPECT_EQ (historySize(), start + 2);
        EXPECT_TRUE (EditorProbe::nextRollGlyph (e).isEnabled());

        // The entry left behind keeps the density that was in force when it was left.
        EditorProbe::nextRollGlyph (e).onClick();
        EXPECT_EQ (processor->seed.load(), second);
        EXPECT_NEAR (raw (*processor, "density"), 0.9f, 1e-4f);
        EXPECT_EQ (historySize(), start + 2);
        EXPECT_FALSE (EditorProbe::nextRollGlyph (e).isEnabled());

        // The piano roll and the seed card follow the change message.
        pumpMessagesFor (20);
        EXPECT_EQ (EditorProbe::pianoRoll (e).getPattern().seed, second);
    }

    TEST_F (EditorTest, StepsPastEitherEndOfTheHistoryDoNothingAtAll)
    {
        auto& e = openEditor();
        // A hidden component does not pass repaints on, so without this the counter would stay at
        // zero whatever the glyphs did.
        e.setVisible (true);
        pumpMessagesFor (20);
        processor->newSeed();
        pumpMessagesFor (20);
        // The check below presses next unless the index is 0, so the walk must begin at the last
        // entry of a history that holds more than one.
        ASSERT_EQ (processor->rollStore.historyIndex, historySize() - 1);
        const int entries = historySize();

        int repaints = 0;
        // The editor takes ownership of the counter, which writes through a reference to the local
        // above.
        e.setCachedComponentImage (new RepaintCounter (repaints));
        // Presses the glyph that points out of the history: previous at index 0, next otherwise.
        // It is therefore valid only at one of the two ends; in the middle the press would be a
        // real step.
        const auto expectNothing = [&] (const char* what)
        {
            SCOPED_TRACE (what);
            const int seed = processor->seed.load();
            const int index = processor->rollStore.historyIndex;
            repaints = 0;
            (index == 0 ? EditorProbe::previousRollGlyph (e) : EditorProbe::nextRollGlyph (e)).onClick();
            EXPECT_EQ (repaints, 0);
            EXPECT_EQ (processor->seed.load(), seed);
            EXPECT_EQ (processor->rollStore.historyIndex, index);
            EXPECT_EQ (historySize(), entries);
        };

        expectNothing ("next at the last entry");
        // Walks back to index 0, then delivers the messages those steps posted before the second
        // check starts.
        while (processor->rollStore.historyIndex > 0)
            EditorProbe::previousRollGlyph (e).onClick();
        pumpMessagesFor (20);
        expectNothing ("previous at the first entry");
        // The editor lives on until TearDown, after the local count is gone, so the counter must
        // be removed here.
        e.setCachedComponentImage (nullptr);
    }

    TEST_F (EditorTest, ChosenRollAddsOneEntryAndClosesThePanel)
    {
        auto& e = openEditor();
        auto& bank = EditorProbe::rollBank (e);
        EditorProbe::savedRollsGlyph (e).onClick();
        EXPECT_TRUE (bank.isVisible());

        auto roll = processor->getCurrentRoll();
        // Picks a seed sure to differ from the current one: 777, or 778 when 777 is already in
        // use. Otherwise the seed checks could pass without the roll being applied.
        roll.seed = roll.seed == 777 ? 778 : 777;
        const int start = historySize();
        bank.onRollChosen (roll);

        EXPECT_EQ (historySize(), start + 1);
        EXPECT_EQ (processor->seed.load(), roll.seed);
        EXPECT_EQ (processor->rollStore.history.back().seed, roll.seed);
        EXPECT_FALSE (bank.isVisible());
        // The editor refreshed at once, without waiting for the change message.
        EXPECT_EQ (EditorProbe::pianoRoll (e).getPattern().seed, roll.seed);
    }

    TEST_F (EditorTest, KeptNotesAndForgettingAddNoHistoryEntry)
    {
        auto& e = openEditor();
        auto& roll = EditorProbe::pianoRoll (e);
        const int start = historySize();
        const auto line = processor->getLatestPattern();
        ASSERT_FALSE (line.notes.empty());
        const auto note = line.notes.front();

        // The same copy of the note, taken before it was pinned, goes in each time. The first
        // click pins it and the second unpins it, so the toggle cannot hang on the pinned flag of
        // the note passed in.
        roll.onNoteClicked (note);
        EXPECT_EQ (processor->pins.size(), 1u);
        EXPECT_TRUE (roll.getPattern().notes.front().pinned);
        roll.onNoteClicked (note);
        EXPECT_TRUE (processor->pins.empty());

        roll.onNoteClicked (note);
        roll.onClearPins();
        EXPECT_TRUE (processor->pins.empty());
        // Clearing with no pins left, and then forgetting a file when none was loaded, must also
        // leave the history alone.
        roll.onClearPins();

        EditorProbe::forgetFileGlyph (e).onClick();
        EXPECT_EQ (historySize(), start);
    }

    TEST_F (EditorTest, SavingTheRollTwiceLightsThenClearsTheSaveGlyph)
    {
        auto& e = openEditor();
        // A seed no other test's saved roll is likely to share.
        processor->setSeed (juce::Random::getSystemRandom().nextInt (900000) + 50000);
        auto& glyph = EditorProbe::saveRollGlyph (e);
        const int start = historySize();

        EditorProbe::saveRollGlyph (e).onClick();
        EXPECT_TRUE (glyph.isActive());
        EXPECT_TRUE (processor->rollStore.contains (processor->getCurrentRoll()));
        EditorProbe::saveRollGlyph (e).onClick();
        EXPECT_FALSE (glyph.isActive());
        EXPECT_FALSE (processor->rollStore.contains (processor->getCurrentRoll()));
        EXPECT_EQ (historySize(), start);
    }

    //==============================================================================
    enum class Close
    {
        returnKey,
        escapeKey,
        focusLost
    };

    // Sends the text as single key presses, so it passes through the field's own key handling. An
    // empty text sends no key and leaves the field as it was.
    void type (juce::TextEditor& field, const juce::String& text)
    {
        for (auto c : text)
            field.keyPressed (juce::KeyPress (c, {}, c));
    }

    TEST_F (EditorTest, SeedFieldCommitsOnlyAReturnedSeedThatDiffers)
    {
        struct Case
        {
            const char* typed;
            Close close;
            int expectedSeed; // 0: the seed before the edit
            int newEntries;
        };
        // Each row starts at seed 4242. Typing replaces the shown number, all zeros become 1, the
        // seventh digit of 1234567 is dropped and so are the letters of 12ab. The empty row
        // returns the untouched 4242, which equals the current seed and so adds no entry.
        const Case cases[] = {
            {"000000", Close::returnKey, 1, 1},
            {"1234567", Close::returnKey, 123456, 1},
            {"999999", Close::returnKey, 999999, 1},
            {"4242", Close::returnKey, 0, 0},
            {"", Close::returnKey, 0, 0},
            {"777", Close::escapeKey, 0, 0},
            {"777", Close::focusLost, 0, 0},
            {"12ab", Close::returnKey, 12, 1},
        };

        auto& e = openEditor();
        auto& field = EditorProbe::seedField (e);
        auto& hitArea = EditorProbe::seedHitArea (e);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.typed) + " " + juce::String ((int) c.close));
            // Set before the history is measured, so that only the edit itself can count as a new
            // entry.
            processor->setSeed (4242);
            const int start = historySize();

            // A press inside that is released outside opens nothing.
            hitArea.mouseDown (mouseEventAt (hitArea, {100.0f, 12.0f}));
            hitArea.mouseUp (mouseEventAt (hitArea, {-4.0f, 12.0f}, {100.0f, 12.0f}, juce::ModifierKeys()));
            ASSERT_FALSE (field.isVisible());

            click (hitArea, {100.0f, 12.0f});
            ASSERT_TRUE (field.isVisible());
            EXPECT_EQ (field.getText(), "4242");
            type (field, c.typed);

            switch (c.close)
            {
                case Close::returnKey:
                    EXPECT_TRUE (field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
                    break;
                case Close::escapeKey:
                    EXPECT_TRUE (field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
                    break;
                case Close::focusLost:
                    field.onFocusLost();
                    break;
            }

            // The field posts its Return and Escape to itself.
            EXPECT_TRUE (pumpMessagesUntil ([&]
                                            { return ! field.isVisible(); }));
            EXPECT_EQ (processor->seed.load(), c.expectedSeed == 0 ? 4242 : c.expectedSeed);
            EXPECT_EQ (historySize(), start + c.newEntries);
            EXPECT_EQ (EditorProbe::pianoRoll (e).getPattern().seed, processor->seed.load());
        }
    }

    TEST_F (EditorTest, SeedNumberIsHiddenUnderTheOpenFieldAndClosingTheWindowCommitsNothing)
    {
        auto& e = openEditor();
        EditorProbe::dropGrain (e);
        processor->setSeed (888888);
        auto& field = EditorProbe::seedField (e);

        // The canvas alone, without the widgets: what shows around and under the field.
        const auto creamDigits = [&]
        {
            juce::Image image (juce::Image::ARGB, 760, 672, true);
            juce::Graphics g (image);
            EditorProbe::content (e).paint (g);
            int n = 0;
            // Scans the left 120 pixels of the seed hit area, x 522 to 641 and y 43 to 67, where
            // the number is drawn.
            for (int y = 43; y < 68; ++y)
                for (int x = 522; x < 642; ++x)
                    n += colourNear (image.getPixelAt (x, y), juce::Colour (0xffe9dac2), 20) ? 1 : 0;
            return n;
        };
        EXPECT_GT (creamDigits(), 30);

        click (EditorProbe::seedHitArea (e), {50.0f, 12.0f});
        ASSERT_TRUE (field.isVisible());
        EXPECT_EQ (creamDigits(), 0);

        type (field, "555");
        // Destroys the editor while the field is open with 555 typed in it. Going away must not
        // count as a Return.
        editor.reset();
        EXPECT_EQ (processor->seed.load(), 888888);
    }
} // namespace
