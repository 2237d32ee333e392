/*
 * Feeds patterns to a PreviewScheduler block by block and checks which note and drum events come
 * out and on which sample. SchedulerRun covers the free-running case: it adds each block's start
 * to the event offsets, so that runs with different block sizes can be compared on one time line.
 * Tests of host following, stopping and idle input call the scheduler directly, setting the host
 * state before process. The expected samples come from 960 ticks per quarter note, which at 126
 * BPM and 44.1 kHz makes 21.875 samples per tick, with fractions rounded down.
 */
#include "preview/PreviewScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

using namespace blyx;

namespace
{
    // An event placed on the scheduler's running sample count.
    struct Placed
    {
        long long sample;
        bool isDrum;
        // Stays false for drum events, which have no note-off; isDrum has to be looked at first.
        bool isNoteOn;
        int value; // note, or drum step
        bool slide;

        // The slide flag is part of the comparison, so an event on the right sample with the wrong
        // glide still counts as different.
        bool operator== (const Placed& o) const
        {
            return std::tie (sample, isDrum, isNoteOn, value, slide) == std::tie (o.sample, o.isDrum, o.isNoteOn, o.value, o.slide);
        }
    };

    // GoogleTest finds this operator by itself and uses it to print the events when a comparison
    // fails.
    std::ostream& operator<< (std::ostream& os, const Placed& p)
    {
        return os << (p.isDrum ? "drum " : (p.isNoteOn ? "on " : "off ")) << p.value << " @" << p.sample;
    }

    // The loop length follows from the bars, at 3840 ticks each: two bars make 7680. The
    // scheduler's own tests build their patterns here and need no generator.
    Pattern makePattern (int bars, std::vector<GeneratedNote> notes)
    {
        Pattern p;
        p.bars = bars;
        p.totalTicks = bars * ticksPerBar;
        p.notes = std::move (notes);
        return p;
    }

    GeneratedNote note (int start, int length, int pitch, bool slide = false, int velocity = 100)
    {
        GeneratedNote n;
        n.startTick = start;
        n.lengthTicks = length;
        n.note = pitch;
        n.velocity = velocity;
        n.slide = slide;
        return n;
    }

    // A free-running scheduler fed blocks of the given sizes; events in emission order.
    struct SchedulerRun
    {
        PreviewScheduler scheduler;
        std::vector<Placed> events;
        // Samples processed before the current block, which is what turns a block's offsets into
        // positions on the whole run.
        long long samples = 0;

        // Sets rate, tempo and swing before start, so the first block already runs with them.
        SchedulerRun (double rate, double bpm, int swing = 0)
        {
            scheduler.prepare (rate);
            scheduler.setBpm (bpm);
            scheduler.setSwingTicks (swing);
            scheduler.start();
        }

        void block (const Pattern& pattern, int n)
        {
            NoteEventList notes;
            DrumEventList drums;
            scheduler.process (pattern, n, notes, &drums);
            // The drums of a block are stored ahead of its notes, whatever their offsets. How the
            // two kinds interleave thus depends on the block sizes, so comparisons between runs
            // take them apart with select.
            for (const auto& d : drums)
                events.push_back ({ samples + d.sampleOffset, true, false, d.step, false });
            for (const auto& e : notes)
                events.push_back ({ samples + e.sampleOffset, false, e.isNoteOn, e.note, e.slide });
            // Moves on only after the events are placed, because their offsets count from the
            // start of this block.
            samples += n;
        }

        void blocks (const Pattern& pattern, const std::vector<int>& sizes)
        {
            for (const int n : sizes)
                block (pattern, n);
        }

        std::vector<Placed> noteEvents() const { return select (false); }
        std::vector<Placed> drumEvents() const { return select (true); }

        std::vector<Placed> select (bool drums) const
        {
            std::vector<Placed> result;
            for (const auto& e : events)
                if (e.isDrum == drums)
                    result.push_back (e);
            return result;
        }
    };

    // The sizes add up to exactly total, as the last one is cut to what is left. Equal seeds give
    // equal sizes, so a failing run can be repeated.
    std::vector<int> randomBlocks (unsigned seed, long long total)
    {
        std::mt19937 rng (seed);
        std::uniform_int_distribution<int> size (1, 2048);
        std::vector<int> sizes;
        for (long long sum = 0; sum < total;)
        {
            const int n = static_cast<int> (std::min<long long> (size (rng), total - sum));
            sizes.push_back (n);
            sum += n;
        }
        return sizes;
    }

