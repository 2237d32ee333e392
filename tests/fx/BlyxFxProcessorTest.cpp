/*
 * Drives BlyxAudioProcessor the way a host does and compares the MIDI it sends, byte for byte and
 * sample for sample, with what the published pattern calls for. The playback tests wrap the
 * processor in Host, whose sample counter yields the song position, so running a block both
 * collects output and moves the transport on. expectedMidi turns a trimmed pattern into the
 * message list such a run has to return. The state tests edit saved data or build it by hand and
 * then restore it. The last test sets an audio thread against a thread that publishes new
 * patterns.
 */
#include "../processor/ProcessorTestSupport.h"
#include "MidiMessages.h"
#include "../generator/PatternFixtures.h"
#include "../processor/RealtimeGuard.h"

#include "generator/Generator.h"
#include "generator/MusicalTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

using namespace blyx;
using test::Message;
using test::note;

namespace
{
    // At 48000 Hz and 120 BPM a tick lasts exactly 25 samples.
    constexpr double sampleRate = 48000.0;
    // A beat is 48000 * 60 / 120 = 24000 samples, which makes 960 ticks. The whole number keeps
    // expected positions free of rounding, but it holds only at this rate and tempo.
    constexpr int64_t samplesPerTick = 25;

    Message noteOn (int64_t sample, int note, int velocity)
    {
        return { sample, { 0x90, static_cast<juce::uint8> (note), static_cast<juce::uint8> (velocity) } };
    }

    // Messages are compared by their bytes, so a release has to be a real 0x80 with velocity 0; a
    // note-on with velocity 0 would not match.
    Message noteOff (int64_t sample, int note)
    {
        return { sample, { 0x80, static_cast<juce::uint8> (note), 0 } };
    }

    // The notes go in as given, overlaps included, so a test can see what publishing does to them.
    // totalTicks is the loop length.
    Pattern oneBar (std::vector<GeneratedNote> notes)
    {
        Pattern p;
        p.bars = 1;
        p.totalTicks = ticksPerBar;
        p.notes = std::move (notes);
        return p;
    }

    // A host's transport and audio callback around the processor: the song position follows
    // the sample counter while it plays.
    struct Host : juce::AudioPlayHead
    {
        explicit Host (BlyxAudioProcessor& p)
            : processor (p)
        {
            processor.setPlayHead (this);
            processor.prepareToPlay (sampleRate, 512);
        }

        // The processor keeps a raw pointer to this play head, so it has to be cleared before the
        // Host goes. The tests declare the processor first, which makes it outlive the Host.
        ~Host() override { processor.setPlayHead (nullptr); }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            // Without a position the tempo and play state are still reported, which is how a test
            // shows a playing host that has no song position. At 120 BPM, sample 24000 gives 24000
            // * 120 / 60 / 48000 = 1 quarter note.
            if (reportsPosition)
                info.setPpqPosition (static_cast<double> (samplePosition) * bpm / 60.0 / sampleRate);
            info.setIsPlaying (playing);
            return info;
        }

