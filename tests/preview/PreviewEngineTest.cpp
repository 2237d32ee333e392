/*
 * Renders short stretches of audio through a PreviewEngine and checks the samples, the loop phase
 * and the state of voice and drums. The Preview fixture turns generated audio into WAV data in
 * memory, loads it as bass sounds and drum slots, and prepares the engine last. A test then sets
 * the controls, starts playback by togglePreview or by a host transport that plays, and renders
 * block after block. Timing is read back from the position of nonzero samples, and sameness from
 * comparing two renders sample by sample. One test renders on a second thread while the main
 * thread swaps patterns and controls.
 */
#include "../processor/RealtimeGuard.h"
#include "../generator/PatternFixtures.h"
#include "WavFixture.h"

#include "generator/Generator.h"
#include "preview/PreviewEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using namespace blyx;
using test::note;
using test::makePattern;

namespace
{
    // The second channel runs half a radian ahead of the first, so the two differ and a comparison
    // also notices swapped or merged channels.
    juce::AudioBuffer<float> sineAudio (int frames)
    {
        return test::makeAudio (2, frames, [] (int c, int i) { return 0.5f * std::sin (0.013f * static_cast<float> (i) + 0.5f * static_cast<float> (c)); });
    }

    // With a constant sample the output level shows the gain directly, wherever the voice is
    // reading. The 100000 frames last about 2.27 s at 44.1 kHz, longer than the stretches rendered
    // from them here.
    juce::AudioBuffer<float> constantAudio (float value)
    {
        return test::makeAudio (2, 100000, [value] (int, int) { return value; });
    }

    // Only the kick is loaded when `kickOnly`; otherwise a full kit.
    struct Preview
    {
        juce::AudioFormatManager formats;
        // Declared before engine, so it is destroyed after it: the sounds outlive the engine that
        // was built from them.
        std::vector<BassSound> sounds;
        std::unique_ptr<PreviewEngine> engine;
        PreviewControls controls;

        // The order matters: sounds are loaded before the engine is built from them, the drums go
        // into the engine's own kit, and prepare comes last, so that a test starts with a prepared
        // engine and a filled kit.
        Preview (double rate, const std::vector<juce::AudioBuffer<float>>& soundAudio, bool kickOnly = false, int kickFrames = 100)
        {
            formats.registerBasicFormats();
            sounds.resize (soundAudio.size());
            for (size_t k = 0; k < soundAudio.size(); ++k)
            {
                const auto wav = test::makeWav (soundAudio[k], 44100.0);
                // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return from the
                // function and cannot be used in a constructor.
                EXPECT_TRUE (sounds[k].loadFromMemory (wav.getData(), static_cast<int> (wav.getSize()), "SOUND", formats));
                sounds[k].rootNote = 36;
            }

            engine = std::make_unique<PreviewEngine> (sounds);
            // The kick is a run of ones, so a hit is a solid stretch of nonzero samples. At the
            // default 100 frames it is over long before the next hit, which is what onsets needs
            // to tell hits apart.
            loadDrum (0, test::makeAudio (1, kickFrames, [] (int, int) { return 1.0f; }));
            if (! kickOnly)
            {
                loadDrum (1, test::makeAudio (2, 3000, [] (int c, int i) { return std::sin (0.7f * static_cast<float> (i * (c + 1))) * std::exp (-0.002f * static_cast<float> (i)); }));
                loadDrum (2, test::makeAudio (1, 800, [] (int, int i) { return (i % 2 == 0 ? 0.6f : -0.6f) * (1.0f - static_cast<float> (i) / 800.0f); }));
            }
            engine->prepare (rate, false);
        }

        void loadDrum (int slot, const juce::AudioBuffer<float>& audio)
        {
            const auto wav = test::makeWav (audio, 44100.0);
            EXPECT_TRUE (engine->getDrums().load (slot, wav.getData(), static_cast<int> (wav.getSize()), formats));
        }

        // Renders n samples into out, at offset, as one block.
        void render (juce::AudioBuffer<float>& out, int offset, int n, const Pattern& pattern, const PreviewTransport& transport = {})
        {
            // This buffer refers to out's memory and copies nothing, so the engine writes straight
            // into the larger buffer. offset + n must not pass the end of out.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), offset, n);
            engine->render (block, pattern, transport, controls);
        }

