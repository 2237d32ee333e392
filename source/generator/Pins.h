#pragma once

#include "Pattern.h"

#include <cstdint>
#include <string>
#include <vector>

namespace blyx
{
    // A note the user clicked to keep across rolls.
    struct Pin
    {
        int32_t step = 0;
        int32_t note = 0;
        int32_t velocity = 100;
        int32_t length = 0; // 0: applyPins chooses the gate

        bool operator== (const Pin& other) const
        {
            return step == other.step && note == other.note && velocity == other.velocity && length == other.length;
        }
        bool operator!= (const Pin& other) const { return ! (*this == other); }
    };

    // "step:note:velocity:length" per pin, joined by ",".
    std::string pinsToString (const std::vector<Pin>& pins);

    // Any malformed entry empties the whole result, so a damaged state restores with no
    // kept notes rather than with some of them.
    std::vector<Pin> pinsFromString (const std::string& text);

    Pin pinFromNote (const GeneratedNote& note, int swingTicks);

    // Removes the pin on the given step when it has the same note (false), otherwise puts the
    // given pin there (true).
    bool togglePin (std::vector<Pin>& pins, const Pin& pin);

    // Lays the pins over a copy of the pattern and re-derives slides and gates around them.
    Pattern applyPins (const Pattern& pattern, const std::vector<Pin>& pins, int swingTicks);
} // namespace blyx
