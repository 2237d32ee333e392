/*
 * Checks the model of a source line: how it is read from text, the statistics drawn from its
 * notes, and the key and scale guessed for them. SourceModel::fromString does parsing and
 * statistics in one call, so the tests write a short line as text and read the finished tables.
 * Detection runs in two steps, as detectScale needs the key that detectKey found. Many expected
 * values are fractions of small counts that can be worked out by hand from the text.
 */
#include "generator/MidiAnalysis.h"
#include "generator/SourceModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace blyx;

namespace
{
    std::string describe (const std::vector<SourceNote>& notes)
    {
        std::string text;
        for (const auto& n : notes)
            text += "(" + std::to_string (n.step) + "," + std::to_string (n.length) + "," + std::to_string (n.note) + ","
                    + std::to_string (n.velocity) + ")";
        return text;
    }

    // Compares entry by entry with float tolerance, as shares such as 1/3 have no exact float, and
    // names the entry that differs.
    template <size_t N>
    void expectTable (const std::array<float, N>& actual, const std::array<float, N>& expected)
    {
        for (size_t i = 0; i < N; ++i)
        {
            SCOPED_TRACE ("entry " + std::to_string (i));
            EXPECT_FLOAT_EQ (actual[i], expected[i]);
        }
    }
} // namespace