        // Runs one block with the given incoming MIDI; returns what comes out, in song samples.
        std::vector<Message> run (int numSamples, const std::vector<Message>& incoming = {}, bool bypassed = false)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);
            buffer.clear();
            juce::MidiBuffer midi;
            // Incoming messages are placed relative to the start of the block, whereas the
            // returned ones count from the song start.
            for (const auto& m : incoming)
                midi.addEvent (m.bytes.data(), static_cast<int> (m.bytes.size()), static_cast<int> (m.sample));

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            // Has to come before the counter moves on, because the block's messages are offset by
            // the position at which the block began.
            auto out = test::messagesOf (midi, samplePosition);
            // A stopped host, or one without a position, stays where it is, so the next block
            // reports the same place. A bypassed block moves the song on like any other.
            if (playing && reportsPosition)
                samplePosition += numSamples;
            return out;
        }

        std::vector<Message> runFor (int64_t numSamples, int blockSize)
        {
            std::vector<Message> all;
            // The last block is cut to what remains: 1000 samples in blocks of 480 run as 480, 480
            // and 40.
            for (int64_t done = 0; done < numSamples; done += blockSize)
            {
                const auto block = run (static_cast<int> (std::min<int64_t> (blockSize, numSamples - done)));
                all.insert (all.end(), block.begin(), block.end());
            }
            return all;
        }

        BlyxAudioProcessor& processor;
        double bpm = 120.0;
        bool playing = true;
        bool reportsPosition = true;
        // Signed, because a host's pre-roll lies before the song start and has negative positions.
        int64_t samplePosition = 0;
    };

    // The line from the song start up to endSample, as the host must receive it.
    std::vector<Message> expectedMidi (const Pattern& pattern, int64_t endSample)
    {
        std::vector<Message> expected;
        // Passes are added while they start before the end. For one and a half loops that is pass
        // 0 and pass 1; pass 2 would start after endSample.
        for (int64_t pass = 0; pass * pattern.totalTicks * samplesPerTick < endSample; ++pass)
        {
            for (const auto& n : pattern.notes)
            {
                const auto on = (n.startTick + pass * pattern.totalTicks) * samplesPerTick;
                // A note of length 0 still lasts one tick, 25 samples, so its release comes after
                // its start.
                const auto off = on + std::max (n.lengthTicks, 1) * samplesPerTick;
                if (on < endSample)
                    expected.push_back (noteOn (on, n.note, n.velocity));
                // A release at or beyond the end is left out although its note was sent, since
                // that note is still sounding when the run stops.
                if (off < endSample)
                    expected.push_back (noteOff (off, n.note));
            }
        }
        // On the same sample a release goes before a start, so a pitch that is played again at
        // once is not cut off by its own earlier note. Other ties keep the pattern's order.
        std::stable_sort (expected.begin(), expected.end(), [] (const Message& a, const Message& b)
                          { return a.sample != b.sample ? a.sample < b.sample : (a.bytes[0] == 0x80 && b.bytes[0] == 0x90); });
        return expected;
    }

    // Takes its pattern by value, so the caller can keep the untrimmed line and compare both
    // forms.
    Pattern trimmed (Pattern pattern)
    {
        trimOverlaps (pattern);
        return pattern;
    }
} // namespace

TEST (BlyxFxProcessor, IsAMidiSourceWithTheInstrumentsStereoOutput)
{
    BlyxAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "BLYX FX");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    ASSERT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    // Starts from the current layout and changes nothing but the output. With the unchanged layout
    // accepted first, the refusal can be due only to mono.
    auto mono = processor.getBusesLayout();
    mono.outputBuses.set (0, juce::AudioChannelSet::mono());
    EXPECT_TRUE (processor.checkBusesLayoutSupported (processor.getBusesLayout()));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (mono));
}

TEST (BlyxFxProcessor, KeepsTheElevenParametersThatShapeTheLineAndRegeneratesOnEach)
{
    struct Case
    {
        const char* id;
        const char* name;
        float defaultValue; // normalised
        float changedValue;
    };
    // The order counts, as row i is compared with the processor's parameter i. The changed value
    // differs from the default in all rows, because setting a parameter to the value it already
    // has need not cause a regeneration.
    const Case cases[] = {
        { "density", "Density", 0.5f, 0.9f },
        { "key", "Key", 0.0f, 0.5f },
        { "scale", "Scale", 0.0f, 0.4f },
        { "octaveRange", "Range", 0.5f, 1.0f },
        { "baseOctave", "Octave", 0.0f, 1.0f },
        { "length", "Length", 0.35f, 0.8f },
        { "slide", "Slide", 0.25f, 0.0f },
        { "bars", "Bars", 0.5f, 0.0f },
        { "swing", "Swing", 0.0f, 0.6f },
        { "genre", "Style", 0.0f, 0.6f },
        { "vary", "Vary", 0.0f, 0.3f },
    };

    BlyxAudioProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_EQ (all.size(), static_cast<int> (std::size (cases)));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.id);
        // The list holds the general parameter type, while the ID belongs to a derived one, hence
        // the cast and the null check.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[static_cast<int> (i)]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), c.id);
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), c.defaultValue);

        // A host's automation: one regeneration, posted to the message thread.
        const int version = processor.patternVersion.load();
        test::setNormalised (processor, c.id, c.changedValue);
        // The version must still be the old one here, which shows that the setter's own thread did
        // not generate the line.
        EXPECT_EQ (processor.patternVersion.load(), version);
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return processor.patternVersion.load() == version + 1; }));
        // Keeps pumping after the first regeneration so that a second one for the same change
        // would be caught by the check below.
        test::pumpMessagesFor (50);
        EXPECT_EQ (processor.patternVersion.load(), version + 1);
    }
}

