#pragma once

#include "generator/HostTiming.h"
#include "preview/FixedEventList.h"
#include "generator/Pattern.h"

#include <atomic>
#include <cstdint>

namespace blyx
{
    // One bass event of the current block.
    struct NoteEvent
    {
        int32_t sampleOffset = 0;
        bool isNoteOn = false;
        int32_t note = 0;
        float velocity = 1.0f; // velocity / 127 for a note-on, 1 for a note-off
        bool slide = false;    // the voice glides into this note (note-ons only)
    };

    // One groove step of the current block.
    struct DrumEvent
    {
        int32_t sampleOffset = 0;
        int32_t step = 0; // sixteenth 0..15 within its bar
    };

    using NoteEventList = FixedEventList<NoteEvent, 256>;
    using DrumEventList = FixedEventList<DrumEvent, 64>;

    // The preview transport: turns the published pattern into sample-accurate note and drum
    // events for each block, looping over the pattern and, while following the host, kept
    // locked to the host's song position. Audio thread only, except `prepare`; the editor
    // polls `isPlaying` and `getPhase`.
    class PreviewScheduler
    {
    public:
        void prepare (double newSampleRate);
        void reset();
        void start();
        void stop (NoteEventList& noteEvents);
        void setBpm (double newBpm);
        void setSwingTicks (int ticks);
        void setPosition (double ticks, NoteEventList& noteEvents);

        // The host's transport as read for the current block.
        void setHostState (bool followHost, bool isHostPlaying, double ppqPosition);

        // One block. `drumEvents` may be null when no groove is wanted.
        void process (const Pattern& pattern, int numSamples, NoteEventList& noteEvents, DrumEventList* drumEvents);

        bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }
        float getPhase() const noexcept { return phase.load (std::memory_order_relaxed); }

        double getSampleRate() const noexcept { return sampleRate; }
        double getBpm() const noexcept { return bpm; }
        int getSwingTicks() const noexcept { return swingTicks; }
        bool isNoteHeld() const noexcept { return noteHeld; }
        int getHeldNote() const noexcept { return heldNote; }

        // Play position in ticks within the loop.
        double getPosition() const noexcept;

    private:
        void scheduleWindow (const Pattern& pattern, int startSample, int numSamples, NoteEventList& noteEvents, DrumEventList* drumEvents);
        int sampleOffsetOfTick (double tick, int startSample, int64_t firstSample, int64_t endSample) const noexcept;
        void releaseHeldNote (int sampleOffset, NoteEventList& noteEvents);

        void followTimeline (double ticksPerMinute, double samplesPerMinute, int32_t loopTicks) noexcept;
        double tickAt (int64_t sample) const noexcept;
        int64_t loopEndSample() const noexcept;

        double sampleRate = 44100.0;
        double bpm = fallbackTempo;
        int swingTicks = 0;
        bool atLoopStart = false;
        std::atomic<bool> playing { false };
        bool noteHeld = false;
        int heldNote = -1;
        bool hostSync = false;
        bool hostPlaying = false;
        double hostPpq = 0.0;
        bool synced = false;
        std::atomic<float> phase { 0.0f };

        // The play position is not summed window by window: it is the tick of a sample count
        // since the last anchor (a start, a jump, a change of tempo or loop length), on a
        // timeline that runs on through the loop passes. Every tick therefore falls on the
        // same sample whatever the host's block sizes, and ticks that lie on a sample boundary
        // land exactly on it.
        double anchorTick = 0.0;
        int64_t samplesSinceAnchor = 0;
        int64_t loopsSinceAnchor = 0;
        double timelineTicksPerMinute = fallbackTempo * ticksPerQuarter;
        double timelineSamplesPerMinute = 44100.0 * 60.0;
        int32_t timelineLoopTicks = ticksPerBar;
    };
} // namespace blyx
