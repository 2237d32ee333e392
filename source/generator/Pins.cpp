/*
 * Turns a list of kept notes into text and back, edits that list, and lays it over a generated
 * pattern. Saved text passes through pinsFromString into a list in step order, togglePin edits
 * that list without breaking the order, and applyPins writes the pins into a copy of the pattern.
 * Pins count in steps and patterns in ticks, so the conversions need the swing the pattern was
 * laid out with.
 */
#include "Pins.h"

#include "MusicalTime.h"
#include "TextNumbers.h"

#include <algorithm>

namespace blyx
{
    namespace
    {
        // These gate figures, down to the slide overlap, equal those in TechHouse.cpp. Changing
        // one side alone would give a line with pins other gates than the same line as rolled.
        constexpr float adjacentGateFactor = 0.9f;
        constexpr float gateFactor = 0.62f;
        constexpr double maxGate = 228.0;
        constexpr double fitFactor = 0.98;
        constexpr int slideOverlap = 24;
        constexpr int minGate = 30;
        constexpr int minLength = 15;

        // Splits at every separator; empty pieces count.
        std::vector<std::string> split (const std::string& text, char separator)
        {
            std::vector<std::string> pieces;
            size_t begin = 0;
            for (;;)
            {
                const auto end = text.find (separator, begin);
                pieces.push_back (text.substr (begin, end == std::string::npos ? std::string::npos : end - begin));
                // The last piece is added before this test, so empty text gives one empty piece
                // and a trailing separator gives an extra one.
                if (end == std::string::npos)
                    return pieces;
                begin = end + 1;
            }
        }

        void sortByStep (std::vector<Pin>& pins)
        {
            std::stable_sort (pins.begin(), pins.end(), [] (const Pin& a, const Pin& b)
                              { return a.step < b.step; });
        }
    } // namespace

    std::string pinsToString (const std::vector<Pin>& pins)
    {
        std::string text;
        for (const auto& pin : pins)
        {
            if (! text.empty())
                text += ',';
            text += std::to_string (pin.step) + ':' + std::to_string (pin.note) + ':' + std::to_string (pin.velocity)
                    + ':' + std::to_string (pin.length);
        }
        return text;
    }

    // Three fields are accepted as well as four; the length then stays 0. Note, velocity and
    // length are clamped into range, but a negative step rejects the whole list.
    std::vector<Pin> pinsFromString (const std::string& text)
    {
        std::vector<Pin> pins;
        if (text.empty())
            return pins;

        for (const auto& entry : split (text, ','))
        {
            const auto fields = split (entry, ':');
            // A trailing comma is caught here too: "0:36:100:0," ends in an empty entry with one
            // field, so no pins come back.
            if (fields.size() != 3 && fields.size() != 4)
                return {};

            Pin pin;
            pin.step = parseIntSaturating (fields[0]);
            pin.note = std::clamp (parseIntSaturating (fields[1]), 0, 127);
            pin.velocity = std::clamp (parseIntSaturating (fields[2]), 1, 127);
            pin.length = fields.size() == 4 ? std::max (parseIntSaturating (fields[3]), 0) : 0;
            if (pin.step < 0)
                return {};

            pins.push_back (pin);
        }

        // Equal steps are not merged; the stable sort leaves them in text order.
        sortByStep (pins);
        return pins;
    }

    Pin pinFromNote (const GeneratedNote& note, int swing)
    {
        Pin pin;
        pin.step = stepOfTick (note.startTick, swing);
        pin.note = note.note;
        pin.velocity = note.velocity;
        pin.length = note.lengthTicks;
        return pin;
    }

    bool togglePin (std::vector<Pin>& pins, const Pin& pin)
    {
        const auto found = std::find_if (pins.begin(), pins.end(), [&pin] (const Pin& p)
                                         { return p.step == pin.step; });
        if (found != pins.end())
        {
            // Only step and note decide a removal. A pin with the same note but another velocity
            // or length still removes the one that is there.
            if (found->note == pin.note)
            {
                pins.erase (found);
                return false;
            }

            *found = pin;
            // The step is unchanged, so the list is still in order without a sort.
            return true;
        }

        pins.push_back (pin);
        sortByStep (pins);
        return true;
    }