TEST (BlyxFxProcessor, EveryPublicationCountsUpTheVersionAndPlaysTheTrimmedLine)
{
    BlyxAudioProcessor processor;
    EXPECT_EQ (processor.patternVersion.load(), 1);
    // The constructor has published once already, into slot 1, so the patterns read below are real
    // ones.
    EXPECT_EQ (processor.currentSlot.load(), 1);
    EXPECT_EQ (processor.rollStore.history.size(), 1u);
    EXPECT_EQ (processor.acquirePatternForAudio(), trimmed (processor.getLatestPattern()));

    // The same line again and again: each publication counts, identical or not.
    const auto line = processor.getLatestPattern();
    int version = 1;
    // There are four slots, used in turn: after 1 come 2 and 3, then 0 again. The fifth
    // publication goes back into slot 2.
    for (int slot : { 2, 3, 0, 1, 2 })
    {
        SCOPED_TRACE (slot);
        processor.regenerate();
        EXPECT_EQ (processor.patternVersion.load(), ++version);
        EXPECT_EQ (processor.currentSlot.load(), slot);
        // The seed and settings are unchanged, so generating has to give the same notes. The
        // latest pattern stays untrimmed, while the audio side gets the trimmed copy.
        EXPECT_EQ (processor.getLatestPattern(), line);
        EXPECT_EQ (processor.acquirePatternForAudio(), trimmed (line));
    }

    // Two notes of one pitch that overlap: the host gets the first ending one tick before the
    // second, while the caller's pattern keeps its lengths.
    const auto overlapping = oneBar ({ note (0, 500, 40), note (0, 300, 43), note (480, 240, 40) });
    processor.publishPattern (overlapping);
    EXPECT_EQ (processor.patternVersion.load(), ++version);

    auto played = overlapping;
    // The second note of pitch 40 starts at tick 480, so the first is cut from 500 to 480 - 0 - 1
    // = 479 ticks. The note of pitch 43 overlaps too but keeps its 300 ticks, as only equal
    // pitches collide.
    played.notes[0].lengthTicks = 479;
    EXPECT_EQ (processor.acquirePatternForAudio(), played);
    EXPECT_EQ (overlapping.notes[0].lengthTicks, 500);
}

