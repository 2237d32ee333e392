/*
 * Plays synthetic sounds through a BassVoice and checks the output against values worked out by
 * hand. Many tests use a sound of one constant value, so the output shows the gain directly,
 * wherever the voice is reading. They build the sound first, pass its address to prepareAsPreview,
 * start a note and render. Fade, read position, increment and envelope move on as samples are
 * rendered, so the number of samples rendered before a check is part of that check.
 */
#include "WavFixture.h"

#include "preview/BassVoice.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace blyx;

namespace
{
    // The same value fills every frame and channel, so a steady output is that value times the
    // gain, at whatever pitch. With root note 36, note 36 plays at increment 1 when sound and
    // voice share a rate.
    BassSound constantSound (int channels, int frames, float value, double sampleRate)
    {
        BassSound sound;
        sound.buffer = test::makeAudio (channels, frames, [value] (int, int) { return value; });
        sound.sampleRate = sampleRate;
        sound.rootNote = 36;
        return sound;
    }

    // The voice as the preview runs it: plain playback through a wide-open filter.
    void prepareAsPreview (BassVoice& voice, const BassSound& sound, double sampleRate)
    {
        voice.setSound (&sound);
        voice.prepare (sampleRate);
        // With no attack and a sustain of 1 a held note stays at full level, so the envelope does
        // not bend the values the tests read.
        voice.setAmpEnvelope (0.0f, 4000.0f, 1.0f, 60.0f, 0.0f);
        voice.setFilterEnvelope (0.0f, 500.0f, 1.0f, 100.0f);
        voice.setFilter (20000.0f, 0.0f, 0.0f, 0.0f);
        voice.setDrive (0.0f);
        voice.setTone (0.0f);
        voice.setGlideTime (45.0f);
        voice.setLevel (1.0f);
    }

    // Renders n samples one at a time into a fresh buffer and returns channel `channel`'s last.
    float renderSteady (BassVoice& voice, int n, int channels = 2, int channel = 0)
    {
        juce::AudioBuffer<float> out (channels, n);
        out.clear();
        voice.render (out, 0, n);
        return out.getSample (channel, n - 1);
    }

    // Takes the peak of the second half only, after the fade-in and the filters have settled. With
    // n = 20000 that half spans about 45 periods of a 200 Hz sine at 44.1 kHz.
    float sineAmplitude (BassVoice& voice, int n)
    {
        juce::AudioBuffer<float> out (1, n);
        out.clear();
        voice.render (out, 0, n);
        return out.getMagnitude (0, n / 2, n / 2);
    }
} // namespace

// Sends audio through a WAV in memory and back. The values run from -0.3 to 0.999, inside full
// scale, and the second channel is offset by -0.3, so swapped channels would show.
TEST (BassSound, DecodesWavFromMemory)
{
    struct Case
    {
        const char* label;
        int channels;
        int frames;
        double rate;
    };
    const Case cases[] = {
        { "stereo 44.1 kHz", 2, 1000, 44100.0 },
        { "mono 48 kHz", 1, 333, 48000.0 },
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto audio = test::makeAudio (c.channels, c.frames, [] (int ch, int i) { return 0.001f * static_cast<float> (i) - 0.3f * static_cast<float> (ch); });
        const auto wav = test::makeWav (audio, c.rate);

        BassSound sound;
        ASSERT_TRUE (sound.loadFromMemory (wav.getData(), static_cast<int> (wav.getSize()), "DEEP BASS", formats));
        EXPECT_EQ (sound.name, "DEEP BASS");
        EXPECT_EQ (sound.sampleRate, c.rate);
        EXPECT_EQ (sound.rootNote, 60);
        ASSERT_EQ (sound.buffer.getNumChannels(), c.channels);
        ASSERT_EQ (sound.buffer.getNumSamples(), c.frames);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.frames; i += 37)
                EXPECT_EQ (sound.buffer.getSample (ch, i), audio.getSample (ch, i));
    }
}

