/*
 * Plays the processor through its preview path against a fake play head and checks the reported
 * state, the loop phase and the rendered audio. The tests fill a case table, build a fresh
 * processor per case so that nothing carries over, call prepareToPlay, and only then start the
 * line with togglePreview or with the host transport. Audio is pulled by play, which feeds blocks
 * and moves the fake host along, while expectedPhase works out independently where the loop should
 * then stand. The first test is the exception: it renders nothing and inspects the sounds decoded
 * at construction.
 */
#include "ProcessorTestSupport.h"

#include "generator/MusicalTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace blyx;

namespace
{
    // The size given to prepareToPlay is also the largest block that play sends. A length that is
    // no multiple of it ends in a shorter block: 30000 samples make 58 full blocks and one of 304.
    constexpr int blockSize = 512;

    // Runs the samples through processBlock in host-sized blocks, moving the host on after each.
    juce::AudioBuffer<float> play (BlyxAudioProcessor& processor, test::FakePlayHead& playHead, int numSamples, double sampleRate)
    {
        // The new buffer's contents are undefined, so the later checks for silence and finite
        // samples hold only if processBlock writes or clears each frame itself.
        juce::AudioBuffer<float> out (2, numSamples);
        juce::MidiBuffer midi;
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (blockSize, numSamples - done);
            // This buffer owns no samples: it points into out at offset done, so processBlock
            // renders straight into the result and nothing has to be copied.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, done, n);
            processor.processBlock (block, midi);
            // The host moves after the block because the position a play head reports belongs to
            // the first frame of the block being processed.
            playHead.advance (n, sampleRate);
            done += n;
        }
        return out;
    }

    bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (c, i)))
                    return false;
        return true;
    }

    // Where a free-running preview stands after the samples, as a fraction of the loop.
    float expectedPhase (double bpm, double sampleRate, int numSamples, int loopTicks)
    {
        // The bracket is ticks per sample. At 126 BPM and 44100 Hz a quarter lasts 21000 samples,
        // so 30000 samples are about 1.43 quarters, or 0.179 of an eight-quarter loop.
        const double ticks = numSamples * (bpm / 60.0 * ticksPerQuarter / sampleRate);
        return static_cast<float> (std::fmod (ticks, loopTicks) / loopTicks);
    }

    // The default line has two bars.
    constexpr int loopTicks = 2 * ticksPerBar;
} // namespace

TEST (BlyxAudioProcessorPreview, DecodesTheEmbeddedBassSamplesAtConstruction)
{
    struct Case
    {
        const char* name;
        int frames;
    };
    const Case cases[] = {
        { "5TH BASS", 81415 }, { "DEEP BASS", 81415 }, { "HARMONIC BASS", 81415 }, { "KNOCK BASS", 651323 }, { "LATELY BASS", 162831 }, { "UKG BASS", 651323 },
    };

    BlyxAudioProcessor processor;
    const auto& sounds = processor.getSounds();
    // The cast gives null both for a missing parameter and for one that is no choice, so the
    // assertion below covers both before the pointer is used.
    const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("sound"));
    ASSERT_NE (choice, nullptr);
    ASSERT_EQ (sounds.size(), std::size (cases));
    ASSERT_EQ (choice->choices.size(), static_cast<int> (std::size (cases)));

    // The sound and the parameter choice at the same index must carry the same name, since the
    // index is all that links them. The size assertions above keep the indexing within all three
    // lists.
    for (size_t k = 0; k < sounds.size(); ++k)
    {
        const auto& c = cases[k];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (sounds[k].name, c.name);
        EXPECT_EQ (choice->choices[static_cast<int> (k)], c.name);
        EXPECT_EQ (sounds[k].buffer.getNumChannels(), 2);
        EXPECT_EQ (sounds[k].buffer.getNumSamples(), c.frames);
        EXPECT_EQ (sounds[k].sampleRate, 44100.0);
        EXPECT_EQ (sounds[k].rootNote, 36);
        // The right frame count could still hold silence, so a minimum level shows that real audio
        // was decoded.
        EXPECT_GT (sounds[k].buffer.getMagnitude (0, c.frames), 0.1f);
    }
}

