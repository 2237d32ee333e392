/*
 * Checks how MIDI data becomes a source model: notes are collected from the tracks, paired with
 * their ends, and laid on a grid of sixteenths covering one, two or four bars. Most tests build a
 * small file in memory, as note lists or raw bytes, and send it through the same stream loader
 * that parses and analyses it; a few call the collecting step directly to see lengths in ticks.
 * The last tests use real files, pipes and links in a temporary folder, where a load must neither
 * block nor accept the wrong kind of file.
 */
#include "generator/MidiAnalysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if JUCE_LINUX
#include <atomic>
#include <sys/syscall.h>
#include <thread>
#ifndef RENAME_EXCHANGE
// Filled in with the kernel's value where the C library's headers lack the name; the exchange test
// calls renameat2 through syscall, so it needs only this flag.
#define RENAME_EXCHANGE (1 << 1)
#endif
#endif

using namespace blyx;

namespace
{
    // Negative, so it can't be mistaken for a length: 0 is a real case, a note-off on the same
    // tick as its note-on.
    constexpr double noNoteOff = -1.0;

    // Start and length are in the file's ticks, not in steps. The defaults let a table row give
    // only the first three numbers.
    struct FileNote
    {
        double start;
        double length; // noNoteOff: the note-on stays unmatched
        int note;
        int velocity = 100;
        int channel = 1;
    };

    // Notes may come in any order, since addEvent sorts by time. Events at equal times keep the
    // order they were added in, so a note of length 0 has its note-off right after its note-on.
    juce::MidiMessageSequence trackOf (const std::vector<FileNote>& notes)
    {
        juce::MidiMessageSequence track;
        for (const auto& n : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (n.channel, n.note, static_cast<juce::uint8> (n.velocity)), n.start);
            if (n.length != noNoteOff)
                track.addEvent (juce::MidiMessage::noteOff (n.channel, n.note), n.start + n.length);
        }
        return track;
    }

    juce::MemoryBlock bytesOf (const juce::MidiFile& file)
    {
        juce::MemoryOutputStream out;
        file.writeTo (out);
        return out.getMemoryBlock();
    }

    // Goes through the written file format rather than handing over the MidiFile, so that the
    // loader's parsing is tested along with the analysis.
    juce::MemoryBlock midiBytes (const std::vector<FileNote>& notes, int ticksPerQuarter = 960)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (trackOf (notes));
        return bytesOf (file);
    }

    // The stream reads the caller's block without copying it, which is enough because the model is
    // complete before the call returns. The name given here is expected back even from a model
    // that is not valid.
    SourceModel analyse (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream in (bytes, false);
        return loadSourceModel (in, "Dropped");
    }

    // A file written byte by byte, for what juce::MidiFile would not write.
    juce::MemoryBlock rawMidiFile (int timeFormat, const std::vector<juce::uint8>& track)
    {
        juce::MemoryOutputStream out;
        // The header chunk holds six bytes: format 0, one track and the time format, all
        // big-endian as the file format demands. The track bytes go in unchanged, so the caller
        // supplies the delta times and the end-of-track event.
        out.write ("MThd", 4);
        out.writeIntBigEndian (6);
        out.writeShortBigEndian (0);
        out.writeShortBigEndian (1);
        out.writeShortBigEndian (static_cast<short> (timeFormat));
        out.write ("MTrk", 4);
        out.writeIntBigEndian (static_cast<int> (track.size()));
        out.write (track.data(), track.size());
        return out.getMemoryBlock();
    }

    // Comparing text instead of vectors makes a failure show both note lists in full, for example
    // "(0,1,45,100)(4,2,48,90)".
    std::string describe (const std::vector<SourceNote>& notes)
    {
        std::string text;
        for (const auto& n : notes)
            text += "(" + std::to_string (n.step) + "," + std::to_string (n.length) + "," + std::to_string (n.note) + ","
                    + std::to_string (n.velocity) + ")";
        return text;
    }
} // namespace

