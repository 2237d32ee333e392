/*
 * Runs patterns through the live-MIDI scheduler block by block and judges the messages that
 * writeMidiEvents makes of its events. Host turns its sample counter into a song position, calls
 * the scheduler and returns the messages at absolute sample positions, so a result can be compared
 * whatever the block sizes. The expectations come from an exact integer model, from samples worked
 * out by hand, or, where the host acts at random, from rules on note-ons and note-offs. A
 * scheduler is prepared with a sample rate before its first block and keeps track of sounding
 * notes and loop phase from one block to the next.
 */
#include "fx/LiveMidiOutput.h"
#include "../generator/PatternFixtures.h"
#include "fx/LiveMidiScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <random>
#include <set>

using namespace blyx;
using test::note;
using test::makePattern;

namespace
{
    // A message with its position counted from the song start, not from its block. Note-offs carry
    // velocity 0.
    struct Sent
    {
        int64_t sample = 0;
        bool isNoteOn = false;
        int note = 0;
        int velocity = 0;

        bool operator== (const Sent& o) const
        {
            return sample == o.sample && isNoteOn == o.isNoteOn && note == o.note && velocity == o.velocity;
        }
    };

    std::ostream& operator<< (std::ostream& os, const Sent& s)
    {
        return os << (s.isNoteOn ? "on " : "off ") << s.note << " v" << s.velocity << " @" << s.sample;
    }

    // A host whose transport runs on: the song position advances by each block's length
    // at the current tempo, as a DAW derives it from its sample counter.
    struct Host
    {
        explicit Host (double rate)
            : sampleRate (rate)
        {
            scheduler.prepare (rate);
            events.reserve (midiEventCapacity);
        }

        // Plays one block and moves on by its length. The position is worked out anew from the
        // sample counter, so rounding does not add up over blocks; at 48000 Hz and 120 BPM, sample
        // 24000 is quarter 1.0.
        std::vector<Sent> play (const Pattern& pattern, int numSamples)
        {
            HostTransport transport;
            transport.isPlaying = playing;
            transport.ppqPosition = static_cast<double> (samplePosition) * bpm / 60.0 / sampleRate;
            transport.bpm = bpm;
            transport.patternVersion = version;

            events.clear();
            scheduler.process (pattern, transport, numSamples, events);
            juce::MidiBuffer midi;
            writeMidiEvents (events, midi, numSamples);

            std::vector<Sent> sent;
            for (const auto metadata : midi)
            {
                const auto m = metadata.getMessage();
                sent.push_back ({ samplePosition + metadata.samplePosition, m.isNoteOn(), m.getNoteNumber(), m.getVelocity() });
            }
            samplePosition += numSamples;
            return sent;
        }

        double sampleRate;
        // Scales the whole position since sample 0, so it has to be set before the first block; a
        // later change would make the song position jump.
        double bpm = 120.0;
        bool playing = true;
        int32_t version = 1;
        int64_t samplePosition = 0;
        LiveMidiScheduler scheduler;
        MidiOutEvents events;
    };

    // The timing rule in exact integer arithmetic: an event goes on the sample at or before
    // its tick. Playback starts at startSample; a note that began earlier is never sounded.
    std::vector<Sent> expectedEvents (const Pattern& pattern, int64_t sampleRate, int64_t bpm, int64_t startSample, int64_t endSample)
    {
        // Samples per tick as a fraction, so no rounding happens before the final division, which
        // rounds down. At 44100 Hz and 120 BPM, tick 300 lies at 6890.625 and goes on sample 6890.
        const auto samplesNumerator = sampleRate * 60;
        const auto samplesDenominator = bpm * ticksPerQuarter;
        const auto sampleOfTick = [&] (int64_t tick) { return tick * samplesNumerator / samplesDenominator; };

        std::vector<Sent> expected;
        for (int64_t pass = 0; sampleOfTick (pass * pattern.totalTicks) < endSample; ++pass)
        {
            for (const auto& n : pattern.notes)
            {
                const auto on = n.startTick + pass * pattern.totalTicks;
                // Multiplied out to avoid a division. A note exactly on the start sample is kept;
                // an earlier one loses its note-off along with its note-on.
                if (on * samplesNumerator < startSample * samplesDenominator)
                    continue;
                if (sampleOfTick (on) < endSample)
                    expected.push_back ({ sampleOfTick (on), true, n.note, n.velocity });
                if (sampleOfTick (on + n.lengthTicks) < endSample)
                    expected.push_back ({ sampleOfTick (on + n.lengthTicks), false, n.note, 0 });
            }
        }
        // The release goes first on a shared sample, because a pitch that ends on the loop end and
        // starts again there would otherwise be cut at once. The stable sort keeps the order of
        // insertion among equals.
        std::stable_sort (expected.begin(), expected.end(), [] (const Sent& a, const Sent& b)
                          { return a.sample != b.sample ? a.sample < b.sample : (! a.isNoteOn && b.isNoteOn); });
        return expected;
    }