TEST (BlyxFxProcessor, SendsTheLineInTimeWithTheHost)
{
    struct Case
    {
        const char* name;
        int blockSize;
    };
    // Blocks of 480 and 64 put all beats on a block boundary, since 24000 / 480 = 50 and 24000 /
    // 64 = 375. With 512 and 1001 most beats fall inside a block, so both kinds of offset are
    // covered.
    const Case cases[] = { { "blocks of 512", 512 }, { "blocks of 480", 480 }, { "blocks of 1001", 1001 }, { "blocks of 64", 64 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlyxAudioProcessor processor;
        Host host (processor);

        // One and a half loops of the generated line.
        const auto line = trimmed (processor.getLatestPattern());
        // Ending halfway through the second pass makes the run cross the loop point once.
        const auto endSample = line.totalTicks * samplesPerTick * 3 / 2;
        const auto sent = host.runFor (endSample, c.blockSize);

        const auto expected = expectedMidi (line, endSample);
        // Keeps the comparison from passing on two nearly empty lists.
        ASSERT_GT (expected.size(), 10u);
        EXPECT_EQ (sent, expected);
        EXPECT_TRUE (processor.isHostPlaying());
        EXPECT_EQ (processor.getHostBpm(), 120.0);
        // One and a half loops leave a phase of 0.5 for all block sizes, so the phase has to
        // describe the end of the last block rather than its start.
        EXPECT_FLOAT_EQ (processor.getLoopPhase(), 0.5f);
    }
}

TEST (BlyxFxProcessor, IncomingMidiPassesThroughAheadOfTheLine)
{
    BlyxAudioProcessor processor;
    Host host (processor);
    // Tick 240 is sample 240 * 25 = 6000, where one note ends, the next begins and an incoming
    // note arrives as well.
    processor.publishPattern (oneBar ({ note (0, 240, 40, 100), note (240, 240, 43, 90) }));

    // The incoming messages use channels 2 and 3, the line channel 1, so the bytes tell them apart
    // and a changed channel would show.
    const auto cc = Message { 0, { 0xB1, 74, 20 } };
    const auto inNote = Message { 6000, { 0x92, 60, 70 } };
    const auto inOff = Message { 7000, { 0x82, 60, 0 } };
    const auto sent = host.run (8000, { cc, inNote, inOff });

    // At sample 6000 the incoming note comes first, then the line's release, then its new note.
    // The second line note would end at sample 12000, outside this block of 8000, so its release
    // is absent.
    const std::vector<Message> expected = { cc, noteOn (0, 40, 100), inNote, noteOff (6000, 40), noteOn (6000, 43, 90), inOff };
    EXPECT_EQ (sent, expected);
}

TEST (BlyxFxProcessor, ReleasesTheSoundingNoteWhateverInterruptsIt)
{
    // A note sounds from tick 0 to tick 3000; each case interrupts it after one block.
    struct Case
    {
        const char* name;
        std::function<void (BlyxAudioProcessor&, Host&)> interrupt;
        bool bypassed;
    };
    // The cases change the pattern, the transport, the preparation or the way the block is run.
    // Whichever it is, the note has 75000 samples to go from its start, so a release in the second
    // block can come only from the interruption.
    const Case cases[] = {
        { "a new line", [] (auto& p, auto&) { p.regenerate(); }, false },
        { "the same line published again", [] (auto& p, auto&) { p.publishPattern (oneBar ({ note (0, 3000, 40) })); }, false },
        { "host automation", [] (auto& p, auto&)
          {
              // A parameter change reaches the pattern through the message thread, so the case has
              // to pump messages until the version moves; otherwise the next block would still
              // play the old line.
              const int version = p.patternVersion.load();
              test::setNormalised (p, "vary", 0.7f);
              test::pumpMessagesUntil ([&] { return p.patternVersion.load() > version; });
          },
          false },
        { "the host stops", [] (auto&, auto& h) { h.playing = false; }, false },
        { "the host loses its position", [] (auto&, auto& h) { h.reportsPosition = false; }, false },
        { "the host jumps back into its pre-roll", [] (auto&, auto& h) { h.samplePosition = -48000; }, false },
        { "the host prepares again", [] (auto& p, auto&) { p.prepareToPlay (sampleRate, 512); }, false },
        { "bypass", [] (auto&, auto&) {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlyxAudioProcessor processor;
        Host host (processor);
        processor.publishPattern (oneBar ({ note (0, 3000, 40) }));
        // Proves that exactly one note is sounding before the interruption. Without that a missing
        // release could go unnoticed.
        ASSERT_EQ (host.run (1000), std::vector<Message> { noteOn (0, 40, 100) });

        c.interrupt (processor, host);
        // Read after the interruption, because that may move the song: in the pre-roll case the
        // next block starts at -48000, not at 1000.
        const auto start = host.samplePosition;
        const auto sent = host.run (1000, {}, c.bypassed);
        ASSERT_FALSE (sent.empty());
        // The release has to sit on the first sample and ahead of anything a new line sends. The
        // count below rules out a second release of the same note.
        EXPECT_EQ (sent.front(), noteOff (start, 40));
        EXPECT_EQ (std::count_if (sent.begin(), sent.end(), [] (const Message& m) { return m.bytes[0] == 0x80; }), 1);

        // Nothing is left to release.
        host.playing = false;
        // A stopped block would also release a note begun in the block before, so an empty list
        // shows both that the release is not repeated and that nothing new was left sounding.
        EXPECT_EQ (host.run (1000), std::vector<Message> {});
    }
}

TEST (BlyxFxProcessor, ReportsThePlayStateAndTempoItWasLastGiven)
{
    struct Case
    {
        const char* name;
        bool playing;
        bool reportsPosition;
        bool bypassed;
        double bpm;
        bool expectedPlaying;
    };
    // A host that plays without giving a position counts as stopped, and so does a bypassed
    // processor, even though the transport runs.
    const Case cases[] = {
        { "playing", true, true, false, 124.0, true },
        { "stopped", false, true, false, 90.0, false },
        { "no song position", true, false, false, 128.0, false },
        { "bypassed while playing", true, true, true, 126.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlyxAudioProcessor processor;
        Host host (processor);
        // A first block that plays normally sets the state to playing, so a case that expects
        // false has to see it change rather than find an initial value.
        host.playing = true;
        host.run (64);
        host.playing = c.playing;
        host.reportsPosition = c.reportsPosition;
        host.bpm = c.bpm;
        host.run (64, {}, c.bypassed);
        EXPECT_EQ (processor.isHostPlaying(), c.expectedPlaying);
        // The tempo after a bypassed block is left open; the other cases must take over the new
        // tempo within one block.
        if (! c.bypassed)
            EXPECT_EQ (processor.getHostBpm(), c.bpm);
    }
}

TEST (BlyxFxProcessor, StateLeavesOutTheDragOctaveAndThePreviewSwitches)
{
    BlyxAudioProcessor original;
    original.seed = 4321;
    original.pins = { { 3, 45, 100, 240 } };
    test::setNormalised (original, "genre", 0.6f);
    // Called directly so that the latest pattern already reflects the seed, pins and style when it
    // is compared below, without waiting for the message thread.
    original.regenerate();

    juce::MemoryBlock block;
    original.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);

    juce::StringArray properties;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        properties.add (xml->getAttributeName (i));
    // The arrays are compared in order, so this fixes the order of the attributes as well as their
    // names. A new property in the state has to be added here.
    EXPECT_EQ (properties, (juce::StringArray { "blyxSeed", "blyxDark", "blyxTooltips", "blyxScale", "blyxGenre", "blyxOctaveMidi", "blyxPins" }));
    // One child element for each of the eleven parameters.
    EXPECT_EQ (xml->getNumChildElements(), 11);

    // An instrument's state, with its preview switches, drag octave and four more parameters:
    // BLYX FX takes the recipe and ignores the rest, also when it saves again.
    xml->setAttribute ("blyxDragOctaveMidi", 36);
    xml->setAttribute ("blyxDrums", "1");
    xml->setAttribute ("blyxSync", "0");
    for (const auto* id : { "sound", "volume", "drumLevel", "dragOctave" })
    {
        auto* param = xml->createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", 1);
    }
    juce::MemoryBlock instrumentState;
    juce::AudioProcessor::copyXmlToBinary (*xml, instrumentState);

    BlyxAudioProcessor restored;
    const int version = restored.patternVersion.load();
    restored.setStateInformation (instrumentState.getData(), static_cast<int> (instrumentState.getSize()));
    // Restoring counts as one publication however many values it changes, and it is finished when
    // the call returns, since no messages are pumped here.
    EXPECT_EQ (restored.patternVersion.load(), version + 1);
    EXPECT_EQ (restored.seed.load(), 4321);
    EXPECT_EQ (restored.pins, original.pins);
    // The pattern itself is not among the saved properties, so equality means that the restored
    // seed, pins and parameters generate the same line again.
    EXPECT_EQ (restored.getLatestPattern(), original.getLatestPattern());
    EXPECT_EQ (restored.getParameters().size(), 11);
    // The foreign drag octave of 36 was in the state, so a transposition of 0 shows that it had no
    // effect.
    EXPECT_EQ (restored.getDragTransposition(), 0);
    EXPECT_EQ (restored.getDragSnapshot().transposition, 0);
    EXPECT_EQ (restored.getDragBaseNote(), restored.getLatestSettings().baseNote);

    juce::MemoryBlock saved;
    restored.getStateInformation (saved);
    auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (savedXml, nullptr);
    // A processor that kept the restored tree as it was would write these foreign properties out
    // again.
    for (const auto* property : { "blyxDragOctaveMidi", "blyxDrums", "blyxSync" })
    {
        SCOPED_TRACE (property);
        EXPECT_FALSE (savedXml->hasAttribute (property));
    }
}

TEST (BlyxFxProcessor, RefusesDeeplyNestedStatesEvenOnASmallStack)
{
    // Builds by hand what getXmlFromBinary expects: a marker number, a length and the text with
    // its closing zero. Deep nesting can be written as plain text this way, without first building
    // an XML tree.
    auto blockOfText = [] (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.size() + 1));
        out.write (text.data(), text.size() + 1);
        return out.getMemoryBlock();
    };
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><BLYX blyxSeed="5">)";

    // 100,000 levels, restored on a 1 MB stack (a Windows thread's default): nothing changes.
    BlyxAudioProcessor processor;
    // Remembered from the fresh processor, because a refused state has to leave both the seed and
    // the line as they were.
    const int seed = processor.seed.load();
    const int version = processor.patternVersion.load();
    // The elements are never closed. A parser that calls itself for each level would go down all
    // 100000 of them before it could notice the missing end tags.
    std::string deep = head;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const auto deepBlock = blockOfText (deep);

    // Holds references, so the processor and the block have to outlive the thread; both are
    // declared before it.
    struct Restore : juce::Thread
    {
        Restore (BlyxAudioProcessor& p, const juce::MemoryBlock& b) : juce::Thread ("small-stack restore", 1024 * 1024), processor (p), block (b) {}
        void run() override { processor.setStateInformation (block.getData(), static_cast<int> (block.getSize())); }
        BlyxAudioProcessor& processor;
        const juce::MemoryBlock& block;
    } restore (processor, deepBlock);
    restore.startThread();
    // A stack overflow would end the whole test program rather than fail an expectation. The time
    // limit covers a restore that does not come back.
    ASSERT_TRUE (restore.waitForThreadToExit (30000));
    EXPECT_EQ (processor.seed.load(), seed);
    EXPECT_EQ (processor.patternVersion.load(), version);
}