    // Mixes the cases that could depend on block edges: gaps, slides into a note that is still
    // held (480 and 1680), a long note, and one that ends exactly on the loop end, 7000 + 680 =
    // 7680.
    const Pattern twoBarLine = makePattern (2, {
                                                   note (0, 200, 36),
                                                   note (240, 300, 38),
                                                   note (480, 100, 43, true),
                                                   note (1000, 700, 36),
                                                   note (1680, 400, 48, true),
                                                   note (3850, 2000, 41),
                                                   note (7000, 680, 36),
                                               });
} // namespace

// 240 ticks * 21.875 samples are exactly 5250, so the note falls on a whole sample and the blocks
// can be laid right around it.
TEST (PreviewScheduler, NoteAtTick240StartsAtSample5250WhateverTheBlocks)
{
    const auto pattern = makePattern (1, { note (240, 240, 40) });
    struct Case
    {
        const char* label;
        std::vector<int> blocks;
    };
    // With { 5250, 100 } the note is the first sample of the second block, with { 5251, 100 } the
    // last of the first. Blocks of 64 reach 5248 after 82 of them, so it comes 2 samples into the
    // next.
    const Case cases[] = {
        { "one block", { 8000 } },
        { "block ends on it", { 5250, 100 } },
        { "block ends one before", { 5249, 1, 100 } },
        { "block ends one after", { 5251, 100 } },
        { "single samples around it", { 5248, 1, 1, 1, 1, 100 } },
        { "small blocks", std::vector<int> (100, 64) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SchedulerRun run (44100.0, 126.0);
        run.blocks (pattern, c.blocks);
        ASSERT_FALSE (run.noteEvents().empty());
        EXPECT_EQ (run.noteEvents().front(), (Placed { 5250, false, true, 40, false }));
    }
}

TEST (PreviewScheduler, EventsLandOnTheSameSamplesWhateverTheBlockSizes)
{
    struct Case
    {
        double rate;
        double bpm;
        int swing;
    };
    // Nine seconds hold seven and a half passes of the loop at 400 BPM, but at 20 BPM only 2880 of
    // its 7680 ticks, so both many wraps and none are covered.
    const Case cases[] = {
        { 44100.0, 126.0, 0 },
        { 48000.0, 140.0, 80 },
        { 44100.0, 123.7, 160 },
        { 22050.0, 400.0, 33 },
        { 96000.0, 20.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.bpm << " BPM, swing " << c.swing);
        const long long total = static_cast<long long> (c.rate * 9.0);

        SchedulerRun reference (c.rate, c.bpm, c.swing);
        reference.blocks (twoBarLine, std::vector<int> (static_cast<size_t> (total / 512), 512));

        for (const unsigned seed : { 1u, 2u, 3u })
        {
            SCOPED_TRACE (seed);
            SchedulerRun run (c.rate, c.bpm, c.swing);
            // total / 512 * 512 rounds down to whole blocks, giving both runs the same length. At
            // 44.1 kHz, 396900 samples become 775 blocks, or 396800.
            auto sizes = randomBlocks (seed, total / 512 * 512);
            run.blocks (twoBarLine, sizes);
            ASSERT_EQ (run.noteEvents(), reference.noteEvents());
            ASSERT_EQ (run.drumEvents(), reference.drumEvents());
            // Compared exactly, so a position that picked up a different rounding error for each
            // way of cutting the blocks would fail.
            EXPECT_EQ (run.scheduler.getPhase(), reference.scheduler.getPhase());
        }
    }
}

TEST (PreviewScheduler, TwoBarLoopWrapsAt7680TicksWithTheNoteOffOnTheWrapSample)
{
    // 126 BPM at 44.1 kHz: 2016 ticks per second, so 7680 ticks are exactly 168000 samples.
    // The second note ends on the loop end and is released by the wrap.
    const auto pattern = makePattern (2, { note (0, 100, 36), note (7000, 680, 43) });
    SchedulerRun run (44100.0, 126.0);

    const double ticksPerSample = 960.0 * 126.0 / 60.0 / 44100.0;
    for (int b = 1; b < 168; ++b)
    {
        run.block (pattern, 1000);
        ASSERT_NEAR (run.scheduler.getPhase(), b * 1000 * ticksPerSample / 7680.0, 1.0e-6) << "block " << b;
    }
    run.block (pattern, 1000);
    // Block 168 ends exactly on the loop end. That position reads as phase 0 and not 1, and the
    // note that ends there is no longer held.
    EXPECT_EQ (run.scheduler.getPhase(), 0.0f);
    EXPECT_FALSE (run.scheduler.isNoteHeld());

    run.block (pattern, 3000);
    EXPECT_NEAR (run.scheduler.getPhase(), 3000 * ticksPerSample / 7680.0, 1.0e-6);

    // 100 ticks are 2187.5 samples and land on 2187. 7000 ticks are exactly 153125. On 168000 the
    // note-off has to come before the new note-on, or it would cut the note that has just begun.
    const std::vector<Placed> expected = {
        { 0, false, true, 36, false },
        { 2187, false, false, 36, false },
        { 153125, false, true, 43, false },
        { 168000, false, false, 43, false },
        { 168000, false, true, 36, false },
        { 168000 + 2187, false, false, 36, false },
    };
    EXPECT_EQ (run.noteEvents(), expected);
}

TEST (PreviewScheduler, FollowsTheHostPositionAndToleratesSmallDrift)
{
    // The first note is held through the second block, and none starts near the jump targets, so
    // the one event a jump can cause is the release.
    const auto pattern = makePattern (2, { note (0, 7000, 36), note (7100, 100, 40) });
    const double ticksPerSample = 960.0 * 126.0 / 60.0 / 44100.0;
    // Four samples are about 0.18 ticks here, so the half tick applies: the cases drift by 0.45
    // ticks and stay, or by 0.75 and jump.
    const double tolerance = std::max (0.5, 4.0 * ticksPerSample);

    struct Case
    {
        const char* label;
        double drift; // host position in the second block minus the preview's, in ticks
        bool jumps;
    };
    const Case cases[] = {
        { "exact", 0.0, false },
        { "just under the tolerance ahead", tolerance * 0.9, false },
        { "just under the tolerance behind", -tolerance * 0.9, false },
        { "beyond the tolerance ahead", tolerance * 1.5, true },
        { "far behind, across the loop start", -900.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PreviewScheduler s;
        s.prepare (44100.0);
        s.start();
        NoteEventList notes;
        DrumEventList drums;

        // The first block always jumps to the host's position.
        s.setHostState (true, true, 0.0);
        s.process (pattern, 512, notes, &drums);
        ASSERT_EQ (notes.size(), 1u);
        ASSERT_TRUE (s.isNoteHeld());

        notes.clear();
        const double before = s.getPosition();
        const double host = before + c.drift;
        s.setHostState (true, true, host / 960.0);
        s.process (pattern, 512, notes, &drums);

        if (c.jumps)
        {
            // In the last case the preview is near tick 23.4, so the host is at -876.6, which lies
            // at 6803.4 in the loop of 7680.
            const double target = host < 0.0 ? host + 7680.0 : host;
            EXPECT_NEAR (s.getPosition(), target + 512 * ticksPerSample, 1.0e-9);
            // The first note covers some of the jump targets but is not started again there; the
            // release at offset 0 stays the only event.
            ASSERT_EQ (notes.size(), 1u);
            EXPECT_EQ (notes[0].sampleOffset, 0);
            EXPECT_FALSE (notes[0].isNoteOn);
            EXPECT_EQ (notes[0].note, 36);
            EXPECT_FALSE (s.isNoteHeld());
        }
        else
        {
            // A small drift is left as it is: the position goes on from where it was and is not
            // nudged toward the host.
            EXPECT_NEAR (s.getPosition(), before + 512 * ticksPerSample, 1.0e-9);
            EXPECT_TRUE (notes.empty());
            EXPECT_TRUE (s.isNoteHeld());
        }
    }
}

TEST (PreviewScheduler, HostPositionsNearTheLoopEdgesCountAsTheLoopStart)
{
    const auto pattern = makePattern (2, { note (0, 100, 36) });
    struct Case
    {
        double hostTicks;
        bool startsOnTickZero;
    };
    // Taken literally, 7679.9 would reach the loop start about two samples into the block, and 0.1
    // past it would miss the note on tick 0. Both count as tick 0. -960 wraps to 6720, far from
    // the note.
    const Case cases[] = { { 7679.9, true }, { 7680.0 * 3 + 0.1, true }, { -0.2, true }, { 960.0, false }, { -960.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostTicks);
        PreviewScheduler s;
        s.prepare (44100.0);
        s.start();
        NoteEventList notes;
        s.setHostState (true, true, c.hostTicks / 960.0);
        // The drum list is optional: null leaves the drum events out, and the notes come as usual.
        s.process (pattern, 64, notes, nullptr);
        const bool startedAtZero = ! notes.empty() && notes[0].isNoteOn && notes[0].sampleOffset == 0;
        EXPECT_EQ (startedAtZero, c.startsOnTickZero);
    }

    // Without following, or with the host stopped, the host position is ignored.
    for (const auto& [follow, playing] : { std::pair { false, true }, std::pair { true, false } })
    {
        PreviewScheduler s;
        s.prepare (44100.0);
        s.start();
        NoteEventList notes;
        // 1.0 quarter note is tick 960, well past the note, so a note at offset 0 shows that the
        // preview ran from its own start.
        s.setHostState (follow, playing, 1.0);
        s.process (pattern, 64, notes, nullptr);
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].sampleOffset, 0);
        EXPECT_NEAR (s.getPosition(), 64 * 960.0 * 126.0 / 60.0 / 44100.0, 1.0e-9);
    }
}