    // Works in a fixed order: place the pins, sort by start, settle the slides, then set the
    // lengths. Each length depends on the next note's start and slide, so it must come last.
    Pattern applyPins (const Pattern& pattern, const std::vector<Pin>& pins, int swing)
    {
        // Old pinned flags are cleared even when there are no pins; in that case slides and
        // lengths stay as they came.
        auto result = pattern;
        auto& notes = result.notes;
        for (auto& n : notes)
            n.pinned = false;

        if (pins.empty() || result.totalTicks <= 0)
            return result;

        const int maxStep = std::max (result.bars * stepsPerBar, 1);
        for (const auto& pin : pins)
        {
            // A pin beyond the pattern is skipped, not deleted, so it applies again once the
            // pattern has enough bars.
            if (pin.step < 0 || pin.step >= maxStep)
                continue;

            GeneratedNote built;
            built.startTick = tickOfStep (pin.step, swing);
            built.lengthTicks = std::max (pin.length, 0);
            built.note = std::clamp (pin.note, 0, 127);
            built.velocity = std::clamp (pin.velocity, 1, 127);
            built.slide = false;
            built.pinned = true;

            // Notes are matched by step rather than by exact tick. The first match is overwritten
            // whole, so its slide goes too.
            const auto onStep = std::find_if (notes.begin(), notes.end(), [&pin, swing] (const GeneratedNote& n)
                                              { return stepOfTick (n.startTick, swing) == pin.step; });
            if (onStep != notes.end())
                *onStep = built;
            else
                notes.push_back (built);
        }

        // New pins were appended at the end, and both loops below rely on neighbours being in time
        // order.
        std::stable_sort (notes.begin(), notes.end(), [] (const GeneratedNote& a, const GeneratedNote& b)
                          { return a.startTick < b.startTick; });

        // A slide only survives between neighbouring steps of different pitch; a pin may have
        // taken the place of either end.
        for (size_t i = 0; i < notes.size(); ++i)
        {
            if (! notes[i].slide)
                continue;

            // This reads the previous note's step and pitch but not its slide flag, so changing
            // flags in place cannot affect later notes.
            notes[i].slide = i > 0
                             && stepOfTick (notes[i].startTick, swing) == stepOfTick (notes[i - 1].startTick, swing) + 1
                             && notes[i].note != notes[i - 1].note;
        }

        for (size_t i = 0; i < notes.size(); ++i)
        {
            auto& n = notes[i];
            const int t = n.startTick;
            const bool isLast = i + 1 == notes.size();
            // The floor of 1 covers two notes that start on the same tick.
            const int gap = std::max ((isLast ? result.totalTicks : notes[i + 1].startTick) - t, 1);

            int length = 0;
            if (! isLast && notes[i + 1].slide)
            {
                // The note before a slide runs past the next start by the overlap: a gap of 60
                // gives 84 ticks.
                length = gap + slideOverlap;
            }
            else
            {
                const bool nextIsAdjacent = ! isLast
                                            && stepOfTick (notes[i + 1].startTick, swing) == stepOfTick (t, swing) + 1;
                const double factor = static_cast<double> (nextIsAdjacent ? adjacentGateFactor : gateFactor);
                // A gap of 120 gives 74 ticks, or 108 when the next step is taken; a gap of 480 is
                // capped at 228.
                const auto gate = static_cast<int> (roundHalfAway (std::min (maxGate, factor * gap)));
                const auto fit = static_cast<int> (roundHalfAway (gap * fitFactor));

                // Existing lengths are only trimmed to fit. A note that lost its slide at gap 60
                // drops from 84 to 59 ticks.
                if (! n.pinned || n.lengthTicks > 0)
                    length = std::min (fit, n.lengthTicks);
                else
                    length = gate;
            }

            // The order matters: the floor of 30 yields to the pattern's end, and the floor of 15
            // is applied last, so it wins over both.
            length = std::max (length, minGate);
            length = std::min (length, result.totalTicks - t);
            n.lengthTicks = std::max (length, minLength);
        }

        return result;
    }
} // namespace blyx
