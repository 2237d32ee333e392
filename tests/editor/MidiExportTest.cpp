/*
 * Checks the way from a generated pattern to a MIDI file on disk and on to a drag out of the
 * window. Patterns become sequences and then bytes, which are compared with literal dumps and with
 * what a separate reader finds. The folder tests walk the order of places (runtime folder,
 * temporary folder, cache folder) and plant links, files and foreign folders in the way. They
 * steer the code through environment variables, the umask, a resource limit and a settable clock.
 * Much of that belongs to the whole process, so these tests must not run side by side in one
 * process.
 */
#include "editor/MidiExport.h"

#include "DragRecorder.h"
#include "MidiExportTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace blyx;

    // The default velocity 100 shows up as byte 64 in the dumps and as 100 in the reader's table,
    // so changing it breaks both.
    GeneratedNote note (int start, int length, int pitch, int velocity = 100)
    {
        GeneratedNote n;
        n.startTick = start;
        n.lengthTicks = length;
        n.note = pitch;
        n.velocity = velocity;
        return n;
    }

    // totalTicks follows from bars, so one bar ends at tick 3840 and four bars at 15360. Notes are
    // neither checked nor clipped here, which lets tests hand in starts and lengths outside the
    // loop.
    Pattern patternOf (std::vector<GeneratedNote> notes, int bars = 1, int seed = 7)
    {
        Pattern p;
        p.notes = std::move (notes);
        p.bars = bars;
        p.totalTicks = bars * ticksPerBar;
        p.seed = seed;
        return p;
    }

    std::vector<juce::uint8> bytesOf (std::initializer_list<int> values)
    {
        std::vector<juce::uint8> out;
        for (auto v : values)
            out.push_back ((juce::uint8) v);
        return out;
    }

    // A missing file leaves the block empty and so gives an empty vector; the failure then appears
    // in the caller's comparison, not here.
    std::vector<juce::uint8> fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto* data = static_cast<const juce::uint8*> (block.getData());
        return {data, data + block.getSize()};
    }

    using test::ExportPlaces;
    using test::ScopedEnvironment;
    using test::ScopedExportClock;
    using test::ScratchFolder;

    // umask() cannot be read without setting it, so the constructor keeps the mask that the call
    // hands back and the destructor puts it in force again. The mask belongs to the process, and a
    // leaked one would change the mode of whatever later tests create.
    struct ScopedUmask
    {
        explicit ScopedUmask (mode_t mask)
            : previous (::umask (mask))
        {
        }
        ~ScopedUmask() { ::umask (previous); }
        mode_t previous;
    };

    // The effective uid decides whether chown to another user can work, so the cases that need a
    // foreign folder are skipped when this is false.
    bool isRoot()
    {
        return ::geteuid() == 0;
    }

    // Thirteen characters, which is why the name event in the dumps carries the length byte 0D. A
    // different length changes that byte, the track length and the 60-byte file size checked
    // further down.
    const juce::String nameBytes = "42 4C 59 58 20 62 61 73 73 6C 69 6E 65"; // "BLYX bassline"

    // Empty tokens are skipped, so a dump may be joined from pieces with spare blanks between
    // them. A token such as "C0" becomes one byte.
    std::vector<juce::uint8> hexBytes (const juce::String& text)
    {
        std::vector<juce::uint8> out;
        for (const auto& token : juce::StringArray::fromTokens (text, " ", ""))
            if (token.isNotEmpty())
                out.push_back ((juce::uint8) token.getHexValue32());
        return out;
    }

    // The whole file, byte for byte: the worked example, and a slide whose two note-ons and
    // two note-offs share running status, followed by a note-on at the tick of a note-off.
    TEST (MidiExport, FilesAreWrittenByteForByte)
    {
        struct Case
        {
            const char* name;
            Pattern pattern;
            juce::String expected;
        };
        // In the first dump 03 C0 is 960 ticks per quarter note and 26 a track of 38 bytes. The
        // note-off delta 81 64 is 1 * 128 + 100 = 228 ticks; the last delta 9C 1C is 28 * 128 + 28
        // = 3612, and 228 + 3612 = 3840 is the loop end. In the slide, 81 70 (240 ticks) leads
        // straight to 2B 5A with no second 90, and at tick 440 the note-off for 2B comes before
        // the note-on for 26.
        const Case cases[] = {
            {"single note", patternOf ({note (0, 228, 36)}),
             "4D 54 68 64 00 00 00 06 00 01 00 01 03 C0 4D 54 72 6B 00 00 00 26 "
             "00 FF 03 0D " +
                 nameBytes + " 00 FF 51 03 07 44 1E 00 90 24 64 81 64 80 24 00 9C 1C FF 2F 00"},
            {"slide", patternOf ({note (0, 300, 36), note (240, 200, 43, 90), note (440, 100, 38, 90)}),
             "4D 54 68 64 00 00 00 06 00 01 00 01 03 C0 4D 54 72 6B 00 00 00 35 "
             "00 FF 03 0D " +
                 nameBytes + " 00 FF 51 03 07 44 1E 00 90 24 64 81 70 2B 5A 3C 80 24 00 81 0C 2B 00 "
                             "00 90 26 5A 64 80 26 00 99 64 FF 2F 00"},
        };

        ScratchFolder scratch;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Both cases use one file name, so the second write also goes over an existing file.
            const auto file = scratch.folder.getChildFile ("out.mid");
            ASSERT_TRUE (writeMidiFile (c.pattern, file, 126.0));
            EXPECT_EQ (fileBytes (file), hexBytes (c.expected));
        }
    }

    TEST (MidiExport, TempoFollowsTheOneTempoRule)
    {
        struct Case
        {
            double bpm;
            std::vector<juce::uint8> tempo;
        };
        // A tempo event holds 60,000,000 / bpm microseconds per quarter note in three bytes: 120
        // gives 500000, or 07 A1 20. The limits 20 and 400 are themselves accepted; the rows
        // outside them, NaN and infinity included, come out as 126 bpm, which is 476190 or 07 44
        // 1E.
        const Case cases[] = {
            {126.0, bytesOf ({0x07, 0x44, 0x1E})},
            {120.0, bytesOf ({0x07, 0xA1, 0x20})},
            {20.0, bytesOf ({0x2D, 0xC6, 0xC0})},
            {400.0, bytesOf ({0x02, 0x49, 0xF0})},
            {19.99, bytesOf ({0x07, 0x44, 0x1E})},
            {400.01, bytesOf ({0x07, 0x44, 0x1E})},
            {0.0, bytesOf ({0x07, 0x44, 0x1E})},
            {-120.0, bytesOf ({0x07, 0x44, 0x1E})},
            {std::nan (""), bytesOf ({0x07, 0x44, 0x1E})},
            {HUGE_VAL, bytesOf ({0x07, 0x44, 0x1E})},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.bpm);
            const auto sequence = buildExportSequence (patternOf ({note (0, 228, 36)}), c.bpm);
            // Event 0 is the track name, so the tempo is event 1. Its raw form is FF 51 03 and
            // then the three tempo bytes, hence the size 6 and the offsets 3 and 6.
            const auto& tempo = sequence.getEventPointer (1)->message;
            ASSERT_TRUE (tempo.isTempoMetaEvent());
            ASSERT_EQ (tempo.getRawDataSize(), 6);
            const auto* raw = tempo.getRawData();
            EXPECT_EQ (std::vector<juce::uint8> (raw + 3, raw + 6), c.tempo);
        }
    }

    TEST (MidiExport, FileNamesSpellKeyScaleBarsAndSeed)
    {
        struct Case
        {
            int key, scale, bars, seed;
            const char* expected;
        };
        // Keys wrap round the twelve notes, so -1 is B and 13 is C-sharp, while the scale index 9,
        // which has no name of its own, is spelt as minor. "bar" takes an s from two bars on.
        const Case cases[] = {
            {0, 0, 1, 7, "BLYX C minor 1bar 7.mid"},
            {6, 3, 4, 482913, "BLYX F-sharp harm-minor 4bars 482913.mid"},
            {10, 5, 2, 1, "BLYX A-sharp major 2bars 1.mid"},
            {1, 1, 1, 999999, "BLYX C-sharp phrygian 1bar 999999.mid"},
            {3, 2, 2, 5, "BLYX D-sharp dorian 2bars 5.mid"},
            {8, 4, 4, 12, "BLYX G-sharp pentatonic 4bars 12.mid"},
            {-1, 0, 1, 3, "BLYX B minor 1bar 3.mid"},
            {13, 9, 1, 3, "BLYX C-sharp minor 1bar 3.mid"},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.expected);
            EXPECT_EQ (exportFileName (patternOf ({}, c.bars, c.seed), c.key, c.scale), juce::String (c.expected));
        }
    }

    TEST (MidiExport, TranspositionMovesByWholeOctavesThatFit)
    {
        struct Case
        {
            const char* name;
            std::vector<int> notes;
            int shift;
            int expectedMove;
        };
        // When the full shift would push a note outside 0 to 127, fewer octaves are moved: {100,
        // 110} up 24 would reach 134, so the move is 12 and the top note becomes 122. For the huge
        // shift 72 is the largest move that fits, since 48 + 72 = 120 but 48 + 84 = 132. Downwards
        // it stops at -36, which puts note 36 on 0. The shifts of over a thousand million also
        // demand arithmetic that does not overflow when a note is added.
        const Case cases[] = {
            {"fits", {36, 48}, 24, 24},
            {"down fits", {36, 48}, -24, -24},
            {"no shift", {36, 48}, 0, 0},
            {"top fits one octave less", {100, 110}, 24, 12},
            {"no octave up fits", {120, 124}, 12, 0},
            {"bottom fits one octave less", {20, 30}, -24, -12},
            {"no octave down fits", {5, 10}, -12, 0},
            {"far out shift", {36, 48}, 1200000000, 72},
            {"far out shift down", {36, 48}, -1200000000, -36},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            std::vector<GeneratedNote> notes;
            for (auto n : c.notes)
                notes.push_back (note (0, 100, n));
            const auto original = patternOf (notes, 2, 9);
            const auto moved = transposeIntoRange (original, c.shift);

            // The sizes must agree before the loop below compares by index, so a mismatch ends the
            // test here.
            ASSERT_EQ (moved.notes.size(), original.notes.size());
            EXPECT_EQ (moved.bars, original.bars);
            EXPECT_EQ (moved.seed, original.seed);
            for (size_t i = 0; i < moved.notes.size(); ++i)
                EXPECT_EQ (moved.notes[i].note, original.notes[i].note + c.expectedMove);
        }
        // An empty pattern has no lowest or highest note to measure against the range, yet must
        // come back empty all the same.
        EXPECT_TRUE (transposeIntoRange (patternOf ({}), 24).notes.empty());
    }

    // Whatever pattern arrives, every event lies inside the loop, the end-of-track comes last
    // and no note-on carries velocity 0 (which a reader takes for a note-off).
    TEST (MidiExport, EveryEventStaysInsideTheLoop)
    {
        // The bad values are starts outside the loop (-100, 3840, 99999), lengths of zero or less,
        // a length running past the end, and velocities outside 1 to 127. A note with a bad start
        // is dropped, while the other faults are brought into range, so three of the six notes
        // remain: those starting at 0, 200 and 3839.
        const auto odd = patternOf ({note (-100, 400, 40), note (0, 0, 41, 0), note (200, -5, 42, 300),
                                     note (3839, 500, 43, -7), note (3840, 10, 44), note (99999, 10, 45)});
        const auto sequence = buildExportSequence (odd, 126.0);

        const auto last = sequence.getNumEvents() - 1;
        ASSERT_TRUE (sequence.getEventPointer (last)->message.isEndOfTrackMetaEvent());
        EXPECT_EQ (sequence.getEventTime (last), 3840.0);

        int noteOns = 0;
        // The loop stops short of the last event, so the end-of-track check inside it catches a
        // second one placed earlier.
        for (int i = 0; i < last; ++i)
        {
            const auto& m = sequence.getEventPointer (i)->message;
            EXPECT_FALSE (m.isEndOfTrackMetaEvent());
            EXPECT_GE (m.getTimeStamp(), 0.0);
            EXPECT_LE (m.getTimeStamp(), 3840.0);
            if (m.isNoteOn())
            {
                ++noteOns;
                EXPECT_GE (m.getVelocity(), 1);
                EXPECT_LE (m.getVelocity(), 127);
            }
        }
        EXPECT_EQ (noteOns, 3);
    }

    // The bytes go through a reader that shares no code with the writer.
    juce::String pythonWithMido()
    {
        // The fixed path is tried before a search of PATH, and each interpreter gets up to 20
        // seconds to import mido. An empty result tells the caller to skip its test instead of
        // failing it.
        for (const auto* interpreter : {"/usr/bin/python3", "python3"})
        {
            juce::ChildProcess probe;
            if (probe.start (juce::StringArray{interpreter, "-c", "import mido"}, 0) && probe.waitForProcessToFinish (20000) && probe.getExitCode() == 0)
                return interpreter;
        }
        return {};
    }

    // Prints one line per event, with t as the running sum of the delta times, that is, absolute
    // ticks. A note-on with velocity 0 is printed as "off", as MIDI defines it. Blanks in the
    // track name become underscores, which is why the test expects BLYX_bassline. An unforeseen
    // event prints as "other", which the test's check for "on" or "off" rejects.
    const char* const midoReader = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print('file', f.type, len(f.tracks), f.ticks_per_beat)