TEST (PreviewScheduler, OverlappingNotesHandOverTheVoice)
{
    // 36 reaches into 38 (no note-off), 38 slides into 43 and ends before 45, which ends
    // exactly where 47 starts: its note-off comes first on that sample, so 47 has nothing
    // to glide from and starts fresh despite its slide flag.
    const auto pattern = makePattern (1, {
                                             note (0, 300, 36),
                                             note (240, 300, 38),
                                             note (480, 100, 43, true),
                                             note (960, 240, 45),
                                             note (1200, 100, 47, true),
                                         });
    SchedulerRun run (44100.0, 126.0);
    // 40000 samples are about 1829 ticks of the 3840 in the bar, so no second pass adds events.
    run.block (pattern, 40000);

    // There is no note-off for 36 at tick 300 or for 38 at tick 540, because a later note had
    // taken the voice by then. 43 ends at tick 580, which is 12687.5 samples and lands on 12687.
    const std::vector<Placed> expected = {
        { 0, false, true, 36, false },
        { 5250, false, true, 38, false },
        { 10500, false, true, 43, true },
        { 12687, false, false, 43, false },
        { 21000, false, true, 45, false },
        { 26250, false, false, 45, false },
        { 26250, false, true, 47, false },
        { 28437, false, false, 47, false },
    };
    EXPECT_EQ (run.noteEvents(), expected);
}

