/*
 * Drives the plugin editor through its widgets and callbacks, then checks what reached the
 * processor: the seed, the parameters, the pins, the saved rolls and the history. The EditorTest
 * cases call click, mouse and key handlers directly, while SeedEditTest puts the editor in a
 * desktop window and sends input through its peer, so that keyboard focus takes part. A test
 * usually reads historySize as a baseline, acts, and compares the growth. Some effects are there
 * when a handler returns and others arrive by message, so where the message loop is pumped between
 * an action and its check is part of what is tested.
 */
#include "EditorTestSupport.h"

namespace
{
    using blyx::EditorProbe;
    using namespace blyx::test;

    // An entry records the recipe as it stood when the entry was left, not when it was rolled. The
    // first seed is left with density 0.2 and the second with 0.9, so stepping back and forth must
    // swap both the seed and the density.
    TEST_F (EditorTest, NewSeedAddsAnEntryAndPreviousRestoresTheRecipeItLeft)
    {
        auto& e = openEditor();
        const int start = historySize();
        const int startSeed = processor->seed.load();

        EditorProbe::newSeedButton (e).onClick();
        const int first = processor->seed.load();
        // Set between the two rolls, so it belongs to the first seed's entry. The 0.9 set after
        // the second roll must not overwrite it.
        setNormalised (*processor, "density", 0.2f);
        EditorProbe::newSeedButton (e).onClick();
        const int second = processor->seed.load();
        setNormalised (*processor, "density", 0.9f);
        // BLYX leaves the window to the change message.
        pumpMessagesFor (20);

        // Two rolls make two entries; the density changes in between add none.
        EXPECT_EQ (historySize(), start + 2);
        EXPECT_NE (first, startSeed);
        EXPECT_NE (second, first);
        EXPECT_TRUE (EditorProbe::previousRollGlyph (e).isEnabled());

        // No messages are pumped between this click and its checks, so the step has to restore the
        // seed and density and refresh the glyphs before onClick returns.
        EditorProbe::previousRollGlyph (e).onClick();
        EXPECT_EQ (processor->seed.load(), first);
        EXPECT_NEAR (raw (*processor, "density"), 0.2f, 1e-4f);
        // Stepping moves through the history without adding to it or cutting off the entries
        // ahead.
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

    // A step with nowhere to go must not even repaint, so this counts repaints as well as
    // comparing the seed, index and entry count.
    TEST_F (EditorTest, StepsPastEitherEndOfTheHistoryDoNothingAtAll)
    {
        auto& e = openEditor();
        // JUCE drops repaint calls on an invisible component before they reach its cached image,
        // so a hidden editor would give a count of zero whatever the step did.
        e.setVisible (true);
        pumpMessagesFor (20);
        processor->newSeed();
        // Lets the refresh that follows the new roll finish before the counter is installed.
        pumpMessagesFor (20);
        ASSERT_EQ (processor->rollStore.historyIndex, historySize() - 1);
        const int entries = historySize();

        int repaints = 0;
        // The component takes ownership of the counter, which reports into the local `repaints`.
        e.setCachedComponentImage (new RepaintCounter (repaints));
        // Picks the glyph from the index: previous at 0, next anywhere else. Call it only at an
        // end of the history, since at an entry in the middle the next glyph would really step.
        const auto expectNothing = [&] (const char* what)
        {
            SCOPED_TRACE (what);
            const int seed = processor->seed.load();
            const int index = processor->rollStore.historyIndex;
            // Cleared right before the click, and nothing is pumped afterwards, so only repaints
            // requested inside onClick are counted.
            repaints = 0;
            (index == 0 ? EditorProbe::previousRollGlyph (e) : EditorProbe::nextRollGlyph (e)).onClick();
            EXPECT_EQ (repaints, 0);
            EXPECT_EQ (processor->seed.load(), seed);
            EXPECT_EQ (processor->rollStore.historyIndex, index);
            EXPECT_EQ (historySize(), entries);
        };

        expectNothing ("next at the last entry");
        // Relies on each click lowering historyIndex before it returns, as no messages are pumped
        // inside the loop.
        while (processor->rollStore.historyIndex > 0)
            EditorProbe::previousRollGlyph (e).onClick();
        // Flushes the refreshes caused by the walk back, which would otherwise still be pending
        // during the second check.
        pumpMessagesFor (20);
        expectNothing ("previous at the first entry");
        // Deletes the counter while `repaints` still exists; the editor outlives this function and
        // would go on reporting to a dead local.
        e.setCachedComponentImage (nullptr);
    }

    // Calls the panel's callback directly with a made-up roll, so no saved roll has to exist
    // first.
    TEST_F (EditorTest, ChosenRollAddsOneEntryAndClosesThePanel)
    {
        auto& e = openEditor();
        auto& bank = EditorProbe::rollBank (e);
        EditorProbe::savedRollsGlyph (e).onClick();
        EXPECT_TRUE (bank.isVisible());

        auto roll = processor->getCurrentRoll();
        // Makes sure the chosen seed differs from the current one: 777 normally, 778 if the
        // current seed is already 777. Otherwise the seed checks would pass without any change.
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

    // One history check at the end covers the whole sequence: three note clicks, two clears and
    // the forget glyph.
    TEST_F (EditorTest, KeptNotesAndForgettingAddNoHistoryEntry)
    {
        auto& e = openEditor();
        auto& roll = EditorProbe::pianoRoll (e);
        const int start = historySize();
        const auto line = processor->getLatestPattern();
        // Stops here on an empty pattern, because front() on an empty vector is undefined.
        ASSERT_FALSE (line.notes.empty());
        const auto note = line.notes.front();

        // Clicking the same note again undoes the first click, so the pins go from none to one and
        // back to none.
        roll.onNoteClicked (note);
        EXPECT_EQ (processor->pins.size(), 1u);
        EXPECT_TRUE (roll.getPattern().notes.front().pinned);
        roll.onNoteClicked (note);
        EXPECT_TRUE (processor->pins.empty());

        roll.onNoteClicked (note);
        roll.onClearPins();
        EXPECT_TRUE (processor->pins.empty());
        // Clearing when no pins are left is a case of its own and must add no entry either.
        roll.onClearPins();

        EditorProbe::forgetFileGlyph (e).onClick();
        EXPECT_EQ (historySize(), start);
    }

    // The save glyph is a toggle, so the roll must not be in the store beforehand or the first
    // click would remove it. The seed is therefore drawn at random from 50000 to 949999.
    TEST_F (EditorTest, SavingTheRollTwiceLightsThenClearsTheSaveGlyph)
    {
        auto& e = openEditor();
        // A seed no other test's saved roll is likely to share.
        processor->setSeed (juce::Random::getSystemRandom().nextInt (900000) + 50000);
        auto& glyph = EditorProbe::saveRollGlyph (e);
        // Read after setSeed, so that only the two save clicks are measured.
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

    // Sends one key press per character straight to the field, without needing keyboard focus, so
    // the text goes in the way typing does rather than being set in one go.
    void type (juce::TextEditor& field, const juce::String& text)
    {
        for (auto c : text)
            field.keyPressed (juce::KeyPress (c, {}, c));
    }

    // Only Return commits, and only a seed other than the current 4242 adds an entry; Escape and a
    // lost focus both discard the text.
    TEST_F (EditorTest, SeedFieldCommitsOnlyAReturnedSeedThatDiffers)
    {
        struct Case
        {
            const char* typed;
            Close close;
            int expectedSeed; // 0: the seed before the edit
            int newEntries;
        };
        // The committed value is fitted to the seed range: 000000 becomes 1, 1234567 keeps its
        // first six digits and 12ab keeps 12. The empty case sends no key at all, so its Return
        // acts on the untouched 4242 and adds nothing.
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
        auto& hitArea = EditorProbe::seedHitArea (e);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.typed) + " " + juce::String ((int) c.close));
            // Puts the same seed back before each case, and the baseline is read after it, so a
            // seed committed by the previous case does not count here.
            processor->setSeed (4242);
            const int start = historySize();

            // A press inside that is released outside opens nothing.
            hitArea.mouseDown (mouseEventAt (hitArea, {100.0f, 12.0f}));
            // The release lies at x = -4, just left of the hit area, while the press position
            // passed along with it is still inside.
            hitArea.mouseUp (mouseEventAt (hitArea, {-4.0f, 12.0f}, {100.0f, 12.0f}, juce::ModifierKeys()));
            ASSERT_FALSE (EditorProbe::seedFieldOpen (e));

            click (hitArea, {100.0f, 12.0f});
            ASSERT_TRUE (EditorProbe::seedFieldOpen (e));
            // Fetched anew in each case, because the field is destroyed when an edit ends and an
            // older reference would dangle.
            auto& field = EditorProbe::seedField (e);
            EXPECT_EQ (field.getText(), "4242");
            // The typed text replaces the 4242 shown on opening: 12ab has to end as 12, not as
            // 424212.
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
                    // Calls the handler alone, without moving any focus; SeedEditTest covers real
                    // focus changes.
                    field.onFocusLost();
                    break;
            }

            // The field posts its Return and Escape to itself.
            EXPECT_TRUE (pumpMessagesUntil ([&]
                                            { return ! EditorProbe::seedFieldOpen (e); }));
            EXPECT_EQ (processor->seed.load(), c.expectedSeed == 0 ? 4242 : c.expectedSeed);
            EXPECT_EQ (historySize(), start + c.newEntries);
            EXPECT_EQ (EditorProbe::pianoRoll (e).getPattern().seed, processor->seed.load());
        }
    }

    // The canvas paints the seed number itself, so it has to leave the number out while the field
    // lies over it.
    TEST_F (EditorTest, SeedNumberIsHiddenUnderTheOpenFieldAndClosingTheWindowCommitsNothing)
    {
        auto& e = openEditor();
        EditorProbe::dropGrain (e);
        processor->setSeed (888888);

        // The canvas alone, without the widgets: what shows around and under the field.
        const auto creamDigits = [&]
        {
            // Starts fully transparent, so a pixel counts only if this paint call drew it.
            juce::Image image (juce::Image::ARGB, 760, 672, true);
            juce::Graphics g (image);
            EditorProbe::content (e).paint (g);
            int n = 0;
            // Scans 120 by 25 pixels where the number is drawn and counts those within a tolerance
            // of 20 of the digit colour.
            for (int y = 43; y < 68; ++y)
                for (int x = 522; x < 642; ++x)
                    n += colourNear (image.getPixelAt (x, y), juce::Colour (0xffe9dac2), 20) ? 1 : 0;
            return n;
        };
        // Shows that the digits can be found at all; without this the zero expected below would
        // prove nothing.
        EXPECT_GT (creamDigits(), 30);

        click (EditorProbe::seedHitArea (e), {50.0f, 12.0f});
        ASSERT_TRUE (EditorProbe::seedFieldOpen (e));
        EXPECT_EQ (creamDigits(), 0);

        type (EditorProbe::seedField (e), "555");
        // Destroys the editor with 555 typed but not committed. `e` dangles from here on, so only
        // the processor is checked.
        editor.reset();
        EXPECT_EQ (processor->seed.load(), 888888);
    }

    // Counts the component itself and everything below it at any depth, including classes derived
    // from TextEditor and hidden children.
    int textEditorsIn (juce::Component& c)
    {
        int n = dynamic_cast<juce::TextEditor*> (&c) != nullptr ? 1 : 0;
        for (auto* child : c.getChildren())
            n += textEditorsIn (*child);
        return n;
    }

    // A text editor has JUCE's desktop poll the pointer for as long as it exists, open or not.
    TEST_F (EditorTest, TheSeedFieldExistsOnlyWhileTheSeedIsEdited)
    {
        auto& e = openEditor();
        EXPECT_EQ (textEditorsIn (e), 0);

        // The second round shows that a new field starts from the seed of the moment: it must read
        // 777, with nothing left over from 4242.
        for (const int seed : {4242, 777})
        {
            SCOPED_TRACE (seed);
            processor->setSeed (seed);
            click (EditorProbe::seedHitArea (e), {50.0f, 12.0f});
            ASSERT_TRUE (EditorProbe::seedFieldOpen (e));
            EXPECT_EQ (textEditorsIn (e), 1);
            EXPECT_EQ (EditorProbe::seedField (e).getBounds(), juce::Rectangle<int> (520, 42, 210, 25));
            EXPECT_EQ (EditorProbe::seedField (e).getText(), juce::String (seed));

            EXPECT_TRUE (EditorProbe::seedField (e).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            // Waits for the field to be gone, not merely closed, since a hidden field would still
            // be counted by textEditorsIn.
            EXPECT_TRUE (pumpMessagesUntil ([&]
                                            { return ! EditorProbe::seedFieldExists (e); }));
            EXPECT_EQ (textEditorsIn (e), 0);
            EXPECT_EQ (processor->seed.load(), seed);
        }
    }
} // namespace

