/*
 * Drops real files on the editor through its drag-and-drop handlers and reads the outcome back
 * from the processor, the controls and any alert on screen. Small builders make valid MIDI files,
 * where needed to an exact byte size, so that a refusal has one known cause. Tests record the
 * state before a drop, drop, then compare, and alerts are dismissed before the next file so that
 * one result cannot be taken for another. Two tests also use named pipes with helper threads,
 * which must be stopped and joined before the values they share go out of scope.
 */
#include "EditorTestSupport.h"

#include "MidiExportTestSupport.h"
#include "editor/MidiExport.h"
#include "editor/Palette.h"
#include "generator/MidiAnalysis.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if JUCE_LINUX
#include <sys/syscall.h>
#ifndef RENAME_EXCHANGE
// Headers that know the system call number may still lack this flag. The call below goes straight
// to the kernel, so the bit value 2 is all it needs.
#define RENAME_EXCHANGE (1 << 1)
#endif
#endif

namespace
{
    using blyx::EditorProbe;
    using namespace blyx::test;

    // The cast is used without a check, so the id must name an existing choice parameter; any
    // other id would dereference null.
    int choiceIndex (blyx::BlyxAudioProcessor& processor, const char* id)
    {
        return dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id))->getIndex();
    }

    void setChoice (blyx::BlyxAudioProcessor& processor, const char* id, int index)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
        // The index goes through the parameter's own range because setNormalised takes a value
        // from 0 to 1: with three choices, index 1 becomes 0.5.
        setNormalised (processor, id, choice->convertTo0to1 ((float) index));
    }

    // A valid file of the given size: the line of `bassFile` and a text event long enough to
    // fill the rest (the reader refuses bytes after the last track, so padding would not do).
    juce::MemoryBlock midiBytes (int bars, int textLength)
    {
        // The track is copied within this one statement, while the temporary file that owns it is
        // still alive; a pointer kept for later would dangle.
        juce::MidiMessageSequence track (*bassFile (bars).getTrack (0));
        if (textLength > 0)
            track.addEvent (juce::MidiMessage::textMetaEvent (1, juce::String::repeatedString ("x", textLength)), 0.0);
        juce::MidiFile file;
        // The copied timestamps are ticks, so this figure decides how many beats the line lasts
        // once the file is read back.
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        juce::MemoryOutputStream out;
        file.writeTo (out);
        return out.getMemoryBlock();
    }

    // Reaches an exact size by measuring and correcting. Each pass builds the file, then adds the
    // shortfall to the text length. For 10000 bytes the first length is 9800; if that file comes
    // to 10100 bytes, the shortfall is -100 and a length of 9700 lands on the target. More than
    // one correction can be needed because the event stores its length in a variable number of
    // bytes. False means that no attempt hit the size or that the write failed.
    bool writeSized (int bars, const juce::File& target, juce::int64 size)
    {
        // The 200 is only a first guess at the bytes around the text. A size below it gives a
        // negative length, which midiBytes treats as no text event at all.
        int length = (int) size - 200;
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            const auto bytes = midiBytes (bars, length);
            const auto missing = size - (juce::int64) bytes.getSize();
            if (missing == 0)
                return target.replaceWithData (bytes.getData(), bytes.getSize());
            length += (int) missing;
        }
        return false;
    }

    TEST_F (EditorTest, TakesOnlyAbsoluteMidiPathsOutsideTheExportFolder)
    {
        // Constructed before exportFolder() is asked for, and kept for the whole body, so that the
        // path below lies in a scratch folder and not in the user's own.
        ExportPlaces places;
        auto& e = openEditor();
        const auto in = [&] (const char* name)
        { return scratch.getChildFile (name).getFullPathName(); };
        const auto exported = blyx::exportFolder().getChildFile ("BLYX clip.mid").getFullPathName();

        struct Case
        {
            juce::StringArray files;
            bool interested;
        };
        // Nothing in this test creates these files, so the answer has to come from the paths
        // alone. One acceptable entry is enough, wherever it stands in the list; the extension
        // counts in any letter case but must end the name, so "bass.mid.bak" fails.
        const Case cases[] = {
            {{in ("Bass.MID")}, true},
            {{in ("loop.Midi")}, true},
            {{in ("bass.mid.bak")}, false},
            {{in ("bass.mi")}, false},
            {{"bass.mid"}, false},
            {{"relative/loop.midi"}, false},
            {{exported}, false},
            {{in ("drums.wav"), in ("bass.mid")}, true},
            {{exported, "bass.mid", in ("drums.wav")}, false},
            {{}, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.files.joinIntoString (" | "));
            EXPECT_EQ (e.isInterestedInFileDrag (c.files), c.interested);
        }
    }

    // The names differ from file to file, so the source name after a drop tells which entry was
    // taken.
    TEST_F (EditorTest, DropLoadsTheFirstAcceptableFileOnly)
    {
        ExportPlaces places;
        auto& e = openEditor();
        const auto first = scratch.getChildFile ("First.mid");
        const auto second = scratch.getChildFile ("Second.MIDI");
        const auto wave = scratch.getChildFile ("drums.wav");
        ASSERT_TRUE (writeMidi (bassFile (1), first));
        ASSERT_TRUE (writeMidi (bassFile (2), second));
        // The contents are valid MIDI, so only the extension can make the drop pass this file
        // over.
        ASSERT_TRUE (writeMidi (bassFile (4), wave));
        // The folder has to exist before a file can be written into it.
        ASSERT_TRUE (blyx::ensureExportFolder());
        const auto exported = blyx::exportFolder().getChildFile ("Exported " + juce::Uuid().toString() + ".mid");
        ASSERT_TRUE (writeMidi (bassFile (4), exported));

        // A relative name that exists in the working folder is still not taken.
        const auto relative = juce::File::getCurrentWorkingDirectory().getChildFile ("Relative " + juce::Uuid().toString() + ".mid");
        ASSERT_TRUE (writeMidi (bassFile (4), relative));

        struct Case
        {
            const char* name;
            juce::StringArray files;
            const char* loaded;
        };
        const Case cases[] = {
            {"wave then MIDI", {wave.getFullPathName(), second.getFullPathName()}, "Second"},
            {"two MIDI files", {first.getFullPathName(), second.getFullPathName()}, "First"},
            {"relative then MIDI", {relative.getFileName(), second.getFullPathName()}, "Second"},
            {"own export then MIDI", {exported.getFullPathName(), first.getFullPathName()}, "First"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const int entries = historySize();
            // Entering first puts the editor in its drag state, so the check after the drop shows
            // that dropping ends that state.
            e.fileDragEnter (c.files, 1, 1);
            e.filesDropped (c.files, 1, 1);

            EXPECT_FALSE (EditorProbe::fileDragOver (e));
            EXPECT_EQ (processor->getEditorView().sourceName, c.loaded);
            EXPECT_EQ (showingAlert(), nullptr);
            EXPECT_EQ (historySize(), entries);
            // Forgetting the source between cases keeps a drop that did nothing from passing on
            // the name left by the case before.
            EditorProbe::forgetFileGlyph (e).onClick();
            ASSERT_FALSE (processor->hasSourceNotes());
        }

        // This file lies in the process's working folder, which no scratch folder cleans up, so it
        // is deleted by name.
        relative.deleteFile();
        exported.deleteFile();
    }

    // Opens the FIFO for writing whenever something has opened it for reading, so that a drop
    // that blocks on it is released and the test fails instead of hanging.
    class FifoWatch
    {
    public:
        explicit FifoWatch (const juce::File& fifoToWatch)
            : path (fifoToWatch.getFullPathName().toStdString())
            , thread ([this]
                      { run(); })
        {
        }

        // The flag must be set before the join, since the loop in run() ends only when it sees it.
        // The join also ensures that the thread no longer uses the members when they are
        // destroyed.
        ~FifoWatch()
        {
            done = true;
            thread.join();
        }

        // Set by the thread and never cleared, so a reader seen at any moment of the watch still
        // shows when the test looks afterwards.
        std::atomic<bool> openedByReader{false};

    private:
        void run()
        {
            while (! done)
            {
                // Without O_NONBLOCK this open would itself wait for a reader. With it, opening a
                // pipe that nobody reads fails at once, so a valid descriptor means that a reader
                // is there. The open also releases a reader blocked in its own open, and the close
                // then gives it end of file.
                const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                {
                    openedByReader = true;
                    ::close (fd);
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        std::string path;
        std::atomic<bool> done{false};
        // Declared last because members are built in declaration order: the thread starts running
        // at once and reads the path and the flag, which must exist by then.
        std::thread thread;
    };

    TEST_F (EditorTest, UnreadableDropsShowTheAlertAndChangeNothing)
    {
        const auto file = [&] (const char* name)
        { return scratch.getChildFile (name); };

        ASSERT_TRUE (writeMidi (controllerFile(), file ("controllers.mid")));
        ASSERT_TRUE (file ("empty.mid").create());
        ASSERT_TRUE (file ("text.mid").replaceWithText ("not a MIDI file"));
        // One byte over the limit and otherwise a readable four-bar file, so size is the only
        // ground for refusing it.
        ASSERT_TRUE (writeSized (4, file ("huge.mid"), blyx::maxMidiFileBytes + 1));
        ASSERT_TRUE (file ("folder.mid").createDirectory());
        ASSERT_EQ (::mkfifo (file ("x.mid").getFullPathName().toRawUTF8(), 0600), 0);

        for (const bool sourceBefore : {false, true})
        {
            SCOPED_TRACE (sourceBefore ? "a source in use" : "no source");
            auto& e = openEditor();
            if (sourceBefore)
            {
                ASSERT_TRUE (writeMidi (bassFile (2), file ("Before.mid")));
                e.filesDropped ({file ("Before.mid").getFullPathName()}, 0, 0);
                ASSERT_TRUE (processor->hasSourceNotes());
            }
            // A drop that succeeds sets vary to 0, so a value away from 0 is needed for an
            // unwanted reset to show.
            setNormalised (*processor, "vary", 0.25f);
            // The parameter change regenerates through a posted update.
            pumpMessagesFor (20);

            // The last name is never created, which covers a file that is gone by the time it is
            // dropped.
            for (const char* name : {"controllers.mid", "empty.mid", "text.mid", "huge.mid", "folder.mid", "x.mid", "missing.mid"})
            {
                SCOPED_TRACE (name);
                const auto view = processor->getEditorView();
                const auto pattern = processor->getLatestPattern();
                const float vary = raw (*processor, "vary");
                const int bars = choiceIndex (*processor, "bars");
                const int key = choiceIndex (*processor, "key");
                const int entries = historySize();

                const auto started = std::chrono::steady_clock::now();
                {
                    // The inner block ends the watch, and joins its thread, before the time is
                    // checked and before the next file gets a watch of its own.
                    FifoWatch watch (file ("x.mid"));
                    e.filesDropped ({file (name).getFullPathName()}, 0, 0);
                    EXPECT_FALSE (watch.openedByReader.load());
                }
                EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (2));

                auto* alert = showingAlert();
                ASSERT_NE (alert, nullptr);
                EXPECT_EQ (alert->getName(), "BLYX");
                EXPECT_TRUE (alert->isCurrentlyModal());
                dismissAlerts();

                EXPECT_EQ (processor->getEditorView().sourceName, view.sourceName);
                EXPECT_EQ (EditorProbe::varySlider (e).isVisible(), sourceBefore);
                EXPECT_EQ (processor->getLatestPattern().notes, pattern.notes);
                EXPECT_FLOAT_EQ (raw (*processor, "vary"), vary);
                EXPECT_EQ (choiceIndex (*processor, "bars"), bars);
                EXPECT_EQ (choiceIndex (*processor, "key"), key);
                EXPECT_EQ (historySize(), entries);
            }
            // The next pass opens a new editor and must begin without a source, or its "no source"
            // and "a source in use" cases would mix.
            editor.reset();
            processor->clearSource();
        }
    }

    TEST_F (EditorTest, NoNotesAlertDrawsInTheWindowsThemeAndClosesWithIt)
    {
        const auto file = scratch.getChildFile ("controllers.mid");
        ASSERT_TRUE (writeMidi (controllerFile(), file));
        constexpr juce::uint32 accent = 0xffdc9636;

        for (const bool dark : {false, true})
        {
            SCOPED_TRACE (dark ? "dark" : "light");
            processor->darkTheme = dark;
            auto& e = openEditor();
            e.filesDropped ({file.getFullPathName()}, 0, 0);

            auto* alert = showingAlert();
            ASSERT_NE (alert, nullptr);
            EXPECT_TRUE (alert->isCurrentlyModal());
            // Compares addresses: the alert must use the very same look-and-feel object as the
            // editor, not one with equal colours.
            EXPECT_EQ (&alert->getLookAndFeel(), &e.getLookAndFeel());

            const juce::Colour background (blyx::palette::windowBackground (dark));
            const juce::Colour ink (blyx::palette::inkText (dark));
            EXPECT_EQ (alert->findColour (juce::AlertWindow::backgroundColourId), background);
            EXPECT_EQ (alert->findColour (juce::AlertWindow::textColourId), ink);

            const auto image = snapshot (*alert);
            const int w = image.getWidth();
            const int h = image.getHeight();
            EXPECT_TRUE (colourNear (image.getPixelAt (w - 4, h / 2), background, 2)) << "background";
            // The alpha is forced to full first, so that a partly transparent edge pixel is judged
            // by its colour alone.
            EXPECT_TRUE (colourNear (image.getPixelAt (0, h / 2).withAlpha ((juce::uint8) 0xff), juce::Colour (accent), 8)) << "outline";
            // The icon's disc, left of its letter, in the accent at half strength.
            EXPECT_TRUE (colourNear (image.getPixelAt (20, 52), background.overlaidWith (juce::Colour (accent).withAlpha (0.5f)), 3)) << "icon";
            int inked = 0;
            // Counting starts at x = 80 to leave out the icon's column, so the icon's letter
            // cannot stand in for missing text.
            for (int y = 0; y < h; ++y)
                for (int x = 80; x < w; ++x)
                    inked += colourNear (image.getPixelAt (x, y), ink, 16) ? 1 : 0;
            EXPECT_GT (inked, 50) << "title and message";

            int buttons = 0;
            for (auto* child : alert->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                {
                    ++buttons;
                    EXPECT_EQ (button->getButtonText(), "OK");
                    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (accent));
                    EXPECT_TRUE (alert->getLocalBounds().contains (button->getBounds()));
                }
            EXPECT_EQ (buttons, 1);

            // The same failure again shows the one message, not a second box over it.
            e.filesDropped ({file.getFullPathName()}, 0, 0);
            EXPECT_EQ (alertsShowing(), 1);

            // The alert draws through the window's look-and-feel: it must not outlive it.
            editor.reset();
            // Checked before any message is pumped, so the alert has to go together with the
            // editor and not in some later callback. The second check, after pumping, shows that
            // nothing brings one back.
            EXPECT_EQ (showingAlert(), nullptr);
            pumpMessagesFor (20);
            EXPECT_EQ (alertsShowing(), 0);
        }
    }

    TEST_F (EditorTest, SizeLimitIsInclusive)
    {
        auto& e = openEditor();
        const auto atLimit = scratch.getChildFile ("At Limit.mid");
        // Exactly at the limit; the file one byte larger is refused in the unreadable-drops test,
        // and together they fix the boundary.
        ASSERT_TRUE (writeSized (2, atLimit, blyx::maxMidiFileBytes));
        e.filesDropped ({atLimit.getFullPathName()}, 0, 0);
        EXPECT_EQ (showingAlert(), nullptr);
        EXPECT_EQ (processor->getEditorView().sourceName, "At Limit");
    }

    TEST_F (EditorTest, FourBarDropSetsBarsKeyScaleAndVaryAndKeepsSeedAndKeptNotes)
    {
        auto& e = openEditor();
        const auto file = scratch.getChildFile ("Four Bars.mid");
        ASSERT_TRUE (writeMidi (bassFile (4), file));
        // Loading the same file directly gives the key and scale to expect, so the test does not
        // repeat them as constants.
        const auto model = blyx::loadSourceModel (file);
        ASSERT_TRUE (model.valid);
        ASSERT_EQ (model.bars, 4);

        // Each control is first moved off the value the drop should set, or an untouched control
        // would pass. The remainder keeps the index in range: key 9 becomes 14 % 12 = 2, and scale
        // 5 becomes 0.
        setChoice (*processor, "bars", 0);
        setChoice (*processor, "key", (model.key + 5) % 12);
        setChoice (*processor, "scale", (model.scale + 1) % 6);
        setNormalised (*processor, "vary", 0.5f);
        // Clicking a note in the roll pins it, which gives the drop one kept note to preserve.
        EditorProbe::pianoRoll (e).onNoteClicked (processor->getLatestPattern().notes.front());
        ASSERT_EQ (processor->pins.size(), 1u);

        const auto pins = processor->pins;
        const int seed = processor->seed.load();
        const int entries = historySize();

        e.filesDropped ({file.getFullPathName()}, 0, 0);

        EXPECT_EQ (showingAlert(), nullptr);
        EXPECT_EQ (choiceIndex (*processor, "bars"), 2);
        EXPECT_EQ (choiceIndex (*processor, "key"), model.key);
        EXPECT_EQ (choiceIndex (*processor, "scale"), model.scale);
        EXPECT_FLOAT_EQ (raw (*processor, "vary"), 0.0f);
        EXPECT_EQ (processor->seed.load(), seed);
        EXPECT_EQ (processor->pins, pins);
        EXPECT_EQ (historySize(), entries);

        auto& density = *EditorProbe::knobs (e).front();
        const auto expectSourceControls = [&] (bool inUse)
        {
            EXPECT_EQ (EditorProbe::varySlider (e).isVisible(), inUse);
            EXPECT_EQ (EditorProbe::forgetFileGlyph (e).isVisible(), inUse);
            EXPECT_EQ (EditorProbe::styleSelector (e).isEnabled(), ! inUse);
            EXPECT_EQ (density.slider.isEnabled(), ! inUse);
            EXPECT_TRUE (density.caption.isEnabled());
            // JUCE keeps a component's opacity in eight bits.
            EXPECT_NEAR (density.slider.getAlpha(), inUse ? 0.38f : 1.0f, 1.0f / 255.0f);
            // The tolerance is one eight-bit step: 0.38 of 255 is 96.9, and 97 steps read back as
            // about 0.3804.
            EXPECT_NEAR (density.caption.getAlpha(), inUse ? 0.38f : 1.0f, 1.0f / 255.0f);
        };
        {
            SCOPED_TRACE ("dropped");
            expectSourceControls (true);
            EXPECT_EQ (EditorProbe::pianoRoll (e).getPattern().bars, 4);
        }

        EditorProbe::forgetFileGlyph (e).onClick();
        {
            SCOPED_TRACE ("forgotten");
            expectSourceControls (false);
            // Forgetting the file gives the controls back but does not undo the drop: the bar
            // count stays at four, index 2, and not at the index 0 set before it.
            EXPECT_EQ (choiceIndex (*processor, "bars"), 2);
            EXPECT_EQ (processor->pins, pins);
            EXPECT_EQ (historySize(), entries);
        }
    }

#if JUCE_LINUX // renameat2's exchange is Linux's
    TEST_F (EditorTest, DropsOfAFileSwappedForANamedPipeNeverFreezeTheWindow)
    {
        // Someone who can write the folder of a dropped file exchanges it with a named pipe over
        // and over while it is dropped again and again.
        auto& e = openEditor();
        const auto line = scratch.getChildFile ("line.mid");
        const auto pipe = scratch.getChildFile ("pipe.mid");
        ASSERT_TRUE (writeMidi (bassFile (2), line));
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        const auto linePath = line.getFullPathName().toStdString();
        const auto pipePath = pipe.getFullPathName().toStdString();
        const auto exchange = [&]
        { return ::syscall (SYS_renameat2, AT_FDCWD, linePath.c_str(), AT_FDCWD, pipePath.c_str(), RENAME_EXCHANGE) == 0; };
        // Tried once before any thread starts, because an assertion that returned past a running
        // std::thread would end the whole process. The exchange is atomic, so both names exist at
        // every moment and no drop meets a missing file.
        ASSERT_TRUE (exchange()) << "this file system cannot exchange two names";

        std::atomic<bool> swapping{true};
        std::thread swapper ([&]
                             {
                                 juce::Random pauses (1);
                                 while (swapping)
                                 {
                                     exchange();
                                     // Spins for 0 to 7 microseconds, since a sleeping thread
                                     // would usually wake far later and the swaps would seldom
                                     // fall inside a drop.
                                     const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (pauses.nextInt (8));
                                     while (std::chrono::steady_clock::now() < until)
                                     {
                                     }
                                 } });

        // A bound on the whole run, not on any one drop: past it, the watch plays the writer a
        // blocked drop waits for, so that a failing test ends instead of hanging.
        std::atomic<bool> dropping{true};
        std::atomic<bool> released{false};
        std::thread watch ([&]
                           {
                               const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
                               while (dropping)
                               {
                                   std::this_thread::sleep_for (std::chrono::milliseconds (20));
                                   if (std::chrono::steady_clock::now() < deadline)
                                       continue;
                                   released = true;
                                   // Both names are opened because the pipe may be under either
                                   // one. Opening the regular file for writing without truncation
                                   // leaves its contents alone.
                                   for (const auto& path : {linePath, pipePath})
                                       if (const int writer = ::open (path.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
                                           ::close (writer);
                               } });

        int loaded = 0, refused = 0, wrong = 0;
        // A generator apart from the swapper's, so the two threads share no random state; the
        // fixed seed repeats the same order of names.
        juce::Random names (2);
        for (int i = 0; i < 500; ++i)
        {
            const auto& target = names.nextBool() ? line : pipe;
            const auto before = processor->getEditorView().sourceName;
            e.filesDropped ({target.getFullPathName()}, 0, 0);
            const auto after = processor->getEditorView().sourceName;
            // A drop must be wholly refused, with an alert and the old name kept, or wholly
            // loaded, with no alert and the dropped file's name. Any mixture, such as an alert
            // over a changed source, counts as wrong.
            if (showingAlert() != nullptr && after == before)
                ++refused;
            else if (showingAlert() == nullptr && after == target.getFileNameWithoutExtension() && processor->hasSourceNotes())
                ++loaded;
            else
                ++wrong;
            dismissAlerts();
        }
        // The watch is stopped first, while the swapper still runs, and both are joined before the
        // results are judged, so neither thread outlives the locals it captured by reference.
        dropping = false;
        watch.join();
        swapping = false;
        swapper.join();

        EXPECT_FALSE (released.load());
        EXPECT_EQ (wrong, 0);
        // Both names were met, or the race was never run.
        EXPECT_GT (loaded, 0);
        EXPECT_GT (refused, 0);
    }
#endif
} // namespace