// A refused load must leave the buffer and the name empty. The garbage opens with RIFF, the marker
// of a real WAV, so a look at the first four bytes alone would not turn it down; the last row is a
// WAV made from zero frames.
TEST (BassSound, RejectsWhatIsNoSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const char garbage[] = "RIFF but certainly not a wave file";
    const auto empty = test::makeWav (juce::AudioBuffer<float> (1, 0), 44100.0);

    struct Case
    {
        const char* label;
        const void* data;
        int size;
    };
    const Case cases[] = {
        { "null data", nullptr, 100 },
        { "zero size", garbage, 0 },
        { "negative size", garbage, -5 },
        { "not a wave file", garbage, static_cast<int> (sizeof (garbage)) },
        { "no frames", empty.getData(), static_cast<int> (empty.getSize()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        BassSound sound;
        EXPECT_FALSE (sound.loadFromMemory (c.data, c.size, "X", formats));
        EXPECT_EQ (sound.buffer.getNumSamples(), 0);
        EXPECT_TRUE (sound.name.isEmpty());
    }

    BassSound sound;
    EXPECT_FALSE (sound.loadFromReader (nullptr, "X"));
}

// The increment is the number of sound frames read per output sample: 2^((note - root) / 12) *
// sound rate / voice rate. Note 48 lies an octave above root 36, so it gives 2 * 44100 / 48000 =
// 1.8375.
TEST (BassVoice, PitchIncrementTransposesFromRootAndRates)
{
    struct Case
    {
        int note;
        double soundRate;
        double voiceRate;
        double expected;
    };
    const Case cases[] = {
        { 48, 44100.0, 48000.0, 1.8375 },
        { 36, 44100.0, 44100.0, 1.0 },
        { 24, 44100.0, 44100.0, 0.5 },
        { 43, 48000.0, 48000.0, std::pow (2.0, 7.0 / 12.0) },
        { 36, 22050.0, 44100.0, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        const auto sound = constantSound (1, 10, 0.0f, c.soundRate);
        BassVoice voice;
        voice.setSound (&sound);
        voice.prepare (c.voiceRate);
        EXPECT_DOUBLE_EQ (voice.pitchIncrement (c.note), c.expected);
    }

    // With no sound there is no root or rate to work from, and the increment is 1.
    BassVoice silent;
    silent.prepare (48000.0);
    EXPECT_EQ (silent.pitchIncrement (60), 1.0);
}

// Values out of range are pulled to the nearest limit, not refused. Resonance goes in as 0 to 1
// and reads back as 0.7 to 10, so a request of 2 gives 10 and one of -1 gives 0.7.
TEST (BassVoice, SettersClampToTheirRanges)
{
    BassVoice voice;
    voice.setFilter (5.0f, 2.0f, 2.0f, -1.0f);
    EXPECT_EQ (voice.getBaseCutoff(), 20.0f);
    EXPECT_FLOAT_EQ (voice.getResonance(), 10.0f);
    EXPECT_EQ (voice.getEnvelopeAmount(), 1.0f);
    EXPECT_EQ (voice.getKeyTracking(), 0.0f);

    voice.setFilter (30000.0f, -1.0f, 0.5f, 0.25f);
    EXPECT_EQ (voice.getBaseCutoff(), 20000.0f);
    EXPECT_FLOAT_EQ (voice.getResonance(), 0.7f);
    EXPECT_EQ (voice.getEnvelopeAmount(), 0.5f);
    EXPECT_EQ (voice.getKeyTracking(), 0.25f);

    struct Case
    {
        float requested, level, drive;
    };
    const Case cases[] = { { 2.0f, 1.5f, 1.0f }, { -1.0f, 0.0f, 0.0f }, { 0.8f, 0.8f, 0.8f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        voice.setLevel (c.requested);
        voice.setDrive (c.requested);
        EXPECT_EQ (voice.getLevel(), c.level);
        EXPECT_EQ (voice.getDrive(), c.drive);
    }

    // The highest cutoff follows the voice's rate: 0.45 * 96000 = 43200.
    voice.prepare (96000.0);
    EXPECT_FLOAT_EQ (voice.getMaxCutoff(), 43200.0f);
}

// A slide bends the running note instead of starting a new one: the note number switches at once,
// no fade begins, and the increment climbs to its target while reading goes on.
TEST (BassVoice, SlideGlidesOverTheGlideTimeAndKeepsTheNoteRunning)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto sound = constantSound (2, 200000, 0.5f, 44100.0);
        BassVoice voice;
        prepareAsPreview (voice, sound, rate);

        voice.noteOn (36, 1.0f, false, false);
        renderSteady (voice, 500);
        const double before = voice.getReadPosition();
        const double target = voice.pitchIncrement (48);

        voice.noteOn (48, 1.0f, true, false);
        EXPECT_EQ (voice.getFadeState(), 0);
        EXPECT_EQ (voice.getCurrentNote(), 48);

        // 0.045 * 44100 = 1984.5, so the increment must equal the target on sample 1984 and stay
        // below it until then.
        const int rampSamples = static_cast<int> (std::floor (0.045 * rate));
        juce::AudioBuffer<float> out (2, 1);
        for (int i = 1; i <= rampSamples; ++i)
        {
            voice.render (out, 0, 1);
            if (i < rampSamples)
            {
                ASSERT_LT (voice.getIncrement(), target) << "sample " << i;
            }
        }
        EXPECT_EQ (voice.getIncrement(), target);
        EXPECT_GT (voice.getReadPosition(), before + static_cast<double> (rampSamples));
        EXPECT_EQ (voice.getAmpEnvelope().state, BassVoice::Envelope::State::decay);
    }
}

// Fade states are 0 for none, 1 for out and 2 for in. A new note on a sounding voice waits until
// the old one has faded to 0, which avoids a jump in the output.
TEST (BassVoice, RetriggerFadesOutThenStartsThePendingNoteAndFadesIn)
{
    const auto sound = constantSound (2, 100000, 0.5f, 44100.0);
    BassVoice voice;
    prepareAsPreview (voice, sound, 44100.0);
    // 66.15 samples are 1.5 ms at 44.1 kHz, the length of one fade.
    const float step = static_cast<float> (1.0 / 66.15);
    juce::AudioBuffer<float> out (2, 1);

    // From silence the note fades in from 0.
    voice.noteOn (36, 1.0f, false, false);
    EXPECT_EQ (voice.getFadeState(), 2);
    voice.render (out, 0, 1);
    EXPECT_FLOAT_EQ (voice.getFade(), step);
    renderSteady (voice, 200);
    ASSERT_EQ (voice.getFadeState(), 0);

    voice.noteOn (40, 0.5f, false, false);
    EXPECT_EQ (voice.getFadeState(), 1);
    EXPECT_EQ (voice.getCurrentNote(), 36);

    int fadeOutSamples = 0;
    float last = voice.getFade();
    while (voice.getFadeState() == 1 && fadeOutSamples < 1000)
    {
        voice.render (out, 0, 1);
        ++fadeOutSamples;
        // The last step is shorter, so it is not compared: after 66 steps about 0.0023 is left,
        // less than a full step of about 0.0151. That remainder makes the count 67.
        if (voice.getFadeState() == 1)
        {
            ASSERT_NEAR (last - voice.getFade(), step, 1.0e-6f);
            last = voice.getFade();
        }
    }
    EXPECT_EQ (fadeOutSamples, 67);
    // The pending note started on the sample the fade reached 0, from frame 0.
    EXPECT_EQ (voice.getCurrentNote(), 40);
    EXPECT_EQ (voice.getFade(), 0.0f);
    // The sample that started the new note has already moved it on by one increment, about 1.26
    // for four semitones above the root.
    EXPECT_DOUBLE_EQ (voice.getReadPosition(), voice.pitchIncrement (40));

    int fadeInSamples = 0;
    while (voice.getFadeState() == 2 && fadeInSamples < 1000)
    {
        voice.render (out, 0, 1);
        ++fadeInSamples;
    }
    EXPECT_EQ (fadeInSamples, 67);
    EXPECT_EQ (voice.getFade(), 1.0f);
}

// A note-off during the fade-out cancels the waiting note. The fade turns round and brings the old
// note back up, now in its release, so note 40 does not start with no key held.
TEST (BassVoice, NoteOffDuringFadeOutDropsThePendingNote)
{
    const auto sound = constantSound (2, 100000, 0.5f, 44100.0);
    BassVoice voice;
    prepareAsPreview (voice, sound, 44100.0);

    voice.noteOn (36, 1.0f, false, false);
    renderSteady (voice, 200);
    voice.noteOn (40, 1.0f, false, false);
    renderSteady (voice, 10);
    voice.noteOff();

    EXPECT_EQ (voice.getFadeState(), 2);
    // The fade-out had about 57 samples to run, so 100 would have brought in note 40 if it were
    // still waiting, while the 60 ms release is not over yet.
    renderSteady (voice, 100);
    EXPECT_EQ (voice.getCurrentNote(), 36);
    EXPECT_EQ (voice.getAmpEnvelope().state, BassVoice::Envelope::State::release);
}

// Checks the release length from both sides. At 48 kHz it is 0.06 * 48000 = 2880 samples: sample
// 2780 still has sound, and from 2881 on there is silence.
TEST (BassVoice, ReleasesInSixtyMilliseconds)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto sound = constantSound (2, 100000, 0.5f, 44100.0);
        BassVoice voice;
        prepareAsPreview (voice, sound, rate);

        voice.noteOn (36, 1.0f, false, false);
        renderSteady (voice, 1000);
        voice.noteOff();

        const int expected = static_cast<int> (0.06 * rate);
        juce::AudioBuffer<float> out (2, expected + 100);
        out.clear();
        voice.render (out, 0, out.getNumSamples());

        EXPECT_FALSE (voice.isSounding());
        EXPECT_GT (std::abs (out.getSample (0, expected - 100)), 0.0f);
        EXPECT_EQ (out.getMagnitude (expected + 1, 99), 0.0f);
    }
}