namespace
{
    using blyx::EditorProbe;
    using namespace blyx::test;

    // The editor on a desktop window, so that presses and keys travel as a host delivers them
    // and the keyboard focus really moves.
    class SeedEditTest : public EditorTest
    {
    protected:
        // The window gets its peer from addToDesktop, and isShowing is true only when the editor
        // and its parents are visible and on the desktop, so that check comes last.
        void SetUp() override
        {
            EditorTest::SetUp();
            auto& e = openEditor();
            window.setBounds (e.getLocalBounds());
            window.addAndMakeVisible (e);
            window.setVisible (true);
            window.addToDesktop (0);
            ASSERT_TRUE (e.isShowing());
        }

        void TearDown() override
        {
            // The window only refers to the editor, which the fixture owns, so the two are
            // separated before the base class tears down.
            window.removeChildComponent (editor.get());
            window.removeFromDesktop();
            EditorTest::TearDown();
        }

        // Usable only while an edit is open, just as peer() needs the window to be on the desktop.
        juce::TextEditor& field() { return EditorProbe::seedField (*editor); }
        bool fieldOpen() const { return EditorProbe::seedFieldOpen (*editor); }
        juce::ComponentPeer& peer() { return *window.getPeer(); }

        // Peer input is given in window coordinates, so a point inside a control is converted
        // first.
        juce::Point<float> pointOf (juce::Component& c, juce::Point<int> local) { return window.getLocalPoint (&c, local).toFloat(); }
        juce::Point<float> centreOf (juce::Component& c) { return pointOf (c, c.getLocalBounds().getCentre()); }