        juce::AudioBuffer<float> render (int n, const Pattern& pattern, const PreviewTransport& transport = {})
        {
            // JUCE does not clear a new buffer, so the checks on the returned audio count on the
            // engine writing all n samples.
            juce::AudioBuffer<float> out (2, n);
            render (out, 0, n, pattern, transport);
            return out;
        }
    };

    // Only the seed differs between the lines made here; bars, density, slide, length and octave
    // span stay fixed.
    Pattern generatedLine (int seed)
    {
        GeneratorSettings settings;
        settings.bars = 2;
        settings.density = 0.8f;
        settings.slide = 0.7f;
        settings.length = 0.7f;
        settings.octaveSpan = 2;
        settings.seed = seed;
        return generate (settings);
    }

    PreviewTransport tempo (double bpm)
    {
        PreviewTransport t;
        t.bpm = bpm;
        return t;
    }

    // ppq counts quarter notes of 960 ticks, so a ppq of 2.0 is tick 1920, the middle of a one-bar
    // loop of 3840 ticks.
    PreviewTransport host (double bpm, double ppq, bool playing)
    {
        PreviewTransport t;
        t.bpm = bpm;
        t.ppqPosition = ppq;
        t.isPlaying = playing;
        return t;
    }

    // Returns the index of each nonzero sample on the first channel that follows an exact zero or
    // opens the buffer. The samples 0, 0.9, 0.9, 0, 0.9 give 1 and 4. It works only where other
    // sources are fully silent and hits do not touch.
    std::vector<int> onsets (const juce::AudioBuffer<float>& out)
    {
        std::vector<int> result;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (out.getSample (0, i) != 0.0f && (i == 0 || out.getSample (0, i - 1) == 0.0f))
                result.push_back (i);
        return result;
    }

    // Both buffers need the same shape, since the loops take their limits from a alone. Samples
    // before from are ignored, which lets a caller skip a ramp.
    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
    {
        float largest = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = from; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return largest;
    }

    ::testing::AssertionResult identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
    {
        // Compares with no tolerance and stops at the first difference, going through one channel
        // completely before the next. A NaN on either side counts as a difference, as it is
        // unequal to itself.
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = from; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": " << a.getSample (c, i) << " vs " << b.getSample (c, i);
        return ::testing::AssertionSuccess();
    }
} // namespace

// Renders the same five seconds with fixed blocks and with random ones. It fails if anything the
// engine does, such as starting a note or moving the loop position, depends on where a block
// happens to end.
TEST (PreviewEngine, AudioIsBitIdenticalWhateverTheBlockSizes)
{
    struct Case
    {
        const char* label;
        double rate;
        std::optional<double> bpm;
        bool followHost;
        float swing;
    };
    const Case cases[] = {
        { "free-running, no tempo", 44100.0, std::nullopt, false, 0.0f },
        { "free-running at 140 BPM", 48000.0, 140.0, false, 0.3f },
        { "following the host at 128 BPM", 44100.0, 128.0, true, 0.5f },
    };
    const auto pattern = generatedLine (4242);
    ASSERT_GT (pattern.notes.size(), 8u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Five seconds reach past the loop end in all three cases: two bars last about 3.81 s at
        // 126 BPM, 3.75 s at 128 and 3.43 s at 140.
        const int total = static_cast<int> (c.rate * 5.0);

        auto renderAll = [&] (unsigned seed)
        {
            // A new engine for each render, so that no voice, drum or transport state leaks from
            // one run into the next.
            Preview p (c.rate, { sineAudio (60000) });
            p.controls.drumsEnabled = true;
            p.controls.drumLevel = 0.8f;
            p.controls.swing = c.swing;
            p.controls.syncToHost = c.followHost;
            // A preview that follows is started by the playing host, so PREVIEW is pressed only in
            // the free-running cases.
            if (! c.followHost)
                p.engine->togglePreview();

            std::mt19937 rng (seed);
            std::uniform_int_distribution<int> size (1, 2048);
            juce::AudioBuffer<float> out (2, total);
            for (int done = 0; done < total;)
            {
                // Seed 0 selects the fixed blocks of 512 for the reference. The minimum trims the
                // last block so that the render ends exactly on total.
                const int n = std::min (seed == 0 ? 512 : size (rng), total - done);
                PreviewTransport transport;
                transport.bpm = c.bpm;
                // The host position is worked out from the samples already rendered: after 44100
                // samples at 44.1 kHz and 128 BPM it is 128 / 60, about 2.13 quarter notes. The
                // host thus keeps pace with the preview whatever the block sizes.
                if (c.followHost)
                    transport = host (*c.bpm, done / c.rate * *c.bpm / 60.0, true);
                p.render (out, done, n, pattern, transport);
                done += n;
            }
            return out;
        };

        const auto reference = renderAll (0);
        // Without this, two silent renders would pass as identical.
        EXPECT_GT (reference.getMagnitude (0, 0, total), 0.3f);
        for (const unsigned seed : { 1u, 2u, 3u })
        {
            SCOPED_TRACE (seed);
            EXPECT_TRUE (identical (renderAll (seed), reference));
        }
    }
}