TEST (BlyxFxProcessor, RestoresTheFirstOfRepeatedAttributesAndSavesIt)
{
    BlyxAudioProcessor original;
    original.pins = { { 3, 45, 100, 240 } };
    original.regenerate();
    juce::MemoryBlock block;
    original.getStateInformation (block);
    // Skips the 8 header bytes and drops the closing zero, 9 bytes in all, which leaves the bare
    // XML text.
    std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);

    // Each value repeated with another right after it: the seed, a kept note, a parameter.
    for (const auto& [attribute, repeat] : { std::pair { "blyxSeed=\"", " blyxSeed=\"6\"" }, std::pair { "blyxPins=\"", " blyxPins=\"\"" },
                                             std::pair { "value=\"", " value=\"0.95\"" } })
    {
        const auto at = text.find (attribute);
        ASSERT_NE (at, std::string::npos);
        // Finds the quote that closes the first value and inserts right behind it, so blyxSeed="5"
        // becomes blyxSeed="5" blyxSeed="6". If the last value won, the seed would change and the
        // pins would be emptied.
        text.insert (text.find ('"', at + std::strlen (attribute)) + 1, repeat);
    }
    juce::MemoryBlock repeated;
    juce::MemoryOutputStream out (repeated, false);
    out.writeInt (0x21324356);
    // Written anew because the inserted attributes made the text longer than the original header
    // says.
    out.writeInt (static_cast<int> (text.size() + 1));
    out.write (text.data(), text.size() + 1);

    BlyxAudioProcessor first;
    first.setStateInformation (repeated.getData(), static_cast<int> (repeated.getSize()));
    EXPECT_EQ (first.seed.load(), original.seed.load());
    EXPECT_EQ (first.pins, original.pins);
    EXPECT_EQ (first.getLatestPattern(), original.getLatestPattern());

    juce::MemoryBlock saved;
    first.getStateInformation (saved);
    // A second restore, from what the first one saved, shows that the repeats neither reach the
    // saved state nor change its values.
    BlyxAudioProcessor second;
    second.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (second.seed.load(), original.seed.load());
    EXPECT_EQ (second.pins, original.pins);
    EXPECT_EQ (second.getLatestPattern(), original.getLatestPattern());
}

