/*
 * Loads the BLYX instrument through a host and checks its description, buses, parameters, state
 * and sound. The sound tests render through play, which calls processBlock under a
 * PlayingTransport and gathers the output in one buffer for allFinite and kickOnsets to judge. To
 * hear the drums alone, a test edits the saved state and restores it before playing. Each test
 * loads its own instances, so no setting passes from one test to the next.
 */
#include "ParameterCases.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace blyx::host;

namespace
{
    // At this rate the tempos of the kick test give whole numbers of samples per beat, so onsets
    // can be compared exactly.
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    const auto parameterCases = instrumentParameterCases();

    void setNormalised (juce::AudioProcessorParameter& parameter, float value)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (value);
        parameter.endChangeGesture();
    }

    // A playing host transport whose tempo may be missing; its song position moves on at
    // `positionBpm`, which need not be the tempo it reports.
    class PlayingTransport : public juce::AudioPlayHead
    {
    public:
        // Without a bpm the tempo is left unset, not sent as 0; the position and the playing flag
        // are still reported.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (timeInSamples);
            if (bpm.has_value())
                info.setBpm (*bpm);
            info.setPpqPosition (ppq);
            info.setIsPlaying (true);
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }

        // At 120 BPM a block of 512 samples adds about 0.0232 quarter notes. The step follows
        // positionBpm even when bpm holds another value.
        void advance (int numSamples)
        {
            timeInSamples += numSamples;
            ppq += numSamples / sampleRate * positionBpm / 60.0;
        }

        std::optional<double> bpm;
        double positionBpm = 120.0;
        double ppq = 0.0;
        juce::int64 timeInSamples = 0;
    };

    // Plays the samples through the instance as a host's audio callback does, from the start
    // of the song.
    juce::AudioBuffer<float> play (juce::AudioPluginInstance& instance, PlayingTransport& transport, int numSamples)
    {
        // The transport is not rewound: one that was played before goes on from where it stopped.
        // It belongs to the caller, so it is detached again before returning.
        instance.setPlayHead (&transport);
        instance.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> out (instance.getTotalNumOutputChannels(), numSamples);
        juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        // The plug-in is given full blocks throughout, and only the copy is cut short: 176400
        // samples take 345 blocks, with 272 samples kept from the last.
        for (int done = 0; done < numSamples; done += blockSize)
        {
            buffer.clear();
            // Messages left over from one block would otherwise go into the plug-in again with the
            // next.
            midi.clear();
            instance.processBlock (buffer, midi);
            for (int channel = 0; channel < out.getNumChannels(); ++channel)
                out.copyFrom (channel, done, buffer, channel, 0, juce::jmin (blockSize, numSamples - done));
            transport.advance (blockSize);
        }

        instance.releaseResources();
        instance.setPlayHead (nullptr);
        return out;
    }

    bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        // NaN and infinity both fail; a buffer without samples passes.
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (channel, i)))
                    return false;
        return true;
    }

    void setStoredParameter (juce::XmlElement& state, const juce::String& id, double value)
    {
        // This changes the XML alone; the instance sees it once the test hands the state to
        // setPluginStateXml. An unknown id changes nothing and gives no error.
        for (auto* parameter : state.getChildWithTagNameIterator ("PARAM"))
            if (parameter->getStringAttribute ("id") == id)
                parameter->setAttribute ("value", value);
    }

    // The embedded drum hits each begin on a silent frame, and at full drum level only the
    // kick lifts the drums above 0.8: a kick starts at the last near-silent sample before such
    // a rise.
    std::vector<int> kickOnsets (const juce::AudioBuffer<float>& out)
    {
        const float* x = out.getReadPointer (0);
        std::vector<int> onsets;
        // Far enough back that a rise at sample 0 is not taken for part of an earlier kick.
        int lastRise = -1000000;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            // A kick may pass 0.8 several times, so further peaks within 5000 samples of the
            // counted rise are skipped. The gap must stay below the shortest beat in use, 18900
            // samples, or the next kick would be missed.
            if (std::abs (x[i]) < 0.8f || i - lastRise < 5000)
                continue;

            // Walks back to the nearest sample below 0.005, or to the buffer's start. If a rise at
            // 21060 has samples of 0.005 or more back to 21001, the kick starts at 21000.
            int start = i;
            while (start > 0 && std::abs (x[start]) >= 0.005f)
                --start;
            onsets.push_back (start);
            lastRise = i;
        }
        return onsets;
    }
} // namespace

TEST (BlyxVst3, DescribesItselfAsTheBlyxInstrument)
{
    const auto plugin = loadPlugin ("BLYX");
    ASSERT_NE (plugin.instance, nullptr);

    const auto& d = plugin.description;
    EXPECT_EQ (d.name, "BLYX");
    EXPECT_EQ (d.manufacturerName, "Valdoran");
    EXPECT_EQ (d.version, "1.3.1");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.category, "Instrument|Tools");
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (plugin.instance->getName(), "BLYX");
}