TEST (PreviewEngine, KickOnsetsFollowTheTempoInForce)
{
    struct Case
    {
        const char* label;
        std::optional<double> bpm;
        int spacing;
    };
    // The kick falls on the quarter notes, 44100 * 60 / BPM samples apart: 18900 at 140 BPM and
    // 21000 at 126. The other four rows expect 21000, because a missing tempo, a NaN or one
    // outside 20 to 400 falls back to 126.
    const Case cases[] = {
        { "140 BPM", 140.0, 18900 },
        { "no tempo", std::nullopt, 21000 },
        { "500 BPM", 500.0, 21000 },
        { "19 BPM", 19.0, 21000 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 21000 },
    };
    const auto pattern = makePattern (1, { note (0, 100, 36) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Preview p (44100.0, { sineAudio (1000) }, true);
        p.controls.drumsEnabled = true;
        p.controls.drumLevel = 1.0f;
        // Silences the bass, so that the nonzero samples which onsets finds belong to the kick
        // alone.
        p.controls.volume = 0.0f;
        p.engine->togglePreview();

        PreviewTransport transport;
        transport.bpm = c.bpm;
        // Six beats of 21000 samples and 10 more hold the hits at 0, 21000 and so on up to 126000,
        // seven in all. At 18900 the seventh falls on 113400, so both spacings meet the minimum of
        // six.
        juce::AudioBuffer<float> out (2, 6 * 21000 + 10);
        for (int done = 0; done < out.getNumSamples(); done += 1000)
            p.render (out, done, std::min (1000, out.getNumSamples() - done), pattern, transport);

        const auto found = onsets (out);
        ASSERT_GE (found.size(), 6u);
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_EQ (found[k], static_cast<int> (k) * c.spacing);
        // The kick sample is 1.0 and the drum level 1.0, so the first output sample shows the
        // fixed gain of 0.9 that the kick gets.
        EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.9f);

        // The host's tempo is kept as reported, even where the preview does not use it.
        if (! c.bpm.has_value())
        {
            EXPECT_EQ (p.engine->getHostBpm(), 126.0);
        }
        else if (std::isnan (*c.bpm))
        {
            // NaN is unequal to itself, so EXPECT_EQ could not confirm that it was kept.
            EXPECT_TRUE (std::isnan (p.engine->getHostBpm()));
        }
        else
        {
            EXPECT_EQ (p.engine->getHostBpm(), *c.bpm);
        }
    }
}