TEST (BlyxAudioProcessorPreview, FreeRunsFromPreviewAtTheTempoInForce)
{
    struct Case
    {
        const char* name;
        bool hasPlayHead;
        bool reportsPosition;
        std::optional<double> hostTempo;
        double sampleRate;
        double playedBpm;
        double reportedBpm; // what getHostBpm gives afterwards; NaN stays NaN
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Tempos from 20 to 400 BPM, both ends included, are played as given. Outside that range, or
    // for NaN, the line stays at 126 while getHostBpm still reports the host's value, which is why
    // played and reported tempo have separate columns. With no position or no tempo to read, both
    // stay at 126.
    const Case cases[] = {
        { "no play head, as in the standalone program", false, false, std::nullopt, 44100.0, 126.0, 126.0 },
        { "a play head without a position", true, false, 140.0, 44100.0, 126.0, 126.0 },
        { "a position without a tempo", true, true, std::nullopt, 44100.0, 126.0, 126.0 },
        { "140 BPM", true, true, 140.0, 44100.0, 140.0, 140.0 },
        { "140 BPM at 48 kHz", true, true, 140.0, 48000.0, 140.0, 140.0 },
        { "the slowest tempo", true, true, 20.0, 44100.0, 20.0, 20.0 },
        { "the fastest tempo", true, true, 400.0, 44100.0, 400.0, 400.0 },
        { "just too slow", true, true, 19.99, 44100.0, 126.0, 19.99 },
        { "500 BPM", true, true, 500.0, 44100.0, 126.0, 500.0 },
        { "not a number", true, true, nan, 44100.0, 126.0, nan },
    };

    // Short enough that no case wraps: even at 400 BPM this is about 4.5 of the loop's eight
    // quarters, so a wrong tempo can't hide behind a full turn.
    const int numSamples = 30000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlyxAudioProcessor processor;
        test::FakePlayHead playHead;
        playHead.reportsPosition = c.reportsPosition;
        playHead.bpm = c.hostTempo;
        processor.setPlayHead (c.hasPlayHead ? &playHead : nullptr);
        processor.prepareToPlay (c.sampleRate, blockSize);

        // One block before the button is pressed shows that processing alone doesn't start the
        // line.
        play (processor, playHead, blockSize, c.sampleRate);
        EXPECT_FALSE (processor.isPreviewRunning());
        EXPECT_EQ (processor.getPreviewPhase(), 0.0f);

        // The host is stopped, so only the PREVIEW button starts the line, from its start.
        EXPECT_TRUE (processor.togglePreview());
        // The playing flag answers at once, before any block has run, whereas the running flag and
        // the phase are checked after audio has been processed.
        EXPECT_TRUE (processor.isPreviewPlaying());
        const auto out = play (processor, playHead, numSamples, c.sampleRate);

        EXPECT_TRUE (processor.isPreviewRunning());
        EXPECT_NEAR (processor.getPreviewPhase(), expectedPhase (c.playedBpm, c.sampleRate, numSamples, loopTicks), 1.0e-5f);
        // NaN compares unequal even to itself, so EXPECT_EQ could not pass for that case.
        if (std::isnan (c.reportedBpm))
            EXPECT_TRUE (std::isnan (processor.getHostBpm()));
        else
            EXPECT_EQ (processor.getHostBpm(), c.reportedBpm);
        EXPECT_TRUE (allFinite (out));

        EXPECT_FALSE (processor.togglePreview());
        // Another block is processed after the toggle before the checks, which expect the line to
        // be stopped and the phase back at the loop start.
        play (processor, playHead, blockSize, c.sampleRate);
        EXPECT_FALSE (processor.isPreviewRunning());
        EXPECT_EQ (processor.getPreviewPhase(), 0.0f);
    }
}

