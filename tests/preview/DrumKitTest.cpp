/*
 * Loads generated audio into a DrumKit as WAVs in memory, triggers slots and checks the rendered
 * samples; the step pattern and the file names are checked against plain tables. Playback tests
 * prepare the kit before they trigger a slot, because prepare silences running hits. Slots keep
 * their positions between render calls, so a later call goes on where the one before it stopped.
 */
#include "WavFixture.h"

#include "preview/DrumKit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace blyx;

namespace
{
    struct LoadedKit
    {
        juce::AudioFormatManager formats;
        DrumKit kit;

        LoadedKit() { formats.registerBasicFormats(); }

        // The WAV bytes are gone once this returns, yet the tests play the slot afterwards, so the
        // kit has to hold decoded samples of its own.
        bool load (int slot, const juce::AudioBuffer<float>& audio, double rate = 44100.0)
        {
            const auto wav = test::makeWav (audio, rate);
            return kit.load (slot, wav.getData(), static_cast<int> (wav.getSize()), formats);
        }
    };

    // Frame i holds (i + 1) / frames: every frame tells where the slot reads.
    juce::AudioBuffer<float> ramp (int channels, int frames)
    {
        // The first channel is positive and the second negative, which tells them apart. The last
        // frame is 1, so the normalising in load leaves the ramp unchanged: with 1000 frames,
        // frame 0 holds 0.001.
        return test::makeAudio (channels, frames, [frames] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * static_cast<float> (i + 1) / static_cast<float> (frames); });
    }

    juce::AudioBuffer<float> render (DrumKit& kit, int channels, int n)
    {
        juce::AudioBuffer<float> out (channels, n);
        out.clear();
        kit.render (out, 0, n);
        return out;
    }
} // namespace