// Walks one engine through a chain of host states, where each block depends on what the earlier
// ones left behind. A block inserted or moved changes what the later checks see.
TEST (PreviewEngine, FollowProjectStartsStopsAndJumpsWithTheHost)
{
    const auto pattern = makePattern (1, { note (1920, 960, 43) });
    const double ticksPerSample = 960.0 * 126.0 / 60.0 / 44100.0;
    // A kick of 4000 frames is still sounding after the 512-sample block in which it starts, so
    // the later check that a host stop cuts it has something to cut.
    Preview p (44100.0, { constantAudio (0.5f) }, false, 4000);
    p.controls.syncToHost = true;
    p.controls.drumsEnabled = true;

    p.render (512, pattern, host (126.0, 0.0, false));
    EXPECT_FALSE (p.engine->isPreviewPlaying());
    EXPECT_FALSE (p.engine->isRunning());

    // Host start: the preview starts and jumps to the host's position, here tick 1920.
    const auto started = p.render (512, pattern, host (126.0, 2.0, true));
    EXPECT_TRUE (p.engine->isPreviewPlaying());
    EXPECT_TRUE (p.engine->isRunning());
    // 512 samples at 126 BPM are about 23.4 ticks, so the phase is (1920 + 23.4) / 3840, about
    // 0.506. A start from tick 0 would give about 0.006.
    EXPECT_NEAR (p.engine->getPhase(), (1920.0 + 512 * ticksPerSample) / 3840.0, 1.0e-6);
    EXPECT_GT (started.getMagnitude (0, 0, 512), 0.5f);
    EXPECT_TRUE (p.engine->getDrums().getSlot (0).isSounding());

    // Host stop: drums stop at once, the held note is released at the block start.
    p.render (512, pattern, host (126.0, 2.0 + 512 * ticksPerSample / 960.0, false));
    EXPECT_FALSE (p.engine->isPreviewPlaying());
    EXPECT_FALSE (p.engine->isRunning());
    EXPECT_FALSE (p.engine->getDrums().getSlot (0).isSounding());
    EXPECT_EQ (p.engine->getVoice().getAmpEnvelope().state, BassVoice::Envelope::State::release);

    // PREVIEW with the host stopped free-runs from tick 0...
    EXPECT_TRUE (p.engine->togglePreview());
    // The position of 7.0 quarter notes must have no effect, because the host is not playing.
    p.render (512, pattern, host (126.0, 7.0, false));
    EXPECT_NEAR (p.engine->getPhase(), 512 * ticksPerSample / 3840.0, 1.0e-6);

    // ...and stays on when the host starts, jumping to the host's position.
    p.render (512, pattern, host (126.0, 1.0, true));
    EXPECT_TRUE (p.engine->isPreviewPlaying());
    EXPECT_NEAR (p.engine->getPhase(), (960.0 + 512 * ticksPerSample) / 3840.0, 1.0e-6);

    // Switched off while the host plays, it stays off until the host stops and starts again.
    EXPECT_FALSE (p.engine->togglePreview());
    p.render (512, pattern, host (126.0, 1.1, true));
    p.render (512, pattern, host (126.0, 1.2, true));
    EXPECT_FALSE (p.engine->isRunning());
    // This stopped block is what lets the next one count as a host start. The two playing blocks
    // before it show that the playing flag alone does not bring the preview back.
    p.render (512, pattern, host (126.0, 1.2, false));
    p.render (512, pattern, host (126.0, 0.0, true));
    EXPECT_TRUE (p.engine->isRunning());

    // Not following, the host's start and stop leave the preview alone.
    p.controls.syncToHost = false;
    // The host was playing in the block before, so this is a real stop, and it goes unheeded
    // because syncToHost is off.
    p.render (512, pattern, host (126.0, 0.1, false));
    EXPECT_TRUE (p.engine->isRunning());
}

TEST (PreviewEngine, HostPositionThatIsNotANumberCountsAsNone)
{
    struct Case
    {
        const char* label;
        double ppq;
        bool follows;
    };
    // 1.0e306 is itself finite, but times 960 it exceeds the largest double, about 1.8e308, and
    // becomes infinite. Checking the quarter-note value alone would let it through.
    const Case cases[] = {
        { "not a number", std::numeric_limits<double>::quiet_NaN(), false },
        { "infinite", std::numeric_limits<double>::infinity(), false },
        { "minus infinite", -std::numeric_limits<double>::infinity(), false },
        { "ticks overflow", 1.0e306, false },
        { "a real position", 1.0, true },
    };
    // The note starts on tick 960, exactly where a host at 1.0 puts the preview, so following is
    // heard in the first block. From tick 0 a block of 512 samples gets no further than tick 23.4.
    const auto pattern = makePattern (1, { note (960, 2000, 36) });
    const double ticksPerSample = 960.0 * 126.0 / 60.0 / 44100.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Preview p (44100.0, { constantAudio (0.5f) });
        p.controls.syncToHost = true;

        // A "playing" host without a usable position counts as stopped.
        const auto out = p.render (512, pattern, host (126.0, c.ppq, true));
        EXPECT_EQ (p.engine->isPreviewPlaying(), c.follows);
        EXPECT_EQ (out.getMagnitude (0, 512) > 0.0f, c.follows);

        // With PREVIEW on, the preview then free-runs from tick 0 rather than following.
        Preview q (44100.0, { constantAudio (0.5f) });
        q.controls.syncToHost = true;
        q.engine->togglePreview();
        q.render (512, pattern, host (126.0, c.ppq, true));
        // Following gives 983.4 / 3840, about 0.256, and running from tick 0 gives 23.4 / 3840,
        // about 0.006, so the phase tells the two apart.
        const double expected = c.follows ? 960.0 + 512 * ticksPerSample : 512 * ticksPerSample;
        EXPECT_NEAR (q.engine->getPhase(), expected / 3840.0, 1.0e-6);
    }
}

