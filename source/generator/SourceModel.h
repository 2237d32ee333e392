#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace blyx
{
    // One note of a source line on the sixteenth grid.
    struct SourceNote
    {
        int32_t step = 0; // from the start of the model's first bar
        int32_t length = 1; // steps
        int32_t note = 0;
        int32_t velocity = 100;

        bool operator== (const SourceNote& other) const
        {
            return step == other.step && length == other.length && note == other.note && velocity == other.velocity;
        }
        bool operator!= (const SourceNote& other) const { return ! (*this == other); }
    };

    // A dropped MIDI line and the statistics the vary generator draws from.
    class SourceModel
    {
    public:
        // Parses the one-line text form the plug-in state keeps; the statistics are rebuilt.
        static SourceModel fromString (const juce::String& text, const juce::String& name);

        // Empty when there is no line to keep.
        juce::String toString() const;

        // Fills the statistics from `notes` and `lowestNote`; expects freshly zeroed tables.
        void computeStatistics();

        // The model's key at or above its lowest note.
        int rootAtOrAboveLowest() const;

        bool valid = false;
        int32_t bars = 2;
        int32_t key = 0;
        int32_t scale = 0;
        int32_t lowestNote = 48;
        juce::String name;
        std::vector<SourceNote> notes;

        std::array<float, 16> stepWeights {};
        std::array<float, 9> gapWeights {}; // index = gap in steps; entry 0 stays 0
        std::array<float, 9> lengthWeights {}; // index = length in steps; entry 0 stays 0
        std::array<float, 25> pitchOffsetWeights {}; // index = offset from lowestNote + 12
        std::array<int32_t, 4> topVelocities { 100, 100, 100, 100 };
        std::array<float, 4> topVelocityShares { 1.0f, 0.0f, 0.0f, 0.0f };
        float unisonShare = 0.4f;
        float stepShare = 0.35f;
        float octaveShare = 0.1f;
        float leapShare = 0.15f;
        float repeatPreviousShare = 0.2f;
        float repeatTwoBackShare = 0.6f;
    };

    // Outside data can hold any number of notes; a line of four bars needs at most 64.
    constexpr size_t maxSourceNotes = 4096;

    // A file name from a drop or a host's state: a name no file system makes longer is kept
    // whole, anything beyond is cut, so a crafted state cannot make every save and paint carry
    // megabytes of it.
    constexpr int maxSourceNameLength = 255;
    juce::String cappedSourceName (const juce::String& name);

    // Smallest `note`; the notes must not be empty.
    int lowestNoteOf (const std::vector<SourceNote>& notes);

    // The pitch class that holds the most note length; the lower class wins a tie.
    int detectKey (const std::vector<SourceNote>& notes);

    // The scale that holds the most notes above the key; the smaller scale wins a tie.
    int detectScale (const std::vector<SourceNote>& notes, int key);

    // Divides by the sum; a table that sums to 0 or less becomes uniform.
    void normaliseWeights (float* weights, int count);
} // namespace blyx
