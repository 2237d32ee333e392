#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace blyx::test
{
    // One MIDI message as a test compares it: its sample and its bytes.
    struct Message
    {
        int64_t sample;
        std::vector<juce::uint8> bytes;

        bool operator== (const Message& o) const { return sample == o.sample && bytes == o.bytes; }
    };

    inline std::ostream& operator<< (std::ostream& os, const Message& m)
    {
        os << "@" << m.sample << ":";
        for (auto b : m.bytes)
            os << " " << static_cast<int> (b);
        return os;
    }

    // The buffer's messages, their samples counted from `firstSample`.
    inline std::vector<Message> messagesOf (const juce::MidiBuffer& midi, int64_t firstSample = 0)
    {
        std::vector<Message> messages;
        for (const auto metadata : midi)
            messages.push_back ({ firstSample + metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });
        return messages;
    }
} // namespace blyx::test
