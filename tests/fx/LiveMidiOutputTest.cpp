/*
 * Checks the free functions between the live-MIDI scheduler and a host: one writes events into a
 * MIDI buffer, one reads the host's transport, one judges a bus layout. The tests compare exact
 * results and need no processor or running host. The tempo is the piece of state that outlives a
 * call: readHostTransport stores the host's tempo in the caller's atomic and falls back on the
 * stored value when the host gives none.
 */
#include "fx/LiveMidiOutput.h"
#include "MidiMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace blyx;
using test::Message;
using test::messagesOf;

namespace
{
    // Hands out whatever the test put in position; left empty, it acts as a host that gives no
    // position.
    struct FakePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        juce::Optional<PositionInfo> position;
    };

} // namespace

TEST (WriteMidiEvents, SendsNotesOnChannelOneWithVelocityAndOffsetInRange)
{
    struct Case
    {
        const char* name;
        MidiOutEvent event;
        int numSamples;
        Message expected;
    };
    // Velocity is a fraction of 127: 0.003 gives 0.38, which would round to 0, and MIDI reads a
    // note-on of velocity 0 as a note-off. Offsets are held to 0..numSamples - 1, so 70 in a block
    // of 64 becomes 63, and an empty block leaves 0.
    const Case cases[] = {
        { "velocity 100", { 5, true, 36, 100.0f / 127.0f }, 64, { 5, { 0x90, 36, 100 } } },
        { "velocity 127", { 0, true, 127, 1.0f }, 64, { 0, { 0x90, 127, 127 } } },
        { "a velocity that rounds to 0 is sent as 1", { 0, true, 40, 0.003f }, 64, { 0, { 0x90, 40, 1 } } },
        { "too loud", { 0, true, 40, 2.0f }, 64, { 0, { 0x90, 40, 127 } } },
        { "note-offs carry 0", { 63, false, 40, 1.0f }, 64, { 63, { 0x80, 40, 0 } } },
        { "an offset before the block", { -3, false, 40, 1.0f }, 64, { 0, { 0x80, 40, 0 } } },
        { "an offset past the block", { 70, true, 40, 1.0f }, 64, { 63, { 0x90, 40, 127 } } },
        { "an empty block", { 9, true, 40, 1.0f }, 0, { 0, { 0x90, 40, 127 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiBuffer midi;
        writeMidiEvents ({ c.event }, midi, c.numSamples);
        EXPECT_EQ (messagesOf (midi), std::vector<Message> { c.expected });
    }
}

TEST (WriteMidiEvents, IncomingMidiPassesThroughAheadOfTheLineAtTheSameOffset)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, static_cast<juce::uint8> (90)), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 20), 10);
    midi.addEvent (juce::MidiMessage::noteOff (2, 60), 30);

    // MidiBuffer puts a new event behind those already at its sample position, so the incoming
    // messages at 0 and 10 stay ahead of the line's.
    writeMidiEvents ({ { 0, false, 40, 1.0f }, { 10, true, 41, 1.0f }, { 20, true, 42, 1.0f } }, midi, 64);

    // The low half of a status byte is the channel counted from 0: 0x91 and 0x81 are the incoming
    // notes on channel 2, 0x90 and 0x80 the line's on channel 1.
    const std::vector<Message> expected = {
        { 0, { 0x91, 60, 90 } },
        { 0, { 0x80, 40, 0 } },
        { 10, { 0xB0, 74, 20 } },
        { 10, { 0x90, 41, 127 } },
        { 20, { 0x90, 42, 127 } },
        { 30, { 0x81, 60, 0 } },
    };
    EXPECT_EQ (messagesOf (midi), expected);
}

TEST (ReadHostTransport, PlaysOnlyWithAUsableSongPositionAndKeepsTheLastTempo)
{
    struct Case
    {
        const char* name;
        bool hasPlayHead;
        bool hasPosition;
        std::optional<double> bpm;
        std::optional<double> ppq;
        bool hostPlaying;
        bool expectedPlaying;
        double expectedPpq;
        double expectedBpm;
    };
    // An expected tempo of 126 means the host gave none. A position that is NaN or far too large
    // counts as no position, so the transport reads as stopped at 0, yet the tempo given with it
    // is still taken.
    const Case cases[] = {
        { "no play head", false, false, {}, {}, true, false, 0.0, 126.0 },
        { "no position", true, false, {}, {}, true, false, 0.0, 126.0 },
        { "a tempo but no song position", true, true, 128.0, {}, true, false, 0.0, 128.0 },
        { "stopped at a position", true, true, 90.0, 8.0, false, false, 8.0, 90.0 },
        { "playing", true, true, 124.0, 4.5, true, true, 4.5, 124.0 },
        { "playing without a tempo", true, true, {}, 4.5, true, true, 4.5, 126.0 },
        { "a tempo out of range is kept as the host gave it", true, true, 999.0, 1.0, true, true, 1.0, 999.0 },
        { "a song position that is not a number", true, true, 120.0, std::nan (""), true, false, 0.0, 120.0 },
        { "a song position beyond any song", true, true, 120.0, 1.0e15, true, false, 0.0, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakePlayHead playHead;
        if (c.hasPosition)
        {
            juce::AudioPlayHead::PositionInfo info;
            if (c.bpm)
                info.setBpm (*c.bpm);
            if (c.ppq)
                info.setPpqPosition (*c.ppq);
            info.setIsPlaying (c.hostPlaying);
            playHead.position = info;
        }
        // Made anew for each case, so that a tempo stored by one row can't reach the next.
        std::atomic<double> hostBpm { 126.0 };

        const auto transport = readHostTransport (c.hasPlayHead ? &playHead : nullptr, hostBpm, 7);

        EXPECT_EQ (transport.isPlaying, c.expectedPlaying);
        EXPECT_EQ (transport.ppqPosition, c.expectedPpq);
        EXPECT_EQ (transport.bpm, c.expectedBpm);
        EXPECT_EQ (hostBpm.load(), c.expectedBpm);
        EXPECT_EQ (transport.patternVersion, 7);
    }
}

TEST (LiveBusesLayout, AcceptsOnlyAStereoOutputWithoutAudioIn)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        juce::Array<Set> inputs;
        juce::Array<Set> outputs;
        bool supported;
    };
    // A disabled input bus has no channels, so it is accepted like a missing one: the channels
    // count, not the number of input buses.
    const Case cases[] = {
        { "stereo out", {}, { Set::stereo() }, true },
        { "an input bus without channels", { Set::disabled() }, { Set::stereo() }, true },
        { "mono out", {}, { Set::mono() }, false },
        { "5.1 out", {}, { Set::create5point1() }, false },
        { "no output", {}, {}, false },
        { "a stereo input", { Set::stereo() }, { Set::stereo() }, false },
        { "a mono input", { Set::mono() }, { Set::stereo() }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (isLiveBusesLayoutSupported (layout), c.supported);
    }
}