        // Opens the field with a click on the seed and types in place of its text.
        void typeIntoTheSeed (const juce::String& text)
        {
            clickThroughPeer (window, centreOf (EditorProbe::seedHitArea (*editor)));
            // A failed ASSERT returns from this helper only; the calling test carries on.
            ASSERT_TRUE (fieldOpen());
            // The peer hands keys to whichever component has the focus, so without it the text
            // would go elsewhere.
            ASSERT_TRUE (field().hasKeyboardFocus (false));
            // One backspace empties the field only because its text is selected on opening.
            // Otherwise it would remove a single digit, and 5555 would end up as 4245555.
            peer().handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
            for (auto c : text)
                peer().handleKeyPress (juce::KeyPress ((int) c, {}, c));
            ASSERT_EQ (field().getText(), text);
        }

        // The key goes to whatever has the focus, whether or not the field is still open; pumping
        // then lets posted messages arrive, including late ones from a closed field.
        void pressReturn()
        {
            peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            pumpMessagesFor (20);
        }

        FocusedWindow window;
    };

    // The press on the button takes the focus from the field, which must drop 5555 before the roll
    // happens. Committing it as well would show up as a second history entry.
    TEST_F (SeedEditTest, BlyxPressedWhileASeedIsTypedDropsTheTextAndRollsOnce)
    {
        processor->setSeed (4242);
        const int start = historySize();
        auto& button = EditorProbe::newSeedButton (*editor);
        // Starts as true, so the test also fails if the button never acts.
        bool fieldOpenWhenRolled = true;
        // Wraps the button's own handler, copied into `roll`, to note the state of the field just
        // before the roll.
        button.onClick = [this, &fieldOpenWhenRolled, roll = button.onClick]
        {
            fieldOpenWhenRolled = fieldOpen();
            roll();
        };

        typeIntoTheSeed ("5555");
        clickThroughPeer (window, centreOf (button));

        EXPECT_FALSE (fieldOpenWhenRolled);
        EXPECT_FALSE (fieldOpen());
        const int rolled = processor->seed.load();
        EXPECT_NE (rolled, 4242);
        EXPECT_NE (rolled, 5555);
        EXPECT_EQ (historySize(), start + 1);
        EXPECT_TRUE (editor->hasKeyboardFocus (false));

        // Neither the field's own late word of its focus loss nor a Return brings 5555 back.
        pressReturn();
        EXPECT_EQ (processor->seed.load(), rolled);
        EXPECT_EQ (historySize(), start + 1);
    }

