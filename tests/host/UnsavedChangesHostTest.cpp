#include "PluginHost.h"
#include "XUser.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace blyx::host;

namespace
{
    // Where the window's controls sit, on the canvas at its opening scale.
    const juce::Point<int> newSeedButton{270, 343};
    const juce::Point<int> previousRollArrow{635, 34};
    const juce::Rectangle<int> noteGrid{74, 132, 654, 160};
    const juce::Point<int> dropPoint{380, 450};
    // In the bar that shows a dropped file, under the shorter piano roll.
    const juce::Point<int> forgetFileCross{728, 286};

    // What a DAW hears: JUCE's VST3 host turns the plug-in's setDirty into this change.
    struct UnsavedChangeCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++count;
        }

        std::atomic<int> count{0};
    };

    class HostWindow : public juce::DocumentWindow
    {
    public:
        HostWindow (juce::AudioProcessorEditor& editor, juce::Point<int> topLeft)
            : juce::DocumentWindow ("host", juce::Colours::black, 0, true)
        {
            // Without a window manager a native title bar is no bar at all: the editor's corner
            // is the window's.
            setUsingNativeTitleBar (true);
            setContentNonOwned (&editor, true);
            setTopLeftPosition (topLeft);
            setVisible (true);
        }
    };

    // The host tests run side by side on one display, and the screen shows only the window on
    // top: each plug-in has a place of its own, where no other test's window covers its notes.
    const juce::Point<int> instrumentWindowPlace{40, 40};
    const juce::Point<int> fxWindowPlace{40, 720};

    // A plug-in's editor open in a host window, and a user at the display.
    struct OpenWindow
    {
        OpenWindow (juce::AudioPluginInstance& instance, juce::Point<int> topLeft)
            : user (XUser::open())
            , editor (instance.createEditorIfNeeded())
        {
            if (user == nullptr || editor == nullptr)
                return;

            window = std::make_unique<HostWindow> (*editor, topLeft);
            const auto hostWindow = reinterpret_cast<juce::pointer_sized_uint> (window->getPeer()->getNativeHandle());
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;
            while (pluginWindow == 0 && juce::Time::getMillisecondCounter() < deadline)
            {
                pumpMessagesFor (20);
                pluginWindow = user->innermostChild (hostWindow);
            }
        }

        ~OpenWindow()
        {
            window = nullptr;
            editor = nullptr;
        }

        bool isOpen() const { return pluginWindow != 0; }

        void click (juce::Point<int> at)
        {
            user->click (pluginWindow, at.x, at.y, juce::Time::getMillisecondCounter());
        }

        // Messages run, and the user answers what the window asks of a drag.
        void runFor (int milliseconds)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
            while (juce::Time::getMillisecondCounter() < deadline)
            {
                pumpMessagesFor (5);
                user->serve();
            }
        }

        std::unique_ptr<XUser> user;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<HostWindow> window;
        unsigned long pluginWindow = 0;
    };

    // Runs the window until the host has heard of `expected` changes in all, then a while on,
    // to catch any further one.
    int changesHeardAfter (OpenWindow& open, const UnsavedChangeCounter& counter, int expected)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (counter.count.load() < expected && juce::Time::getMillisecondCounter() < deadline)
            open.runFor (10);
        open.runFor (300);
        return counter.count.load();
    }

    juce::String savedProperty (juce::AudioPluginInstance& instance, const char* name)
    {
        const auto state = pluginStateXml (instance);
        return state != nullptr ? state->getStringAttribute (name) : juce::String();
    }

    // Unpinned notes are the accent orange, brighter or darker with their velocity; the grid
    // behind them is dark and grey.
    bool isNoteOrange (unsigned int rgb)
    {
        const int r = (int) (rgb >> 16) & 0xff, g = (int) (rgb >> 8) & 0xff, b = (int) rgb & 0xff;
        return r > 90 && r > g + 20 && g > b + 30;
    }

    // A one-track bassline file, as a producer would drop one.
    juce::File bassFile (const juce::File& folder)
    {
        juce::MidiMessageSequence track;
        for (int beat = 0; beat < 8; ++beat)
        {
            const int note = beat % 4 == 3 ? 52 : 45;
            track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), beat * 960.0);
            track.addEvent (juce::MidiMessage::noteOff (1, note), beat * 960.0 + 480.0);
        }
        track.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);

        folder.createDirectory();
        const auto file = folder.getChildFile ("dropped bass.mid");
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        midi.writeTo (out);
        return file;
    }

    void restoreOwnState (juce::AudioPluginInstance& instance)
    {
        const auto saved = stateOf (instance);
        instance.setStateInformation (saved.getData(), (int) saved.getSize());
    }
} // namespace

