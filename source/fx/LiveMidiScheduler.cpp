#include "LiveMidiScheduler.h"

#include "generator/HostTiming.h"

#include <algorithm>
#include <cmath>

namespace blyx
{
    namespace
    {

        // An event goes on the sample at or before its tick. The host derives its song position
        // from its sample counter in double precision, so an onset that lies exactly on a sample
        // can arrive a hair before it; this much slack keeps it there instead of one sample early.
        constexpr double onsetToleranceSamples = 1.0e-4;

        double positiveFmod (double a, double b)
        {
            if (b <= 0.0)
                return 0.0;

            const double r = std::fmod (a, b);
            return r < 0.0 ? r + b : r;
        }

        int32_t sampleOffsetOfTick (double tick, double blockStartTick, double ticksPerSample, int numSamples)
        {
            const double samples = std::floor ((tick - blockStartTick) / ticksPerSample + onsetToleranceSamples);
            return static_cast<int32_t> (std::clamp (samples, 0.0, static_cast<double> (numSamples - 1)));
        }

        // Insertion sort: stable without the buffer std::stable_sort allocates, and the events
        // of a block arrive nearly in order.
        template <typename Candidate>
        void sortByEvent (std::vector<Candidate>& candidates)
        {
            for (std::size_t i = 1; i < candidates.size(); ++i)
            {
                const auto c = candidates[i];
                auto j = i;
                for (; j > 0 && eventBefore (c.event, candidates[j - 1].event); --j)
                    candidates[j] = candidates[j - 1];
                candidates[j] = c;
            }
        }
    } // namespace

    bool eventBefore (const MidiOutEvent& a, const MidiOutEvent& b)
    {
        if (a.sampleOffset != b.sampleOffset)
            return a.sampleOffset < b.sampleOffset;
        return ! a.isNoteOn && b.isNoteOn;
    }

    LiveMidiScheduler::LiveMidiScheduler()
    {
        candidates.reserve (midiEventCapacity);
    }

    void LiveMidiScheduler::prepare (double newSampleRate)
    {
        sampleRate = sampleRateInForce (newSampleRate);
        lastTick = 0.0;
        running = false;
        loopPhase.store (0.0f, std::memory_order_relaxed);
        if (activeCount > 0)
            flushPending = true;
    }

    void LiveMidiScheduler::flush (MidiOutEvents& events)
    {
        if (activeCount <= 0)
            return;

        for (int note = 0; note < 128; ++note)
        {
            if (active[static_cast<std::size_t> (note)])
            {
                events.push_back ({ 0, false, note, 1.0f });
                active[static_cast<std::size_t> (note)] = false;
            }
        }
        activeCount = 0;
    }

    void LiveMidiScheduler::processBypassed (MidiOutEvents& events)
    {
        flush (events);
        flushPending = true;
    }

    void LiveMidiScheduler::process (const Pattern& pattern, const HostTransport& transport, int numSamples, MidiOutEvents& events)
    {
        if (numSamples < 1)
            return;

        if (flushPending)
        {
            flush (events);
            flushPending = false;
        }

        // A new pattern releases everything; its notes that began before this block wait for
        // their next onset.
        if (! versionSeen || seenVersion != transport.patternVersion)
        {
            versionSeen = true;
            seenVersion = transport.patternVersion;
            flush (events);
        }

        if (! transport.isPlaying || pattern.notes.empty() || pattern.totalTicks < 1)
        {
            if (running || activeCount > 0)
            {
                flush (events);
                running = false;
            }
            return;
        }

        const double bpm = tempoInForce (transport.bpm);
        const double ticksPerSample = bpm / 60.0 * ticksPerQuarter / sampleRate;
        const double loopTicks = pattern.totalTicks;

        const double start = transport.ppqPosition * ticksPerQuarter;
        const double end = start + numSamples * ticksPerSample;

        double from = start;
        bool continued = false;
        if (running)
        {
            if (std::abs (start - lastTick) <= std::max (2.0 * ticksPerSample, 1.0))
            {
                continued = true;
                from = lastTick;
            }
            else
            {
                flush (events);
            }
        }
        running = true;
        from = std::min (from, end);

        // The window holds the ticks from <= tick < end. Both bounds move back by the onset
        // tolerance, so that consecutive blocks still meet without a gap or an overlap.
        const double tolerance = onsetToleranceSamples * ticksPerSample;
        const double windowFrom = from - tolerance;
        const double windowEnd = end - tolerance;
        const auto inWindow = [windowFrom, windowEnd] (double tick) { return windowFrom <= tick && tick < windowEnd; };

        candidates.clear();

        // The pass before the first catches the note-offs of notes that began in the previous pass.
        const auto firstPass = static_cast<int64_t> (std::floor (from / loopTicks)) - 1;
        const auto lastPass = static_cast<int64_t> (std::floor (end / loopTicks));
        for (auto pass = firstPass; pass <= lastPass; ++pass)
        {
            for (const auto& n : pattern.notes)
            {
                // Not a MIDI note: it could not be released under its own number.
                if (n.note < 0 || n.note > 127)
                    continue;

                const double on = n.startTick + static_cast<double> (pass) * loopTicks;
                const double off = on + std::max (n.lengthTicks, 1);
                const bool onHere = inWindow (on);
                const bool offHere = inWindow (off);
                const int32_t onOffset = onHere ? sampleOffsetOfTick (on, start, ticksPerSample, numSamples) : 0;
                const int32_t offOffset = offHere ? sampleOffsetOfTick (off, start, ticksPerSample, numSamples) : 0;

                // A note shorter than a sample would have its note-off sorted ahead of its own
                // note-on and never be released.
                if (onHere && offHere && offOffset <= onOffset)
                    continue;

                if (onHere)
                    candidates.push_back ({ { onOffset, true, n.note, static_cast<float> (n.velocity) / 127.0f }, off });
                if (offHere)
                    candidates.push_back ({ { offOffset, false, n.note, 1.0f }, off });
            }
        }

        sortByEvent (candidates);

        for (const auto& c : candidates)
        {
            const auto pitch = static_cast<std::size_t> (c.event.note);
            if (c.event.isNoteOn)
            {
                // The pitch still sounds (two notes of it on one tick, or a note reaching over
                // the loop end into its own pitch): release it first, so that every note-on
                // has a note-off of its own.
                if (active[pitch])
                    events.push_back ({ c.event.sampleOffset, false, c.event.note, 1.0f });
                events.push_back (c.event);
                setNoteActive (c.event.note, true);
                releaseTick[pitch] = c.offTick;
            }
            else if (active[pitch] && releaseTick[pitch] == c.offTick)
            {
                // Any other note-off belongs to a note that was never sent (it began before
                // playback) or that another note has taken over.
                events.push_back (c.event);
                setNoteActive (c.event.note, false);
            }
        }

        lastTick = continued ? std::max (end, lastTick) : end;
        loopPhase.store (static_cast<float> (positiveFmod (end, loopTicks) / loopTicks), std::memory_order_relaxed);
    }

    void LiveMidiScheduler::setNoteActive (int note, bool on)
    {
        if (note < 0 || note > 127 || active[static_cast<std::size_t> (note)] == on)
            return;

        active[static_cast<std::size_t> (note)] = on;
        activeCount += on ? 1 : -1;
    }
} // namespace blyx
