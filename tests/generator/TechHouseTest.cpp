/*
 * Tests the style with index 0, first its building blocks (step weights, pitch weights, note
 * count, pitch pool) and then whole patterns from generate. Each pattern test starts from the same
 * plain recipe without swing or slide and changes only what it examines, so expected ticks can be
 * given exactly. The rules are tried over hundreds of seeds, since they have to hold whatever the
 * generator draws.
 */
#include "generator/MusicalTime.h"
#include "generator/TechHouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace blyx;

namespace
{
    GeneratorSettings techHouse (int seed, float density, int bars, int span = 1)
    {
        GeneratorSettings s;
        s.style = 0;
        s.seed = seed;
        s.density = density;
        s.bars = bars;
        s.octaveSpan = span;
        s.key = 0;
        s.baseNote = 36;
        s.swing = 0.0f;
        s.slide = 0.0f;
        s.length = 0.5f;
        return s;
    }

    bool onOffbeatOrDownbeat (int tick)
    {
        // Position within the bar in sixteenths: true for 0, 2, 6, 10 and 14. Tick 1440 is step 6
        // and passes, tick 960 is step 4, a beat other than the first, and does not.
        const int q = (tick / 240) % 16;
        return q == 0 || q % 4 == 2;
    }
} // namespace

TEST (TechHouse, TablesAndNoteCount)
{
    // The weights repeat every four steps except at two places: the downbeat is lowered to 0.154
    // and step 14 raised to 1.15.
    const float expectedWeights[16] = { 0.154f, 0.45f, 1.0f, 0.62f, 0.22f, 0.45f, 1.0f, 0.62f,
                                        0.22f, 0.45f, 1.0f, 0.62f, 0.22f, 0.45f, 1.15f, 0.62f };
    for (int s = 0; s < 16; ++s)
        EXPECT_FLOAT_EQ (techHouseStepWeight (s), expectedWeights[s]) << s;

    EXPECT_FLOAT_EQ (techHousePitchWeight (7), 0.55f);
    EXPECT_FLOAT_EQ (techHousePitchWeight (19), 0.55f);
    // 7, 19 and -5 are the same pitch class. A plain % would leave -5 negative, so the lookup has
    // to wrap it upwards.
    EXPECT_FLOAT_EQ (techHousePitchWeight (-5), 0.55f);
    EXPECT_FLOAT_EQ (techHouseOctaveWeight (5), 0.14f);

    struct Case
    {
        float density;
        int count;
    };
    // The counts fit 2 + 14 x density with halves rounded up: 0.25 gives 5.5 and so 6 notes, 0.75
    // gives 12.5 and so 13. Even density 0 keeps two notes.
    for (const auto& c : { Case { 0.0f, 2 }, Case { 0.75f, 13 }, Case { 1.0f, 16 }, Case { 0.5f, 9 }, Case { 0.25f, 6 } })
    {
        SCOPED_TRACE (c.density);
        EXPECT_EQ (techHouseNoteCount (c.density), c.count);
    }
}

TEST (TechHouse, PitchPoolBySpan)
{
    for (int seed = 1; seed <= 300; ++seed)
    {
        for (int span = 1; span <= 3; ++span)
        {
            SCOPED_TRACE (std::to_string (seed) + " span " + std::to_string (span));
            // Seeded afresh for each span, so a result does not depend on the spans tried before
            // it.
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            const auto pool = techHousePitchPool (rng, seed % 6, span);
            ASSERT_FALSE (pool.empty());
            // The pool holds semitones above the root. Being sorted with 0 in front, it has
            // nothing below the root, and adjacent_find is enough to find duplicates.
            EXPECT_EQ (pool.front(), 0);
            EXPECT_TRUE (std::is_sorted (pool.begin(), pool.end()));
            EXPECT_EQ (std::adjacent_find (pool.begin(), pool.end()), pool.end());
            if (span == 1)
            {
                EXPECT_GE (pool.size(), 3u);
                EXPECT_LE (pool.size(), 4u);
                EXPECT_LE (pool.back(), 11);
            }
            else
            {
                // A wider span must really be used: with span 3 the highest entry is at least 24.
                EXPECT_GE (pool.back(), 12 * (span - 1));
            }
        }
    }
}