// Runs the envelope without a voice. A release falls from its starting level as start * (1 -
// t)^2.4, with t going from 0 to 1 over the release time.
TEST (BassVoiceEnvelope, ReleaseFollowsItsFixedCurve)
{
    BassVoice::Envelope envelope;
    envelope.sampleRate = 48000.0;
    envelope.apply ({ 0.0f, 0.1f, 1.0f, 0.06f, 0.5f });
    envelope.startAttack();
    envelope.nextSample();
    EXPECT_EQ (envelope.level, 1.0f);

    // Starting at 0.8 shows that the curve scales with the level at release. Halfway, at sample
    // 1440 of 2880, it gives 0.8 * 0.5^2.4, about 0.152.
    envelope.level = 0.8f;
    envelope.startRelease();

    int samples = 0;
    float halfway = 0.0f;
    while (! envelope.isIdle() && samples < 10000)
    {
        const float level = envelope.nextSample();
        if (++samples == 1440)
            halfway = level;
    }
    EXPECT_NEAR (samples, 2880, 1);
    EXPECT_NEAR (halfway, 0.8f * std::pow (0.5f, 2.4f), 1.0e-3f);

    // An idle envelope stays idle.
    envelope.startRelease();
    EXPECT_TRUE (envelope.isIdle());
    EXPECT_EQ (envelope.nextSample(), 0.0f);
}

