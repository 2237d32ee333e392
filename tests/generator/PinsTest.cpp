/*
 * Covers notes the user has pinned, from their text form to their effect on a generated pattern.
 * Text is parsed into a list of pins ordered by step, togglePin edits that list, and applyPins
 * lays it over a pattern and fits the gates around it. Results are compared as text, so a failure
 * shows the whole list. Hand-written cases explain the single rules, and a file of reference cases
 * then checks them in combination.
 */
#include "GoldenData.h"

#include "generator/Pins.h"

#include <gtest/gtest.h>

using namespace blyx;

namespace
{
    std::string describe (const std::vector<Pin>& pins)
    {
        std::string text;
        for (const auto& p : pins)
            text += "(" + std::to_string (p.step) + "," + std::to_string (p.note) + "," + std::to_string (p.velocity)
                    + "," + std::to_string (p.length) + ")";
        return text;
    }

    GeneratedNote note (int startTick, int lengthTicks, int pitch, bool slide = false)
    {
        GeneratedNote n;
        n.startTick = startTick;
        n.lengthTicks = lengthTicks;
        n.note = pitch;
        n.velocity = 100;
        n.slide = slide;
        return n;
    }

    Pattern oneBar (std::vector<GeneratedNote> notes)
    {
        Pattern p;
        p.notes = std::move (notes);
        p.bars = 1;
        // One bar is 16 steps of 240 ticks.
        p.totalTicks = 3840;
        p.seed = 7;
        return p;
    }
} // namespace