TEST (BlyxFxProcessor, PlaysWithoutAllocatingOrLockingAndLeavesNoNoteHangingWhileLinesChange)
{
    // Under a sanitizer the guard counts nothing (it replaces the allocator and the locks
    // itself); the run then looks for data races between the two threads instead.
    // The host's audio thread: blocks of any size, a transport that starts, stops and jumps,
    // a bypass now and then and incoming MIDI; the message thread meanwhile rolls new lines.
    struct Transport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm.load());
            info.setPpqPosition (ppq.load());
            info.setIsPlaying (playing.load());
            return info;
        }

        // The audio thread sets these before each block. The test's own thread touches them only
        // before that thread starts and after it has been joined.
        std::atomic<double> bpm { 124.0 }, ppq { 0.0 };
        std::atomic<bool> playing { true };
    };

    BlyxAudioProcessor processor;
    Transport transport;
    processor.setPlayHead (&transport);
    processor.prepareToPlay (44100.0, 2048);

    std::atomic<bool> finished { false };
    std::atomic<int> blocksRun { 0 };
    // These counters and the bit set are plain variables: the audio thread alone uses them until
    // join, which makes their final values visible to the checks.
    test::RealtimeGuard::Counts counts;
    int noteOns = 0, doubleNoteOns = 0, strayNoteOffs = 0, versionsSeen = 0;
    std::bitset<128> sounding;

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 2048);
                           juce::MidiBuffer midi;
                           // Reserved before the guard starts, so that adding events to the buffer
                           // need not allocate while allocations are counted.
                           midi.ensureSize (8192);
                           std::mt19937 rng (11);
                           std::uniform_int_distribution<int> sizes (1, 2048);
                           const double tempos[] = { 124.0, 174.0, 500.0, 60.0 };
                           const juce::uint8 incoming[] = { 0xB1, 1, 64 };
                           int lastVersion = -1;
                           int blocksOfVersion = 0;
                           double songSamples = 0.0;

                           // Counting starts here, after the buffers and the random generator are
                           // set up. Whatever the loop below does is counted too, so it must not
                           // allocate or lock either.
                           test::RealtimeGuard guard;
                           for (int block = 0; block < 6000; ++block)
                           {
                               // A few blocks per line, so that the threads interleave even on one core.
                               while (blocksOfVersion >= 6 && processor.patternVersion.load() == lastVersion && ! finished.load())
                                   std::this_thread::yield();
                               // Several publications may fall between two looks at the version,
                               // so versionsSeen counts the changes noticed here, not all lines
                               // published.
                               if (processor.patternVersion.load() != lastVersion)
                               {
                                   lastVersion = processor.patternVersion.load();
                                   blocksOfVersion = 0;
                                   ++versionsSeen;
                               }
                               ++blocksOfVersion;

                               const double bpm = tempos[(block / 200) % 4];
                               transport.bpm = bpm;
                               // Of every 600 blocks the last 150 are stopped: blocks 450 to 599,
                               // then 1050 to 1199, and so on.
                               transport.playing = (block / 150) % 4 != 3;
                               // Jumps three seconds ahead at blocks 499, 999 and so on, without
                               // telling the processor in any other way than by the new position.
                               if (block % 500 == 499)
                                   songSamples += 44100.0 * 3.0;
                               // The position is worked out from the whole song at the current
                               // tempo, so a tempo change is a jump as well: 44100 samples are
                               // about 2.07 quarter notes at 124 BPM but 2.9 at 174.
                               transport.ppq = songSamples / 44100.0 * bpm / 60.0;

                               const int n = sizes (rng);
                               // A view on the first n samples of the large buffer. It refers to
                               // memory that already exists, so changing the block size needs no
                               // allocation.
                               juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);
                               midi.clear();
                               midi.addEvent (incoming, 3, 0);
                               // Bypasses blocks 96, 193 and so on. As 97 shares no factor with
                               // the other intervals, the bypass meets tempo changes, stops and
                               // jumps at varying distances.
                               if (block % 97 == 96)
                                   processor.processBlockBypassed (view, midi);
                               else
                                   processor.processBlock (view, midi);
                               if (transport.playing.load())
                                   songSamples += n;

                               for (const auto metadata : midi)
                               {
                                   const auto m = metadata.getMessage();
                                   const auto pitch = static_cast<size_t> (m.getNoteNumber());
                                   if (m.isNoteOn())
                                   {
                                       // A start for a pitch that is still sounding would leave
                                       // the host with two notes and perhaps one release.
                                       doubleNoteOns += sounding[pitch] ? 1 : 0;
                                       sounding.set (pitch);
                                       ++noteOns;
                                   }
                                   else if (m.isNoteOff())
                                   {
                                       // A release without a sounding note means that it was sent
                                       // twice or that its start was lost.
                                       strayNoteOffs += sounding[pitch] ? 0 : 1;
                                       sounding.reset (pitch);
                                   }
                               }
                               blocksRun = block + 1;
                           }
                           // Copied out before finished is set, since the guard ends with the
                           // thread's function.
                           counts = guard.counts();
                           finished = true; });

    for (int seed = 1; ! finished.load(); ++seed)
    {
        const int before = blocksRun.load();
        // Steps through 0, 0.5 and 1, so the new line often has another loop length than the one
        // being played.
        test::setNormalised (processor, "bars", static_cast<float> (seed % 3) / 2.0f);
        processor.seed = seed;
        processor.regenerate();
        // Gives the audio thread at least two blocks before the next line. It may run six on one
        // line before it waits for another, so the two waits cannot block each other, and finished
        // releases both.
        while (blocksRun.load() < before + 2 && ! finished.load())
            std::this_thread::yield();
    }
    audio.join();

    // The host stops: whatever still sounds is released.
    transport.playing = false;
    // This block runs on the test's own thread, which is fine once the audio thread has been
    // joined. Its releases clear the bits of notes that the last block left sounding.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (const auto metadata : midi)
        if (metadata.getMessage().isNoteOff())
            sounding.reset (static_cast<size_t> (metadata.getMessage().getNoteNumber()));
    processor.setPlayHead (nullptr);

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.locks, 0);
    // Together with the next check this makes sure that lines really changed and notes really
    // played; without them the zeros around them would prove little.
    EXPECT_GT (versionsSeen, 100);
    EXPECT_GT (noteOns, 200);
    EXPECT_EQ (doubleNoteOns, 0);
    EXPECT_EQ (strayNoteOffs, 0);
    // A bit still set here is a note that was started and not released even by the final stop.
    EXPECT_TRUE (sounding.none());
}