TEST (TechHouse, LengthsAndVelocitiesFollowTheGridRules)
{
    for (int seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE (seed);
        auto s = techHouse (seed, 1.0f, 1);
        s.length = 0.0f;
        const auto p = generate (s);
        // Density 1 fills all sixteen steps; with length 0 and no swing each note but the
        // last gets round(0.9 * 240) = 216 ticks, the last round(0.62 * 240) = 149.
        ASSERT_EQ (p.notes.size(), 16u);
        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            const auto& n = p.notes[i];
            EXPECT_EQ (n.startTick, static_cast<int> (i) * 240);
            EXPECT_EQ (n.lengthTicks, i + 1 < p.notes.size() ? 216 : 149);
            // Accented steps get 106 to 118 and the others 82 to 94, so the two ranges never meet.
            if (onOffbeatOrDownbeat (n.startTick))
            {
                EXPECT_GE (n.velocity, 106);
                EXPECT_LE (n.velocity, 118);
            }
            else
            {
                EXPECT_GE (n.velocity, 82);
                EXPECT_LE (n.velocity, 94);
            }
        }
    }
}

TEST (TechHouse, SlideAmountZeroAndOne)
{
    for (int seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE (seed);
        // Swing is on here, so the distance between neighbouring steps is 240 ticks plus or minus
        // the swing.
        auto none = techHouse (seed, 0.8f, 2);
        none.swing = 0.4f;
        for (const auto& n : generate (none).notes)
            EXPECT_FALSE (n.slide);

        auto all = none;
        all.slide = 1.0f;
        const auto p = generate (all);
        const int w = swingTicks (all.swing);
        for (size_t i = 1; i < p.notes.size(); ++i)
        {
            const auto& previous = p.notes[i - 1];
            const auto& current = p.notes[i];
            const bool adjacent = stepOfTick (current.startTick, w) == stepOfTick (previous.startTick, w) + 1;
            // At full amount the slide is no longer left to chance: it is there exactly when the
            // steps are adjacent and the pitches differ, and the gate before it then ends 24 ticks
            // inside the note.
            EXPECT_EQ (current.slide, adjacent && current.note != previous.note) << i;
            if (current.slide)
                EXPECT_EQ (previous.lengthTicks, current.startTick - previous.startTick + 24) << i;
        }
    }
}

TEST (TechHouse, FourBarsRepeatTheMotifAndVaryTheSecondHalfOfTheLastBar)
{
    for (int seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto p = generate (techHouse (seed, 0.6f, 4, 2));
        auto bar = [&p] (int b)
        {
            std::vector<std::pair<int, int>> entries;
            // Onsets are taken relative to their bar so that bars can be compared. Length and
            // velocity are left out, so only rhythm and pitch have to repeat.
            for (const auto& n : p.notes)
                if (n.startTick / 3840 == b)
                    entries.emplace_back (n.startTick - 3840 * b, n.note);
            return entries;
        };
        const auto first = bar (0);
        EXPECT_EQ (bar (1), first);
        EXPECT_EQ (bar (2), first);

        auto firstHalf = [] (std::vector<std::pair<int, int>> entries)
        {
            entries.erase (std::remove_if (entries.begin(), entries.end(), [] (auto& e) { return e.first >= 1920; }), entries.end());
            return entries;
        };
        // Only steps 0 to 7, below tick 1920, must match; the rest of the last bar is free to
        // vary.
        EXPECT_EQ (firstHalf (bar (3)), firstHalf (first));

        // Over two octaves the line reaches its top octave.
        EXPECT_TRUE (std::any_of (p.notes.begin(), p.notes.end(), [] (const GeneratedNote& n) { return n.note >= 48; }));
    }
}

TEST (TechHouse, DensityOneVariationKeepsSevenOrEightLateNotes)
{
    for (int seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto p = generate (techHouse (seed, 1.0f, 2));
        // Counts the notes in the second half of bar two, from tick 5760 on. It has eight steps,
        // so the variation may leave at most one of them empty.
        const auto late = std::count_if (p.notes.begin(), p.notes.end(), [] (const GeneratedNote& n) { return n.startTick >= 3840 + 1920; });
        EXPECT_GE (late, 7);
        EXPECT_LE (late, 8);
    }
}
