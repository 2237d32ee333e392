// The kept notes' text form arrives with a saved state, so any text may reach the parser and,
// through it, the overlay that runs after every generation.

#include "FuzzSupport.h"

#include "generator/Generator.h"
#include "generator/MusicalTime.h"
#include "generator/Pins.h"

#include <algorithm>
#include <array>
#include <map>

using namespace blyx;
using fuzz::require;

namespace
{
    // Compares steps only, so pins that share a step pass in either order: steps 3, 3, 7 are
    // sorted, 7, 3 are not. Parsed pins may hold such duplicates; checkToggling rules them out
    // separately.
    bool sortedByStep (const std::vector<Pin>& pins)
    {
        return std::is_sorted (pins.begin(), pins.end(), [] (const Pin& a, const Pin& b)
                               { return a.step < b.step; });
    }

    // Must run before the other checks, since checkOverlay relies on steps not being negative and
    // tests only their upper end.
    void checkParsed (const std::vector<Pin>& pins)
    {
        require (sortedByStep (pins), "parsed pins are sorted by step");
        for (const auto& p : pins)
        {
            require (p.step >= 0, "a parsed step is not negative");
            require (p.note >= 0 && p.note <= 127, "a parsed note is a MIDI note");
            require (p.velocity >= 1 && p.velocity <= 127, "a parsed velocity is a MIDI velocity");
            require (p.length >= 0, "a parsed length is not negative");
        }

        // The round trip starts from the parsed pins and not from the input, because the input may
        // hold text that the parser drops or changes. The vectors are compared element by element,
        // so pins on the same step must also keep their order.
        const auto text = pinsToString (pins);
        require (pinsFromString (text) == pins, "pins read back from their own text are identical");
    }

    // Only one pin per step survives toggling, whatever order the pins come in.
    void checkToggling (const std::vector<Pin>& pins)
    {
        // Starts empty and grows by one toggle per parsed pin, so the checks below hold after
        // every intermediate list and not just the last one.
        std::vector<Pin> list;
        for (const auto& pin : pins)
        {
            const bool kept = togglePin (list, pin);
            require (sortedByStep (list), "toggled pins stay sorted by step");
            // Looking at neighbours is enough because the list has just been shown to be sorted,
            // which puts equal steps side by side.
            require (std::adjacent_find (list.begin(), list.end(), [] (const Pin& a, const Pin& b)
                                         { return a.step == b.step; }) == list.end(),
                     "toggled pins hold one pin per step");
            // Toggling can remove a pin as well as add one, so the returned flag is compared with
            // a search of the list instead of being expected to be true.
            const bool listed = std::find (list.begin(), list.end(), pin) != list.end();
            require (kept == listed, "togglePin reports whether the pin is listed afterwards");
        }
    }