// Goes from no play head, to one that reports nothing, to tempo alone, to a full position, and
// checks that read leaves empty whatever the host did not supply.
TEST (PreviewEngine, ReadsThePlayHead)
{
    struct FakePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> info;
        // Starts out as an empty Optional, which is how JUCE's play heads report that they have no
        // position information.
        juce::Optional<PositionInfo> getPosition() const override { return info; }
    };

    EXPECT_FALSE (PreviewTransport::read (nullptr).bpm.has_value());

    FakePlayHead head;
    auto none = PreviewTransport::read (&head);
    EXPECT_FALSE (none.bpm.has_value());
    EXPECT_FALSE (none.ppqPosition.has_value());
    EXPECT_FALSE (none.isPlaying);

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (133.0);
    info.setIsPlaying (true);
    head.info = info;
    auto tempoOnly = PreviewTransport::read (&head);
    EXPECT_EQ (tempoOnly.bpm, 133.0);
    EXPECT_FALSE (tempoOnly.ppqPosition.has_value());

    info.setPpqPosition (12.5);
    // head holds its own copy of info, so the song position set above reaches read only once it is
    // assigned again.
    head.info = info;
    auto full = PreviewTransport::read (&head);
    EXPECT_EQ (full.ppqPosition, 12.5);
    EXPECT_TRUE (full.isPlaying);

    // A play head without a song position counts as stopped, whatever it says.
    Preview p (44100.0, { constantAudio (0.5f) });
    p.render (64, makePattern (1, { note (0, 100, 36) }), tempoOnly);
    EXPECT_FALSE (p.engine->isPreviewPlaying());
}

// Renders a muted and an unmuted engine side by side from the same start, so that the effect of
// the mute is whatever differs between the two.
TEST (PreviewEngine, MutingRampsToSilenceInFiveMillisecondsAndKeepsRunning)
{
    const auto pattern = makePattern (1, { note (0, 3800, 36) });

    // Blocks shorter than the ramp of about 220 samples, equal to it and longer than it.
    for (const int block : { 64, 220, 512 })
    {
        SCOPED_TRACE (block);
        Preview muted (44100.0, { constantAudio (0.5f) });
        Preview reference (44100.0, { constantAudio (0.5f) });
        muted.engine->togglePreview();
        reference.engine->togglePreview();

        const int blocks = 40;
        juce::AudioBuffer<float> a (2, block * blocks), b (2, block * blocks);
        const int muteAt = 10, unmuteAt = 20;
        // Rounds up to whole blocks: 220 samples take 4 blocks of 64, and a single block of 220 or
        // of 512.
        const int rampBlocks = (220 + block - 1) / block;

        for (int k = 0; k < blocks; ++k)
        {
            muted.controls.previewMuted = k >= muteAt && k < unmuteAt;
            muted.render (a, k * block, block, pattern);
            reference.render (b, k * block, block, pattern);
        }

        // The ramp begins at full gain, so the first sample of the first muted block still equals
        // the reference. A hard cut would show here.
        EXPECT_EQ (a.getSample (0, muteAt * block), b.getSample (0, muteAt * block));
        EXPECT_GT (std::abs (a.getSample (0, muteAt * block + block / 2)), 0.0f);
        // Silent (to float rounding of the ramp) once 5 ms have passed, full level again 5 ms
        // after unmuting, and exactly the unmuted audio a block later.
        EXPECT_LE (a.getMagnitude ((muteAt + rampBlocks) * block, (unmuteAt - muteAt - rampBlocks) * block), 1.0e-6f);
        EXPECT_LE (maxDifference (a, b, (unmuteAt + rampBlocks) * block), 1.0e-6f);
        EXPECT_TRUE (identical (a, b, (unmuteAt + rampBlocks + 1) * block));
        // Exact equality shows that the muted engine advanced its position all along, so unmuting
        // joins the loop where it would have been.
        EXPECT_EQ (muted.engine->getPhase(), reference.engine->getPhase());
    }
}