    void append (std::vector<Sent>& all, const std::vector<Sent>& block)
    {
        all.insert (all.end(), block.begin(), block.end());
    }
} // namespace

TEST (LiveMidiScheduler, EveryEventLandsOnTheSampleOfItsTickWhateverTheBlockSizes)
{
    // A sixteenth note is 8192 samples at 65536 Hz and 120 BPM, so there every position is
    // exact; at 44100 and 48000 Hz the song position is inexact and must not move an onset
    // that lies on a sample one sample early.
    struct Case
    {
        int sampleRate;
        int bpm;
        int64_t startSample;
    };
    // Sample 12345 at 65536 Hz is about tick 361.7, so in that case the notes on ticks 0 and 300
    // stay silent in the first pass.
    const Case cases[] = {
        { 65536, 120, 0 },
        { 65536, 120, 12345 },
        { 44100, 120, 0 },
        { 48000, 120, 0 },
        { 44100, 126, 30000 },
        { 48000, 128, 777 },
        { 96000, 174, 0 },
    };

    // Odd onsets and lengths, a one-tick note, a note ending on the loop end where its pitch
    // starts again.
    const auto pattern = makePattern (1, { note (0, 200, 36, 100), note (300, 100, 38, 90), note (1013, 517, 40, 127),
                                           note (1920, 1, 45, 64), note (2880, 960, 43, 1), note (3600, 240, 36, 80) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.bpm << " BPM, from sample " << c.startSample);
        std::mt19937 rng (static_cast<unsigned> (c.sampleRate + c.bpm));
        std::uniform_int_distribution<int> blockSize (1, 2048);
        std::bernoulli_distribution endOnEvent (0.5);

        Host host (c.sampleRate);
        host.bpm = c.bpm;
        host.samplePosition = c.startSample;
        const auto loopSamples = static_cast<int64_t> (ticksPerBar) * c.sampleRate * 60 / (c.bpm * ticksPerQuarter);
        const auto endSample = c.startSample + 4 * loopSamples + 1234;

        const auto expected = expectedEvents (pattern, c.sampleRate, c.bpm, c.startSample, endSample);

        // Half of the blocks end just before an event's sample, where the previous block's end,
        // summed up in floating point, may overshoot the event's tick.
        std::vector<Sent> sent;
        while (host.samplePosition < endSample)
        {
            int64_t size = std::min<int64_t> (blockSize (rng), endSample - host.samplePosition);
            // Strictly after the block's start, so the shortened block has at least one sample and
            // the loop moves on. Ending there puts the event on the first sample of the next
            // block.
            const auto next = std::find_if (expected.begin(), expected.end(), [&] (const Sent& e) { return e.sample > host.samplePosition; });
            if (next != expected.end() && next->sample - host.samplePosition <= size && endOnEvent (rng))
                size = next->sample - host.samplePosition;
            append (sent, host.play (pattern, static_cast<int> (size)));
        }

        // Four passes of six notes make about 48 events; the bound guards against two empty lists
        // comparing equal.
        ASSERT_GT (expected.size(), 40u);
        EXPECT_EQ (sent, expected);
    }
}