TEST (PreviewScheduler, ASlidNoteGlidesOnlyFromAHeldNote)
{
    // Note 38 carries the slide flag in every case; whether it glides depends on what sounds
    // when it starts.
    struct Case
    {
        const char* label;
        std::vector<GeneratedNote> notes;
        double hostTicks; // the host jumps the preview here in the second block; < 0: no host
        int passes;       // loop passes played; the last note-on of 38 is checked
        bool glides;
    };
    // In the jump case the host moves to tick 470, inside the note 36. The jump releases 36 and
    // does not start it again, so 38 begins 10 ticks later with nothing to glide from. In the last
    // two cases 36 would reach tick 4480, past the loop end at 3840, where it is cut.
    const Case cases[] = {
        { "into a held note", { note (0, 960, 36), note (480, 240, 38, true) }, -1.0, 1, true },
        { "after a note-off", { note (0, 400, 36), note (480, 240, 38, true) }, -1.0, 1, false },
        { "after a jump into the held note", { note (0, 960, 36), note (480, 240, 38, true) }, 470.0, 1, false },
        { "at the start of the loop", { note (0, 240, 38, true), note (480, 4000, 36) }, -1.0, 1, false },
        { "after the loop end released the last note", { note (0, 240, 38, true), note (480, 4000, 36) }, -1.0, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto pattern = makePattern (1, c.notes);
        PreviewScheduler s;
        s.prepare (44100.0);
        s.start();

        std::vector<NoteEvent> onsOf38;
        auto collect = [&onsOf38] (const NoteEventList& events)
        {
            for (const auto& e : events)
                if (e.isNoteOn && e.note == 38)
                    onsOf38.push_back (e);
        };

        NoteEventList events;
        if (c.hostTicks >= 0.0)
        {
            // Following from tick 0, then the host moves on to just before 38.
            s.setHostState (true, true, 0.0);
            s.process (pattern, 64, events, nullptr);
            ASSERT_TRUE (s.isNoteHeld());
            events.clear();
            s.setHostState (true, true, c.hostTicks / 960.0);
            // 4000 samples are about 183 ticks, enough to get from 470 to the note on tick 480.
            s.process (pattern, 4000, events, nullptr);
            ASSERT_FALSE (events.empty());
            EXPECT_FALSE (events[0].isNoteOn) << "the jump releases the held note first";
            collect (events);
        }
        else
        {
            // 126 BPM at 44.1 kHz: one bar is 84000 samples.
            for (int block = 0; block < c.passes * 84; ++block)
            {
                events.clear();
                s.process (pattern, 1000, events, nullptr);
                collect (events);
            }
        }

        // One note-on per pass. The run stops exactly on a loop end, and the note on tick 0 of the
        // following pass belongs to the next block, so it is not counted.
        ASSERT_EQ (onsOf38.size(), static_cast<size_t> (c.passes));
        EXPECT_EQ (onsOf38.back().slide, c.glides);
    }
}

TEST (PreviewScheduler, DrumStepsFollowSwingAndRepeatEveryBar)
{
    struct Case
    {
        int bars;
        int swing;
    };
    // 239 is the largest swing: it puts an odd step one tick before the even step that follows, so
    // the order of the steps still holds.
    const Case cases[] = { { 1, 0 }, { 4, 160 }, { 2, 239 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bars << " bars, swing " << c.swing);
        const auto pattern = makePattern (c.bars, { note (0, 100, 36) });
        SchedulerRun run (44100.0, 126.0, c.swing);
        // 21000 samples per quarter note make 84000 per bar, or 120 blocks of 700, so the run ends
        // exactly on the loop end.
        const int loopSamples = c.bars * 21000 * 4;
        run.blocks (pattern, std::vector<int> (static_cast<size_t> (loopSamples / 700), 700));

        std::vector<Placed> drums;
        for (const auto& e : run.events)
            if (e.isDrum)
                drums.push_back (e);

        // Sixteen steps a bar and no more: step 0 of the next pass must not appear in the block
        // that ends on the loop end.
        ASSERT_EQ (drums.size(), static_cast<size_t> (c.bars * 16));
        for (int i = 0; i < c.bars * 16; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (drums[static_cast<size_t> (i)].value, i % 16);
            // 126 BPM at 44.1 kHz: 5250 samples per step, 175 samples per 8 ticks.
            const int tick = 240 * i + (i % 2 == 1 ? c.swing : 0);
            // With a swing of 160, step 1 moves from tick 240 to 400, which is sample 8750 instead
            // of 5250.
            EXPECT_EQ (drums[static_cast<size_t> (i)].sample, static_cast<long long> (std::floor (tick * 44100.0 * 60.0 / (126.0 * 960.0))));
        }
    }
}

TEST (PreviewScheduler, TempoAndSwingStayInTheirRanges)
{
    struct BpmCase
    {
        double requested, used;
    };
    // A tempo outside 20 to 400 is replaced by 126, not moved to the nearest limit. The NaN
    // follows a valid 140 and still gives 126, so the fallback is the default and not the last
    // tempo.
    const BpmCase bpms[] = {
        { 500.0, 126.0 },
        { 19.9, 126.0 },
        { 20.0, 20.0 },
        { 400.0, 400.0 },
        { 140.0, 140.0 },
        { std::nan (""), 126.0 },
        { std::numeric_limits<double>::infinity(), 126.0 },
    };
    PreviewScheduler s;
    for (const auto& c : bpms)
    {
        SCOPED_TRACE (c.requested);
        s.setBpm (c.requested);
        EXPECT_EQ (s.getBpm(), c.used);
    }

    // Swing is held to its limits, unlike the tempo: 240 becomes 239 and -3 becomes 0.
    const std::pair<int, int> swings[] = { { -3, 0 }, { 0, 0 }, { 160, 160 }, { 239, 239 }, { 240, 239 } };
    for (const auto& [requested, used] : swings)
    {
        SCOPED_TRACE (requested);
        s.setSwingTicks (requested);
        EXPECT_EQ (s.getSwingTicks(), used);
    }

    for (const double rate : { 0.0, -48000.0 })
    {
        s.prepare (rate);
        EXPECT_EQ (s.getSampleRate(), 44100.0);
    }
}

TEST (PreviewScheduler, StopReleasesTheHeldNoteAndRewinds)
{
    const auto pattern = makePattern (1, { note (0, 3000, 36) });
    PreviewScheduler s;
    s.prepare (44100.0);
    s.start();

    NoteEventList notes;
    s.process (pattern, 4000, notes, nullptr);
    ASSERT_TRUE (s.isNoteHeld());
    EXPECT_EQ (s.getHeldNote(), 36);

    // prepare keeps the transport running.
    notes.clear();
    // stop hands the release to the caller in the list. Without that note-off the voice would go
    // on holding the note, since a stopped scheduler emits no more events.
    s.stop (notes);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].sampleOffset, 0);
    EXPECT_FALSE (notes[0].isNoteOn);
    EXPECT_EQ (notes[0].velocity, 1.0f);
    EXPECT_FALSE (s.isPlaying());
    EXPECT_EQ (s.getPosition(), 0.0);
    EXPECT_EQ (s.getPhase(), 0.0f);
    EXPECT_FALSE (s.isNoteHeld());

    s.start();
    s.prepare (48000.0);
    EXPECT_TRUE (s.isPlaying());
}