TEST (BlyxAudioProcessorPreview, FollowProjectTakesTheHostsStartStopAndPosition)
{
    for (const bool follow : { true, false })
    {
        SCOPED_TRACE (follow ? "following" : "not following");
        BlyxAudioProcessor processor;
        processor.setSyncToHost (follow);
        test::FakePlayHead playHead;
        playHead.bpm = 120.0;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (44100.0, blockSize);

        // The host is stopped for this block, so the next one brings a real change from stopped to
        // playing.
        play (processor, playHead, blockSize, 44100.0);
        EXPECT_FALSE (processor.isPreviewPlaying());

        // Beat three of the first bar.
        playHead.playing = true;
        playHead.ppq = 2.0;
        play (processor, playHead, blockSize, 44100.0);
        EXPECT_EQ (processor.isPreviewPlaying(), follow);
        EXPECT_EQ (processor.isPreviewRunning(), follow);
        // The phase is the host position at the block start plus the block itself: two quarters
        // are 1920 ticks, 512 frames at 120 BPM add about 22.3, and 1942.3 of 7680 ticks gives
        // about 0.253.
        if (follow)
            EXPECT_NEAR (processor.getPreviewPhase(), (1920.0 + blockSize * 120.0 / 60.0 * ticksPerQuarter / 44100.0) / loopTicks, 1.0e-5);

        playHead.playing = false;
        play (processor, playHead, blockSize, 44100.0);
        EXPECT_FALSE (processor.isPreviewPlaying());
        EXPECT_FALSE (processor.isPreviewRunning());
    }
}

TEST (BlyxAudioProcessorPreview, FlagsAndLevelsShapeWhatIsHeard)
{
    struct Case
    {
        const char* name;
        bool drums;
        float drumLevel;
        float volume;
        bool muted;
        float kickPeak; // at the kick's loudest frame, with the bass silent; negative: not checked
        bool silent;
    };
    // The groove opens with the kick alone on the first sample. Its sample is peak-normalised
    // and loudest on frame 50, where it plays at its slot gain 0.9 times the drum level.
    const Case cases[] = {
        { "drums at full level", true, 1.0f, 0.0f, false, 0.9f, false },
        { "drums at their default level", true, 0.6f, 0.0f, false, 0.54f, false },
        { "drums off", false, 1.0f, 0.0f, false, 0.0f, true },
        { "bass alone", false, 1.0f, 0.8f, false, -1.0f, false },
        { "bass and drums muted", true, 1.0f, 0.8f, true, 0.0f, true },
    };

    // One whole loop of the default two-bar line at 126 BPM.
    const int numSamples = 168000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlyxAudioProcessor processor;
        processor.setDrumsEnabled (c.drums);
        processor.setPreviewMuted (c.muted);
        processor.setFloatParameter ("drumLevel", c.drumLevel);
        processor.setFloatParameter ("volume", c.volume);
        test::FakePlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (44100.0, blockSize);
        processor.togglePreview();

        const auto out = play (processor, playHead, numSamples, 44100.0);
        EXPECT_TRUE (allFinite (out));
        // The line must keep running in the silent cases too: muting or switching off the drums
        // takes away the sound, not the movement through the loop.
        EXPECT_TRUE (processor.isPreviewRunning());
        // Silence is compared exactly, with no tolerance, over the whole loop, so a single stray
        // hit or a leftover tail would fail.
        if (c.silent)
            EXPECT_EQ (out.getMagnitude (0, numSamples), 0.0f);
        else
            EXPECT_GT (out.getMagnitude (0, numSamples), 0.05f);
        // The absolute value is used because the peak may have either sign. At the default level
        // 0.9 times 0.6 gives 0.54. The bass-alone case is left out through its negative value,
        // since the bass sounds at that frame.
        if (c.kickPeak >= 0.0f)
            EXPECT_NEAR (std::abs (out.getSample (0, 50)), c.kickPeak, 1.0e-6f);
    }
}
