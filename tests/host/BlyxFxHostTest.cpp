/*
 * Loads BLYX FX through a host and checks its description, parameters, saved state and, above all,
 * the MIDI it sends. Expected MIDI is computed, not stored: a Recipe is written into the plug-in's
 * state, the same settings go to the generator linked into the test, and expectedMidi turns the
 * resulting line into messages. Session plays the host's part and moves the song position. The
 * order matters: restoreRecipe first, then expectedLine, which reads amounts back from the
 * instance, then a Session.
 */
#include "ParameterCases.h"
#include "../fx/MidiMessages.h"
#include "PluginHost.h"

#include "generator/Generator.h"
#include "generator/Pattern.h"
#include "generator/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace blyx::host;
using blyx::test::Message;

namespace
{
    // At 48000 Hz and 120 BPM a tick lasts exactly 25 samples.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    // A beat is 24000 samples here, so this means 960 ticks to the quarter note. Changing
    // sampleRate or the play head's tempo makes it wrong.
    constexpr int64_t samplesPerTick = 25;

    const auto parameterCases = liveParameterCases();

    bool isNoteOff (const Message& m)
    {
        return (m.bytes[0] & 0xF0) == 0x80;
    }

    // Runs blocks from the transport's present song sample, as a host whose song position
    // follows its sample counter; the MIDI that comes out is given in song samples.
    struct Session
    {
        explicit Session (juce::AudioPluginInstance& i)
            : instance (i)
        {
            // The play head is a member that dies with the session, while the instance is only
            // referenced and must outlive it; hence the destructor detaches the pointer again.
            instance.setPlayHead (&playHead);
            instance.prepareToPlay (sampleRate, blockSize);
            playHead.playing = true;
        }

        ~Session()
        {
            instance.releaseResources();
            instance.setPlayHead (nullptr);
        }

        // A further call goes on where the last one ended, since samplePosition is kept. The final
        // block is shortened: 1000 samples run as 512 and 488.
        std::vector<Message> play (int64_t numSamples, const std::vector<Message>& incoming = {})
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            std::vector<Message> out;
            for (int64_t done = 0; done < numSamples; done += blockSize)
            {
                const auto n = static_cast<int> (std::min<int64_t> (blockSize, numSamples - done));
                buffer.setSize (2, n, false, false, true);
                buffer.clear();
                juce::MidiBuffer midi;
                // A message goes into the block whose half-open range holds it, as an offset: song
                // sample 6000 in the block from 5632 becomes 368. While the transport is stopped,
                // the same range comes round again in every block.
                for (const auto& m : incoming)
                    if (m.sample >= samplePosition && m.sample < samplePosition + n)
                        midi.addEvent (m.bytes.data(), static_cast<int> (m.bytes.size()), static_cast<int> (m.sample - samplePosition));

                // Song sample 24000 at 120 BPM gives 1.0. Working it out afresh from the sample
                // counter keeps rounding errors from adding up over the blocks.
                playHead.ppq = static_cast<double> (samplePosition) * playHead.bpm / 60.0 / sampleRate;
                instance.processBlock (buffer, midi);

                // The same buffer now holds what the plug-in sent. Read it before samplePosition
                // moves, because its offsets count from the start of this block.
                const auto block = blyx::test::messagesOf (midi, samplePosition);
                out.insert (out.end(), block.begin(), block.end());
                if (playHead.playing)
                    samplePosition += n;
            }
            return out;
        }