TEST (MidiAnalysis, LaysFileNotesOnTheGrid)
{
    struct Case
    {
        const char* name;
        std::vector<FileNote> notes;
        // Fixes the grid: a sixteenth is a quarter of this, so 960 gives steps of 240 ticks and
        // bars of 3840.
        int ticksPerQuarter;
        int bars;
        // Step, length, note and velocity, with steps counted from the start of the bar that holds
        // the first note.
        std::vector<SourceNote> expected;
    };
    // In the first row bar 3 starts at tick 7680, so 8640 is 960 ticks in, or step 4, and 480
    // ticks last 2 steps. At 30000 ticks per quarter a bar is 120000: an end at 120005 still
    // counts as one bar, while 127500 is a full step over and makes two. Tick 3720 is step 15.5,
    // which rounds to 16 and falls outside a single bar. In the last row 5000 ticks are 20.8 steps
    // and become 21, and 119 ticks round to 0 but are raised to 1.
    const Case cases[] = {
        { "first note in bar 3",
          { { 7680, 240, 45 }, { 8640, 480, 48, 90 } },
          960, 1,
          { { 0, 1, 45, 100 }, { 4, 2, 48, 90 } } },
        { "a hair past the bar line stays one bar",
          { { 0, 30000, 45 }, { 90000, 30005, 48 } },
          30000, 1,
          { { 0, 4, 45, 100 }, { 12, 4, 48, 100 } } },
        { "a step past the bar line is two bars",
          { { 0, 30000, 45 }, { 90000, 37500, 48 } },
          30000, 2,
          { { 0, 4, 45, 100 }, { 12, 5, 48, 100 } } },
        { "eight bars read from the first four",
          { { 0, 240, 40 }, { 3840, 240, 41 }, { 7680, 240, 42 }, { 11520, 240, 43 }, { 15360, 240, 44 }, { 26880, 240, 45 } },
          960, 4,
          { { 0, 1, 40, 100 }, { 16, 1, 41, 100 }, { 32, 1, 42, 100 }, { 48, 1, 43, 100 } } },
        { "15.5 steps rounds off the grid",
          { { 0, 240, 45 }, { 3720, 100, 48 } },
          960, 1,
          { { 0, 1, 45, 100 } } },
        { "a chord keeps its lowest note",
          { { 0, 480, 52 }, { 0, 480, 45, 80 }, { 0, 480, 48 }, { 960, 240, 50 } },
          960, 1,
          { { 0, 2, 45, 80 }, { 4, 1, 50, 100 } } },
        { "a note-on without note-off lasts an eighth",
          { { 0, noNoteOff, 45 }, { 960, 240, 48 } },
          960, 1,
          { { 0, 2, 45, 100 }, { 4, 1, 48, 100 } } },
        { "a repeated note-on ends the one before",
          { { 0, noNoteOff, 45 }, { 720, 240, 45, 70 } },
          960, 1,
          { { 0, 3, 45, 100 }, { 3, 1, 45, 70 } } },
        { "channels pair separately",
          { { 0, 960, 45, 100, 1 }, { 240, noNoteOff, 45, 90, 2 } },
          960, 1,
          { { 0, 4, 45, 100 }, { 1, 2, 45, 90 } } },
        { "lengths round and cap at the grid",
          { { 0, 5000, 45 }, { 480, 119, 47 }, { 960, 130, 48 } },
          960, 2,
          { { 0, 21, 45, 100 }, { 2, 0 + 1, 47, 100 }, { 4, 1, 48, 100 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto model = analyse (midiBytes (c.notes, c.ticksPerQuarter));
        EXPECT_TRUE (model.valid);
        EXPECT_EQ (model.name, "Dropped");
        EXPECT_EQ (model.bars, c.bars);
        EXPECT_EQ (describe (model.notes), describe (c.expected));
    }
}

TEST (MidiAnalysis, ReadsTicksPerQuarter)
{
    struct Case
    {
        const char* name;
        int framesPerSecond; // 0: ticks per quarter note instead of SMPTE
        int ticks;
        double expected;
    };
    // With SMPTE the file counts ticks per second, and the expected quarter is half a second, as
    // at 120 beats per minute: 25 x 40 = 1000 ticks a second gives 500. A product of 0 can't serve
    // as a resolution, so it takes the same 960 as a plain 0.
    const Case cases[] = {
        { "960 per quarter", 0, 960, 960.0 },
        { "1 per quarter", 0, 1, 1.0 },
        { "0 per quarter falls back", 0, 0, 960.0 },
        { "SMPTE 25 x 40", 25, 40, 500.0 },
        { "SMPTE 30 x 80", 30, 80, 1200.0 },
        { "SMPTE without subframes falls back", 24, 0, 960.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiFile file;
        if (c.framesPerSecond > 0)
            file.setSmpteTimeFormat (c.framesPerSecond, c.ticks);
        else
            file.setTicksPerQuarterNote (c.ticks);
        // A note without an end, because its length then has to be derived from the resolution
        // under test.
        file.addTrack (trackOf ({ { 0, noNoteOff, 45 } }));

        const auto collected = collectMidiNotes (file);
        EXPECT_EQ (collected.ticksPerQuarter, c.expected);
        ASSERT_EQ (collected.notes.size(), 1u);
        // An unmatched note lasts an eighth, half a quarter: 480 ticks at 960, 250 at 500, and 0.5
        // at 1 tick per quarter, so lengths must not be cut to whole ticks.
        EXPECT_EQ (collected.notes[0].length, c.expected * 0.5);
    }

    // SMPTE 25 x 40 through a file: a sixteenth is 125 ticks.
    juce::MidiFile smpte;
    smpte.setSmpteTimeFormat (25, 40);
    smpte.addTrack (trackOf ({ { 125, 250, 45 }, { 625, 125, 48 } }));
    const auto model = analyse (bytesOf (smpte));
    // Ticks 125 and 625 become steps 1 and 5, and the length of 250 becomes 2 steps.
    EXPECT_EQ (describe (model.notes), describe ({ { 1, 2, 45, 100 }, { 5, 1, 48, 100 } }));
}

TEST (MidiAnalysis, CollectsNoteOnsInOrder)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    // Both tracks list their later note first, and the velocities 1 and 127 are the ends of the
    // range a note-on can have.
    file.addTrack (trackOf ({ { 480, 240, 50, 127 }, { 0, 0, 45, 1 } }));
    file.addTrack (trackOf ({ { 480, 100, 43 }, { 0, 240, 47 } }));

    // A note-off at its note-on's time (kept in that order in memory) gives a sixteenth.
    const auto collected = collectMidiNotes (file);
    ASSERT_EQ (collected.notes.size(), 4u);
    // Notes from all tracks are merged by start time, and equal starts go by pitch, not by track:
    // at tick 480, note 43 of the second track comes before note 50 of the first.
    const double starts[] = { 0, 0, 480, 480 };
    const double lengths[] = { 240, 240, 100, 240 };
    const int notes[] = { 45, 47, 43, 50 };
    const int velocities[] = { 1, 100, 100, 127 };
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE ("note " + std::to_string (i));
        EXPECT_EQ (collected.notes[i].start, starts[i]);
        EXPECT_EQ (collected.notes[i].length, lengths[i]);
        EXPECT_EQ (collected.notes[i].note, notes[i]);
        EXPECT_EQ (collected.notes[i].velocity, velocities[i]);
    }
}

TEST (MidiAnalysis, NotesPairWithinTheirTrack)
{
    // A track holding nothing but a note-off for the pitch that the first track leaves open. If
    // pairing crossed tracks, that note would end here at 240.
    juce::MidiMessageSequence offOnly;
    offOnly.addEvent (juce::MidiMessage::noteOff (1, 45), 240);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (trackOf ({ { 0, noNoteOff, 45 } }));
    file.addTrack (offOnly);
    file.addTrack (trackOf ({ { 960, 720, 45 } }));

    const auto collected = collectMidiNotes (file);
    ASSERT_EQ (collected.notes.size(), 2u);
    // The unmatched default of an eighth at 960 ticks per quarter: neither the stray note-off at
    // 240 nor the third track's note at 960 has ended the note.
    EXPECT_EQ (collected.notes[0].length, 480.0);
    EXPECT_EQ (collected.notes[1].length, 720.0);
}

TEST (MidiAnalysis, AnalysedModelCarriesKeyScaleAndStatistics)
{
    // A minor: A held longest, C and E short.
    const auto model = analyse (midiBytes ({ { 0, 960, 45 }, { 960, 240, 48, 90 }, { 1440, 240, 52, 90 }, { 1920, 960, 45 } }));
    ASSERT_TRUE (model.valid);
    // Pitch class counted from C: note 45 is 3 x 12 + 9.
    EXPECT_EQ (model.key, 9);
    EXPECT_EQ (model.scale, 4);
    EXPECT_EQ (model.lowestNote, 45);
    // One of the four notes starts on step 0.
    EXPECT_FLOAT_EQ (model.stepWeights[0], 0.25f);
    EXPECT_EQ (model.topVelocities, (std::array<int32_t, 4> { 90, 100, 90, 90 }));
    // Bars, key and scale come first, then step, length, note and velocity for each note. Tick
    // 1440 is step 6 and 1920 is step 8.
    EXPECT_EQ (model.toString(), "1|9|4|0,4,45,100|4,1,48,90|6,1,52,90|8,4,45,100");
}

TEST (MidiAnalysis, FilesWithoutALineGiveAnInvalidModel)
{
    // A well-formed file whose only track has a tempo and no notes, so it is turned down for its
    // content and not for its format.
    juce::MidiFile onlyTempo;
    juce::MidiMessageSequence tempoTrack;
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    onlyTempo.addTrack (tempoTrack);

    juce::MemoryBlock garbage;
    // The right first four bytes, so that a check of the chunk name alone would let it pass. The
    // count of 27 leaves out the string's terminating zero.
    garbage.append ("MThd not really a MIDI file", 27);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // A note-on with velocity 0 means note-off in MIDI, so that file has no notes at all. In the
    // last row tick 3720 rounds to step 16 of a one-bar grid, which leaves the grid empty, and a
    // model without notes must not be valid.
    const Case cases[] = {
        { "empty", {} },
        { "garbage", garbage },
        { "no notes", bytesOf (onlyTempo) },
        { "only velocity 0 note-ons", midiBytes ({ { 0, 240, 45, 0 } }) },
        { "the only note rounds off the grid", midiBytes ({ { 3720, 60, 45 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto model = analyse (c.bytes);
        EXPECT_FALSE (model.valid);
        EXPECT_TRUE (model.notes.empty());
        EXPECT_EQ (model.name, "Dropped");
    }
}

TEST (MidiAnalysis, TruncatedFilesNeverCrash)
{
    const auto whole = midiBytes ({ { 0, 240, 45 }, { 480, 240, 48 }, { 960, noNoteOff, 50 } });
    ASSERT_TRUE (analyse (whole).valid);

    // Every cut of the file either reads or is refused, but never reads past its end.
    for (size_t size = 0; size < whole.getSize(); ++size)
    {
        SCOPED_TRACE ("first " + std::to_string (size) + " bytes");
        // A copy of exactly this many bytes, so the rest of the file does not lie behind the cut
        // where an overrun would read plausible data.
        const juce::MemoryBlock cut (whole.getData(), size);
        const auto model = analyse (cut);
        // Validity is left open, as a late cut may still hold complete notes; but a cut can never
        // yield more than the three notes of the whole file.
        EXPECT_LE (model.notes.size(), 3u);
    }
}

TEST (MidiAnalysis, RefusesFilesOverTheSizeLimit)
{
    // The text event only adds bulk. The note stays the same, so the two files differ in validity
    // through their size alone.
    auto fileWithText = [] (size_t textBytes)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::textMetaEvent (1, juce::String::repeatedString ("x", static_cast<int> (textBytes))), 0);
        track.addEvent (juce::MidiMessage::noteOn (1, 45, static_cast<juce::uint8> (100)), 0);
        track.addEvent (juce::MidiMessage::noteOff (1, 45), 240);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        return bytesOf (file);
    };

    const auto small = fileWithText (1000);
    // The text by itself already fills the limit, and the chunk headers and other events push the
    // file over it.
    const auto large = fileWithText (static_cast<size_t> (maxMidiFileBytes));
    ASSERT_GT (large.getSize(), static_cast<size_t> (maxMidiFileBytes));
    EXPECT_TRUE (analyse (small).valid);
    EXPECT_FALSE (analyse (large).valid);
}

TEST (MidiAnalysis, EventsFarOutStayInRange)
{
    // One tick per quarter and deltas of 2^28 - 1 ticks: positions far beyond the int range
    // in sixteenths.
    std::vector<juce::uint8> track { 0x00, 0x90, 45, 100 };
    // Each round adds the longest delta a file can state, followed by an empty text event to carry
    // it. The 64 rounds sum to 17179869120 ticks, which at one tick per quarter is 68719476480
    // sixteenths, against an int maximum of 2147483647.
    for (int i = 0; i < 64; ++i)
        track.insert (track.end(), { 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00 });
    // Ends note 45 out there, starts note 48 on the same tick without an end, and closes the
    // track.
    track.insert (track.end(), { 0x00, 0x80, 45, 0x00, 0x00, 0x90, 48, 100, 0x00, 0xFF, 0x2F, 0x00 });

    const auto farOff = analyse (rawMidiFile (1, track));
    ASSERT_TRUE (farOff.valid);
    EXPECT_EQ (farOff.bars, 4);
    // The length is capped at the grid's 4 x 16 steps, and note 48 starts beyond the grid and is
    // dropped.
    EXPECT_EQ (describe (farOff.notes), describe ({ { 0, 64, 45, 100 } }));

    // The only note far out: the grid starts at its bar.
    std::vector<juce::uint8> lateTrack;
    for (int i = 0; i < 64; ++i)
        lateTrack.insert (lateTrack.end(), { 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00 });
    // The note lasts one tick, which here is a whole quarter.
    lateTrack.insert (lateTrack.end(), { 0x00, 0x90, 45, 100, 0x01, 0x80, 45, 0x00, 0x00, 0xFF, 0x2F, 0x00 });

    const auto late = analyse (rawMidiFile (1, lateTrack));
    ASSERT_TRUE (late.valid);
    // The start, 17179869120 quarters, is a multiple of four and so falls exactly on a bar line.
    // Measured from there the note fits in one bar; measured from tick 0 it would be far off the
    // grid.
    EXPECT_EQ (late.bars, 1);
    ASSERT_EQ (late.notes.size(), 1u);
    EXPECT_EQ (late.notes[0].length, 4);
}

TEST (MidiAnalysis, ManyNotesArePairedInLinearTimeAndAllCount)
{
    // A stuck key repeated on every tick: each note-on ends the one before. Pairing by JUCE's
    // own matcher would shift the whole track once per note.
    constexpr int count = 200000;
    std::vector<juce::uint8> track { 0x00, 0x90, 45, 100 };
    // Running status: the 0x90 of the first event stays in force, so three bytes make a note-on,
    // namely delta 1, note 45 and velocity 100.
    for (int i = 1; i < count; ++i)
        track.insert (track.end(), { 0x01, 45, 100 });
    track.insert (track.end(), { 0x00, 0xFF, 0x2F, 0x00 });
    const auto bytes = rawMidiFile (960, track);

    juce::MemoryInputStream in (bytes, false);
    juce::MidiFile file;
    // Passing false keeps JUCE from matching note-offs while it reads, which leaves the pairing to
    // collectMidiNotes.
    ASSERT_TRUE (file.readFrom (in, false));
    const auto collected = collectMidiNotes (file);
    ASSERT_EQ (collected.notes.size(), static_cast<size_t> (count));
    EXPECT_EQ (collected.notes.front().start, 0.0);
    EXPECT_EQ (collected.notes.front().length, 1.0);
    EXPECT_EQ (collected.notes.back().start, static_cast<double> (count - 1));
    // Nothing follows the last note-on to end it, so it gets the eighth of an unmatched note.
    EXPECT_EQ (collected.notes.back().length, 480.0);

    // The notes reach far past four bars; the first of each of the 64 steps stays.
    const auto model = analyse (bytes);
    ASSERT_TRUE (model.valid);
    EXPECT_EQ (model.bars, 4);
    ASSERT_EQ (model.notes.size(), 64u);
    // One tick is 1/240 of a step and rounds to 0, but a note on the grid lasts at least 1.
    EXPECT_EQ (model.notes[1], (SourceNote { 1, 1, 45, 100 }));
    EXPECT_EQ (model.notes[63], (SourceNote { 63, 1, 45, 100 }));
}

TEST (MidiAnalysis, EveryNoteOfAFileShapesTheGrid)
{
    // However many notes sit on the first tick, the one at tick 4800 still sets the extent
    // (21 sixteenths: two bars) and keeps its place on the grid.
    for (const int atTickZero : { 1, 4096, 5000, 20000 })
    {
        SCOPED_TRACE (atTickZero);
        juce::MidiMessageSequence track;
        // The pitches run from 40 to 99 and then repeat. Every count includes 40, the lowest, so
        // the same note must survive on step 0 in all four cases.
        for (int i = 0; i < atTickZero; ++i)
            track.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 60, static_cast<juce::uint8> (100)), 0);
        // Adding the note-offs in a second loop keeps every addEvent an append. In a shared loop
        // each note-on at 0 would have to be sorted in ahead of all the note-offs already there.
        for (int i = 0; i < atTickZero; ++i)
            track.addEvent (juce::MidiMessage::noteOff (1, 40 + i % 60), 240);
        track.addEvent (juce::MidiMessage::noteOn (1, 45, static_cast<juce::uint8> (100)), 4800);
        track.addEvent (juce::MidiMessage::noteOff (1, 45), 5040);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);

        const auto model = analyse (bytesOf (file));
        ASSERT_TRUE (model.valid);
        EXPECT_EQ (model.bars, 2);
        EXPECT_EQ (describe (model.notes), describe ({ { 0, 1, 40, 100 }, { 20, 1, 45, 100 } }));
    }
}

TEST (MidiAnalysis, OnlyRegularFilesWithinTheSizeLimitAreLoadable)
{
    const auto folder = juce::File::createTempFile ("blyx-midi");
    ASSERT_TRUE (folder.createDirectory());
    const auto line = midiBytes ({ { 0, 240, 45 } });

    const auto regular = folder.getChildFile ("line.mid");
    ASSERT_TRUE (regular.replaceWithData (line.getData(), line.getSize()));
    const auto empty = folder.getChildFile ("empty.mid");
    ASSERT_TRUE (empty.create());
    const auto oneByte = folder.getChildFile ("one.mid");
    ASSERT_TRUE (oneByte.replaceWithText ("x"));
    // Sets the size without writing any data, so the files at the limit have the right length but
    // no MIDI content.
    auto sized = [&folder] (const char* fileName, int64_t size)
    {
        const auto f = folder.getChildFile (fileName);
        f.create();
        std::filesystem::resize_file (f.getFullPathName().toStdString(), static_cast<std::uintmax_t> (size));
        return f;
    };
    const auto atLimit = sized ("limit.mid", maxMidiFileBytes);
    const auto overLimit = sized ("over.mid", maxMidiFileBytes + 1);
    const auto subfolder = folder.getChildFile ("folder.mid");
    ASSERT_TRUE (subfolder.createDirectory());

    struct Case
    {
        juce::File file;
        bool loadable;
    };
    // Loadable is a matter of kind and size, not of content: a single "x" passes. The limit itself
    // is allowed and one byte more is not.
    std::vector<Case> cases = {
        {regular, true},
        {oneByte, true},
        {atLimit, true},
        {empty, false},
        {overLimit, false},
        {subfolder, false},
        {folder.getChildFile ("missing.mid"), false},
        {juce::File(), false},
    };
#if ! JUCE_WINDOWS
    // Named pipes, and symbolic links any user may make, are POSIX's.
    const auto pipe = folder.getChildFile ("pipe.mid");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToLine = folder.getChildFile ("link.mid");
    ASSERT_TRUE (regular.createSymbolicLink (linkToLine, false));
    const auto linkToPipe = folder.getChildFile ("pipelink.mid");
    ASSERT_TRUE (pipe.createSymbolicLink (linkToPipe, false));
    // A link is judged by what it points to, so the one to the file passes and the one to the pipe
    // is refused.
    cases.insert (cases.end(), {{linkToLine, true}, {pipe, false}, {linkToPipe, false}});
    EXPECT_TRUE (loadSourceModel (linkToLine).valid);
#endif
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        EXPECT_EQ (isLoadableMidiFile (c.file), c.loadable);
    }

    EXPECT_TRUE (loadSourceModel (regular).valid);
    folder.deleteRecursively();
}