TEST (BlyxVst3, HasOneStereoOutputAndTakesMidi)
{
    const auto plugin = loadPlugin ("BLYX");
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;

    EXPECT_EQ (instance.getBusCount (true), 0);
    ASSERT_EQ (instance.getBusCount (false), 1);
    EXPECT_EQ (instance.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance.getBus (false, 0)->isEnabled());
    EXPECT_TRUE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
}

TEST (BlyxVst3, ListsTheFifteenParametersWithTheirDefaults)
{
    const auto plugin = loadPlugin ("BLYX");
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;

    // The wrapper adds its own bypass parameter after ours.
    const auto& hosted = instance.getParameters();
    // Fifteen of ours and the bypass, which must come last for the table's positions to match the
    // host's.
    ASSERT_EQ (hosted.size(), 16);
    ASSERT_NE (instance.getBypassParameter(), nullptr);
    EXPECT_EQ (instance.getBypassParameter(), hosted.getLast());

    for (size_t i = 0; i < parameterCases.size(); ++i)
    {
        const auto& c = parameterCases[i];
        SCOPED_TRACE (c.id);
        auto* parameter = findParameter (instance, c.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter, instance.getHostedParameter (static_cast<int> (i)));
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_NEAR (parameter->getDefaultValue(), c.defaultValue, 1.0e-6f);
        // A newly loaded instance must also stand at its defaults, not just report them.
        EXPECT_NEAR (parameter->getValue(), c.defaultValue, 1.0e-6f);
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.defaultText);
        EXPECT_TRUE (parameter->isAutomatable());
    }
}

TEST (BlyxVst3, ShowsAndReadsParameterTexts)
{
    const auto plugin = loadPlugin ("BLYX");
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;

    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // 12.5 percent is shown as 12, not 13. For a list, the value times the highest position picks
    // the entry: 0.8 * 5 is position 4 for the genre, 1/3 * 3 is position 1 for the octave, and
    // 1.0 is the last entry.
    const Case cases[] = {
        { "density", 0.125f, "12%" },
        { "vary", 1.0f, "100%" },
        { "key", 1.0f, "B" },
        { "genre", 0.8f, "FUNK / DISCO HOUSE" },
        { "bars", 1.0f, "4 BARS" },
        { "baseOctave", 1.0f / 3.0f, "C3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = findParameter (instance, c.id);
        ASSERT_NE (parameter, nullptr);
        // getText formats the value passed in and leaves the parameter as it is, so the cases do
        // not affect one another.
        EXPECT_EQ (parameter->getText (c.value, 100), c.text);
    }

    auto* density = findParameter (instance, "density");
    ASSERT_NE (density, nullptr);
    EXPECT_NEAR (density->getValueForText ("42%"), 0.42f, 1.0e-6f);
}

TEST (BlyxVst3, ProcessesBlocksUnderAnyTransport)
{
    struct Case
    {
        const char* name;
        bool reportsPosition;
        double bpm;
        bool playing;
        double ppq;
    };
    // The cases run in turn on one prepared instance, so each also covers the change from the one
    // before, such as starting from a stop or moving to quarter note 32, where bar 9 begins in
    // 4/4. Reordering them changes what is tested.
    const Case cases[] = {
        { "stopped", true, 120.0, false, 0.0 },
        { "playing", true, 128.0, true, 0.0 },
        { "playing from bar 9", true, 124.0, true, 32.0 },
        { "tempo out of range", true, 500.0, true, 3.5 },
        { "no position", false, 120.0, false, 0.0 },
    };

    const auto plugin = loadPlugin ("BLYX");
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;

    FakePlayHead playHead;
    instance.setPlayHead (&playHead);
    instance.prepareToPlay (sampleRate, blockSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        playHead.reportsPosition = c.reportsPosition;
        playHead.bpm = c.bpm;
        playHead.playing = c.playing;
        playHead.ppq = c.ppq;
        EXPECT_TRUE (processBlocks (instance, playHead, 50, blockSize, sampleRate));
    }

    // Automation arriving between blocks, as a host sends it.
    for (const auto* id : { "density", "volume" })
    {
        auto* parameter = findParameter (instance, id);
        ASSERT_NE (parameter, nullptr);
        setNormalised (*parameter, 0.9f);
    }
    // These blocks still run under the last case's transport, the one that reports no position.
    EXPECT_TRUE (processBlocks (instance, playHead, 10, blockSize, sampleRate));

    instance.releaseResources();
    instance.setPlayHead (nullptr);
}

TEST (BlyxVst3, PassesItsStateToAnotherInstance)
{
    const auto first = loadPlugin ("BLYX");
    const auto second = loadPlugin ("BLYX");
    ASSERT_NE (first.instance, nullptr);
    ASSERT_NE (second.instance, nullptr);

    struct Change
    {
        const char* id;
        float value;
    };
    // Values need not lie exactly on a parameter's steps, because the two instances are compared
    // with each other and not with this table.
    const Change changes[] = {
        { "density", 0.731f }, { "key", 7.0f / 11.0f }, { "scale", 0.6f }, { "octaveRange", 1.0f }, { "baseOctave", 2.0f / 3.0f }, { "length", 0.12f }, { "slide", 0.9f }, { "bars", 0.0f }, { "swing", 0.4f }, { "sound", 0.8f }, { "volume", 0.33f }, { "drumLevel", 0.05f }, { "genre", 0.4f }, { "vary", 0.4321f }, { "dragOctave", 1.0f / 3.0f },
    };
    for (const auto& c : changes)
    {
        auto* parameter = findParameter (*first.instance, c.id);
        ASSERT_NE (parameter, nullptr);
        setNormalised (*parameter, c.value);
    }

    const auto state = stateOf (*first.instance);
    ASSERT_GT (state.getSize(), 0u);
    // The states must differ beforehand, or the equality at the end would hold even if nothing had
    // been restored.
    ASSERT_NE (stateOf (*second.instance), state);
    second.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    for (const auto& c : parameterCases)
    {
        SCOPED_TRACE (c.id);
        auto* original = findParameter (*first.instance, c.id);
        auto* restored = findParameter (*second.instance, c.id);
        ASSERT_NE (restored, nullptr);
        EXPECT_FLOAT_EQ (restored->getValue(), original->getValue());
        EXPECT_EQ (restored->getCurrentValueAsText(), original->getCurrentValueAsText());
    }

    // The seed and every other property travel too: the second instance now saves what the
    // first one saved.
    EXPECT_EQ (stateOf (*second.instance), state);
}

TEST (BlyxVst3, PlaysTheLineWhileTheHostPlays)
{
    const auto plugin = loadPlugin ("BLYX");
    ASSERT_NE (plugin.instance, nullptr);

    PlayingTransport transport;
    transport.bpm = 120.0;
    // Four seconds, or eight beats. The MIDI buffer is handed over empty, so what sounds is the
    // plug-in's own playing.
    const auto out = play (*plugin.instance, transport, 4 * static_cast<int> (sampleRate));
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.05f);
}

