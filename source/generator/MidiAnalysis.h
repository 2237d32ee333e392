#pragma once

#include "SourceModel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace blyx
{
    // A dropped file is outside data: anything larger is no bassline.
    constexpr int64_t maxMidiFileBytes = 4 * 1024 * 1024;

    // A note as the file has it, in the file's ticks.
    struct CollectedNote
    {
        double start = 0.0;
        double length = 0.0;
        int32_t note = 0;
        int32_t velocity = 100;
    };

    struct CollectedNotes
    {
        std::vector<CollectedNote> notes; // by start, then note
        double ticksPerQuarter = 960.0;
    };

    // True for a regular file (links followed) of 1 byte up to maxMidiFileBytes, judged by its
    // path without opening it. What the path names may change before it is opened, so this is
    // a first answer only; the load checks what it opened.
    bool isLoadableMidiFile (const juce::File& file);

    // Reads and analyses a MIDI file, opening the path once and checking what was opened: a
    // named pipe or a device put in the file's place is refused without blocking. The model
    // always carries the file's name; `valid` tells whether the file gave a line.
    SourceModel loadSourceModel (const juce::File& file);
    SourceModel loadSourceModel (juce::InputStream& stream, const juce::String& name);

    // The note-ons of every track with their lengths, each paired with the first later
    // note-off of its note and channel (a repeated note-on ends the one before).
    CollectedNotes collectMidiNotes (const juce::MidiFile& file);

    // Lays the file's notes on the sixteenth grid, from the bar of the first note, over at
    // most four bars.
    SourceModel buildSourceModel (const juce::MidiFile& file, const juce::String& name);
} // namespace blyx