TEST (SourceModel, ParsesTextForm)
{
    // The text is bars, key and scale, then one entry per note with step, length, pitch and
    // velocity. Too few parts leave the defaults of two bars, key 0 and scale 0; a full header
    // whose entries are unusable is still read, as "1|0|0|1,2" shows with one bar, but the model
    // is not valid.
    struct Case
    {
        const char* text;
        bool valid;
        int bars;
        int key;
        int scale;
        std::vector<SourceNote> notes;
    };
    // Bars end up as 1, 2 or 4, so 3 becomes 2 and 9 becomes 4. A length is limited by the whole
    // loop and not by the steps left in it: step 15 of a single bar may keep length 16.
    const Case cases[] = {
        { "1|9|0|0,2,45,100|4,1,45,90", true, 1, 9, 0, { { 0, 2, 45, 100 }, { 4, 1, 45, 90 } } },
        { "", false, 2, 0, 0, {} },
        { "1|2|3", false, 2, 0, 0, {} },
        { "3|0|0|0,1,40,100", true, 2, 0, 0, { { 0, 1, 40, 100 } } },
        { "0|0|0|0,1,40,100", true, 1, 0, 0, { { 0, 1, 40, 100 } } },
        { "9|0|0|0,1,40,100", true, 4, 0, 0, { { 0, 1, 40, 100 } } },
        { "-5|15|9|0,1,40,100", true, 1, 11, 5, { { 0, 1, 40, 100 } } },
        { "1|-1|-1|0,1,40,100", true, 1, 0, 0, { { 0, 1, 40, 100 } } },
        // Each field clamped to the grid and the MIDI ranges; overflow saturates.
        { "1|0|0|99,0,200,0", true, 1, 0, 0, { { 15, 1, 127, 1 } } },
        { "2|0|0|-3,100,-1,300", true, 2, 0, 0, { { 0, 32, 0, 127 } } },
        { "1|0|0|99999999999,99999999999,40,-99999999999", true, 1, 0, 0, { { 15, 16, 40, 1 } } },
        // atoi reading: leading blanks and a sign, digits up to the first other character.
        { " 1| +4|2x| 3,2q,+41,90.5", true, 1, 4, 2, { { 3, 2, 41, 90 } } },
        // Short entries are skipped, extra parts ignored.
        { "1|0|0|1,2,3|5,1,40,100,77|", true, 1, 0, 0, { { 5, 1, 40, 100 } } },
        { "1|0|0|1,2", false, 1, 0, 0, {} },
        // No sorting and no merging: the text's order stays.
        { "1|0|0|3,1,50,100|3,1,45,100|0,1,52,100", true, 1, 0, 0, { { 3, 1, 50, 100 }, { 3, 1, 45, 100 }, { 0, 1, 52, 100 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("text '") + c.text + "'");
        const auto model = SourceModel::fromString (c.text, "Bass");
        EXPECT_EQ (model.valid, c.valid);
        EXPECT_EQ (model.name, "Bass");
        EXPECT_EQ (model.bars, c.bars);
        EXPECT_EQ (model.key, c.key);
        EXPECT_EQ (model.scale, c.scale);
        EXPECT_EQ (describe (model.notes), describe (c.notes));
    }
}

TEST (SourceModel, TextFormRoundTrips)
{
    const juce::String text = "1|9|0|0,2,45,100|4,1,45,90";
    EXPECT_EQ (SourceModel::fromString (text, "A").toString(), text);

    const juce::String fourBars = "4|3|4|0,1,40,100|17,8,52,64|63,1,127,1";
    EXPECT_EQ (SourceModel::fromString (fourBars, "B").toString(), fourBars);

    EXPECT_EQ (SourceModel().toString(), "");
    // Removing the notes does not touch the valid flag, so this shows that an empty note list
    // alone is enough to write an empty text.
    auto noNotes = SourceModel::fromString (text, "A");
    noNotes.notes.clear();
    EXPECT_EQ (noNotes.toString(), "");
}

TEST (SourceModel, TextFormKeepsAtMostTheNoteLimit)
{
    juce::String text = "4|0|0";
    // Steps repeat after 64 to stay inside four bars. Notes on the same step are not merged, so
    // only the limit can shorten the list.
    for (size_t i = 0; i < maxSourceNotes + 100; ++i)
        text << "|" << static_cast<int> (i % 64) << ",1,40,100";

    const auto model = SourceModel::fromString (text, "Long");
    EXPECT_TRUE (model.valid);
    EXPECT_EQ (model.notes.size(), maxSourceNotes);
}

TEST (SourceModel, StatisticsOfATwoNoteLine)
{
    const auto model = SourceModel::fromString ("1|9|0|0,2,45,100|4,1,45,90", {});
    EXPECT_EQ (model.lowestNote, 45);
    EXPECT_EQ (model.rootAtOrAboveLowest(), 45);

    std::array<float, 16> steps {};
    steps[0] = 0.5f;
    steps[4] = 0.5f;
    expectTable (model.stepWeights, steps);

    // The index is the distance in steps between two onsets, here 4 - 0. There is just one gap, so
    // it gets the full weight.
    std::array<float, 9> gaps {};
    gaps[4] = 1.0f;
    expectTable (model.gapWeights, gaps);

    std::array<float, 9> lengths {};
    lengths[1] = 0.5f;
    lengths[2] = 0.5f;
    expectTable (model.lengthWeights, lengths);

    // Entry 12 stands for the lowest note itself and the 25 entries reach an octave to either
    // side. Both notes are at 45, so all weight lands in the middle.
    std::array<float, 25> offsets {};
    offsets[12] = 1.0f;
    expectTable (model.pitchOffsetWeights, offsets);

    // Equal counts order by velocity; missing slots repeat the first with no share.
    EXPECT_EQ (model.topVelocities, (std::array<int32_t, 4> { 90, 100, 90, 90 }));
    expectTable (model.topVelocityShares, { 0.5f, 0.5f, 0.0f, 0.0f });

    EXPECT_FLOAT_EQ (model.unisonShare, 1.0f);
    EXPECT_FLOAT_EQ (model.stepShare, 0.0f);
    EXPECT_FLOAT_EQ (model.octaveShare, 0.0f);
    EXPECT_FLOAT_EQ (model.leapShare, 0.0f);
    // A single bar has no earlier bar to compare with, so both values are the defaults.
    EXPECT_FLOAT_EQ (model.repeatPreviousShare, 0.2f);
    EXPECT_FLOAT_EQ (model.repeatTwoBackShare, 0.6f);
}

TEST (SourceModel, StatisticsOfLongerLines)
{
    // One note: defaults stay, a table without counts becomes uniform, entry 0 stays empty.
    const auto single = SourceModel::fromString ("1|0|0|2,12,40,77", {});
    EXPECT_EQ (single.topVelocities, (std::array<int32_t, 4> { 77, 77, 77, 77 }));
    expectTable (single.topVelocityShares, { 1.0f, 0.0f, 0.0f, 0.0f });
    expectTable (single.gapWeights, { 0.0f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f });
    EXPECT_FLOAT_EQ (single.lengthWeights[8], 1.0f); // longer than 8 steps counts as 8
    // One note has no interval either; these four defaults sum to 1.
    EXPECT_FLOAT_EQ (single.unisonShare, 0.4f);
    EXPECT_FLOAT_EQ (single.stepShare, 0.35f);
    EXPECT_FLOAT_EQ (single.octaveShare, 0.1f);
    EXPECT_FLOAT_EQ (single.leapShare, 0.15f);

    // Intervals 0, 12, 3, 7 and 13; offsets beyond an octave from the lowest note are clamped.
    const auto line = SourceModel::fromString ("1|0|0|0,1,40,60|1,1,40,60|2,1,52,70|3,1,55,70|4,1,62,50|5,1,75,80|6,1,40,90", {});
    // Seven notes make six intervals. The last one, the fall of 35 from 75 to 40, is a leap like 7
    // and 13, which gives 3 of 6; 3 semitones still count as a step.
    EXPECT_FLOAT_EQ (line.unisonShare, 1.0f / 6.0f);
    EXPECT_FLOAT_EQ (line.octaveShare, 1.0f / 6.0f);
    EXPECT_FLOAT_EQ (line.stepShare, 1.0f / 6.0f);
    EXPECT_FLOAT_EQ (line.leapShare, 3.0f / 6.0f);
    EXPECT_FLOAT_EQ (line.pitchOffsetWeights[24], 4.0f / 7.0f);
    EXPECT_FLOAT_EQ (line.pitchOffsetWeights[12], 3.0f / 7.0f);
    EXPECT_FLOAT_EQ (line.gapWeights[1], 1.0f);
    // Counts 60:2, 70:2, then 50, 80, 90 once; four slots renormalised to sum to 1.
    EXPECT_EQ (line.topVelocities, (std::array<int32_t, 4> { 60, 70, 50, 80 }));
    // The four kept velocities cover 2 + 2 + 1 + 1 = 6 notes, so the shares divide by 6 and not by
    // the seven notes of the line.
    expectTable (line.topVelocityShares, { 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 6.0f });

    // Bar rhythms [0], [0], [0], [4]; gaps across a bar line are not counted.
    const auto fourBars = SourceModel::fromString ("4|0|0|0,1,40,100|16,1,40,100|32,1,40,100|52,1,40,100", {});
    // Of three neighbouring pairs of bars two match, giving 2/3. Two bars back, bar 3 matches bar
    // 1 but bar 4 does not match bar 2, giving 1/2.
    EXPECT_FLOAT_EQ (fourBars.repeatPreviousShare, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (fourBars.repeatTwoBackShare, 0.5f);
    EXPECT_FLOAT_EQ (fourBars.gapWeights[1], 0.125f);

    // The rhythms [0, 3] and [0] differ, so the first share is a counted 0, while nothing lies two
    // bars back and 0.6 remains the default. The 13 steps from 3 to 16 cross the bar line, which
    // leaves the gap of 3 alone.
    const auto twoBars = SourceModel::fromString ("2|0|0|0,1,40,100|3,1,40,100|16,1,40,100", {});
    EXPECT_FLOAT_EQ (twoBars.repeatPreviousShare, 0.0f);
    EXPECT_FLOAT_EQ (twoBars.repeatTwoBackShare, 0.6f);
    EXPECT_FLOAT_EQ (twoBars.gapWeights[3], 1.0f);
}

TEST (SourceModel, RootAtOrAboveLowest)
{
    struct Case
    {
        const char* text;
        int root;
    };
    // The root is the first note of the key's pitch class that is not below the lowest note. For
    // key 9 a lowest note of 45 is the root itself, but 46 has just missed it and moves up to 57.
    const Case cases[] = {
        { "1|9|0|0,1,45,100", 45 },
        { "1|9|0|0,1,46,100", 57 },
        { "1|0|0|0,1,47,100|1,1,50,100", 48 },
        { "1|11|0|0,1,0,100", 11 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SourceModel::fromString (c.text, {}).rootAtOrAboveLowest(), c.root);
    }
}

TEST (SourceModel, DetectsKeyAndScale)
{
    struct Case
    {
        const char* name;
        std::vector<SourceNote> notes;
        int key;
        int scale;
    };
    // The key is the pitch class with the greatest summed length: 45 and 57 share class 9 and
    // reach 6 steps against 5 for class 0. Where several scales hold the notes equally well, the
    // five-tone scale 4 goes first. The added 51 in the dorian and harmonic minor rows rules out
    // major, which has the ninth and eleventh semitone but not the third.
    const Case cases[] = {
        { "equal weights: lower class", { { 0, 4, 55, 100 }, { 4, 4, 48, 100 } }, 0, 4 },
        { "longest class wins", { { 0, 2, 48, 100 }, { 4, 4, 55, 100 } }, 7, 4 },
        { "lengths summed over octaves", { { 0, 3, 45, 100 }, { 4, 3, 57, 100 }, { 8, 5, 48, 100 }, { 12, 1, 52, 100 } }, 9, 4 },
        { "minor before equal seven-tone scales", { { 0, 4, 48, 100 }, { 4, 1, 50, 100 }, { 8, 1, 51, 100 } }, 0, 0 },
        { "phrygian", { { 0, 4, 48, 100 }, { 4, 1, 49, 100 } }, 0, 1 },
        { "dorian", { { 0, 4, 48, 100 }, { 4, 1, 57, 100 }, { 8, 1, 51, 100 } }, 0, 2 },
        { "harmonic minor", { { 0, 4, 48, 100 }, { 4, 1, 59, 100 }, { 8, 1, 51, 100 } }, 0, 3 },
        { "major", { { 0, 4, 48, 100 }, { 4, 1, 52, 100 } }, 0, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int key = detectKey (c.notes);
        EXPECT_EQ (key, c.key);
        EXPECT_EQ (detectScale (c.notes, key), c.scale);
    }
    EXPECT_EQ (detectKey ({}), 0);
}

TEST (SourceModel, NormalisesWeights)
{
    std::array<float, 4> counted { 1.0f, 0.0f, 3.0f, 0.0f };
    normaliseWeights (counted.data(), 4);
    // Quarters are exact in binary, so plain equality works here.
    EXPECT_EQ (counted, (std::array<float, 4> { 0.25f, 0.0f, 0.75f, 0.0f }));

    // A sum of 0 cannot be divided by; the table becomes uniform instead, 1/5 per entry.
    std::array<float, 5> empty {};
    normaliseWeights (empty.data(), 5);
    EXPECT_EQ (empty, (std::array<float, 5> { 0.2f, 0.2f, 0.2f, 0.2f, 0.2f }));
}

TEST (SourceModel, NamesAreCappedWhereverTheyComeFrom)
{
    const juce::String longName = juce::String::repeatedString ("n", 100000);
    const auto fromText = SourceModel::fromString ("1|0|0|0,2,36,100", longName);
    EXPECT_EQ (fromText.name, longName.substring (0, maxSourceNameLength));

    // A single sixteenth, 240 ticks at 960 per quarter, gives the MIDI route a note to build from.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 36), 240.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    EXPECT_EQ (buildSourceModel (file, longName).name.length(), maxSourceNameLength);

    // A name of exactly the maximum length must come through uncut.
    const juce::String ordinary = juce::String::repeatedString ("x", maxSourceNameLength);
    EXPECT_EQ (SourceModel::fromString ("1|0|0|0,2,36,100", ordinary).name, ordinary);
}