// The output is the sound's 0.5 times velocity, accent and level. In the first row a velocity of
// 0.9 with an accent gives 1.125, a factor of 1.25. By sample 1999 the fade-in is long over.
TEST (BassVoice, GainFollowsVelocityAccentAndLevel)
{
    struct Case
    {
        float velocity;
        bool accent;
        float level;
        float expected;
    };
    const Case cases[] = {
        { 0.9f, true, 1.0f, 0.5f * 1.125f },
        { 0.8f, false, 1.0f, 0.5f * 0.8f },
        { 1.0f, false, 1.5f, 0.5f * 1.5f },
        { 1.0f, false, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocity);
        const auto sound = constantSound (1, 100000, 0.5f, 44100.0);
        BassVoice voice;
        prepareAsPreview (voice, sound, 44100.0);
        voice.setLevel (c.level);
        voice.noteOn (36, c.velocity, false, c.accent);

        juce::AudioBuffer<float> out (2, 2000);
        out.clear();
        voice.render (out, 0, 2000);
        EXPECT_NEAR (out.getSample (0, 1999), c.expected, 1.0e-4f);
        // A mono sound feeds both channels.
        EXPECT_EQ (out.getSample (1, 1999), out.getSample (0, 1999));
    }

    // A one-channel output receives channel 0 only.
    const auto sound = constantSound (2, 100000, 0.5f, 44100.0);
    BassVoice voice;
    prepareAsPreview (voice, sound, 44100.0);
    voice.noteOn (36, 1.0f, false, false);
    EXPECT_NEAR (renderSteady (voice, 2000, 1), 0.5f, 1.0e-4f);
}