    // The swing must be the one the pattern was generated with, because stepOfTick uses it to map
    // onsets back to steps.
    void checkOverlay (const Pattern& pattern, const std::vector<Pin>& pins, int swing)
    {
        const auto result = applyPins (pattern, pins, swing);
        require (result.bars == pattern.bars && result.totalTicks == pattern.totalTicks && result.seed == pattern.seed,
                 "the overlay keeps the loop");

        // The last pin on a step is the one that sounds there.
        std::map<int, Pin> lastOnStep;
        // Pins past the end of the loop are left out, so nothing is demanded of them below. The
        // lower bound of 1 keeps step 0 in play for a pattern without bars.
        for (const auto& p : pins)
            if (p.step < std::max (pattern.bars * stepsPerBar, 1))
                lastOnStep[p.step] = p;

        for (size_t i = 0; i < result.notes.size(); ++i)
        {
            const auto& n = result.notes[i];
            require (n.note >= 0 && n.note <= 127 && n.velocity >= 1 && n.velocity <= 127, "an overlaid note is playable");
            require (n.startTick >= 0 && n.startTick < result.totalTicks, "an overlaid note starts inside the loop");
            if (i > 0)
                require (result.notes[i - 1].startTick <= n.startTick, "overlaid notes are sorted by onset");
            // With no pins the gates are not held to this minimum.
            if (!pins.empty())
                require (n.lengthTicks >= 15, "a re-derived gate is at least 15 ticks");
            if (n.slide)
            {
                // Aborting here also protects the next line, where i - 1 would wrap round for the
                // first note because i is unsigned.
                require (i > 0, "the first note slides from nothing");
                const auto& previous = result.notes[i - 1];
                // Steps are compared instead of ticks, since swing makes the tick distance between
                // neighbouring steps uneven.
                require (stepOfTick (n.startTick, swing) == stepOfTick (previous.startTick, swing) + 1 && previous.note != n.note,
                         "a slide joins adjacent steps of different pitch");
            }
            // One direction of the match: no note is marked as pinned without a pin on its step.
            // The loop below covers the other, that no pin goes missing.
            if (n.pinned)
                require (lastOnStep.count (stepOfTick (n.startTick, swing)) == 1, "a pinned note lies on a pin's step");
        }

        for (const auto& [step, pin] : lastOnStep)
        {
            // The step is copied into s because a lambda in C++17 cannot capture a structured
            // binding by name.
            const auto found = std::find_if (result.notes.begin(), result.notes.end(), [&, s = step] (const GeneratedNote& n)
                                             { return n.pinned && stepOfTick (n.startTick, swing) == s; });
            require (found != result.notes.end() && found->note == pin.note && found->velocity == pin.velocity,
                     "every pin inside the loop sounds with its note and velocity");
        }
    }

    // Keeps a generated line together with its swing in ticks, the form that applyPins and
    // stepOfTick take, not the float from the settings.
    struct Loop
    {
        Pattern pattern;
        int swing = 0;
    };

    // One short, default line and one of four bars with swing, full slide and high density. With
    // two lengths, a pin can fall inside one loop and past the end of the other in the same run.
    std::array<Loop, 2> makeLoops()
    {
        GeneratorSettings straight;
        straight.bars = 1;
        GeneratorSettings swung;
        swung.style = 4;
        swung.bars = 4;
        swung.swing = 0.6f;
        swung.slide = 1.0f;
        swung.density = 0.9f;
        swung.seed = 77;
        return {Loop{generate (straight), swingTicks (straight.swing)},
                Loop{generate (swung), swingTicks (swung.swing)}};
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::writeSeedsWhenAsked ([]
                               {
                                   std::vector<Pin> toggled;
                                   // Toggled in falling step order, 9 before 1, so the list has to
                                   // be sorted on insertion.
                                   togglePin (toggled, { 9, 45, 80, 0 });
                                   togglePin (toggled, { 1, 40, 127, 300 });
                                   // Well-formed lists stand beside broken ones: two, three or
                                   // five fields instead of four, a letter for a number, negative
                                   // values, a leading space and a trailing comma.
                                   const char* texts[] = { "2:43:90:120,5:40:100:0", "3:40:100", "3:200:0:-5", " 7:x:100:0",
                                                           "-1:40:100:0", "1:40", "1:2:3:4:5", "1:40:100:0,",
                                                           "15:48:100:0,16:50:90:0,63:36:1:2000" };
                                   std::vector<fuzz::Seed> seeds;
                                   // The name takes the list's size before the insertion, so the
                                   // nine texts become text-0 to text-8.
                                   for (const auto* text : texts)
                                       seeds.emplace_back ("text-" + juce::String (seeds.size()), fuzz::textBlock (text));
                                   seeds.emplace_back ("toggled", fuzz::textBlock (pinsToString (toggled)));
                                   return seeds; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Generated on the first input and reused for all later ones, which keeps each run short and
    // the loops identical.
    static const auto loops = makeLoops();

    // The size is passed along because the fuzzer's data has no terminator and may contain zero
    // bytes.
    const auto pins = pinsFromString (std::string (reinterpret_cast<const char*> (data), size));
    checkParsed (pins);
    checkToggling (pins);
    for (const auto& loop : loops)
        checkOverlay (loop.pattern, pins, loop.swing);
    return 0;
}