#if ! JUCE_WINDOWS // named pipes in the file system are POSIX's
TEST (MidiAnalysis, ANamedPipeFailsToLoadWithoutBlocking)
{
    const auto folder = juce::File::createTempFile ("blyx-midi");
    ASSERT_TRUE (folder.createDirectory());
    const auto pipe = folder.getChildFile ("x.mid");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening a pipe for reading waits for a writer. Should the load open it, the guard below
    // plays the writer, so that a failing test ends instead of hanging.
    auto load = std::async (std::launch::async, [pipe] { return loadSourceModel (pipe); });
    const bool returnedAlone = load.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (! returnedAlone)
    {
        // With O_NONBLOCK this open fails at once if nobody is reading, instead of waiting in
        // turn. If the load is waiting, the open releases it, and the close then gives it the end
        // of the data.
        const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
    }

    const auto model = load.get();
    EXPECT_TRUE (returnedAlone);
    EXPECT_FALSE (model.valid);
    // The name comes from the path, so it is there even though nothing could be read.
    EXPECT_EQ (model.name, "x");
    folder.deleteRecursively();
}
#endif

#if JUCE_LINUX // renameat2's exchange is Linux's
TEST (MidiAnalysis, AFileSwappedForANamedPipeAfterItsCheckNeverBlocksTheLoad)
{
    // Someone who can write the dropped file's folder exchanges it with a named pipe, over and
    // over, while it is loaded: a load that checks one file and opens another waits on the
    // pipe for ever.
    const auto folder = juce::File::createTempFile ("blyx-midi");
    ASSERT_TRUE (folder.createDirectory());
    const auto dropped = folder.getChildFile ("line.mid");
    const auto pipe = folder.getChildFile ("pipe.mid");
    const auto line = midiBytes ({ { 0, 240, 45 }, { 960, 240, 48 } });
    ASSERT_TRUE (dropped.replaceWithData (line.getData(), line.getSize()));
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // Taken from the bytes in memory, so the reference does not depend on which name currently
    // holds the file.
    const auto expected = analyse (line);
    ASSERT_TRUE (expected.valid);

    const auto droppedPath = dropped.getFullPathName().toStdString();
    const auto pipePath = pipe.getFullPathName().toStdString();
    // The exchange is atomic: both names exist at every moment, so a load never finds one missing.
    // Two plain renames would leave such a gap.
    const auto exchange = [&]
    { return ::syscall (SYS_renameat2, AT_FDCWD, droppedPath.c_str(), AT_FDCWD, pipePath.c_str(), RENAME_EXCHANGE) == 0; };
    // Besides showing that the file system supports it, this already swaps the two: from here on
    // the name "line.mid" is the pipe until the next exchange.
    ASSERT_TRUE (exchange()) << "this file system cannot exchange two names";

    // Shared by three threads: the swapper counts exchanges, the loads wait on that count, and the
    // test thread ends the swapping.
    std::atomic<bool> swapping { true };
    std::atomic<int> swaps { 0 };
    // Pauses of 0 to 7 microseconds between exchanges: some loads fall between two, some
    // straddle one.
    std::thread swapper ([&]
                         {
                             juce::Random pauses (1);
                             while (swapping)
                             {
                                 if (exchange())
                                     ++swaps;
                                 // Spins instead of sleeping, because a sleep can last much longer
                                 // than the few microseconds wanted here.
                                 const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (pauses.nextInt (8));
                                 while (std::chrono::steady_clock::now() < until)
                                 {
                                 }
                             } });

    struct Outcomes
    {
        // Each load adds to exactly one of these, which is why loaded and refused must add up to
        // the number of loads.
        int loaded = 0, refused = 0, wrong = 0;
    };
    constexpr int loads = 500;
    auto run = std::async (std::launch::async, [&]
                           {
                               Outcomes outcomes;
                               juce::Random names (2);
                               for (int i = 0; i < loads; ++i)
                               {
                                   // At least one exchange between two loads, so that every load
                                   // races a name that has just moved.
                                   const int seen = swaps;
                                   // The wait gives up after 100000 yields or once swapping has
                                   // ended, so a swapper that gets no processor time can't stall
                                   // the run.
                                   for (int spin = 0; spin < 100000 && swapping && swaps == seen; ++spin)
                                       std::this_thread::yield();

                                   // Either name, by chance: one of them is the file and the
                                   // other the pipe, so the loads meet both however the
                                   // exchanges fall into step with them.
                                   const auto& target = names.nextBool() ? dropped : pipe;
                                   const auto model = loadSourceModel (target);
                                   // The name must follow the path asked for, whichever file was
                                   // behind it. Beyond that only two results are right: the
                                   // complete line, or an invalid model with no notes. Anything
                                   // between them, such as part of the line, counts as wrong.
                                   if (model.name != target.getFileNameWithoutExtension())
                                       ++outcomes.wrong;
                                   else if (model.valid && describe (model.notes) == describe (expected.notes))
                                       ++outcomes.loaded;
                                   else if (! model.valid && model.notes.empty())
                                       ++outcomes.refused;
                                   else
                                       ++outcomes.wrong;
                               }
                               return outcomes; });

    // A bound on the whole run, not on any one load: a blocked load never returns.
    const bool finished = run.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    // The swapper is stopped and joined first, so the names stand still while the loop below opens
    // them, and the thread no longer uses the locals it captured by reference.
    swapping = false;
    swapper.join();
    // Play the writer a blocked load waits for, on both names, until the run ends, so that a
    // failing test ends instead of hanging.
    while (run.wait_for (std::chrono::milliseconds (20)) != std::future_status::ready)
        for (const auto& path : { droppedPath, pipePath })
            if (const int writer = ::open (path.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
                ::close (writer);

    const auto outcomes = run.get();
    EXPECT_TRUE (finished);
    EXPECT_EQ (outcomes.wrong, 0);
    EXPECT_EQ (outcomes.loaded + outcomes.refused, loads);
    // Both names were met, or the race was never run.
    EXPECT_GT (outcomes.loaded, 0);
    // Without a refusal no load would have met the pipe, and the test would have shown nothing
    // about blocking.
    EXPECT_GT (outcomes.refused, 0);
    folder.deleteRecursively();
}
#endif

TEST (MidiAnalysis, LoadsAFileByName)
{
    const auto folder = juce::File::createTempFile ("blyx-midi");
    ASSERT_TRUE (folder.createDirectory());
    // A dot and a space inside the name show that only the last extension is removed.
    const auto file = folder.getChildFile ("deep.bass line.mid");
    const auto bytes = midiBytes ({ { 0, 240, 45 } });
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto model = loadSourceModel (file);
    EXPECT_TRUE (model.valid);
    EXPECT_EQ (model.name, "deep.bass line");

    // A missing file gives an invalid model that still carries its name.
    const auto missing = loadSourceModel (folder.getChildFile ("missing.mid"));
    EXPECT_FALSE (missing.valid);
    EXPECT_EQ (missing.name, "missing");

    folder.deleteRecursively();
}