        juce::AudioPluginInstance& instance;
        FakePlayHead playHead;
        // Tests set this directly to start in mid-song or to make the host jump; the next block
        // takes its ppq from it.
        int64_t samplePosition = 0;
    };

    // A recipe as a project would store it: the seed and the eleven parameters.
    struct Recipe
    {
        // Apart from the seed, the whole numbers are list positions. expectedLine translates them:
        // range 1 becomes a span of 2 octaves, and bars 0, 1 and 2 become 1, 2 and 4 bars.
        int seed;
        float density;
        int key;
        int scale;
        int range;
        int octave;
        float length;
        float slide;
        int bars;
        float swing;
        int genre;
    };

    void writeRecipe (juce::XmlElement& state, const Recipe& r)
    {
        // Recipe has no field for vary, which is stored as 0 because expectedLine builds its
        // settings without it. Only existing PARAM elements are overwritten; an id that matches
        // none is dropped without notice.
        const std::pair<const char*, double> values[] = {
            { "density", r.density }, { "key", r.key }, { "scale", r.scale }, { "octaveRange", r.range }, { "baseOctave", r.octave }, { "length", r.length }, { "slide", r.slide }, { "bars", r.bars }, { "swing", r.swing }, { "genre", r.genre }, { "vary", 0.0 },
        };
        for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
            for (const auto& [id, value] : values)
                if (param->getStringAttribute ("id") == id)
                    param->setAttribute ("value", value);

        state.setAttribute ("blyxSeed", r.seed);
        state.setAttribute ("blyxGenre", juce::String (blyx::styleId (r.genre)));
        state.setAttribute ("blyxOctaveMidi", blyx::baseNoteOfOctave (r.octave));
    }

    // The line the recipe gives, as the host reads the amounts back (stored amounts are snapped
    // to the parameters' 0.001 grid), with same-pitch overlaps trimmed as BLYX FX plays it.
    blyx::Pattern expectedLine (juce::AudioPluginInstance& instance, const Recipe& r)
    {
        // Reads what the parameter holds at this moment, so restoreRecipe must have run. List
        // positions have no fraction to snap and come straight from the recipe.
        const auto amount = [&] (const char* id) { return findParameter (instance, id)->getValue(); };

        blyx::GeneratorSettings s;
        s.style = r.genre;
        s.density = amount ("density");
        s.key = r.key;
        s.scale = r.scale;
        s.octaveSpan = r.range + 1;
        s.slide = amount ("slide");
        s.bars = r.bars == 0 ? 1 : (r.bars == 1 ? 2 : 4);
        s.swing = amount ("swing");
        s.length = amount ("length");
        s.baseNote = blyx::baseNoteOfOctave (r.octave);
        s.seed = r.seed;

        auto line = blyx::generate (s);
        blyx::trimOverlaps (line);
        return line;
    }

    // The line looped from the song start up to endSample, at 25 samples a tick.
    std::vector<Message> expectedMidi (const blyx::Pattern& line, int64_t endSample)
    {
        std::vector<Message> expected;
        // A pass is added if it begins before endSample, so the last one may be cut off. The line
        // needs a totalTicks above zero for the loop to end.
        for (int64_t pass = 0; pass * line.totalTicks * samplesPerTick < endSample; ++pass)
        {
            for (const auto& n : line.notes)
            {
                // In a line of 7680 ticks, a note at tick 240 falls on sample 6000 in the first
                // pass and 198000 in the second.
                const auto on = (n.startTick + pass * line.totalTicks) * samplesPerTick;
                // A note of length zero still lasts one tick, so its release comes 25 samples
                // after its onset.
                const auto off = on + std::max (n.lengthTicks, 1) * samplesPerTick;
                // Onset and release are tested separately: a note still sounding at endSample is
                // listed without its release, as a run ending there would show it.
                if (on < endSample)
                    expected.push_back ({ on, { 0x90, static_cast<juce::uint8> (n.note), static_cast<juce::uint8> (n.velocity) } });
                if (off < endSample)
                    expected.push_back ({ off, { 0x80, static_cast<juce::uint8> (n.note), 0 } });
            }
        }
        // The list is still in note order, so a long note's release stands before onsets that come
        // earlier in time. On a shared sample releases go first, which lets a repeated pitch end
        // before it starts again; other ties keep the line's order.
        std::stable_sort (expected.begin(), expected.end(), [] (const Message& a, const Message& b)
                          { return a.sample != b.sample ? a.sample < b.sample : (isNoteOff (a) && ! isNoteOff (b)); });
        return expected;
    }

    void restoreRecipe (juce::AudioPluginInstance& instance, const Recipe& recipe)
    {
        // The plug-in's present state is the template, so what the recipe does not name stays as
        // it was. ASSERT_NE needs a function that returns void.
        auto state = pluginStateXml (instance);
        ASSERT_NE (state, nullptr);
        writeRecipe (*state, recipe);
        setPluginStateXml (instance, *state);

        // The restore's own posted regeneration, before the transport starts.
        pumpMessagesFor (100);
    }
} // namespace