TEST (DrumKit, GrooveHasKickOnBeatsClapOnTwoAndFourHatOnOffbeats)
{
    struct Case
    {
        int slot;
        std::vector<int> steps;
    };
    const Case cases[] = {
        { 0, { 0, 4, 8, 12 } },
        { 1, { 4, 12 } },
        { 2, { 2, 6, 10, 14 } },
        { 3, {} },
        { -1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        std::vector<int> active;
        // Steps -2 to 19 reach past both ends of the 16-step pattern: step 16 must stay inactive,
        // not wrap round to 0.
        for (int step = -2; step < 20; ++step)
            if (drumStepActive (c.slot, step))
                active.push_back (step);
        EXPECT_EQ (active, c.steps);
    }
}

TEST (DrumKit, EachSlotPlaysTheEmbeddedFileNamedAfterIt)
{
    struct Case
    {
        int slot;
        const char* file;
    };
    const Case cases[] = { { 0, "QZRKICK909.wav" }, { 1, "QZRCLAP909.wav" }, { 2, "QZRHATK909.wav" }, { 3, "" }, { -1, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        EXPECT_EQ (drumFileName (c.slot), c.file);
    }
}

// One gain serves the whole slot. The peak is the -0.5 in the second channel, so everything is
// doubled and the 0.1 in the first channel becomes 0.2; a gain per channel would lift it to 1.
TEST (DrumKit, LoadNormalisesThePeakAndRejectsWhatIsNoSample)
{
    LoadedKit k;

    const auto loud = test::makeAudio (2, 100, [] (int c, int i) { return c == 1 && i == 50 ? -0.5f : 0.1f; });
    ASSERT_TRUE (k.load (0, loud, 48000.0));
    EXPECT_FLOAT_EQ (k.kit.getSlot (0).buffer.getMagnitude (0, 100), 1.0f);
    EXPECT_FLOAT_EQ (k.kit.getSlot (0).buffer.getSample (0, 0), 0.2f);
    EXPECT_EQ (k.kit.getSlot (0).sampleRate, 48000.0);
    EXPECT_FALSE (k.kit.getSlot (0).isSounding());

    // Silence is loaded as it is.
    const auto quiet = test::makeAudio (1, 100, [] (int, int) { return 0.00005f; });
    // Bringing a peak of 0.00005 up to 1 would multiply it by 20000.
    ASSERT_TRUE (k.load (1, quiet));
    EXPECT_FLOAT_EQ (k.kit.getSlot (1).buffer.getSample (0, 10), 0.00005f);

    const char garbage[] = "not a wave file at all";
    const auto wav = test::makeWav (loud, 44100.0);
    struct Case
    {
        const char* label;
        int slot;
        const void* data;
        int size;
    };
    // Bad slots come with a good WAV and bad data with a good slot, so a row has one reason to
    // fail. Slot 2 has not been loaded before, so the check below shows that a refused load leaves
    // it empty.
    const Case cases[] = {
        { "slot 3", 3, wav.getData(), static_cast<int> (wav.getSize()) },
        { "slot -1", -1, wav.getData(), static_cast<int> (wav.getSize()) },
        { "null data", 2, nullptr, 100 },
        { "zero size", 2, wav.getData(), 0 },
        { "not a wave file", 2, garbage, static_cast<int> (sizeof (garbage)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_FALSE (k.kit.load (c.slot, c.data, c.size, k.formats));
    }
    EXPECT_FALSE (k.kit.getSlot (2).hasSamples());

    // Triggering an empty slot does nothing.
    k.kit.trigger (2);
    EXPECT_FALSE (k.kit.getSlot (2).isSounding());
}

TEST (DrumKit, SlotGainsAndMasterLevelSetThePeak)
{
    struct Case
    {
        int slot;
        float master;
        float peak;
    };
    const Case cases[] = {
        { 0, 1.0f, 0.9f },
        { 0, 0.6f, 0.54f },
        { 1, 1.0f, 0.55f },
        { 2, 1.0f, 0.38f },
        { 0, 0.7f, 0.63f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "slot " << c.slot << " level " << c.master);
        LoadedKit k;
        ASSERT_TRUE (k.load (c.slot, test::makeAudio (1, 64, [] (int, int i) { return i == 3 ? 0.25f : 0.1f; })));
        k.kit.prepare (44100.0);
        k.kit.setMasterLevel (c.master);
        k.kit.trigger (c.slot);
        const auto out = render (k.kit, 2, 128);
        EXPECT_FLOAT_EQ (out.getMagnitude (0, 0, 128), c.peak);
        EXPECT_FLOAT_EQ (out.getSample (0, 3), c.peak);
    }
}

// A slot moves by sample rate / host rate per output sample, so 100 samples at 48 kHz take it 100
// * 44100 / 48000 = 91.875 frames on. A mono sample feeds both outputs; a mono output takes the
// first channel only.
TEST (DrumKit, PlaysAtItsOwnRateAndMapsChannels)
{
    struct Case
    {
        const char* label;
        int sampleChannels;
        int outputChannels;
        double hostRate;
        double positionAfter100;
    };
    const Case cases[] = {
        { "mono sample, stereo out", 1, 2, 44100.0, 100.0 },
        { "stereo sample, mono out", 2, 1, 44100.0, 100.0 },
        { "stereo at 48 kHz", 2, 2, 48000.0, 91.875 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        LoadedKit k;
        ASSERT_TRUE (k.load (0, ramp (c.sampleChannels, 1000)));
        k.kit.prepare (c.hostRate);
        k.kit.setMasterLevel (1.0f);
        k.kit.trigger (0);
        const auto out = render (k.kit, c.outputChannels, 100);
        EXPECT_NEAR (k.kit.getSlot (0).position, c.positionAfter100, 1.0e-9);

        // Output channel c reads sample channel min(c, last).
        for (int ch = 0; ch < c.outputChannels; ++ch)
        {
            const float sign = std::min (ch, c.sampleChannels - 1) == 0 ? 1.0f : -1.0f;
            EXPECT_FLOAT_EQ (out.getSample (ch, 0), sign * 0.9f * 0.001f);
        }
        // At 48 kHz output sample 99 falls between two frames, near 90.96, so the value is
        // compared only at equal rates, where frame 99 holds 0.1.
        if (c.hostRate == 44100.0)
        {
            EXPECT_FLOAT_EQ (out.getSample (0, 99), 0.9f * 0.1f);
        }
    }
}

TEST (DrumKit, RetriggerRestartsAtTheFirstFrame)
{
    LoadedKit k;
    ASSERT_TRUE (k.load (0, ramp (1, 1000)));
    k.kit.prepare (44100.0);
    k.kit.setMasterLevel (1.0f);
    k.kit.trigger (0);
    render (k.kit, 1, 300);
    k.kit.trigger (0);
    // Without the restart the first sample would come from frame 300 and read 0.9 * 0.301.
    const auto out = render (k.kit, 1, 2);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.9f * 0.001f);
    EXPECT_FLOAT_EQ (out.getSample (0, 1), 0.9f * 0.002f);
}

// A master level of 0 mutes the output but does not hold up the hit. After 500 silent samples the
// next one reads frame 500, which holds 0.501, and 499 more reach the end.
TEST (DrumKit, SilentKitKeepsItsHitsRunning)
{
    LoadedKit k;
    ASSERT_TRUE (k.load (0, ramp (1, 1000)));
    k.kit.prepare (44100.0);
    k.kit.trigger (0);

    k.kit.setMasterLevel (0.0f);
    const auto silent = render (k.kit, 2, 500);
    EXPECT_EQ (silent.getMagnitude (0, 500), 0.0f);
    EXPECT_EQ (k.kit.getSlot (0).position, 500.0);

    // Switched back on, the hit continues where it would have been.
    k.kit.setMasterLevel (1.0f);
    const auto resumed = render (k.kit, 1, 1);
    EXPECT_FLOAT_EQ (resumed.getSample (0, 0), 0.9f * 0.501f);

    // It ends and goes idle as if it had been heard all along.
    k.kit.setMasterLevel (0.0f);
    render (k.kit, 1, 499);
    EXPECT_FALSE (k.kit.getSlot (0).isSounding());
}

TEST (DrumKit, HitEndsIdleAndStopAllOrPrepareSilenceEverySlot)
{
    LoadedKit k;
    for (int slot = 0; slot < numDrumSlots; ++slot)
        ASSERT_TRUE (k.load (slot, ramp (1, 100)));

    k.kit.prepare (44100.0);
    k.kit.setMasterLevel (1.0f);
    k.kit.trigger (0);
    const auto out = render (k.kit, 1, 150);
    EXPECT_FALSE (k.kit.getSlot (0).isSounding());
    EXPECT_EQ (out.getMagnitude (100, 50), 0.0f);

    for (int slot = 0; slot < numDrumSlots; ++slot)
        k.kit.trigger (slot);
    k.kit.stopAll();
    for (int slot = 0; slot < numDrumSlots; ++slot)
        EXPECT_FALSE (k.kit.getSlot (slot).isSounding());
    EXPECT_EQ (render (k.kit, 1, 10).getMagnitude (0, 10), 0.0f);

    k.kit.trigger (1);
    // The position step divides by the host rate, so a rate of 0 is not taken over and 44100
    // stays; the call still silences the slots.
    k.kit.prepare (0.0);
    EXPECT_EQ (k.kit.getHostRate(), 44100.0);
    EXPECT_FALSE (k.kit.getSlot (1).isSounding());
}