TEST (LiveMidiScheduler, AtTheLoopEndTheNoteOffComesBeforeTheNoteOnOfTheSamePitch)
{
    // Pitch 40 ends exactly on the loop end and starts again on tick 0; the loop end falls
    // inside a block, on the first sample of one and on the last sample of one.
    struct Case
    {
        int sampleRate;
        int blockSize;
    };
    const Case cases[] = { { 44100, 1000 }, { 44100, 441 }, { 44100, 991 }, { 48000, 999 }, { 48000, 1000 }, { 48000, 5647 }, { 65536, 2048 } };

    const auto pattern = makePattern (1, { note (0, 120, 40), note (3600, 240, 40) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, blocks of " << c.blockSize);
        Host host (c.sampleRate);
        // One bar of four quarters at Host's default of 120 BPM lasts two seconds: 88200 samples
        // at 44100 Hz. With blocks of 441 a block begins exactly there, as 200 * 441 = 88200,
        // while blocks of 1000 have it at offset 200.
        const auto loopSamples = static_cast<int64_t> (c.sampleRate) * 2;

        std::vector<Sent> sent;
        while (host.samplePosition < 2 * loopSamples + 10)
            append (sent, host.play (pattern, c.blockSize));

        const auto wrap = std::find_if (sent.begin(), sent.end(), [&] (const Sent& s) { return s.sample == loopSamples; });
        // Fatal checks, because the two comparisons after them read wrap and wrap + 1.
        ASSERT_NE (wrap, sent.end());
        ASSERT_GE (std::distance (wrap, sent.end()), 2);
        EXPECT_EQ (*wrap, (Sent { loopSamples, false, 40, 0 }));
        EXPECT_EQ (*(wrap + 1), (Sent { loopSamples, true, 40, 100 }));
    }
}

TEST (LiveMidiScheduler, NoteThatCannotBeReleasedIsNeverSent)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        double bpm;
        Pattern pattern;
        int endTick;
        // Positions are written as tick times 25. The note of 1200 ticks from 3000 would reach
        // 4200, but its pitch starts again on 3840, so it is released there. A note of length 0 is
        // held for one tick, 960 to 961.
        std::vector<Sent> expected;
    };
    // At 48000 Hz and 120 BPM a tick is 25 samples.
    const Case cases[] = {
        { "pitches outside 0..127 next to a playable one", 48000.0, 120.0,
          makePattern (1, { note (0, 240, 130), note (240, 240, -1), note (480, 240, 40) }), 3840,
          { { 480 * 25, true, 40, 100 }, { 720 * 25, false, 40, 0 } } },
        { "a note reaching over the loop end into its own pitch is released before it restarts", 48000.0, 120.0,
          makePattern (1, { note (0, 200, 40), note (3000, 1200, 40) }), 7680,
          { { 0, true, 40, 100 }, { 200 * 25, false, 40, 0 }, { 3000 * 25, true, 40, 100 }, { 3840 * 25, false, 40, 0 },
            { 3840 * 25, true, 40, 100 }, { 4040 * 25, false, 40, 0 }, { 6840 * 25, true, 40, 100 } } },
        { "two notes of one pitch on one tick: the second sounds its whole length", 48000.0, 120.0,
          makePattern (1, { note (960, 1, 40, 90), note (960, 300, 40, 100) }), 3840,
          { { 960 * 25, true, 40, 90 }, { 960 * 25, false, 40, 0 }, { 960 * 25, true, 40, 100 }, { 1260 * 25, false, 40, 0 } } },
        // 400 BPM at 100 Hz: 64 ticks a sample, so a 15-tick note starts and ends on one sample.
        { "a note shorter than a sample", 100.0, 400.0, makePattern (1, { note (640, 15, 40) }), 3840, {} },
        { "a note of length 0", 48000.0, 120.0, makePattern (1, { note (960, 0, 40) }), 3840,
          { { 960 * 25, true, 40, 100 }, { 961 * 25, false, 40, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Host host (c.sampleRate);
        host.bpm = c.bpm;
        // 3840 ticks are 96000 samples at 48000 Hz and 120 BPM, but just 60 at 100 Hz and 400 BPM.
        // There a single block of 100 runs past the loop end, and what lies beyond endSample is
        // dropped before the comparison.
        const auto endSample = static_cast<int64_t> (std::llround (c.endTick * c.sampleRate * 60.0 / (c.bpm * ticksPerQuarter)));

        std::vector<Sent> sent;
        while (host.samplePosition < endSample)
            append (sent, host.play (c.pattern, 100));
        sent.erase (std::remove_if (sent.begin(), sent.end(), [&] (const Sent& s) { return s.sample >= endSample; }), sent.end());

        EXPECT_EQ (sent, c.expected);
    }
}

TEST (LiveMidiScheduler, NeverLeavesANoteHanging)
{
    // A host that does everything a host may do between two blocks, in random order. Per
    // pitch, note-ons and note-offs must alternate, every release must come first in its
    // block, and nothing may sound after a block that stopped or bypassed.
    enum class Action
    {
        play,
        startOrStop,
        jump,
        nudge,
        tempo,
        newPattern,
        bypass,
        prepare,
        noPosition,
        emptyBlock
    };
    // The weights add up to 100, so each is the percentage of blocks that get the action on
    // average.
    const std::vector<std::pair<Action, int>> actionWeights = {
        { Action::play, 60 }, { Action::startOrStop, 5 }, { Action::jump, 5 }, { Action::nudge, 5 }, { Action::tempo, 5 },
        { Action::newPattern, 8 }, { Action::bypass, 3 }, { Action::prepare, 3 }, { Action::noPosition, 3 }, { Action::emptyBlock, 3 },
    };
    // Masked into 0..127 these would be 2, 3 and 127, which no playable note of the test uses.
    const int unplayable[] = { 130, 131, -1 };
    // NaN and tempos from 10 to 450 are fed in as they are; the rules have to hold for these too.
    const double tempos[] = { 10.0, 60.0, 120.0, 133.7, 400.0, 450.0, std::nan ("") };
    // With a rate of 0 or below there is no time base: the test's song position stands still until
    // a later prepare brings a usable rate.
    const double rates[] = { 0.0, -1.0, 100.0, 22050.0, 44100.0, 192000.0 };

    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        std::mt19937 rng (seed);
        const auto uniform = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

        std::vector<int> weights;
        for (const auto& a : actionWeights)
            weights.push_back (a.second);
        std::discrete_distribution<int> pickAction (weights.begin(), weights.end());

        const auto randomPattern = [&]
        {
            Pattern p;
            // Loops of one, two or four bars, so a new line can also change the loop length.
            p.bars = 1 << uniform (0, 2);
            p.totalTicks = p.bars * ticksPerBar;
            const int count = uniform (0, 14);
            for (int i = 0; i < count; ++i)
            {
                // About one note in ten gets a pitch that can't be sent. The rest share 21
                // pitches, so that notes of one pitch often meet.
                const int pitch = uniform (0, 9) == 0 ? unplayable[uniform (0, 2)] : uniform (30, 50);
                p.notes.push_back (note (uniform (0, p.totalTicks - 1), uniform (1, p.totalTicks / 2), pitch, uniform (1, 127)));
                if (uniform (0, 7) == 0)
                    p.notes.push_back (p.notes.back());
            }
            return p;
        };

        // What the processor hands the audio thread: each new line trimmed, under a new version.
        Pattern published;
        int32_t patternVersion = 0;
        const auto publish = [&]
        {
            published = randomPattern();
            trimOverlaps (published);
            ++patternVersion;
        };
        publish();

        LiveMidiScheduler scheduler;
        MidiOutEvents events;
        events.reserve (midiEventCapacity);
        double sampleRate = 44100.0;
        double bpm = 124.0;
        double ppq = 0.0;
        bool playing = true;
        // The test's own record of which pitches sound, built from the messages sent and kept
        // across blocks.
        std::bitset<128> sounding;
        int noteOns = 0;

        for (int block = 0; block < 4000; ++block)
        {
            SCOPED_TRACE (testing::Message() << "block " << block);
            const auto action = actionWeights[static_cast<std::size_t> (pickAction (rng))].first;
            bool hasPosition = true;
            // Set by actions that break the song's flow: the notes sounding before the block must
            // then all be released on its first sample, ahead of other messages.
            bool releasesFirst = false;
            switch (action)
            {
                case Action::play:
                case Action::emptyBlock:
                    break;
                case Action::startOrStop:
                    playing = ! playing;
                    break;
                case Action::jump:
                    // One to 65 quarters either way, which may land before the song start.
                    ppq += (uniform (0, 1) == 0 ? -1.0 : 1.0) * (1.0 + uniform (0, 6400) / 100.0);
                    releasesFirst = true;
                    break;
                case Action::nudge:
                    // At most 0.00003 of a quarter, 0.64 samples at 44100 Hz and 124 BPM: jitter
                    // rather than a jump, so no release is demanded.
                    ppq += uniform (-3, 3) / 1.0e5;
                    break;
                case Action::tempo:
                    bpm = tempos[uniform (0, 6)];
                    break;
                case Action::newPattern:
                    publish();
                    releasesFirst = true;
                    break;
                case Action::prepare:
                    sampleRate = rates[uniform (0, 5)];
                    // prepare must not forget what sounds: the next block still has to release it,
                    // even under an unusable rate.
                    scheduler.prepare (sampleRate);
                    releasesFirst = true;
                    break;
                case Action::bypass:
                case Action::noPosition:
                    // Both hide the position. bypass goes to processBypassed, while noPosition
                    // runs process with a stopped transport at 0, which is what readHostTransport
                    // returns in that case.
                    hasPosition = false;
                    break;
            }

            // Zero samples for emptyBlock alone. The checks below that demand releases skip such a
            // block.
            const int numSamples = action == Action::emptyBlock ? 0 : uniform (1, 2048);
            HostTransport transport;
            transport.isPlaying = playing && hasPosition;
            transport.ppqPosition = hasPosition ? ppq : 0.0;
            transport.bpm = bpm;
            transport.patternVersion = patternVersion;
            const auto& pattern = published;

            events.clear();
            if (action == Action::bypass)
                scheduler.processBypassed (events);
            else
                scheduler.process (pattern, transport, numSamples, events);
            juce::MidiBuffer midi;
            writeMidiEvents (events, midi, numSamples);

            auto toRelease = sounding;
            // Checked on the raw events, as writeMidiEvents would move a bad offset into the block
            // and hide it. In an empty block, offset 0 alone passes.
            for (const auto& e : events)
                ASSERT_TRUE (e.sampleOffset >= 0 && e.sampleOffset < std::max (numSamples, 1));
            for (const auto metadata : midi)
            {
                const auto m = metadata.getMessage();
                const int pitch = m.getNoteNumber();
                SCOPED_TRACE (testing::Message() << "pitch " << pitch << " at " << metadata.samplePosition);
                ASSERT_TRUE (pitch != 2 && pitch != 3 && pitch != 127);
                // Until the set is empty, each message has to be a note-off on sample 0 for a
                // pitch still in it.
                if (releasesFirst && toRelease.any() && numSamples > 0)
                {
                    ASSERT_TRUE (m.isNoteOff() && metadata.samplePosition == 0 && toRelease[static_cast<std::size_t> (pitch)]);
                    toRelease.reset (static_cast<std::size_t> (pitch));
                }
                if (m.isNoteOn())
                {
                    // A note-on for a sounding pitch or a note-off for a silent one breaks the
                    // alternation.
                    ASSERT_FALSE (sounding[static_cast<std::size_t> (pitch)]);
                    sounding.set (static_cast<std::size_t> (pitch));
                    ++noteOns;
                }
                else
                {
                    ASSERT_TRUE (sounding[static_cast<std::size_t> (pitch)]);
                    sounding.reset (static_cast<std::size_t> (pitch));
                }
            }
            if (releasesFirst && numSamples > 0)
            {
                ASSERT_TRUE (toRelease.none());
            }
            if (action == Action::bypass || (numSamples > 0 && ! transport.isPlaying))
            {
                ASSERT_TRUE (sounding.none());
            }

            // The position moves by what was played. A NaN tempo is kept out, since one NaN added
            // to ppq would stay in it for the rest of the run.
            if (transport.isPlaying && std::isfinite (bpm) && sampleRate > 0.0)
                ppq += numSamples * bpm / 60.0 / sampleRate;
        }

        // Without notes the checks above would pass on nothing.
        EXPECT_GT (noteOns, 300);

        events.clear();
        // Ends the run with a stopped block, which has to release exactly what still sounds.
        scheduler.process (published, HostTransport { false, ppq, bpm, patternVersion }, 64, events);
        for (const auto& e : events)
        {
            ASSERT_TRUE (! e.isNoteOn && sounding[static_cast<std::size_t> (e.note)]);
            sounding.reset (static_cast<std::size_t> (e.note));
        }
        EXPECT_TRUE (sounding.none());
    }
}

TEST (LiveMidiScheduler, LoopPhaseIsWhereTheLastBlockThatPlayedEnded)
{
    // 48000 Hz at 120 BPM: 25 samples a tick; the loop is one bar of 3840 ticks.
    struct Case
    {
        const char* name;
        double ppq;
        int numSamples;
        float expected;
    };
    // 48000 samples are 1920 ticks, half of 3840. From tick -960, 24000 samples reach tick 0. From
    // tick 5760, 12000 samples reach 6240, which is 2400 into the second loop: 0.625.
    const Case cases[] = {
        { "half a bar from the start", 0.0, 48000, 0.5f },
        { "from a pre-roll up to the song start", -1.0, 24000, 0.0f },
        { "in the second loop", 6.0, 12000, 0.625f },
    };
    const auto pattern = makePattern (1, { note (0, 240, 40) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveMidiScheduler scheduler;
        scheduler.prepare (48000.0);
        MidiOutEvents events;
        scheduler.process (pattern, { true, c.ppq, 120.0, 1 }, c.numSamples, events);
        EXPECT_FLOAT_EQ (scheduler.getLoopPhase(), c.expected);

        // A stopped block leaves the phase where playback ended, although it carries position 0;
        // prepare is what sets it back to 0.
        scheduler.process (pattern, { false, 0.0, 120.0, 1 }, 64, events);
        EXPECT_FLOAT_EQ (scheduler.getLoopPhase(), c.expected);

        scheduler.prepare (48000.0);
        EXPECT_EQ (scheduler.getLoopPhase(), 0.0f);
    }
}
