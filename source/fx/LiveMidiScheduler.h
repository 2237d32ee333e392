#pragma once

#include "generator/HostTiming.h"
#include "generator/Pattern.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace blyx
{
    // One note event of the current block.
    struct MidiOutEvent
    {
        int32_t sampleOffset = 0;
        bool isNoteOn = false;
        int32_t note = 0;
        // Note-on: the note's velocity / 127. Note-off: 1.0, never sent.
        float velocity = 1.0f;
    };

    // The host's transport as one block sees it; readHostTransport leaves only a finite song
    // position of sane size in it.
    struct HostTransport
    {
        bool isPlaying = false;
        double ppqPosition = 0.0;
        double bpm = fallbackTempo;
        int32_t patternVersion = 0;
    };

    // The events of one block. Reserved once for this many, so that the audio callback only
    // empties and refills it; a block would need more only if it spanned many loops.
    using MidiOutEvents = std::vector<MidiOutEvent>;
    constexpr std::size_t midiEventCapacity = 256;

    // At equal offsets a note-off goes first, so that a note ending where the same pitch
    // starts again releases before it retriggers.
    bool eventBefore (const MidiOutEvent& a, const MidiOutEvent& b);

    // Turns the published pattern into the note events of each block, looped over the
    // pattern's length and locked to the host's song position. Runs on the audio thread
    // (prepare between blocks): no lock, and no allocation in normal use. Whatever it sends,
    // it never leaves a note on across a stop, a bypass, a new pattern or a jump.
    class LiveMidiScheduler
    {
    public:
        LiveMidiScheduler();

        // Forgets the position; whatever still sounds is released at the next block.
        void prepare (double sampleRate);

        // Appends a note-off at offset 0 for every sounding note, lowest first.
        void flush (MidiOutEvents& events);

        // Appends the events of one block of numSamples samples.
        void process (const Pattern& pattern, const HostTransport& transport, int numSamples, MidiOutEvents& events);

        // A bypassed block: releases now, and once more at the next block.
        void processBypassed (MidiOutEvents& events);

        // Position in the loop, 0..1, at the end of the last block that played; any thread.
        float getLoopPhase() const { return loopPhase.load (std::memory_order_relaxed); }

    private:
        void setNoteActive (int note, bool on);

        double sampleRate = 44100.0;
        double lastTick = 0.0;
        int32_t seenVersion = 0;
        bool versionSeen = false;
        bool flushPending = false;
        bool running = false;
        std::array<bool, 128> active {};
        int32_t activeCount = 0;
        // Per active pitch, the tick of the note-off of the note that sounds it: when one note
        // has taken a pitch over from another, the older note's note-off must not end it.
        std::array<double, 128> releaseTick {};
        std::atomic<float> loopPhase { 0.0f };

        // An event of one block before it is sorted and checked against what sounds.
        struct Candidate
        {
            MidiOutEvent event;
            double offTick = 0.0;
        };
        std::vector<Candidate> candidates;
    };
} // namespace blyx