TEST (BlyxVst3, KicksComeOnEveryBeatOfTheTempoInForce)
{
    struct Case
    {
        const char* name;
        std::optional<double> reportedBpm;
        double positionBpm;
        // The rate times 60 over the tempo: 44100 * 60 / 140 is 18900, and 44100 * 60 / 126 is
        // 21000.
        int samplesPerBeat;
    };
    // A host whose tempo is missing or out of range still moves its song position on; here it
    // moves at the 126 BPM the preview then plays at, so that following it never jumps.
    const Case cases[] = {
        { "140 BPM", 140.0, 140.0, 18900 },
        { "no tempo", std::nullopt, 126.0, 21000 },
        { "500 BPM", 500.0, 126.0, 21000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto plugin = loadPlugin ("BLYX");
        ASSERT_NE (plugin.instance, nullptr);
        auto& instance = *plugin.instance;

        // A project saved with the drums on at full level and the bass turned down.
        auto state = pluginStateXml (instance);
        ASSERT_NE (state, nullptr);
        // With the volume at 0 the bass cannot add peaks that kickOnsets would take for kicks, and
        // full drum level is what lifts the kicks over its threshold.
        state->setAttribute ("blyxDrums", "1");
        setStoredParameter (*state, "volume", 0.0);
        setStoredParameter (*state, "drumLevel", 1.0);
        setPluginStateXml (instance, *state);

        PlayingTransport transport;
        transport.bpm = c.reportedBpm;
        transport.positionBpm = c.positionBpm;
        const int beats = 8;
        // The extra block leaves room for the ninth kick to rise. It starts exactly eight beats
        // in, at sample 151200 for 140 BPM.
        const auto out = play (instance, transport, beats * c.samplesPerBeat + blockSize);
        EXPECT_TRUE (allFinite (out));

        const auto onsets = kickOnsets (out);
        ASSERT_EQ (onsets.size(), static_cast<size_t> (beats + 1));
        // Each onset is compared with a multiple of the beat counted from the start, so even a
        // small drift would add up and show.
        for (size_t k = 0; k < onsets.size(); ++k)
            EXPECT_EQ (onsets[k], static_cast<int> (k) * c.samplesPerBeat) << "kick " << k;
    }
}
