/*
 * Runs a table of actions, each on a fresh processor with a listening counter, and compares the
 * changes counted with the number in the row. The counter joins after construction, so only what
 * the action causes is counted, and the message loop runs before the count is read.
 */
#include "../processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using namespace blyx;

    using test::UnsavedChangeCounter;

    // BLYX FX keeps less beyond its parameters, but what it keeps tells the host as the
    // instrument's does; a restore tells it nothing.
    TEST (FxUnsavedChanges, EachChangeToTheSmallerStateTellsTheHostOnceAndARestoreNothing)
    {
        struct Case
        {
            const char* name;
            std::function<void (BlyxAudioProcessor&)> act;
            int changes;
        };

        const Case cases[] = {
            {"a roll of BLYX", [] (BlyxAudioProcessor& p)
             { p.newSeed(); },
             1},
            {"a kept note", [] (BlyxAudioProcessor& p)
             { p.togglePinnedNote (p.getLatestPattern().notes.front()); },
             1},
            {"the other theme, then the same again", [] (BlyxAudioProcessor& p)
             {
                 // Flipping the current value makes a real change whatever the default is. The
                 // second call passes the value already in force, so the row expects 1, not 2.
                 p.setDarkTheme (! p.darkTheme.load());
                 p.setDarkTheme (p.darkTheme.load());
             },
             1},
            {"tooltips switched", [] (BlyxAudioProcessor& p)
             { p.setShowTooltips (! p.showTooltips.load()); },
             1},
            {"another panel scale", [] (BlyxAudioProcessor& p)
             { p.setUiScale (0.75f); },
             1},
            {"its own state restored", [] (BlyxAudioProcessor& p)
             {
                 juce::MemoryBlock saved;
                 p.getStateInformation (saved);
                 p.setStateInformation (saved.getData(), (int) saved.getSize());
             },
             0},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            BlyxAudioProcessor processor;
            UnsavedChangeCounter counter;
            processor.addListener (&counter);
            c.act (processor);
            test::pumpMessagesFor (60);
            // The counter is declared after the processor and so destroyed before it; it has to
            // leave the listener list while both still exist.
            processor.removeListener (&counter);
            EXPECT_EQ (counter.count, c.changes);
        }
    }
} // namespace