TEST (Pins, ParsesTextForm)
{
    struct Case
    {
        std::string text;
        std::vector<Pin> expected;
    };
    // A value out of range is clamped and an unreadable number becomes 0, but a wrong shape costs
    // the whole text: a negative step, an empty entry, or fewer than three or more than four
    // fields gives no pins, even beside a good entry. The length may be left out and is then 0.
    const Case cases[] = {
        { "", {} },
        { "3:40:100", { { 3, 40, 100, 0 } } },
        { "3:200:0:-5", { { 3, 127, 1, 0 } } },
        { " 7:x:100:0", { { 7, 0, 100, 0 } } },
        { "5:40:100:0,2:43:90:120", { { 2, 43, 90, 120 }, { 5, 40, 100, 0 } } },
        { "4:40:100:0,4:41:100:0,1:50:60:10", { { 1, 50, 60, 10 }, { 4, 40, 100, 0 }, { 4, 41, 100, 0 } } },
        { "99:40:100:0", { { 99, 40, 100, 0 } } }, // beyond the pattern: kept, applyPins skips it
        { "1:-3:128:99999999999", { { 1, 0, 127, 2147483647 } } }, // saturates instead of overflowing
        { "-1:40:100:0", {} },
        { "2:43:90:120,-1:40:100:0", {} },
        { "1:40", {} },
        { "2:43:90:120,1:40", {} },
        { "1:2:3:4:5", {} },
        { "1:40:100:0,", {} },
        { "1:40:100:0,,2:40:100:0", {} },
        { " ", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("text '" + c.text + "'");
        EXPECT_EQ (describe (pinsFromString (c.text)), describe (c.expected));
    }
}

TEST (Pins, TextFormRoundTrips)
{
    const std::vector<Pin> pins { { 2, 43, 90, 120 }, { 5, 40, 100, 0 } };
    EXPECT_EQ (pinsToString (pins), "2:43:90:120,5:40:100:0");
    EXPECT_EQ (pinsFromString (pinsToString (pins)), pins);
    EXPECT_EQ (pinsToString ({}), "");
    // Writing does not check the step. This text would read back as an empty list, since the
    // parser refuses negative steps.
    EXPECT_EQ (pinsToString ({ { -4, 40, 100, 0 } }), "-4:40:100:0");
}

TEST (Pins, PinFromNoteUsesTheSwungStep)
{
    // With 80 ticks of swing, step 1 starts at 240 + 80 = 320, so the note belongs to step 1 and
    // keeps its own length of 150.
    const auto pin = pinFromNote (note (320, 150, 45), 80);
    EXPECT_EQ (pin, (Pin { 1, 45, 100, 150 }));
}

TEST (Pins, ToggleRemovesReplacesOrInserts)
{
    struct Case
    {
        const char* name;
        Pin pin;
        // True when the pin is in the list afterwards, false when the call took one away.
        bool expectedResult;
        std::vector<Pin> expected;
    };
    const std::vector<Pin> start { { 2, 43, 90, 120 }, { 8, 40, 100, 0 } };
    // Only step and note decide about removal: the first case removes the pin although its
    // velocity and length differ from the stored ones.
    const Case cases[] = {
        { "same step and note removes", { 8, 40, 70, 33 }, false, { { 2, 43, 90, 120 } } },
        { "same step, other note replaces", { 2, 45, 80, 0 }, true, { { 2, 45, 80, 0 }, { 8, 40, 100, 0 } } },
        { "new step inserts in order", { 5, 40, 100, 60 }, true, { { 2, 43, 90, 120 }, { 5, 40, 100, 60 }, { 8, 40, 100, 0 } } },
        { "new first step", { 0, 36, 100, 0 }, true, { { 0, 36, 100, 0 }, { 2, 43, 90, 120 }, { 8, 40, 100, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case edits a fresh copy, so the cases do not depend on their order.
        auto pins = start;
        EXPECT_EQ (togglePin (pins, c.pin), c.expectedResult);
        EXPECT_EQ (describe (pins), describe (c.expected));
    }
}

TEST (Pins, ToggleTouchesOnlyTheFirstPinOfAStep)
{
    // Parsing keeps both pins on step 4, so a list can hold more than one per step; removing note
    // 40 leaves note 41 in place.
    auto pins = pinsFromString ("4:40:100:0,4:41:100:0");
    EXPECT_FALSE (togglePin (pins, { 4, 40, 100, 0 }));
    EXPECT_EQ (describe (pins), describe ({ { 4, 41, 100, 0 } }));
}

TEST (Pins, ApplyWithoutPinsOnlyClearsPinnedFlags)
{
    // The first gate ends at 200, short of the slide at 240. With a pin in the list it would be
    // refitted to 264; without pins it must stay as generated.
    auto generated = oneBar ({ note (0, 200, 40), note (240, 300, 43, true) });
    generated.notes[0].pinned = true;

    auto expected = generated;
    expected.notes[0].pinned = false;
    EXPECT_EQ (test::describe (applyPins (generated, {}, 0)), test::describe (expected));
}

TEST (Pins, ApplyDerivesGatesAroundPins)
{
    struct Case
    {
        const char* name;
        Pattern pattern;
        std::vector<Pin> pins;
        int swing;
        // The braced notes read start, length, pitch, velocity, slide, pinned, so { 480, 228, 45,
        // 90, false, true } is a pinned note on step 2 that does not slide.
        std::vector<GeneratedNote> expected;
    };
    // A stored length replaces the derived gate and is not held to 228 ticks, but still has to fit
    // the gap: 400 stays within 98 % of 480, while 1000 at the last step is cut to 98 % of 240,
    // which is 235. A length of 0 asks for a derived gate.
    const Case cases[] = {
        // An empty step between notes 480 ticks apart: 0.62 x 480 caps at 228.
        { "pin without length",
          oneBar ({ note (0, 100, 40), note (960, 100, 40) }),
          { { 2, 45, 90, 0 } },
          0,
          { note (0, 100, 40), { 480, 228, 45, 90, false, true }, note (960, 100, 40) } },
        { "pin with a stored length",
          oneBar ({ note (0, 100, 40), note (960, 100, 40) }),
          { { 2, 45, 90, 400 } },
          0,
          { note (0, 100, 40), { 480, 400, 45, 90, false, true }, note (960, 100, 40) } },
        // The pin replaces the note that was slid into: the slide goes, the gate is cut to 98 %.
        { "pin removes a slide",
          oneBar ({ note (0, 264, 40), note (240, 200, 43, true) }),
          { { 1, 47, 90, 200 } },
          0,
          { note (0, 235, 40), { 240, 200, 47, 90, false, true } } },
        // A kept slide reaches 24 ticks into its note; a generated gate is cut to 98 % of the gap;
        // the last pin's gate is capped at 228 ticks.
        { "slide kept, gates refitted",
          oneBar ({ note (0, 100, 40), note (240, 200, 43, true), note (1920, 1200, 40) }),
          { { 12, 50, 90, 0 } },
          0,
          { note (0, 264, 40), note (240, 200, 43, true), note (1920, 941, 40), { 2880, 228, 50, 90, false, true } } },
        // With swing the pin is found on the note's swung onset; the next step is adjacent, so
        // its gate is 0.9 of the 160-tick gap.
        { "pin on a swung step",
          oneBar ({ note (0, 100, 40), note (320, 100, 43), note (480, 100, 45) }),
          { { 1, 38, 90, 0 } },
          80,
          { note (0, 100, 40), { 320, 144, 38, 90, false, true }, note (480, 100, 45) } },
        // Outside the pattern: ignored, but gates are re-derived for the rest.
        { "pin beyond the pattern",
          oneBar ({ note (0, 400, 40), note (480, 100, 43) }),
          { { 16, 45, 90, 0 } },
          0,
          { note (0, 400, 40), note (480, 100, 43) } },
        { "later pin on the same step wins",
          oneBar ({ note (0, 100, 40) }),
          { { 3, 45, 90, 0 }, { 3, 47, 91, 0 } },
          0,
          { note (0, 100, 40), { 720, 228, 47, 91, false, true } } },
        // Note and velocity are clamped when applied; the last note ends with the loop.
        { "clamped pin at the loop end",
          oneBar ({}),
          { { 15, 300, -5, 1000 } },
          0,
          { { 3600, 235, 127, 1, false, true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starting from the input keeps its bars, total ticks and seed; only the notes are
        // expected to change.
        auto expected = c.pattern;
        expected.notes = c.expected;
        EXPECT_EQ (test::describe (applyPins (c.pattern, c.pins, c.swing)), test::describe (expected));
    }
}

TEST (Pins, ApplyReproducesEveryReferenceCase)
{
    const auto cases = test::readJsonLines ("pins.jsonl");
    // Stops here if the file was read short, since the loop below would otherwise pass with few
    // cases or none.
    ASSERT_EQ (cases.size(), 60u);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE ("case " + std::to_string (i));
        const auto generated = test::patternFromJson (cases[i]["generated"]);
        // The pins are stored in their text form, so each case runs through the parser too.
        const auto pins = pinsFromString (cases[i]["pins"].toString().toStdString());
        const auto swing = static_cast<int> (cases[i]["swingTicks"]);
        const auto expected = test::patternFromJson (cases[i]["pattern"]);
        EXPECT_EQ (test::describe (applyPins (generated, pins, swing)), test::describe (expected));
    }
}