TEST (BlyxFxVst3, DescribesItselfAsBlyxFx)
{
    const auto plugin = loadPlugin ("BLYX FX");
    const auto instrument = loadPlugin ("BLYX");
    ASSERT_NE (plugin.instance, nullptr);
    ASSERT_NE (instrument.instance, nullptr);

    const auto& d = plugin.description;
    EXPECT_EQ (d.name, "BLYX FX");
    EXPECT_EQ (d.manufacturerName, "Valdoran");
    EXPECT_EQ (d.version, "1.3.1");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.category, "Instrument|Tools");
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_NE (d.uniqueId, instrument.description.uniqueId);

    auto& instance = *plugin.instance;
    EXPECT_EQ (instance.getName(), "BLYX FX");
    EXPECT_TRUE (instance.acceptsMidi());
    EXPECT_TRUE (instance.producesMidi());
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (instance.getBusCount (true), 0);
    ASSERT_EQ (instance.getBusCount (false), 1);
    EXPECT_EQ (instance.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (BlyxFxVst3, ListsTheElevenParametersThatShapeTheLine)
{
    const auto plugin = loadPlugin ("BLYX FX");
    ASSERT_NE (plugin.instance, nullptr);
    auto& instance = *plugin.instance;

    ASSERT_EQ (parameterCases.size(), 11u);
    for (size_t i = 0; i < parameterCases.size(); ++i)
    {
        const auto& c = parameterCases[i];
        SCOPED_TRACE (c.id);
        auto* parameter = findParameter (instance, c.id);
        ASSERT_NE (parameter, nullptr);
        // The table's order must also be the order of the host's list, so moving a parameter fails
        // here even though its id is still found.
        EXPECT_EQ (parameter, instance.getHostedParameter (static_cast<int> (i)));
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_NEAR (parameter->getDefaultValue(), c.defaultValue, 1.0e-6f);
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.defaultText);
        EXPECT_TRUE (parameter->isAutomatable());
    }

    // After ours only the wrapper's bypass can be automated; the stand-ins for incoming MIDI
    // controllers that follow it cannot.
    ASSERT_NE (instance.getBypassParameter(), nullptr);
    EXPECT_EQ (instance.getBypassParameter(), instance.getHostedParameter (static_cast<int> (parameterCases.size())));
    const auto& all = instance.getParameters();
    EXPECT_EQ (std::count_if (all.begin(), all.end(), [] (auto* p) { return p->isAutomatable(); }), 12);

    for (const auto* id : { "sound", "volume", "drumLevel", "dragOctave" })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (findParameter (instance, id), nullptr);
    }
}