// Opening the window, idle time and its timer change nothing the project keeps; a roll, a kept
// note, a step back to the roll before, a dropped file and forgetting it each do, and the host
// hears of each once. A restore by the host itself is what it has just loaded, so it hears nothing of it.
TEST (BlyxVst3, TellsTheHostOfEachUnsavedChangeAndOfNothingElse)
{
    const auto plugin = loadPlugin ("BLYX");
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;
    UnsavedChangeCounter counter;
    instance.addListener (&counter);

    {
        OpenWindow open (instance, instrumentWindowPlace);
        ASSERT_TRUE (open.isOpen()) << "no X display, or the editor never attached its window";

        // Long enough for the window's timer to tick some thirty times.
        open.runFor (1000);
        EXPECT_EQ (changesHeardAfter (open, counter, 0), 0) << "opening the window and leaving it idle";
        restoreOwnState (instance);
        EXPECT_EQ (changesHeardAfter (open, counter, 0), 0) << "a restore";

        const auto seed = savedProperty (instance, "blyxSeed");
        open.click (newSeedButton);
        EXPECT_EQ (changesHeardAfter (open, counter, 1), 1) << "BLYX";
        EXPECT_NE (savedProperty (instance, "blyxSeed"), seed);

        int x = 0, y = 0;
        ASSERT_TRUE (open.user->findInside (open.pluginWindow, noteGrid.getX(), noteGrid.getY(), noteGrid.getWidth(), noteGrid.getHeight(),
                                            isNoteOrange, x, y))
            << "no note drawn in the piano roll";
        open.click ({x, y});
        EXPECT_EQ (changesHeardAfter (open, counter, 2), 2) << "a kept note";
        EXPECT_TRUE (savedProperty (instance, "blyxPins").isNotEmpty());

        open.click (previousRollArrow);
        EXPECT_EQ (changesHeardAfter (open, counter, 3), 3) << "the roll before";
        EXPECT_EQ (savedProperty (instance, "blyxSeed"), seed);

        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("blyx-drop-" + juce::Uuid().toString());
        const auto file = bassFile (folder);
        open.user->dragFileOver (open.pluginWindow, dropPoint.x, dropPoint.y, juce::URL (file).toString (false).toStdString());
        open.runFor (200);
        open.user->drop (open.pluginWindow);
        EXPECT_EQ (changesHeardAfter (open, counter, 4), 4) << "a dropped file";
        EXPECT_EQ (savedProperty (instance, "blyxSourceName"), file.getFileNameWithoutExtension());
        folder.deleteRecursively();

        open.click (forgetFileCross);
        EXPECT_EQ (changesHeardAfter (open, counter, 5), 5) << "the file forgotten";
        EXPECT_TRUE (savedProperty (instance, "blyxSource").isEmpty());

        restoreOwnState (instance);
        EXPECT_EQ (changesHeardAfter (open, counter, 5), 5) << "a restore";
    }

    instance.removeListener (&counter);
}

TEST (BlyxFxVst3, TellsTheHostOfAnUnsavedNewLineButNotOfTheWindowOrARestore)
{
    const auto plugin = loadPlugin ("BLYX FX");
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;
    UnsavedChangeCounter counter;
    instance.addListener (&counter);

    {
        OpenWindow open (instance, fxWindowPlace);
        ASSERT_TRUE (open.isOpen()) << "no X display, or the editor never attached its window";

        // Long enough for the window's timer to tick some thirty times.
        open.runFor (1000);
        EXPECT_EQ (changesHeardAfter (open, counter, 0), 0) << "opening the window and leaving it idle";

        const auto seed = savedProperty (instance, "blyxSeed");
        open.click (newSeedButton);
        EXPECT_EQ (changesHeardAfter (open, counter, 1), 1) << "BLYX";
        EXPECT_NE (savedProperty (instance, "blyxSeed"), seed);

        restoreOwnState (instance);
        EXPECT_EQ (changesHeardAfter (open, counter, 1), 1) << "a restore";
    }

    instance.removeListener (&counter);
}
