#include "preview/PreviewScheduler.h"

#include "generator/HostTiming.h"

#include <algorithm>
#include <cmath>

namespace blyx
{
    namespace
    {
        constexpr int maxSwingTicks = 239;

        // A host position this close to the preview's own (in ticks, at least) is the same
        // position: hosts report song positions rounded to their own block grid.
        constexpr double minTolerance = 0.5;
        constexpr double toleranceSamples = 4.0;
    } // namespace

    void PreviewScheduler::prepare (double newSampleRate)
    {
        sampleRate = sampleRateInForce (newSampleRate);
        reset();
    }

    void PreviewScheduler::reset()
    {
        anchorTick = 0.0;
        samplesSinceAnchor = 0;
        loopsSinceAnchor = 0;
        atLoopStart = false;
        noteHeld = false;
        heldNote = -1;
        synced = false;
        phase.store (0.0f, std::memory_order_relaxed);
    }

    void PreviewScheduler::start()
    {
        reset();
        playing.store (true, std::memory_order_relaxed);
    }

    void PreviewScheduler::stop (NoteEventList& noteEvents)
    {
        playing.store (false, std::memory_order_relaxed);
        releaseHeldNote (0, noteEvents);
        reset();
    }

    void PreviewScheduler::setBpm (double newBpm)
    {
        bpm = tempoInForce (newBpm);
    }

    void PreviewScheduler::setSwingTicks (int ticks)
    {
        swingTicks = std::clamp (ticks, 0, maxSwingTicks);
    }

    void PreviewScheduler::setPosition (double ticks, NoteEventList& noteEvents)
    {
        releaseHeldNote (0, noteEvents);
        anchorTick = ticks;
        samplesSinceAnchor = 0;
        loopsSinceAnchor = 0;
        atLoopStart = ticks <= 0.0;
    }

    void PreviewScheduler::setHostState (bool followHost, bool isHostPlaying, double ppqPosition)
    {
        hostSync = followHost;
        hostPlaying = isHostPlaying;
        hostPpq = ppqPosition;
    }

    double PreviewScheduler::getPosition() const noexcept
    {
        return tickAt (samplesSinceAnchor) - static_cast<double> (loopsSinceAnchor) * timelineLoopTicks;
    }

    void PreviewScheduler::process (const Pattern& pattern, int numSamples, NoteEventList& noteEvents, DrumEventList* drumEvents)
    {
        if (! isPlaying() || numSamples <= 0 || pattern.notes.empty() || pattern.totalTicks < 1)
            return;

        const double ticksPerSample = bpm / 60.0 * ticksPerQuarter / sampleRate;
        if (! (ticksPerSample > 0.0))
            return;

        followTimeline (bpm * ticksPerQuarter, sampleRate * 60.0, pattern.totalTicks);
        const double loopTicks = pattern.totalTicks;

        if (hostSync && hostPlaying)
        {
            double target = std::fmod (hostPpq * ticksPerQuarter, loopTicks);
            if (target < 0.0)
                target += loopTicks;

            const double tolerance = std::max (minTolerance, toleranceSamples * ticksPerSample);
            if (target <= tolerance || target >= loopTicks - tolerance)
                target = 0.0;

            double d = target - getPosition();
            if (d > loopTicks / 2.0)
                d -= loopTicks;
            if (d < -loopTicks / 2.0)
                d += loopTicks;

            if (! synced || std::abs (d) > tolerance)
                setPosition (target, noteEvents);

            synced = true;
        }
        else
        {
            // The first block after the host starts, or after following is switched on,
            // always jumps to the host's position.
            synced = false;
        }

        int start = 0;
        int remaining = numSamples;
        while (remaining > 0)
        {
            const auto loopEnd = loopEndSample();
            const auto window = static_cast<int> (std::min<int64_t> (std::max<int64_t> (1, loopEnd - samplesSinceAnchor), remaining));

            scheduleWindow (pattern, start, window, noteEvents, drumEvents);
            start += window;
            remaining -= window;

            if (samplesSinceAnchor >= loopEnd)
            {
                const double wrapped = tickAt (samplesSinceAnchor) - static_cast<double> (loopsSinceAnchor + 1) * loopTicks;
                if (wrapped >= 0.0 && wrapped <= loopTicks)
                {
                    ++loopsSinceAnchor;
                }
                else
                {
                    anchorTick = 0.0;
                    samplesSinceAnchor = 0;
                    loopsSinceAnchor = 0;
                }

                atLoopStart = true;
                // Every sounding note is released at the loop end.
                releaseHeldNote (start, noteEvents);
            }
        }

        phase.store (static_cast<float> (getPosition() / loopTicks), std::memory_order_relaxed);
    }