// The first instance gets the recipe, the second nothing but the first one's saved bytes. Both
// must match the generator's line in time, bytes and order, so a value lost on the way shows in
// the second run.
TEST (BlyxFxVst3, SendsTheLineInTimeWithTheHostAndAgainAfterAStateRoundTrip)
{
    struct Case
    {
        const char* name;
        Recipe recipe;
    };
    const Case cases[] = {
        { "tech house, defaults", { 4242, 0.5f, 0, 0, 1, 0, 0.35f, 0.25f, 1, 0.0f, 0 } },
        { "funk / disco, 4 bars, swung", { 123457, 0.8f, 9, 2, 2, 1, 0.6f, 0.4f, 2, 0.3f, 4 } },
        { "uk garage, 1 bar", { 999999, 0.3f, 4, 5, 0, 3, 0.9f, 0.7f, 0, 0.55f, 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto first = loadPlugin ("BLYX FX", sampleRate, blockSize);
        const auto second = loadPlugin ("BLYX FX", sampleRate, blockSize);
        ASSERT_NE (first.instance, nullptr);
        ASSERT_NE (second.instance, nullptr);

        restoreRecipe (*first.instance, c.recipe);
        const auto state = stateOf (*first.instance);
        second.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        pumpMessagesFor (100);

        const auto line = expectedLine (*first.instance, c.recipe);
        // One and a quarter passes, so that the run crosses the loop point: a line of 7680 ticks
        // is 192000 samples long and is played for 240000.
        const auto endSample = line.totalTicks * samplesPerTick * 5 / 4;
        const auto expected = expectedMidi (line, endSample);
        ASSERT_GT (expected.size(), 6u);

        Session one (*first.instance);
        EXPECT_EQ (one.play (endSample), expected);
        Session two (*second.instance);
        EXPECT_EQ (two.play (endSample), expected);
    }
}

TEST (BlyxFxVst3, PassesIncomingMidiThroughAheadOfTheLine)
{
    const auto plugin = loadPlugin ("BLYX FX", sampleRate, blockSize);
    ASSERT_NE (plugin.instance, nullptr);
    const Recipe recipe { 4242, 0.5f, 0, 0, 1, 0, 0.35f, 0.25f, 1, 0.0f, 0 };
    restoreRecipe (*plugin.instance, recipe);
    const auto line = expectedLine (*plugin.instance, recipe);
    ASSERT_FALSE (line.notes.empty());

    // A note of another channel on the line's first onset, a controller and pitch bend. A VST3
    // host delivers the last two only to plug-ins that map controllers to parameters, and JUCE's
    // host hands them over at the start of a block.
    const auto firstOnset = line.notes.front().startTick * samplesPerTick;
    // The session starts at sample 0, so blocks begin at multiples of 512 and the integer division
    // rounds down to one: 6000 gives 5632.
    const auto blockStart = firstOnset / blockSize * blockSize;
    // These use status nibble 2 while the line uses 0, which lets the test pick them out of the
    // output. They stand in the order in which they must come back.
    const std::vector<Message> incoming = {
        { blockStart, { 0xB2, 74, 20 } },
        { blockStart, { 0xE2, 0, 80 } },
        { firstOnset, { 0x92, 60, 70 } },
        { firstOnset + 300, { 0x82, 60, 0 } },
    };

    Session session (*plugin.instance);
    const auto sent = session.play (firstOnset + 1000, incoming);

    std::vector<Message> passed;
    std::copy_if (sent.begin(), sent.end(), std::back_inserter (passed), [] (const Message& m) { return (m.bytes[0] & 0x0F) == 2; });
    EXPECT_EQ (passed, incoming);

    // The incoming note must come first on this sample and the line's onset next. The recipe's
    // first onset must not fall on a block start, where the controller and pitch bend would come
    // before both.
    const auto first = std::find_if (sent.begin(), sent.end(), [&] (const Message& m) { return m.sample == firstOnset; });
    ASSERT_NE (first, sent.end());
    EXPECT_EQ (*first, incoming[2]);
    ASSERT_NE (first + 1, sent.end());
    EXPECT_EQ (first[1].bytes[0], 0x90);
}

TEST (BlyxFxVst3, ReleasesItsNoteWhenBypassedOrStopped)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioPluginInstance&, Session&)> interrupt;
    };
    // Each change is made between two blocks while the note sounds. Stopping leaves the song
    // position alone; the jump moves it by 2880000 samples, one minute.
    const Case cases[] = {
        { "bypass", [] (auto& instance, auto&)
          {
              auto* bypass = instance.getBypassParameter();
              bypass->beginChangeGesture();
              bypass->setValueNotifyingHost (1.0f);
              bypass->endChangeGesture();
          } },
        { "the host stops", [] (auto&, auto& session) { session.playHead.playing = false; } },
        { "the host jumps", [] (auto&, auto& session) { session.samplePosition += 48000 * 60; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto plugin = loadPlugin ("BLYX FX", sampleRate, blockSize);
        ASSERT_NE (plugin.instance, nullptr);
        const Recipe recipe { 4242, 0.5f, 0, 0, 1, 0, 0.35f, 0.25f, 1, 0.0f, 0 };
        restoreRecipe (*plugin.instance, recipe);
        const auto line = expectedLine (*plugin.instance, recipe);
        ASSERT_FALSE (line.notes.empty());

        // Play into the first note, then interrupt it.
        const auto& note = line.notes.front();
        Session session (*plugin.instance);
        // Starting 256 samples early puts the onset in the middle of the block. The note must
        // outlast the block, so at least 11 ticks (275 samples), for its note-on to be the one
        // message sent.
        session.samplePosition = note.startTick * samplesPerTick - blockSize / 2;
        const auto before = session.play (blockSize);
        ASSERT_EQ (before.size(), 1u);
        ASSERT_EQ (before.front().bytes, (std::vector<juce::uint8> { 0x90, static_cast<juce::uint8> (note.note), static_cast<juce::uint8> (note.velocity) }));

        c.interrupt (*plugin.instance, session);
        // Read after the interruption, so for the jump it is the new position. The release is due
        // on that sample, ahead of whatever else the block sends.
        const auto start = session.samplePosition;
        const auto after = session.play (blockSize);
        ASSERT_FALSE (after.empty());
        EXPECT_EQ (after.front(), (Message { start, { 0x80, static_cast<juce::uint8> (note.note), 0 } }));
    }
}

TEST (BlyxFxVst3, StateLeavesOutTheDragOctaveAndThePreviewSwitches)
{
    const auto plugin = loadPlugin ("BLYX FX");
    const auto instrument = loadPlugin ("BLYX");
    ASSERT_NE (plugin.instance, nullptr);
    ASSERT_NE (instrument.instance, nullptr);

    const auto check = [] (const juce::XmlElement& state)
    {
        EXPECT_TRUE (state.hasTagName ("BLYX"));
        EXPECT_TRUE (state.hasAttribute ("blyxSeed"));
        EXPECT_TRUE (state.hasAttribute ("blyxOctaveMidi"));
        for (const auto* property : { "blyxDragOctaveMidi", "blyxDrums", "blyxSync" })
        {
            SCOPED_TRACE (property);
            EXPECT_FALSE (state.hasAttribute (property));
        }
    };

    const auto own = pluginStateXml (*plugin.instance);
    ASSERT_NE (own, nullptr);
    check (*own);

    // The instrument's project state loaded into BLYX FX: the recipe comes over, the
    // instrument's own properties do not come back out.
    const auto instrumentState = pluginStateXml (*instrument.instance);
    ASSERT_NE (instrumentState, nullptr);
    // The property has to be present in what is loaded, or its absence afterwards would prove
    // nothing.
    ASSERT_TRUE (instrumentState->hasAttribute ("blyxDrums"));
    instrumentState->setAttribute ("blyxSeed", 31337);
    setPluginStateXml (*plugin.instance, *instrumentState);

    const auto restored = pluginStateXml (*plugin.instance);
    ASSERT_NE (restored, nullptr);
    check (*restored);
    EXPECT_EQ (restored->getIntAttribute ("blyxSeed"), 31337);
}
