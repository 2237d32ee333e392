/*
 * Checks when a processor reports a non-parameter state change to its host, with a listener that
 * counts such reports standing in for the host. A table of actions compares each report with
 * whether the saved state really changed. Two further tests cover restores and automation, which
 * must stay silent, and a change made on another thread, which must be reported from the message
 * thread. Reports may arrive through posted messages, so each test pumps the loop before it reads
 * the final count.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace
{
    using namespace blyx;

    using test::UnsavedChangeCounter;

    juce::MemoryBlock stateOf (BlyxAudioProcessor& processor)
    {
        // The state as the processor would save it, so that two moments can be compared byte for
        // byte.
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::File midiFixture (const juce::String& name, const std::vector<test::FixtureNote>& notes)
    {
        const auto folder = test::uniqueTemporaryFolder ("blyx-unsaved");
        // The output stream that writes the file does not create missing parent folders, so the
        // folder has to exist first.
        folder.createDirectory();
        return test::writeMidiFile (folder.getChildFile (name), notes);
    }

    juce::AudioParameterChoice& dragOctave (BlyxAudioProcessor& processor)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("dragOctave"));
        // A missing parameter, or one of another type, ends the test with an exception instead of
        // a null dereference. The table picks another octave with (index + 1) % size, which wraps:
        // with three choices, index 2 goes to 0.
        if (choice == nullptr)
            throw std::logic_error ("the instrument has no drag octave");
        return *choice;
    }

    // Each action changes what the state keeps beyond the parameters, or does not: the host
    // hears of it exactly when it does, once, on the message thread.
    TEST (UnsavedChanges, TheHostHearsOfEachChangeToWhatTheStateKeepsAndOfNothingElse)
    {
        using Action = std::function<void (BlyxAudioProcessor&)>;
        // One row of the table: prepare runs before the listener is attached, act while it
        // listens, and changes says whether a report and a different saved state are expected.
        struct Case
        {
            const char* name;
            Action prepare;
            Action act;
            bool changes;
        };

        // A callable that does nothing, since calling an empty std::function would throw.
        const Action nothing = [] (BlyxAudioProcessor&) {};
        // Both files are made before the table because its actions capture them by reference. The
        // second holds no notes, so loading it must be refused and must leave the state alone.
        const auto line = midiFixture ("line.mid", test::fourBarLine());
        const auto silence = midiFixture ("silence.mid", {});
        // Toggles, so a first call keeps the note and a second lets it go, as long as the same
        // note is still first in the pattern. The pattern must not be empty, as front() requires a
        // note.
        const auto keepFirstNote = [] (BlyxAudioProcessor& p)
        { p.togglePinnedNote (p.getLatestPattern().notes.front()); };

        const Case cases[] = {
            {"a roll of BLYX", nothing, [] (BlyxAudioProcessor& p)
             { p.newSeed(); },
             true},
            {"a typed seed", [] (BlyxAudioProcessor& p)
             { p.setSeed (10); },
             [] (BlyxAudioProcessor& p)
             { p.setSeed (11); },
             true},
            {"the seed already shown", [] (BlyxAudioProcessor& p)
             { p.setSeed (10); },
             [] (BlyxAudioProcessor& p)
             { p.setSeed (10); },
             false},
            {"a kept note", nothing, keepFirstNote, true},
            {"a kept note let go", keepFirstNote, keepFirstNote, true},
            {"the kept notes cleared", keepFirstNote, [] (BlyxAudioProcessor& p)
             { p.clearPins(); },
             true},
            {"no kept notes to clear", nothing, [] (BlyxAudioProcessor& p)
             { p.clearPins(); },
             false},
            {"a dropped file", nothing, [&] (BlyxAudioProcessor& p)
             { EXPECT_TRUE (p.loadMidiSource (line)); },
             true},
            {"a dropped file without notes", nothing, [&] (BlyxAudioProcessor& p)
             { EXPECT_FALSE (p.loadMidiSource (silence)); },
             false},
            {"the file forgotten", [&] (BlyxAudioProcessor& p)
             { p.loadMidiSource (line); },
             [] (BlyxAudioProcessor& p)
             { p.clearSource(); },
             true},
            {"no file to forget", nothing, [] (BlyxAudioProcessor& p)
             { p.clearSource(); },
             false},
            {"a saved roll recalled",
             nothing,
             [] (BlyxAudioProcessor& p)
             {
                 auto roll = p.getCurrentRoll();
                 // Gives a different seed within 1 to 999999: 10 becomes 11, and 999999 wraps to
                 // 1.
                 roll.seed = roll.seed % 999999 + 1;
                 p.recallRoll (roll);
             },
             true},
            {"the roll on screen recalled", nothing, [] (BlyxAudioProcessor& p)
             { p.recallRoll (p.getCurrentRoll()); },
             false},
            {"back to the roll before", [] (BlyxAudioProcessor& p)
             { p.setSeed (20); },
             [] (BlyxAudioProcessor& p)
             { EXPECT_TRUE (p.previousRoll()); },
             true},
            {"forward again", [] (BlyxAudioProcessor& p)
             { p.setSeed (20); p.previousRoll(); },
             [] (BlyxAudioProcessor& p)
             { EXPECT_TRUE (p.nextRoll()); },
             true},
            {"no roll before the first", nothing, [] (BlyxAudioProcessor& p)
             { EXPECT_FALSE (p.previousRoll()); },
             false},
            {"the other theme", nothing, [] (BlyxAudioProcessor& p)
             { p.setDarkTheme (! p.darkTheme.load()); },
             true},
            {"the theme in use", nothing, [] (BlyxAudioProcessor& p)
             { p.setDarkTheme (p.darkTheme.load()); },
             false},
            {"tooltips switched", nothing, [] (BlyxAudioProcessor& p)
             { p.setShowTooltips (! p.showTooltips.load()); },
             true},
            {"tooltips as they were", nothing, [] (BlyxAudioProcessor& p)
             { p.setShowTooltips (p.showTooltips.load()); },
             false},
            {"another panel scale", nothing, [] (BlyxAudioProcessor& p)
             { p.setUiScale (1.25f); },
             true},
            {"the panel scale in use", nothing, [] (BlyxAudioProcessor& p)
             { p.setUiScale (p.uiScale.load()); },
             false},
            {"following the project switched", nothing, [] (BlyxAudioProcessor& p)
             { p.setSyncToHost (! p.syncToHost.load()); },
             true},
            {"following the project as it was", nothing, [] (BlyxAudioProcessor& p)
             { p.setSyncToHost (p.syncToHost.load()); },
             false},
            {"the drums switched", nothing, [] (BlyxAudioProcessor& p)
             { p.setDrumsEnabled (! p.drumsEnabled.load()); },
             true},
            {"another drag octave", nothing, [] (BlyxAudioProcessor& p)
             { p.setDragOctave ((dragOctave (p).getIndex() + 1) % dragOctave (p).choices.size()); },
             true},
            {"the drag octave in use",
             nothing,
             [] (BlyxAudioProcessor& p)
             { p.setDragOctave (dragOctave (p).getIndex()); },
             false},
            // The mute is not kept with the project.
            {"the preview muted", nothing, [] (BlyxAudioProcessor& p)
             { p.setPreviewMuted (! p.previewMuted.load()); },
             false},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // A new processor for each row, so no seed, pin or setting carries over from the row
            // before.
            BlyxAudioProcessor processor;
            c.prepare (processor);
            // Lets whatever prepare posted arrive before the counter is attached; otherwise its
            // report would be counted as the action's.
            test::pumpMessagesFor (40);

            UnsavedChangeCounter counter;
            processor.addListener (&counter);
            // Taken after the preparation has settled, so the comparison below shows the effect of
            // act alone.
            const auto before = stateOf (processor);
            c.act (processor);
            // The listener stays attached while the loop runs, so a report that was posted instead
            // of made at once is still counted.
            test::pumpMessagesFor (40);
            processor.removeListener (&counter);

            EXPECT_EQ (counter.count, c.changes ? 1 : 0);
            // The flag starts out true and can turn false only in a report, so rows that expect
            // none pass here as well.
            EXPECT_TRUE (counter.onMessageThread);
            // Holds the table's own claim against the saved bytes: a row marked true must alter
            // them, and one marked false, such as the mute, must not.
            EXPECT_EQ (stateOf (processor) != before, c.changes);
        }
    }

    // The host has just loaded what a restore brings, and a line regenerated by automation is
    // what the parameters say: neither is news to it.
    TEST (UnsavedChanges, NeitherARestoreNorAutomationNorIdleTimeTellsTheHost)
    {
        // The donor supplies a state with a chosen seed, a theme, a MIDI source and a kept note,
        // so the restore brings in more than parameters.
        BlyxAudioProcessor donor;
        donor.setSeed (4321);
        donor.setDarkTheme (true);
        donor.loadMidiSource (midiFixture ("donor.mid", test::fourBarLine()));
        donor.togglePinnedNote (donor.getLatestPattern().notes.front());
        const auto saved = stateOf (donor);

        BlyxAudioProcessor processor;
        UnsavedChangeCounter counter;
        // Attached before the first restore, so a report made during the call itself would be
        // counted too.
        processor.addListener (&counter);

        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        test::setNormalised (processor, "density", 0.9f);
        // Covers the idle time as well: nothing acts on the processor during these 200 ms, and a
        // late report would still be counted.
        test::pumpMessagesFor (200);

        // The same pair of steps once more, now off the message thread, with another parameter
        // moved.
        std::thread hostThread ([&]
                                {
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            test::setNormalised (processor, "swing", 0.3f); });
        // The main thread touches neither the processor nor the counter until the other thread is
        // done.
        hostThread.join();
        test::pumpMessagesFor (200);

        processor.removeListener (&counter);
        // The seed and the theme show that the restore took effect, so the zero below does not
        // come from a restore that did nothing.
        EXPECT_EQ (processor.seed.load(), 4321);
        EXPECT_TRUE (processor.darkTheme.load());
        EXPECT_EQ (counter.count, 0);
    }

    // A change made off the message thread reaches the host later, from the message thread,
    // since telling it takes locks and posts messages.
    TEST (UnsavedChanges, AChangeOffTheMessageThreadIsToldFromTheMessageThread)
    {
        BlyxAudioProcessor processor;
        UnsavedChangeCounter counter;
        processor.addListener (&counter);

        // The new seed always differs from the old one, so there is a change to report.
        std::thread other ([&]
                           { processor.setSeed (processor.seed.load() % 999999 + 1); });
        other.join();
        // The loop has not run since the change, so a count above 0 here would mean that the
        // listener was called directly on the other thread.
        EXPECT_EQ (counter.count, 0);

        EXPECT_TRUE (test::pumpMessagesUntil ([&]
                                              { return counter.count > 0; }));
        // Leaves time for a second report, which would break the count of exactly one.
        test::pumpMessagesFor (100);
        processor.removeListener (&counter);

        EXPECT_EQ (counter.count, 1);
        EXPECT_TRUE (counter.onMessageThread);
    }
} // namespace