// Drive sends x through tanh(k * x) / tanh(k), where k is 7 at full drive and 4 at half. The
// division keeps an input of 1 at 1. A drive of 0 has to bypass the curve: even k = 1 would turn
// 0.5 into about 0.607.
TEST (BassVoice, DriveShapesOnlyWhenTurnedUp)
{
    struct Case
    {
        float drive;
        float input;
        float expected;
    };
    const Case cases[] = {
        { 0.0f, 0.5f, 0.5f },
        { 0.0f, 1.0f, 1.0f },
        { 1.0f, 1.0f, 1.0f },
        { 1.0f, 0.5f, std::tanh (3.5f) / std::tanh (7.0f) },
        { 0.5f, 0.25f, std::tanh (4.0f * 0.25f) / std::tanh (4.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "drive " << c.drive << " input " << c.input);
        const auto sound = constantSound (2, 100000, c.input, 44100.0);
        BassVoice voice;
        prepareAsPreview (voice, sound, 44100.0);
        voice.setDrive (c.drive);
        voice.noteOn (36, 1.0f, false, false);
        EXPECT_NEAR (renderSteady (voice, 2000), c.expected, 1.0e-4f);
    }
}

// +6 dB is a factor of about 1.995, hence the upper limit of 2 at 16 kHz. Dividing two runs that
// differ only in the shelf cancels what the rest of the voice does to the sine.
TEST (BassVoice, ToneShelfLiftsTheTopAndLeavesTheLowEnd)
{
    // A 200 Hz and a 16 kHz sine, each with and without a +6 dB shelf.
    struct Case
    {
        double frequency;
        float minRatio, maxRatio;
    };
    const Case cases[] = { { 200.0, 0.99f, 1.01f }, { 16000.0, 1.85f, 2.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        BassSound sound;
        sound.buffer = test::makeAudio (1, 50000, [&c] (int, int i) { return 0.25f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * c.frequency * i / 44100.0)); });
        sound.rootNote = 36;

        float amplitude[2] = {};
        for (int shelf = 0; shelf < 2; ++shelf)
        {
            BassVoice voice;
            prepareAsPreview (voice, sound, 44100.0);
            voice.setTone (shelf == 0 ? 0.0f : 6.0f);
            voice.noteOn (36, 1.0f, false, false);
            amplitude[shelf] = sineAmplitude (voice, 20000);
        }

        const float ratio = amplitude[1] / amplitude[0];
        EXPECT_GE (ratio, c.minRatio);
        EXPECT_LE (ratio, c.maxRatio);
    }
}

// The last 256 frames fade to 0 in a straight line. Frame 1742 has 257 frames after it and is
// still at full level; frame 1800 has 199, so it gives 0.5 * 199 / 256, about 0.389. The held note
// keeps the voice sounding even after that.
TEST (BassVoice, SampleEndFadesOutAndThenStaysSilentWhileTheNoteHolds)
{
    const int frames = 2000;
    const auto sound = constantSound (2, frames, 0.5f, 44100.0);
    BassVoice voice;
    prepareAsPreview (voice, sound, 44100.0);
    voice.noteOn (36, 1.0f, false, false);

    juce::AudioBuffer<float> out (2, frames + 500);
    out.clear();
    voice.render (out, 0, out.getNumSamples());

    // Increment 1: output sample i reads frame i, which lies len - 1 - i frames before the end.
    for (const int i : { 1000, 1742, 1800, 1900, 1990 })
    {
        SCOPED_TRACE (i);
        const float e = std::min (1.0f, static_cast<float> (frames - 1 - i) / 256.0f);
        EXPECT_NEAR (out.getSample (0, i), 0.5f * e, 2.0e-4f);
    }
    EXPECT_EQ (out.getMagnitude (frames - 1, 501), 0.0f);
    EXPECT_TRUE (voice.isSounding());
}

TEST (BassVoice, WithoutASoundTakesNotesAndRendersNothing)
{
    const BassSound empty;
    // The cast gives both entries one type; a bare nullptr beside &empty would not compile in this
    // list.
    for (const BassSound* sound : { static_cast<const BassSound*> (nullptr), &empty })
    {
        BassVoice voice;
        voice.setSound (sound);
        voice.prepare (44100.0);
        voice.noteOn (36, 1.0f, false, false);
        voice.noteOn (40, 1.0f, true, true);

        juce::AudioBuffer<float> out (2, 256);
        out.clear();
        voice.render (out, 0, 256);
        voice.noteOff();
        EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
    }
}