// Compares three engines with the same line: drums on throughout, drums switched on midway, and
// bass alone. Before the switch the second must equal the third, and from the switch on it must
// equal the first.
TEST (PreviewEngine, DrumsOffAreSilentButKeepRunning)
{
    const auto pattern = generatedLine (99);
    Preview on (44100.0, { sineAudio (60000) }, false, 4000);
    Preview switched (44100.0, { sineAudio (60000) }, false, 4000);
    Preview bassOnly (44100.0, { sineAudio (60000) }, true, 4000);
    bassOnly.controls.drumsEnabled = false;
    on.controls.drumsEnabled = true;
    on.controls.drumLevel = 1.0f;
    switched.controls.drumLevel = 1.0f;

    // The switch comes 1000 samples into the second kick, which has 4000 frames. Turning the drums
    // on must therefore reveal the rest of a running hit. switchAt has to be a multiple of block,
    // as the controls change between blocks.
    const int total = 60000, block = 500, switchAt = 22000; // the second kick sounds from 21000
    juce::AudioBuffer<float> a (2, total), b (2, total), c (2, total);
    for (auto* p : { &on, &switched, &bassOnly })
        p->engine->togglePreview();

    for (int done = 0; done < total; done += block)
    {
        switched.controls.drumsEnabled = done >= switchAt;
        on.render (a, done, block, pattern);
        switched.render (b, done, block, pattern);
        bassOnly.render (c, done, block, pattern);

        // The drum level control stays at 1.0 here; it is drumsEnabled that takes the master level
        // to 0.
        EXPECT_EQ (switched.engine->getDrums().getMasterLevel(), done < switchAt ? 0.0f : 1.0f);
        if (done + block == switchAt)
        {
            EXPECT_TRUE (switched.engine->getDrums().getSlot (0).isSounding());
            EXPECT_EQ (switched.engine->getDrums().getSlot (0).position, on.engine->getDrums().getSlot (0).position);
        }
    }

    juce::AudioBuffer<float> silentPart (b.getArrayOfWritePointers(), 2, 0, switchAt);
    juce::AudioBuffer<float> bassPart (c.getArrayOfWritePointers(), 2, 0, switchAt);
    EXPECT_TRUE (identical (silentPart, bassPart));
    // Makes sure that the drums can be heard at all, since otherwise the two equalities around it
    // would prove nothing.
    EXPECT_FALSE (identical (a, c));
    EXPECT_TRUE (identical (b, a, switchAt));
}