t = 0
for m in f.tracks[0]:
    t += m.time
    if m.type == 'note_on' and m.velocity > 0:
        print('on', t, m.note, m.velocity)
    elif m.type in ('note_on', 'note_off'):
        print('off', t, m.note)
    elif m.type == 'set_tempo':
        print('tempo', t, m.tempo)
    elif m.type == 'track_name':
        print('name', t, m.name.replace(' ', '_'))
    elif m.type == 'end_of_track':
        print('end', t)
    else:
        print('other', t, m.type)
)";

    // A note as the reader saw it, with absolute start and end ticks instead of a start and a
    // length. The equality operator lets EXPECT_EQ compare whole vectors, so a missing, extra or
    // reordered note fails too.
    struct ReadNote
    {
        int start, end, pitch, velocity;
        bool operator== (const ReadNote& o) const { return start == o.start && end == o.end && pitch == o.pitch && velocity == o.velocity; }
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // ReadNote. Without it a failed comparison prints raw bytes.
    std::ostream& operator<< (std::ostream& os, const ReadNote& n)
    {
        return os << "{" << n.start << ", " << n.end << ", " << n.pitch << ", " << n.velocity << "}";
    }

    TEST (MidiExport, AnIndependentReaderFindsTheSameNotes)
    {
        const auto python = pythonWithMido();
        if (python.isEmpty())
            GTEST_SKIP() << "python3 with mido (Debian package python3-mido) is not installed";

        // Sixty-four notes 240 ticks apart fill 64 * 240 = 15360 ticks, exactly four bars, and the
        // last one ends at 63 * 240 + 200 = 15320. Pitches stay within 36 to 59, and the velocity
        // rises by one per note from 40 to 103, so a note that is lost or out of order cannot pass
        // for its neighbour.
        std::vector<GeneratedNote> many;
        std::vector<ReadNote> manyRead;
        for (int i = 0; i < 64; ++i)
        {
            many.push_back (note (i * 240, 200, 36 + (i * 5) % 24, 40 + i));
            manyRead.push_back ({i * 240, i * 240 + 200, 36 + (i * 5) % 24, 40 + i});
        }

        struct Case
        {
            const char* name;
            Pattern pattern;
            double bpm;
            int tempo;
            std::vector<ReadNote> expected;
        };
        // In "same pitch overlap" the first note is cut from 500 to 479, one tick before the
        // repeat at 480, because a note-off at 500 would end the second note too early. Notes past
        // the loop end are cut at 3840. In "odd input" velocity 0 becomes 1 and 300 becomes 127,
        // and a length of zero or less becomes one tick. The tempo column is again 60,000,000 /
        // bpm, so 128 gives 468750.
        const Case cases[] = {
            {"worked example", patternOf ({note (0, 228, 36)}), 126.0, 476190, {{0, 228, 36, 100}}},
            {"slide", patternOf ({note (0, 300, 36), note (240, 200, 43, 90)}), 120.0, 500000, {{0, 300, 36, 100}, {240, 440, 43, 90}}},
            {"past the loop end", patternOf ({note (3600, 1000, 40), note (3839, 100, 41)}), 126.0, 476190, {{3600, 3840, 40, 100}, {3839, 3840, 41, 100}}},
            {"same pitch overlap", patternOf ({note (0, 500, 40), note (480, 100, 40)}), 126.0, 476190, {{0, 479, 40, 100}, {480, 580, 40, 100}}},
            {"odd input", patternOf ({note (-10, 100, 39), note (0, 0, 40, 0), note (100, -3, 41, 300), note (3840, 10, 42), note (5000, 10, 43)}), 126.0, 476190, {{0, 1, 40, 1}, {100, 101, 41, 127}}},
            {"four bars", patternOf (many, 4), 128.0, 468750, manyRead},
        };

        ScratchFolder scratch;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // The name holds a blank; handing the arguments over as a StringArray keeps the path
            // in one piece.
            const auto file = scratch.folder.getChildFile ("read me.mid");
            ASSERT_TRUE (writeMidiFile (c.pattern, file, c.bpm));

            juce::ChildProcess reader;
            ASSERT_TRUE (reader.start (juce::StringArray{python, "-c", midoReader, file.getFullPathName()}, juce::ChildProcess::wantStdOut));
            // The output is read to its end before the exit code is asked for: the code is settled
            // once the child has finished, and a child facing a full pipe would wait for its
            // reader.
            const auto output = reader.readAllProcessOutput();
            ASSERT_EQ (reader.getExitCode(), 0u) << output;

            auto lines = juce::StringArray::fromLines (output.trim());
            // A good run prints at least four lines: file, name, tempo and end. The fixed indexes
            // below rely on that, so shorter output has to stop here.
            ASSERT_GE (lines.size(), 4);
            EXPECT_EQ (lines[0], "file 1 1 960");
            EXPECT_EQ (lines[1], "name 0 BLYX_bassline");
            EXPECT_EQ (lines[2], "tempo 0 " + juce::String (c.tempo));
            EXPECT_EQ (lines[lines.size() - 1], "end " + juce::String (c.pattern.totalTicks));

            std::vector<juce::StringArray> events;
            // Skips the three heading lines and leaves out the end line. The failure message below
            // adds 3 to get back to the line in question.
            for (int i = 3; i < lines.size() - 1; ++i)
                events.push_back (juce::StringArray::fromTokens (lines[i], " ", ""));

            std::vector<ReadNote> notes;
            for (size_t i = 0; i < events.size(); ++i)
            {
                ASSERT_TRUE (events[i][0] == "on" || events[i][0] == "off") << lines[(int) i + 3];
                if (events[i][0] != "on")
                    continue;
                const int pitch = events[i][2].getIntValue();
                // Stays -1 if no note-off follows, so a hanging note fails the comparison. The
                // search takes the first later "off" of the same pitch, which pairs correctly as
                // long as notes of one pitch do not overlap in the file.
                int end = -1;
                for (size_t j = i + 1; j < events.size() && end < 0; ++j)
                    if (events[j][0] == "off" && events[j][2].getIntValue() == pitch)
                        end = events[j][1].getIntValue();
                notes.push_back ({events[i][1].getIntValue(), end, pitch, events[i][3].getIntValue()});
            }
            EXPECT_EQ (notes, c.expected);
        }
    }

    TEST (MidiExport, AFileOfTheSameNameIsReplacedNotAppendedTo)
    {
        ScratchFolder scratch;
        const auto file = scratch.folder.getChildFile ("BLYX C minor 1bar 7.mid");
        const auto single = patternOf ({note (0, 228, 36)});

        std::vector<GeneratedNote> many;
        for (int i = 0; i < 16; ++i)
            many.push_back (note (i * 240, 100, 36 + i));

        // Three contents go to one name in turn: 17 * 50 = 850 bytes of text, a file of sixteen
        // notes, then the single note of 60 bytes. An old tail left in place would make the final
        // size larger than 60.
        ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("older and longer ", 50)));
        ASSERT_TRUE (writeMidiFile (patternOf (many), file, 126.0));
        ASSERT_TRUE (writeMidiFile (single, file, 126.0));

        EXPECT_EQ (file.getSize(), 60);
        EXPECT_EQ (fileBytes (file)[0], 'M');
        // A single entry means that the writer left no temporary file beside the target.
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    // A write cut short (here by a file size limit) returns false and leaves the previous
    // file as it was, with no half-written sibling beside it.
    TEST (MidiExport, AFailedWriteLeavesThePreviousFile)
    {
        ScratchFolder scratch;
        const auto file = scratch.folder.getChildFile ("kept.mid");
        ASSERT_TRUE (file.replaceWithText ("previous"));

        // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With
        // the signal ignored, the write call returns an error instead, and that error is what the
        // export code has to handle.
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit oldLimit{};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &oldLimit), 0);
        rlimit small = oldLimit;
        // Thirty bytes is half of the 60-byte file, so the write breaks off in the middle. The
        // soft limit alone is lowered, because an ordinary user may raise it again, whereas a
        // lowered hard limit would stay.
        small.rlim_cur = 30;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);

        const bool written = writeMidiFile (patternOf ({note (0, 228, 36)}), file, 126.0);

        ::setrlimit (RLIMIT_FSIZE, &oldLimit);
        // Limit and handler go back before the checks run, since both hold for the whole process
        // and would also affect a test log written to a file and the tests that follow.
        std::signal (SIGXFSZ, oldHandler);

        EXPECT_FALSE (written);
        EXPECT_EQ (file.loadFileAsString(), "previous");
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    TEST (MidiExport, TargetsThatCannotTakeAFileAreRefused)
    {
        ScratchFolder scratch;
        const auto folderInTheWay = scratch.folder.getChildFile ("taken.mid");
        ASSERT_TRUE (folderInTheWay.createDirectory());
        const auto pattern = patternOf ({note (0, 228, 36)});

        EXPECT_FALSE (writeMidiFile (pattern, folderInTheWay, 126.0));
        EXPECT_TRUE (folderInTheWay.isDirectory());
        // The missing parent must not be created on the way either, which the count of one entry
        // at the end confirms.
        EXPECT_FALSE (writeMidiFile (pattern, scratch.folder.getChildFile ("missing/a.mid"), 126.0));
        EXPECT_FALSE (writeMidiFile (pattern, juce::File(), 126.0));
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    // The runtime folder is taken only when it is a real folder of this user with mode 0700, as
    // the XDG rules require; otherwise the folder named for the uid in the temporary folder.
    TEST (MidiExport, ExportFolderIsPrivateToTheUser)
    {
        ExportPlaces places;
        const auto& scratch = places.scratch;
        const auto own = scratch.folder.getChildFile ("own");
        const auto open = scratch.folder.getChildFile ("open to others");
        const auto aFile = scratch.folder.getChildFile ("a file");
        const auto link = scratch.folder.getChildFile ("link");
        const auto foreign = scratch.folder.getChildFile ("foreign");
        ASSERT_TRUE (own.createDirectory());
        // createDirectory() leaves the mode to the umask, so chmod sets the exact bits that the
        // rule looks at. The 0711 used below gives others no more than the right to pass through,
        // and that is already enough for a refusal.
        ASSERT_EQ (::chmod (own.getFullPathName().toRawUTF8(), 0700), 0);
        ASSERT_TRUE (open.createDirectory());
        ASSERT_EQ (::chmod (open.getFullPathName().toRawUTF8(), 0711), 0);
        ASSERT_TRUE (aFile.replaceWithText ("x"));
        ASSERT_TRUE (own.createSymbolicLink (link, true));
        ASSERT_TRUE (foreign.createDirectory());
        ::chmod (foreign.getFullPathName().toRawUTF8(), 0700);
        // Stays false without root, and also where chown fails for root, as it can in a container.
        // The foreign case is then skipped.
        const bool foreignOwned = isRoot() && ::chown (foreign.getFullPathName().toRawUTF8(), 65534, 65534) == 0;

        const auto fallback = places.temporaryFolder();

        struct Case
        {
            const char* name;
            juce::String xdg;
            bool unset;
            juce::File expected;
            bool needsForeign;
        };
        // lstat() on a path with a trailing slash follows a symbolic link, so "link/" looks like
        // the real folder behind it; that is why this spelling has its own row beside the plain
        // link. A relative value is ignored, as the XDG rules ask, so "own" does not lead to the
        // folder of that name.
        const Case cases[] = {
            {"unset", {}, true, fallback, false},
            {"empty", "", false, fallback, false},
            {"own folder", own.getFullPathName(), false, own.getChildFile ("BLYX"), false},
            {"own folder, trailing slash", own.getFullPathName() + "/", false, own.getChildFile ("BLYX"), false},
            {"own folder open to others", open.getFullPathName(), false, fallback, false},
            {"a file", aFile.getFullPathName(), false, fallback, false},
            {"a symbolic link", link.getFullPathName(), false, fallback, false},
            {"a symbolic link, trailing slash", link.getFullPathName() + "/", false, fallback, false},
            {"missing", scratch.folder.getChildFile ("none").getFullPathName(), false, fallback, false},
            {"relative", "own", false, fallback, false},
            {"another user's folder", foreign.getFullPathName(), false, fallback, true},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            if (c.needsForeign && ! foreignOwned)
                continue; // only root can give a folder away
            // The unset flag passes a null pointer in place of the text. The setting ends with the
            // loop round, so no value carries over to the next row.
            ScopedEnvironment env ("XDG_RUNTIME_DIR", c.unset ? nullptr : c.xdg.toRawUTF8());
            EXPECT_EQ (exportFolder().getFullPathName(), c.expected.getFullPathName());
        }
        EXPECT_FALSE (own.getChildFile ("BLYX").exists()); // a lookup creates nothing
        EXPECT_FALSE (fallback.exists());
    }

    // lstat() reports on a link itself, not on its target. The mask 07777 keeps the set-id and
    // sticky bits, so a stray one spoils the comparison with 0700. A failed lookup gives 0, which
    // cannot pass for 0700 either.
    mode_t modeOf (const juce::File& f)
    {
        struct stat info;
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    TEST (MidiExport, EnsuringTheFolderMakesItPrivate)
    {
        // mkdir with mode 0700 under umask 0177 yields 0700 & ~0177 = 0600, a folder its owner
        // cannot enter, so asking for the right mode at creation is not enough. With umask 0
        // nothing is masked, and a folder made with the usual 0777 would be open to everyone.
        for (const mode_t mask : {(mode_t) 0022, (mode_t) 0, (mode_t) 0177})
        {
            SCOPED_TRACE ((int) mask);
            ScratchFolder scratch;
            ScopedEnvironment env ("XDG_RUNTIME_DIR", scratch.folder.getFullPathName().toRawUTF8());
            // Declared last, so the scratch folder is made before the mask changes and, as
            // destructors run in reverse order, the old mask is back before that folder is
            // cleared.
            ScopedUmask umask (mask);

            ASSERT_TRUE (ensureExportFolder());
            EXPECT_TRUE (scratch.folder.getChildFile ("BLYX").isDirectory());
            EXPECT_EQ (modeOf (scratch.folder.getChildFile ("BLYX")), (mode_t) 0700);
            EXPECT_TRUE (ensureExportFolder()); // and again once it exists
        }

        ScratchFolder scratch;
        ScopedEnvironment env ("XDG_RUNTIME_DIR", scratch.folder.getFullPathName().toRawUTF8());
        const auto existing = scratch.folder.getChildFile ("BLYX");
        ASSERT_TRUE (existing.createDirectory());
        ::chmod (existing.getFullPathName().toRawUTF8(), 0777);
        // Inside the runtime folder, which others cannot enter, the user's own folder with loose
        // bits is tightened from 0777 to 0700 and used. In the shared temporary folder such a
        // folder is refused instead, as a later test shows.
        EXPECT_TRUE (ensureExportFolder());
        EXPECT_EQ (modeOf (existing), (mode_t) 0700);
    }

    // A folder at `place` holding an old copy of the user's precious file.
    bool plantOwnFolder (const juce::File& place, const juce::File& elsewhere)
    {
        // `elsewhere` must already hold precious.mid; otherwise the copy fails and the plant
        // reports false.
        const auto old = place.getChildFile ("precious.mid");
        if (! place.createDirectory() || ! elsewhere.getChildFile ("precious.mid").copyFileTo (old))
            return false;
        // Set after the copy, so that the age belongs to the finished file. Five hours is past the
        // one-hour limit, which makes this a file that a clean-up reaching it would delete.
        return old.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (5));
    }

    bool plantForeignFolder (const juce::File& place, const juce::File& elsewhere)
    {
        // The folder is filled first and given away last. Ownership of the folder itself changes,
        // not that of the file in it.
        return plantOwnFolder (place, elsewhere) && ::chown (place.getFullPathName().toRawUTF8(), 65534, 65534) == 0;
    }

    // A name planted where the folder should be is never used: not created through, not
    // written to, not cleaned.
    TEST (MidiExport, APlantedExportFolderIsRefused)
    {
        struct Case
        {
            const char* name;
            // Plants something at `place`; an old export reachable through it must survive.
            std::function<bool (const juce::File& place, const juce::File& elsewhere)> plant;
            bool needsRoot;
        };
        const Case cases[] = {
            {"symbolic link", [] (const juce::File& place, const juce::File& elsewhere)
             { return elsewhere.createSymbolicLink (place, true); },
             false},
            {"a file", [] (const juce::File& place, const juce::File&)
             { return place.replaceWithText ("x"); },
             false},
            {"another user's folder", plantForeignFolder, true},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            if (c.needsRoot && ! isRoot())
                continue; // only root can give a folder away

            ExportPlaces places;
            const auto runtime = places.scratch.folder.getChildFile ("run");
            const auto elsewhere = places.scratch.folder.getChildFile ("music");
            ASSERT_TRUE (runtime.createDirectory());
            ASSERT_EQ (::chmod (runtime.getFullPathName().toRawUTF8(), 0700), 0);
            ASSERT_TRUE (elsewhere.createDirectory());
            const auto precious = elsewhere.getChildFile ("precious.mid");
            ASSERT_TRUE (precious.replaceWithText ("mine"));
            ASSERT_TRUE (precious.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (5)));

            ScopedEnvironment env ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8());
            // The lookup names the place without making it, so the name is still free for the
            // plant.
            const auto place = exportFolder();
            ASSERT_EQ (place, runtime.getChildFile ("BLYX"));
            ASSERT_TRUE (c.plant (place, elsewhere));

            // isDirectory() looks through a link. In the link row the victim is therefore the
            // precious file reached by way of the link, in the foreign folder it is the copy
            // inside, and in the plain file row it is the original.
            const auto victim = place.isDirectory() ? place.getChildFile ("precious.mid") : precious;
            ASSERT_TRUE (victim.existsAsFile());

            // The next place is taken instead, and only that one is written to.
            EXPECT_TRUE (ensureExportFolder());
            EXPECT_EQ (exportFolder(), places.temporaryFolder());
            // The victim is five hours old, so this call would delete it if it worked on the
            // planted folder.
            removeStaleExports();
            const auto written = writeExport (patternOf ({note (0, 228, 36)}), "BLYX C minor 1bar 7.mid", 126.0);
            EXPECT_EQ (written.file, places.temporaryFolder().getChildFile ("BLYX C minor 1bar 7.mid"));
            EXPECT_TRUE (written.file.existsAsFile());
            EXPECT_TRUE (victim.existsAsFile());
            EXPECT_TRUE (precious.existsAsFile());
            // An export written through the link would show up here as a second entry.
            EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        }
    }

    TEST (MidiExport, ExportsOlderThanAnHourAreRemoved)
    {
        ScratchFolder scratch;
        ScopedEnvironment env ("XDG_RUNTIME_DIR", scratch.folder.getFullPathName().toRawUTF8());
        ASSERT_TRUE (ensureExportFolder());
        const auto folder = exportFolder();
        const auto now = juce::Time::getCurrentTime();

        struct Case
        {
            const char* name;
            juce::RelativeTime age;
            bool isFolder;
            bool kept;
        };
        // 3601 seconds is one second past the limit, and 59 minutes is just short of it. Age is
        // not enough by itself: the name must end in .mid, so old.midi stays although a drop would
        // accept that ending.
        const Case cases[] = {
            {"old.mid", juce::RelativeTime::seconds (3601), false, false},
            {"days old.mid", juce::RelativeTime::days (3), false, false},
            {"recent.mid", juce::RelativeTime::minutes (59), false, true},
            {"fresh.mid", juce::RelativeTime::seconds (0), false, true},
            {"old.txt", juce::RelativeTime::hours (2), false, true},
            {"old.midi", juce::RelativeTime::hours (2), false, true},
            {"folder.mid", juce::RelativeTime::hours (2), true, true},
        };

        for (const auto& c : cases)
        {
            const auto f = folder.getChildFile (c.name);
            ASSERT_TRUE (c.isFolder ? f.createDirectory().wasOk() : f.replaceWithText ("x"));
            // Writing the content sets the time to the present, so the age has to be applied
            // afterwards.
            ASSERT_TRUE (f.setLastModificationTime (now - c.age));
        }
        // inner.mid has both the ending and the age for removal but lies one level down, so it
        // would vanish if the clean-up went into subfolders.
        const auto inner = folder.getChildFile ("folder.mid").getChildFile ("inner.mid");
        ASSERT_TRUE (inner.replaceWithText ("x"));
        ASSERT_TRUE (inner.setLastModificationTime (now - juce::RelativeTime::hours (2)));

        removeStaleExports();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            EXPECT_EQ (folder.getChildFile (c.name).exists(), c.kept);
        }
        EXPECT_TRUE (inner.existsAsFile());
    }

    TEST (MidiExport, NoExportFolderMeansNothingToRemove)
    {
        ScratchFolder scratch;
        ScopedEnvironment env ("XDG_RUNTIME_DIR", scratch.folder.getFullPathName().toRawUTF8());
        // Clearing up must put up with a missing folder, and must not create one just to look
        // inside it.
        removeStaleExports();
        EXPECT_FALSE (exportFolder().exists());
    }

    mode_t modeOf (const juce::File& f);

    // What a folder holds, to the byte and the second: names, contents and times.
    juce::StringArray describe (const juce::File& folder)
    {
        juce::StringArray lines;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            lines.add (f.getFileName() + " " + f.loadFileAsString() + " " + juce::String (f.getLastModificationTime().toMilliseconds() / 1000));
        // A directory lists its entries in no fixed order, so without the sort two descriptions of
        // an unchanged folder could differ.
        lines.sort (false);
        return lines;
    }

    // Old MIDI files of the user's own, somewhere else: what a swapped or planted name would reach.
    juce::File makeDecoy (const juce::File& folder, int count)
    {
        folder.createDirectory();
        for (int i = 0; i < count; ++i)
        {
            // plantOwnFolder() copies precious.mid by name, so a decoy passed to it needs a count
            // of at least 1. The other files are numbered from "song 1.mid".
            const auto f = folder.getChildFile (i == 0 ? juce::String ("precious.mid") : "song " + juce::String (i) + ".mid");
            f.replaceWithText ("mine " + juce::String (i));
            f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (5));
        }
        return folder;
    }

    // With the name in the temporary folder taken by someone else, exports go to a private
    // folder in the user's cache folder, every missing part of it made with mode 0700.
    TEST (MidiExport, ATakenTemporaryFolderGivesWayToTheCache)
    {
        struct Case
        {
            const char* name;
            std::function<bool (const juce::File& place, const juce::File& decoy)> plant;
            const char* cacheHome; // XDG_CACHE_HOME below the scratch folder; "" for unset
            bool relativeCacheHome;
            bool needsRoot;
        };
        const Case cases[] = {
            {"symbolic link", [] (const juce::File& place, const juce::File& decoy)
             { return decoy.createSymbolicLink (place, true); },
             "", false, false},
            {"a file", [] (const juce::File& place, const juce::File&)
             { return place.replaceWithText ("x"); },
             "", false, false},
            {"another user's folder", plantForeignFolder, "", false, true},
            // Someone who may rename in the temporary folder could have moved a folder of the
            // user's own there.
            {"the user's own folder open to others", [] (const juce::File& place, const juce::File& decoy)
             { return plantOwnFolder (place, decoy) && ::chmod (place.getFullPathName().toRawUTF8(), 0755) == 0; },
             "", false, false},
            {"a file, cache home set", [] (const juce::File& place, const juce::File&)
             { return place.replaceWithText ("x"); },
             "cache home/deep", false, false},
            {"a file, relative cache home", [] (const juce::File& place, const juce::File&)
             { return place.replaceWithText ("x"); },
             "cache home", true, false},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            if (c.needsRoot && ! isRoot())
                continue; // only root can give a folder away

            ExportPlaces places;
            const auto decoy = makeDecoy (places.scratch.folder.getChildFile ("music"), 3);
            const auto before = describe (decoy);
            ASSERT_TRUE (c.plant (places.temporaryFolder(), decoy));

            const auto cacheHome = places.scratch.folder.getChildFile (c.cacheHome);
            const juce::String cacheValue = c.relativeCacheHome ? juce::String (c.cacheHome) : cacheHome.getFullPathName();
            ScopedEnvironment env ("XDG_CACHE_HOME", juce::String (c.cacheHome).isEmpty() ? nullptr : cacheValue.toRawUTF8());
            // Works out the expected place by the XDG rule: a relative XDG_CACHE_HOME counts as
            // unset, and both lead to .cache in the home folder. With "cache home/deep" two levels
            // above BLYX are missing and have to be made as well.
            const auto cacheBase = juce::String (c.cacheHome).isEmpty() || c.relativeCacheHome ? places.home.getChildFile (".cache") : cacheHome;
            const auto expected = cacheBase.getChildFile ("BLYX/exports");

            EXPECT_EQ (exportFolder(), expected);
            EXPECT_FALSE (cacheBase.exists()); // a lookup creates nothing
            EXPECT_TRUE (exportFolderCandidates().contains (expected));
            // The refused temporary folder remains a candidate, so a MIDI file below it is still
            // turned away as a drop even though exports now go elsewhere.
            EXPECT_TRUE (exportFolderCandidates().contains (places.temporaryFolder()));

            const auto written = writeExport (patternOf ({note (0, 228, 36)}), "BLYX C minor 1bar 7.mid", 126.0);
            EXPECT_FALSE (written.noFolder);
            EXPECT_EQ (written.file, expected.getChildFile ("BLYX C minor 1bar 7.mid"));
            EXPECT_EQ (written.file.getSize(), 60);
            for (const auto& made : {cacheBase, cacheBase.getChildFile ("BLYX"), expected})
                EXPECT_EQ (modeOf (made), (mode_t) 0700) << made.getFullPathName();
            // A second call has to accept the folders that the export has just made, not take them
            // for planted ones.
            EXPECT_TRUE (ensureExportFolder());
            EXPECT_EQ (describe (decoy), before);
            // Holds for the rows that plant a real folder. isDirectory() is also true for a link
            // to a folder, hence the second condition. The single entry shows that the refused
            // folder neither lost its old file nor gained an export.
            if (places.temporaryFolder().isDirectory() && ! places.temporaryFolder().isSymbolicLink())
            {
                EXPECT_TRUE (places.temporaryFolder().getChildFile ("precious.mid").existsAsFile());
                EXPECT_EQ (places.temporaryFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
            }
        }
    }

    // When no place at all can be had, nothing is written anywhere and the caller hears of it.
    TEST (MidiExport, WithNoFolderAtAllNothingIsWrittenAndTheCallerIsTold)
    {
        struct Case
        {
            const char* name;
            // Spoils the cache place, given the home folder and the decoy.
            std::function<bool (const juce::File& home, const juce::File& decoy)> spoil;
            bool needsRoot;
        };
        // The rows break the path at .cache, at BLYX and at exports. Checking the last level alone
        // would let a link at BLYX lead the new folder and the export into the decoy.
        const Case cases[] = {
            {"cache folder is a file", [] (const juce::File& home, const juce::File&)
             { return home.getChildFile (".cache").replaceWithText ("x"); },
             false},
            {"BLYX in the cache is a link", [] (const juce::File& home, const juce::File& decoy)
             { return home.getChildFile (".cache").createDirectory().wasOk() && decoy.createSymbolicLink (home.getChildFile (".cache/BLYX"), true); },
             false},
            {"exports in the cache is a link", [] (const juce::File& home, const juce::File& decoy)
             { return home.getChildFile (".cache/BLYX").createDirectory().wasOk() && decoy.createSymbolicLink (home.getChildFile (".cache/BLYX/exports"), true); },
             false},
            {"BLYX in the cache is another user's", [] (const juce::File& home, const juce::File& decoy)
             { return home.getChildFile (".cache").createDirectory().wasOk() && plantForeignFolder (home.getChildFile (".cache/BLYX"), decoy); },
             true},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            if (c.needsRoot && ! isRoot())
                continue; // only root can give a folder away

            ExportPlaces places;
            const auto decoy = makeDecoy (places.scratch.folder.getChildFile ("music"), 3);
            // With the temporary folder's name taken by a link, the cache is the last place left,
            // and spoiling it leaves none.
            ASSERT_TRUE (decoy.createSymbolicLink (places.temporaryFolder(), true));
            ASSERT_TRUE (c.spoil (places.home, decoy));
            const auto before = describe (decoy);

            EXPECT_FALSE (ensureExportFolder());
            EXPECT_EQ (exportFolder(), juce::File());
            // With no folder to be had this must do nothing; in particular, it must not treat the
            // empty path as a place to clear.
            removeStaleExports();
            const auto written = writeExport (patternOf ({note (0, 228, 36)}), "BLYX C minor 1bar 7.mid", 126.0);
            EXPECT_TRUE (written.noFolder);
            EXPECT_EQ (written.file, juce::File());
            EXPECT_EQ (describe (decoy), before);
        }
    }

    // A window that stays open clears old exports as it writes new ones, but lists the folder
    // no more than once a minute.
    TEST (MidiExport, ExportsClearOldOnesAtMostOnceAMinute)
    {
        ExportPlaces places;
        const auto now = juce::Time::getCurrentTime();
        // The clock starts from the same `now` that the file ages are measured from, so the
        // table's seconds and the age of old.mid share one zero point.
        ScopedExportClock clock (now.toMilliseconds());
        ASSERT_TRUE (ensureExportFolder());
        // This clear-up starts the minute. The seconds in the table count from it, and the result
        // does not depend on when an earlier test last cleared up.
        removeStaleExports(); // as the window opens
        const auto folder = exportFolder();
        ASSERT_EQ (folder, places.temporaryFolder());

        struct Case
        {
            juce::int64 secondsSinceOpening;
            bool clears;
        };
        // The rows depend on their order, as the minute runs from the latest clear-up. 60 clears,
        // so 119 is 59 seconds later and does not, while 120 does. After 3000 the jump back to 10
        // clears at once, and 20 is then ten seconds after that one.
        const Case cases[] = {{1, false}, {30, false}, {59, false}, {60, true}, {61, false}, {119, false}, {120, true}, {3000, true},
                              // A clock set back does not hold the clear-up off for as long.
                              {10, true},
                              {20, false}};

        int exportNumber = 0;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.secondsSinceOpening);
            // The old file is made anew in each round, because a round that clears has removed it.
            const auto old = folder.getChildFile ("old.mid");
            ASSERT_TRUE (old.replaceWithText ("x"));
            ASSERT_TRUE (old.setLastModificationTime (now - juce::RelativeTime::hours (2)));

            clock.nowMs = now.toMilliseconds() + c.secondsSinceOpening * 1000;
            const auto name = "BLYX C minor 1bar " + juce::String (++exportNumber) + ".mid";
            const auto written = writeExport (patternOf ({note (0, 228, 36)}), name, 126.0);

            ASSERT_EQ (written.file, folder.getChildFile (name));
            EXPECT_TRUE (written.file.existsAsFile());
            EXPECT_EQ (old.exists(), ! c.clears);
        }
        // Every export of this window is younger than an hour, so all of them are kept.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "BLYX*.mid"), exportNumber);
    }

    // Another user who may write to the folder's parent swaps the folder for a link to the
    // user's own old MIDI files and back, over and over, while the window exports and clears
    // up: nothing behind the link is deleted, written or changed.
    TEST (MidiExport, AFolderSwappedForALinkMeanwhileLosesAndGainsNothingOutsideIt)
    {
        ExportPlaces places;
        const auto decoy = makeDecoy (places.scratch.folder.getChildFile ("music"), 20);
        const auto before = describe (decoy);
        ASSERT_TRUE (ensureExportFolder());
        const auto folder = places.temporaryFolder();
        ASSERT_EQ (exportFolder(), folder);
        const auto link = places.temp.getChildFile ("swap");
        ASSERT_TRUE (decoy.createSymbolicLink (link, true));

        // The strings are built before fork(), because making them may allocate, and after a fork
        // the heap may be left locked by a thread that does not exist in the child.
        const auto folderPath = folder.getFullPathName().toStdString();
        const auto linkPath = link.getFullPathName().toStdString();
        const pid_t swapper = ::fork();
        ASSERT_GE (swapper, 0);
        // RENAME_EXCHANGE swaps two names in one step, so the export folder's name leads by turns
        // to the real folder and to the link, with no moment in which it is absent. The child
        // leaves through _exit(), which runs no destructors and no exit handlers; a normal return
        // would clear the parent's scratch folder and carry on with the tests.
        if (swapper == 0)
        {
            // Only system calls after fork(); the parent ends this loop long before its bound.
            for (long i = 0; i < 100000000L; ++i)
                if (::renameat2 (AT_FDCWD, folderPath.c_str(), AT_FDCWD, linkPath.c_str(), RENAME_EXCHANGE) != 0 && ::rename (folderPath.c_str(), linkPath.c_str()) != 0)
                    ::rename (linkPath.c_str(), folderPath.c_str());
            ::_exit (0);
        }

        ScopedExportClock clock (juce::Time::currentTimeMillis());
        int written = 0;
        for (int i = 0; i < 400; ++i)
        {
            // Past the minute every time, so every export clears up first too.
            clock.nowMs += 61 * 1000;
            // Seven names are used in turn, so later rounds also write over earlier exports and
            // not just to new names.
            const auto name = "BLYX C minor 1bar " + juce::String (i % 7) + ".mid";
            written += writeExport (patternOf ({note (0, 228, 36)}), name, 126.0).file != juce::File() ? 1 : 0;
            // Called apart from the export as well, so that a swap can also fall between the steps
            // of these two functions when they run alone.
            ensureExportFolder();
            removeStaleExports();
        }

        ::kill (swapper, SIGKILL);
        // The child is ended and reaped before the comparison. Swaps still going on would disturb
        // the checks and the clearing of the scratch folder at the end of the test.
        int status = 0;
        ::waitpid (swapper, &status, 0);

        EXPECT_EQ (describe (decoy), before);
        EXPECT_EQ (written, 400); // a refused folder gives way to the cache, never to nothing
    }

    TEST (MidiExport, DragPathsAreEscapedFileUrls)
    {
        // A blank becomes %20, # becomes %23 and % becomes %25, so "#1 %2" turns into
        // "%231%20%252". Left as it is, the # would begin a URL fragment and cut the name short.
        // The slashes stay, as they separate the folders.
        const juce::File file ("/tmp/BLYX x/a b#1 %2.mid");
        const auto path = dragPathFor (file);
        EXPECT_EQ (path, "file:///tmp/BLYX%20x/a%20b%231%20%252.mid");
        // The way back matters too: whoever receives the drag decodes the URL and must arrive at
        // the same file.
        EXPECT_EQ (juce::URL (path).getLocalFile(), file);
    }

    TEST (MidiExport, OnlyAnExistingFileIsDraggedOut)
    {
        ScratchFolder scratch;
        const auto file = scratch.folder.getChildFile ("BLYX C minor 1bar 7.mid");
        ASSERT_TRUE (writeMidiFile (patternOf ({note (0, 228, 36)}), file, 126.0));

        // The recorder has to exist before dragFileOut() is called. It lists the drags with their
        // paths and keeps the callback, so the test decides when a drag ends.
        test::DragRecorder recorder;
        int finished = 0;
        const auto count = [&finished]
        { ++finished; };

        EXPECT_FALSE (dragFileOut (juce::File(), count));
        EXPECT_FALSE (dragFileOut (scratch.folder.getChildFile ("missing.mid"), count));
        EXPECT_FALSE (dragFileOut (scratch.folder, count));
        EXPECT_TRUE (recorder.drags.empty());

        ASSERT_TRUE (dragFileOut (file, count));
        ASSERT_EQ (recorder.drags.size(), 1u);
        EXPECT_EQ (recorder.drags[0].paths, juce::StringArray (dragPathFor (file)));
        // Still 0 after three refusals and one started drag: a refused drag does not report an
        // end, and a started one reports it when it is over, not when it begins.
        EXPECT_EQ (finished, 0);
        recorder.drags[0].onFinished();
        EXPECT_EQ (finished, 1);
    }
} // namespace