    void PreviewScheduler::scheduleWindow (const Pattern& pattern, int startSample, int numSamples, NoteEventList& noteEvents, DrumEventList* drumEvents)
    {
        if (numSamples < 1)
            return;

        // Ticks are compared on the unwrapped timeline: tick 0 of the current pass lies at
        // passStart. A window that opens a pass starts at its tick 0, so that the events on
        // tick 0 are not lost to the fraction of a sample the wrap overshot.
        const double passStart = static_cast<double> (loopsSinceAnchor) * timelineLoopTicks;
        const auto firstSample = samplesSinceAnchor;
        const auto endSample = firstSample + numSamples;
        const double from = atLoopStart ? passStart : tickAt (firstSample);
        const double to = tickAt (endSample);
        atLoopStart = false;

        auto inWindow = [from, to] (double tick) { return from <= tick && tick < to; };

        if (drumEvents != nullptr)
        {
            const int steps = pattern.bars * stepsPerBar;
            for (int i = 0; i < steps; ++i)
            {
                const double tick = passStart + ticksPerStep * i + ((i & 1) != 0 ? swingTicks : 0);
                if (tick >= to)
                    break;

                if (inWindow (tick))
                    drumEvents->push ({ sampleOffsetOfTick (tick, startSample, firstSample, endSample), i % stepsPerBar });
            }
        }

        const auto& notes = pattern.notes;
        for (size_t k = 0; k < notes.size(); ++k)
        {
            const auto& n = notes[k];

            const double onTick = passStart + n.startTick;
            if (inWindow (onTick))
            {
                // A glide needs a note to start from: after a note-off, a jump or the loop end
                // the voice is silent, and a slid note is played as a fresh one.
                noteEvents.push ({ sampleOffsetOfTick (onTick, startSample, firstSample, endSample), true, n.note,
                                   static_cast<float> (n.velocity) / 127.0f, n.slide && noteHeld });
                noteHeld = true;
                heldNote = n.note;
            }

            // A note that reaches into the next one hands the voice over to it: legato, or a
            // glide when the next note slides.
            const auto end = static_cast<int64_t> (n.startTick) + n.lengthTicks;
            if (k + 1 < notes.size() && end > notes[k + 1].startTick)
                continue;

            const double offTick = passStart + static_cast<double> (end);
            if (inWindow (offTick))
            {
                noteEvents.push ({ sampleOffsetOfTick (offTick, startSample, firstSample, endSample), false, n.note, 1.0f, false });
                if (n.note == heldNote)
                {
                    noteHeld = false;
                    heldNote = -1;
                }
            }
        }

        samplesSinceAnchor = endSample;
    }

    int PreviewScheduler::sampleOffsetOfTick (double tick, int startSample, int64_t firstSample, int64_t endSample) const noexcept
    {
        // The sample whose span holds the tick: the last one that starts at or before it. The
        // estimate is exact but for rounding, which the two steps correct against tickAt.
        const double estimate = std::floor ((tick - anchorTick) * timelineSamplesPerMinute / timelineTicksPerMinute);
        auto sample = static_cast<int64_t> (std::clamp (estimate, static_cast<double> (firstSample), static_cast<double> (endSample - 1)));

        while (sample > firstSample && tickAt (sample) > tick)
            --sample;
        while (sample + 1 < endSample && tickAt (sample + 1) <= tick)
            ++sample;

        return startSample + static_cast<int> (sample - firstSample);
    }

    void PreviewScheduler::releaseHeldNote (int sampleOffset, NoteEventList& noteEvents)
    {
        if (! noteHeld)
            return;

        noteEvents.push ({ sampleOffset, false, heldNote, 1.0f, false });
        noteHeld = false;
        heldNote = -1;
    }

    void PreviewScheduler::followTimeline (double ticksPerMinute, double samplesPerMinute, int32_t loopTicks) noexcept
    {
        if (ticksPerMinute == timelineTicksPerMinute && samplesPerMinute == timelineSamplesPerMinute && loopTicks == timelineLoopTicks)
            return;

        anchorTick = getPosition();
        samplesSinceAnchor = 0;
        loopsSinceAnchor = 0;
        timelineTicksPerMinute = ticksPerMinute;
        timelineSamplesPerMinute = samplesPerMinute;
        timelineLoopTicks = loopTicks;
    }

    double PreviewScheduler::tickAt (int64_t sample) const noexcept
    {
        // Multiplied before dividing, so that whole tempos and rates give exact ticks.
        return anchorTick + static_cast<double> (sample) * timelineTicksPerMinute / timelineSamplesPerMinute;
    }

    int64_t PreviewScheduler::loopEndSample() const noexcept
    {
        // The first sample that starts at or after the end of the current pass.
        const double passEnd = static_cast<double> (loopsSinceAnchor + 1) * timelineLoopTicks;
        const double estimate = std::ceil ((passEnd - anchorTick) * timelineSamplesPerMinute / timelineTicksPerMinute);
        auto sample = static_cast<int64_t> (std::max (estimate, 0.0));

        while (sample > 0 && tickAt (sample - 1) >= passEnd)
            --sample;
        while (tickAt (sample) < passEnd)
            ++sample;

        return sample;
    }
} // namespace blyx