TEST (PreviewEngine, PrepareLeavesTheVoiceNeutral)
{
    struct Case
    {
        double rate;
        float maxCutoff; // 0.45 of the rate
    };
    // The cutoff limit is 0.45 times the rate, for example 0.45 * 44100 = 19845.
    const Case cases[] = { { 44100.0, 19845.0f }, { 48000.0, 21600.0f }, { 96000.0, 43200.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Preview p (c.rate, { sineAudio (1000) });
        const auto& voice = p.engine->getVoice();
        EXPECT_EQ (voice.getDrive(), 0.0f);
        EXPECT_EQ (voice.getEnvelopeAmount(), 0.0f);
        EXPECT_EQ (voice.getKeyTracking(), 0.0f);
        // The base cutoff reads back as 20000 at 44.1 kHz too, where the limit of 19845 lies below
        // it: the limit is kept apart and does not overwrite the setting.
        EXPECT_EQ (voice.getBaseCutoff(), 20000.0f);
        EXPECT_FLOAT_EQ (voice.getMaxCutoff(), c.maxCutoff);
        EXPECT_FLOAT_EQ (voice.getResonance(), 0.7f);

        const auto& amp = voice.getAmpEnvelope();
        EXPECT_EQ (amp.attack, 0.0f);
        EXPECT_FLOAT_EQ (amp.decay, 4.0f);
        EXPECT_EQ (amp.sustain, 1.0f);
        EXPECT_FLOAT_EQ (amp.release, 0.06f);
        EXPECT_EQ (amp.curve, 0.0f);
    }
}

TEST (PreviewEngine, SoundAndVolumeControlsSetTheBass)
{
    struct Case
    {
        float sound;
        float volume;
        float expected;
    };
    // The expected levels carry the gain of a note of velocity 100, which is 100 / 127 or about
    // 0.787.
    const float g = 100.0f / 127.0f;
    // sound is rounded and held to the loaded sounds: 1.4 gives the second, 7 the last and -2 the
    // first. Volume stops at 1.5, so asking for 2 on the 0.5 sound gives 0.5 * 1.5 * 0.787, about
    // 0.59.
    const Case cases[] = {
        { 0.0f, 1.0f, 0.25f * g },
        { 1.0f, 1.0f, 0.5f * g },
        { 1.4f, 1.0f, 0.5f * g },
        { 7.0f, 1.0f, 0.5f * g },
        { -2.0f, 1.0f, 0.25f * g },
        { 1.0f, 2.0f, 0.75f * g },
        { 0.0f, 0.5f, 0.125f * g },
    };
    const auto pattern = makePattern (1, { note (0, 3800, 36) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sound " << c.sound << " volume " << c.volume);
        Preview p (44100.0, { constantAudio (0.25f), constantAudio (0.5f) });
        p.controls.sound = c.sound;
        p.controls.volume = c.volume;
        p.engine->togglePreview();
        const auto out = p.render (4000, pattern);
        EXPECT_NEAR (out.getSample (0, 3000), c.expected, 1.0e-4f);
    }

    // A new sound takes over the sounding note at its read position.
    Preview p (44100.0, { constantAudio (0.25f), constantAudio (0.5f) });
    p.engine->togglePreview();
    p.render (4000, pattern);
    const double read = p.engine->getVoice().getReadPosition();
    p.controls.sound = 1.0f;
    const auto out = p.render (400, pattern);
    // This engine's volume was not set, so the 0.8 is the default of PreviewControls.
    EXPECT_NEAR (out.getSample (0, 300), 0.5f * 0.8f * g, 1.0e-4f);
    // About 4000 samples had been played before the change. A restarted note would stand near 400
    // after this block, so a larger position shows that it went on.
    EXPECT_GT (p.engine->getVoice().getReadPosition(), read);
}

// The main thread plays the part of the user and the generator, the second thread that of the
// audio callback. The guard counts allocations, deallocations and locks while the second renders
// ten seconds of audio.
TEST (PreviewEngine, RendersWithoutAllocatingOrLockingWhilePatternsAndControlsChange)
{
    if (! test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the sanitizer replaces the allocator and the locks itself";

    Preview p (44100.0, { sineAudio (60000), constantAudio (0.3f), sineAudio (3000) });

    // The processor's hand-over: four slots, the published index, and the slot the audio
    // thread holds, which the writer skips.
    std::array<Pattern, 4> ring;
    ring[0] = generatedLine (1);
    std::atomic<int> currentSlot { 0 };
    std::atomic<int> heldSlot { -1 };

    std::atomic<bool> drumsEnabled { true }, syncToHost { false }, previewMuted { false };
    std::atomic<float> sound { 0.0f }, volume { 0.8f }, drumLevel { 0.6f }, swing { 0.0f };
    std::atomic<bool> finished { false };
    std::atomic<int> published { 0 };
    p.engine->togglePreview();

    test::RealtimeGuard::Counts counts;
    float peak = 0.0f;
    unsigned slotsSeen = 0;
    long long blocks = 0;

    auto audioThread = [&]
    {
        // Whatever needs memory is set up before the guard starts counting, this buffer included.
        juce::AudioBuffer<float> out (2, 2048);
        std::mt19937 rng (7);
        std::uniform_int_distribution<int> sizes (1, 2048);
        const std::optional<double> tempos[] = { 126.0, 140.0, std::nullopt, 500.0, std::numeric_limits<double>::quiet_NaN(), 87.5 };

        int lastPublished = -1;
        int blocksSincePublished = 0;

        test::RealtimeGuard guard;
        for (long long rendered = 0; rendered < 10 * 44100;)
        {
            // At most four blocks per published pattern, so that the two threads interleave
            // even where the system runs them on one core.
            if (blocksSincePublished >= 4)
                while (published.load() == lastPublished)
                    std::this_thread::yield();
            if (published.load() != lastPublished)
            {
                lastPublished = published.load();
                blocksSincePublished = 0;
            }
            ++blocksSincePublished;

            int slot = currentSlot.load (std::memory_order_acquire);
            for (;;)
            {
                // Marks the slot as held, then looks again at which one is current. If slot 2 was
                // published while slot 1 was being marked, the loop moves on to 2. It ends once
                // the marked slot is still the current one.
                heldSlot.store (slot);
                const int now = currentSlot.load();
                if (now == slot)
                    break;
                slot = now;
            }

            PreviewControls controls;
            controls.drumsEnabled = drumsEnabled.load();
            controls.syncToHost = syncToHost.load();
            controls.previewMuted = previewMuted.load();
            controls.sound = sound.load();
            controls.volume = volume.load();
            controls.drumLevel = drumLevel.load();
            controls.swing = swing.load();

            // A host that starts and stops, and moves its tempo around.
            PreviewTransport transport;
            transport.bpm = tempos[(blocks / 50) % 6];
            // The position advances 2 quarter notes a second, the pace of 120 BPM, which is none
            // of the tempos above, and shifts by 3.3 quarter notes every 300 blocks. A preview
            // that follows therefore keeps being pulled to new positions.
            transport.ppqPosition = static_cast<double> (rendered) / 44100.0 * 2.0 + ((blocks / 300) % 2 == 0 ? 0.0 : 3.3);
            // In each run of 360 blocks the host is stopped for the first 120 and plays for the
            // other 240.
            transport.isPlaying = (blocks / 120) % 3 != 0;

            const int n = sizes (rng);
            // Refers to out's memory. With two channels JUCE keeps the pointer list inside the
            // object, so making the view does not allocate.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, 0, n);
            p.engine->render (block, ring[static_cast<size_t> (slot)], transport, controls);

            peak = std::max (peak, block.getMagnitude (0, n));
            slotsSeen |= 1u << slot;
            rendered += n;
            ++blocks;
        }
        counts = guard.counts();
        finished.store (true);
    };
    std::thread audio (audioThread);

    // Seed 1 and slot 0 are already taken by the pattern that was put in place before the thread
    // started.
    int seed = 2;
    int nextSlot = 1;
    while (! finished.load())
    {
        auto pattern = generatedLine (seed);
        int slot = nextSlot;
        // At most two of the four slots are ruled out, the held one and the current one, so the
        // search ends.
        while (slot == heldSlot.load() || slot == currentSlot.load())
            slot = (slot + 1) % 4;
        // The notes that were in this slot are freed here, on the writer's thread, and not on the
        // thread under the guard.
        ring[static_cast<size_t> (slot)] = std::move (pattern);
        currentSlot.store (slot, std::memory_order_release);
        nextSlot = (slot + 1) % 4;

        drumsEnabled.store (seed % 3 != 0);
        syncToHost.store (seed % 5 == 0);
        previewMuted.store (seed % 17 == 0);
        // The values run from 0 to 3 while three sounds are loaded, so an index past the last one
        // is covered too.
        sound.store (static_cast<float> (seed % 4));
        volume.store (static_cast<float> (seed % 9) * 0.2f);
        drumLevel.store (static_cast<float> (seed % 6) * 0.25f);
        swing.store (static_cast<float> (seed % 11) * 0.1f);
        // The user stops the preview now and then, and starts it again.
        if (seed % 13 == 0 || ! p.engine->isPreviewPlaying())
            p.engine->togglePreview();
        ++seed;
        // Stored last, after the pattern and the controls, because the audio thread waits on this
        // count. The first pass stores 1, which differs from the initial 0, and each later pass
        // adds one.
        published.store (seed - 2);
    }
    audio.join();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_GT (blocks, 100);
    EXPECT_GT (peak, 0.1f);
    // Counts the slots the audio thread rendered from. More than one means that patterns really
    // changed hands while it ran.
    EXPECT_GT (__builtin_popcount (slotsSeen), 1);
}

TEST (PreviewEngine, AHostRateThatIsNoRateRunsAt44100)
{
    // Hosts have been seen to call prepare with 0 before they know their device; a rate that
    // is not finite must not reach the mute ramp's sample count either.
    const auto pattern = makePattern (1, { note (0, 100, 36) });
    for (const double rate : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (rate);
        Preview p (rate, { sineAudio (1000) }, true);
        p.controls.drumsEnabled = true;
        p.controls.drumLevel = 1.0f;
        p.controls.volume = 0.0f;
        p.engine->togglePreview();

        PreviewTransport transport;
        transport.bpm = 140.0;
        // Room for the hits at 0, 18900, 37800 and 56700. The spacing is 44100 * 60 / 140, so an
        // engine running at another rate would place them elsewhere.
        juce::AudioBuffer<float> out (2, 3 * 18900 + 10);
        for (int done = 0; done < out.getNumSamples(); done += 512)
            p.render (out, done, std::min (512, out.getNumSamples() - done), pattern, transport);

        const auto found = onsets (out);
        ASSERT_GE (found.size(), 3u);
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_EQ (found[k], static_cast<int> (k) * 18900);
    }
}