    // Runs onChange inside the parameter's own notification, so it sees the editor at the very
    // moment the value changes. Set onChange before registering, as calling an empty std::function
    // throws.
    struct KeyWitness : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { onChange(); }
        void parameterGestureChanged (int, bool) override {}
        std::function<void()> onChange;
    };

    // Runs the same steps against eight controls: type 5555, press, check that the field has
    // closed, release, check the control, then press Return to prove the text is gone.
    TEST_F (SeedEditTest, APressOnAnyOtherControlEndsTheEditBeforeTheControlActs)
    {
        auto& e = *editor;
        auto& key = *EditorProbe::selectors (e)[0];
        auto* keyParameter = dynamic_cast<juce::AudioParameterChoice*> (processor->parameters.getParameter ("key"));
        ASSERT_NE (keyParameter, nullptr);
        auto& density = EditorProbe::knobs (e)[0]->slider;
        auto& roll = EditorProbe::pianoRoll (e);

        // The selector steps on the press itself, so when it acts tells whether the edit ended first.
        bool fieldOpenWhenKeyStepped = false;
        KeyWitness witness;
        // Uses |= so that one change seen with the field open is remembered even if later ones are
        // fine.
        witness.onChange = [&]
        { fieldOpenWhenKeyStepped |= fieldOpen(); };
        keyParameter->addListener (&witness);

        // The lambdas in `cases` capture these by reference, so the loop must refill them before
        // each click.
        int keyBefore = 0;
        double densityBefore = 0.0;
        bool followBefore = false, previewBefore = false;
        juce::Array<int> notesBefore;

        struct Case
        {
            const char* name;
            // A function, so the position is worked out after the field has opened, just before
            // the press.
            std::function<juce::Point<float>()> where;
            std::function<bool()> acted; // what one click on the control does, seen after it
            std::function<void()> undo;
        };
        // Five controls must show a change: the key moves on one step, wrapping from 11 to 0, and
        // the follow glyph, preview and two panels switch. For the knob, the key gutter and the
        // drag-out box, a plain click must leave the value, the notes and the drag state alone.
        const Case cases[] = {
            {"KEY selector's next arrow", [&]
             { return pointOf (key, key.getNextZone().getCentre()); },
             [&]
             { return keyParameter->getIndex() == (keyBefore + 1) % 12; },
             {}},
            {"DENSITY knob", [&]
             { return centreOf (density); },
             [&]
             { return density.getValue() == densityBefore; },
             {}},
            {"follow glyph", [&]
             { return centreOf (EditorProbe::followGlyph (e)); },
             [&]
             { return processor->syncToHost.load() != followBefore; },
             {}},
            {"PREVIEW button", [&]
             { return centreOf (EditorProbe::previewButton (e)); },
             [&]
             { return processor->isPreviewPlaying() != previewBefore; },
             [&]
             { processor->togglePreview(); }},
            {"gear button", [&]
             { return centreOf (EditorProbe::gearButton (e)); },
             [&]
             { return EditorProbe::settingsPanel (e).isVisible(); },
             [&]
             { EditorProbe::settingsPanel (e).setVisible (false); }},
            {"saved-rolls glyph", [&]
             { return centreOf (EditorProbe::savedRollsGlyph (e)); },
             [&]
             { return EditorProbe::rollBank (e).isVisible(); },
             [&]
             { EditorProbe::rollBank (e).setVisible (false); }},
            {"piano roll's key gutter", [&]
             { return pointOf (roll, {4, roll.getHeight() / 2}); },
             [&]
             {
                 // Compares the pitches in pattern order; the other fields of a note are not
                 // looked at.
                 juce::Array<int> notes;
                 for (const auto& n : processor->getLatestPattern().notes)
                     notes.add (n.note);
                 return notes == notesBefore;
             },
             {}},
            {"drag-out box", [&]
             { return centreOf (EditorProbe::dragArea (e)); },
             [&]
             { return ! EditorProbe::dragArea (e).isDragging(); },
             {}},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            processor->setSeed (4242);
            // Lets the editor catch up with setSeed before the baselines are read.
            pumpMessagesFor (5);
            keyBefore = keyParameter->getIndex();
            densityBefore = density.getValue();
            followBefore = processor->syncToHost.load();
            previewBefore = processor->isPreviewPlaying();
            notesBefore.clear();
            for (const auto& n : processor->getLatestPattern().notes)
                notesBefore.add (n.note);
            const int start = historySize();
            fieldOpenWhenKeyStepped = false;

            typeIntoTheSeed ("5555");
            const auto at = c.where();
            // Press and release are sent separately so that the field can be checked between them.
            pressThroughPeer (window, at);
            // Ended on the press: every button acts on its release, after this.
            EXPECT_FALSE (fieldOpen());
            releaseThroughPeer (window, at);
            EXPECT_TRUE (c.acted());
            EXPECT_FALSE (fieldOpenWhenKeyStepped);

            // If the text were still pending, this Return would commit 5555 and add an entry.
            pressReturn();
            EXPECT_EQ (processor->seed.load(), 4242);
            EXPECT_EQ (historySize(), start);
            if (c.undo)
                c.undo();
        }

        // The witness is a local and the parameter outlives it, so it has to be unregistered
        // before the test returns.
        keyParameter->removeListener (&witness);
    }
} // namespace