TEST (PreviewScheduler, NothingHappensWithoutNotesOrTransport)
{
    struct Case
    {
        const char* label;
        Pattern pattern;
        bool playing;
        int samples;
    };
    auto zeroLength = makePattern (1, { note (0, 100, 36) });
    // The notes stay, so this case differs from the empty pattern: a loop of no length has no
    // position to play from.
    zeroLength.totalTicks = 0;
    const Case cases[] = {
        { "empty pattern", makePattern (2, {}), true, 512 },
        { "zero loop length", zeroLength, true, 512 },
        { "stopped", makePattern (1, { note (0, 100, 36) }), false, 512 },
        { "empty block", makePattern (1, { note (0, 100, 36) }), true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PreviewScheduler s;
        s.prepare (44100.0);
        if (c.playing)
            s.start();
        NoteEventList notes;
        DrumEventList drums;
        s.process (c.pattern, c.samples, notes, &drums);
        EXPECT_TRUE (notes.empty());
        EXPECT_TRUE (drums.empty());
        // The position stays at 0 in the two playing cases without a usable pattern as well,
        // though isPlaying remains true: the transport is on but does not advance.
        EXPECT_EQ (s.getPosition(), 0.0);
        EXPECT_EQ (s.isPlaying(), c.playing);
    }
}

TEST (PreviewScheduler, TempoAndPatternChangesKeepThePositionAndMissNoNote)
{
    // The two patterns share their first two notes, so the 43 on tick 5760 shows which line is in
    // force.
    const auto oneBar = makePattern (1, { note (0, 100, 36), note (1920, 100, 40) });
    const auto twoBars = makePattern (2, { note (0, 100, 36), note (1920, 100, 40), note (5760, 100, 43) });
    const double ticksAt140 = 960.0 * 140.0 / 60.0 / 44100.0;

    SchedulerRun run (44100.0, 126.0);
    run.block (oneBar, 10000);
    const double beforeTempo = run.scheduler.getPosition();
    run.scheduler.setBpm (140.0);
    // A block of one sample measures the step right after the change: about 0.0508 ticks at 140
    // BPM against 0.0457 at 126.
    run.block (oneBar, 1);
    EXPECT_NEAR (run.scheduler.getPosition(), beforeTempo + ticksAt140, 1.0e-9);
    run.blocks (oneBar, std::vector<int> (600, 331));

    // Events from this sample on belong to the two-bar line; the check below splits the list here.
    const auto switchSample = run.samples;
    const double atSwitch = run.scheduler.getPosition();
    run.block (twoBars, 1);
    EXPECT_NEAR (run.scheduler.getPosition(), atSwitch + ticksAt140, 1.0e-9);
    run.blocks (twoBars, std::vector<int> (600, 331));

    // Every note of the line in force starts once per pass, in order, across both changes.
    std::vector<int> before, after;
    for (const auto& e : run.noteEvents())
        if (e.isNoteOn)
            (e.sample < switchSample ? before : after).push_back (e.value);

    ASSERT_GE (before.size(), 4u);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (before[i], i % 2 == 0 ? 36 : 40) << "note-on " << i << " before the switch";

    const int cycle[] = { 36, 40, 43 };
    // The first note due is the one at or after the position at the switch. Here the switch comes
    // near tick 2865, past 1920 and before 5760, so the first is 43, followed by 36 and 40.
    size_t next = atSwitch <= 1920.0 ? 1 : (atSwitch <= 5760.0 ? 2 : 0);
    ASSERT_GE (after.size(), 3u);
    for (size_t i = 0; i < after.size(); ++i, next = (next + 1) % 3)
        EXPECT_EQ (after[i], cycle[next]) << "note-on " << i << " after the switch";
}
