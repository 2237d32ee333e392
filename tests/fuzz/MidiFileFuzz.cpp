// A dropped MIDI file is whatever the producer's disk holds; its analysis becomes the source
// model that the state keeps and the vary generator reads.

#include "SourceModelChecks.h"

#include "generator/MidiAnalysis.h"

using namespace blyx;
using fuzz::require;

namespace
{
    struct FixtureNote
    {
        double start; // quarter notes
        double length;
        int note;
        int velocity;
    };

    // With SMPTE frames per second, the file's division is SMPTE timing and a quarter note
    // is counted as half a second; otherwise it is the ticks per quarter note.
    struct TimeFormat
    {
        int ticksPerQuarter = 960;
        int smpteFramesPerSecond = 0;
        int smpteTicksPerFrame = 0;
    };

    juce::MemoryBlock midiFile (const std::vector<std::vector<FixtureNote>>& tracks, TimeFormat format, bool withNoteOffs = true)
    {
        const bool smpte = format.smpteFramesPerSecond > 0;
        const double ticksPerQuarter = smpte ? format.smpteFramesPerSecond * format.smpteTicksPerFrame * 0.5 : format.ticksPerQuarter;

        juce::MidiFile file;
        file.setTicksPerQuarterNote (format.ticksPerQuarter);
        for (const auto& notes : tracks)
        {
            juce::MidiMessageSequence track;
            track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0.0);
            for (const auto& n : notes)
            {
                const auto velocity = static_cast<juce::uint8> (n.velocity);
                track.addEvent (juce::MidiMessage::noteOn (1, n.note, velocity), n.start * ticksPerQuarter);
                if (withNoteOffs)
                    track.addEvent (juce::MidiMessage::noteOff (1, n.note), (n.start + n.length) * ticksPerQuarter);
            }
            track.updateMatchedPairs();
            file.addTrack (track);
        }
        juce::MemoryOutputStream out;
        file.writeTo (out);
        auto block = out.getMemoryBlock();

        // JUCE's setSmpteTimeFormat shifts a negative number, which the sanitizer stops at, so
        // the header's division (bytes 12 and 13) is written here: minus the frame rate, then
        // the ticks per frame.
        if (smpte)
        {
            block[12] = static_cast<char> (-format.smpteFramesPerSecond);
            block[13] = static_cast<char> (format.smpteTicksPerFrame);
        }
        return block;
    }

    std::vector<fuzz::Seed> makeSeeds()
    {
        const std::vector<FixtureNote> oneBar{{0.0, 0.25, 45, 100}, {1.0, 0.5, 45, 90}, {2.5, 0.25, 57, 127}, {3.75, 0.25, 48, 1}};
        const std::vector<FixtureNote> chord{{8.0, 1.0, 40, 100}, {8.0, 1.0, 44, 80}, {8.0, 1.0, 47, 60}, {12.0, 0.0, 40, 100}};
        std::vector<FixtureNote> eightBars;
        for (int i = 0; i < 32; ++i)
            eightBars.push_back ({i * 1.0 + (i % 3) * 0.25, 0.5, 36 + (i * 5) % 24, 60 + i});
        const std::vector<FixtureNote> repeated{{0.0, 4.0, 50, 100}, {0.5, 4.0, 50, 100}, {1.0, 0.0, 50, 100}};

        return {{"one-bar", midiFile ({oneBar}, {})},
                {"chord-third-bar", midiFile ({chord}, {})},
                {"eight-bars", midiFile ({eightBars}, {})},
                {"two-tracks", midiFile ({oneBar, repeated}, {96})},
                {"no-note-offs", midiFile ({oneBar}, {480}, false)},
                {"smpte-25x40", midiFile ({oneBar}, {960, 25, 40})}};
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::writeSeedsWhenAsked (makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    const auto model = loadSourceModel (stream, "fuzz");
    require (model.name == "fuzz", "a model from a file carries the file's name");
    fuzz::checkSourceModel (model);

    // On top of any model's caps, a file's line has at most one note per step, in step order,
    // and its key and scale are those it was detected in.
    for (size_t i = 1; i < model.notes.size(); ++i)
        require (model.notes[i - 1].step < model.notes[i].step, "a file's notes hold one note per step, in order");
    if (model.valid)
        require (model.key == detectKey (model.notes) && model.scale == detectScale (model.notes, model.key),
                 "a file's key and scale are the detected ones");

    fuzz::checkVariations (model);
    return 0;
}
