/*
 * Checks the latin style of the generator from its parts up to whole patterns. The first tests
 * call the template, pool and pitch functions directly and, where it matters, count how far they
 * move the random generator. The later ones run generate and test rules that must hold for many
 * seeds. poolOf and barOf link the two: they turn settings and finished notes back into pool
 * offsets, so that notes can be compared with the pool and bars with one another. The order of
 * draws matters throughout, as one draw more or less shifts everything drawn after it.
 */
#include "generator/Latin.h"
#include "PatternChecks.h"

#include "generator/Generator.h"
#include "generator/MusicalTime.h"
#include "generator/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace blyx;

namespace
{
    // Key, scale and octave span come from the seed, so a loop over seeds also runs through these
    // settings. Seed 14, for example, gives key 2 (14 % 12) and span 3 (1 + 14 % 3).
    GeneratorSettings latinSettings (int seed, int bars, float density, float length, float slide, float swing)
    {
        GeneratorSettings s;
        s.style = 1;
        s.seed = seed;
        s.bars = bars;
        s.density = density;
        s.length = length;
        s.slide = slide;
        s.swing = swing;
        s.key = seed % 12;
        s.scale = seed % numScales;
        s.octaveSpan = 1 + seed % 3;
        s.baseNote = 36;
        return s;
    }

    // The pool is the first thing a latin line draws, so a fresh generator rebuilds it.
    std::vector<int> poolOf (const GeneratorSettings& s)
    {
        auto rng = Pcg32::seed (static_cast<uint32_t> (s.seed));
        return latinPitchPool (rng, scaleIntervals (s.scale), s.density, s.octaveSpan);
    }

    // (step within the bar, offset) of every note of one bar.
    BarPattern barOf (const Pattern& p, const GeneratorSettings& s, int bar, int swing)
    {
        BarPattern result;
        for (const auto& n : p.notes)
        {
            // The swing, in ticks, has to be the one the pattern was generated with, or a shifted
            // onset may map to the wrong step. Step 21 is then step 5 of bar 1.
            const int step = stepOfTick (n.startTick, swing);
            if (step / 16 == bar)
                result.emplace_back (step % 16, n.note - s.key - s.baseNote);
        }
        return result;
    }

    // Counts the random numbers drawn between two states by stepping a copy of the earlier one
    // until the states agree. Both must belong to the same stream. The result -1 means no match
    // within 999 draws and can't equal an expected count.
    int drawsBetween (Pcg32 before, const Pcg32& after)
    {
        for (int n = 0; n < 1000; ++n)
        {
            if (before.state == after.state)
                return n;
            before.nextUInt();
        }
        return -1;
    }
} // namespace

TEST (LatinStyle, TemplateSizeRoundsHalvesUp)
{
    struct Case
    {
        float density;
        int size;
    };
    // The sizes fit 1 + 6 * density, rounded. A density of 0.25 gives 2.5 and must become 3, which
    // tells rounding up from rounding to even; 0.75 gives 5.5 and so 6, and 0.08 gives 1.48 and so
    // 1.
    const Case cases[] = { { 0.0f, 1 }, { 0.08f, 1 }, { 0.25f, 3 }, { 0.5f, 4 }, { 0.75f, 6 }, { 1.0f, 7 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("density " + std::to_string (c.density));
        EXPECT_EQ (latinTemplateSize (c.density), c.size);
    }
}

TEST (LatinStyle, TemplatePicksFavourTheWantedSize)
{
    const auto& templates = latinTemplates();
    ASSERT_EQ (templates.size(), 14u);
    for (const auto& t : templates)
    {
        // Steps are positions within half a bar, 0 to 7. Being sorted is what lets front and back
        // stand for the lowest and highest step below.
        EXPECT_TRUE (std::is_sorted (t.steps.begin(), t.steps.end()));
        EXPECT_GE (t.steps.front(), 0);
        EXPECT_LE (t.steps.back(), 7);
    }

    // Shares of the 1-based table entries, from the weights and the size penalty.
    struct Case
    {
        int wanted;
        int entry;
        double share;
    };
    const Case cases[] = {
        { 1, 4, 0.278 }, { 1, 6, 0.249 }, { 1, 1, 0.162 }, { 1, 2, 0.162 }, { 2, 4, 0.373 }, { 2, 6, 0.367 },
        { 3, 6, 0.599 }, { 4, 6, 0.388 }, { 6, 6, 0.310 }, { 7, 14, 0.482 }, { 7, 6, 0.207 },
    };
    constexpr int draws = 20000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("wanted " + std::to_string (c.wanted) + " entry " + std::to_string (c.entry));
        // The seed depends only on the wanted size, so the cases sharing a size count different
        // entries in the same sequence of picks, and the result is the same on each run.
        auto rng = Pcg32::seed (static_cast<uint32_t> (c.wanted * 7919));
        int hits = 0;
        for (int i = 0; i < draws; ++i)
        {
            auto before = rng;
            const auto& picked = pickLatinTemplate (rng, c.wanted);
            EXPECT_EQ (drawsBetween (before, rng), 1);
            // Compares addresses, not contents, so pickLatinTemplate has to return a reference
            // into the table that latinTemplates returns. A copy would never count as a hit.
            if (&picked == &templates[static_cast<size_t> (c.entry - 1)])
                ++hits;
        }
        // With 20000 draws the standard deviation of a share is at most about 0.0035, so the
        // tolerance leaves more than four of them while still noticing a changed weight.
        EXPECT_NEAR (static_cast<double> (hits) / draws, c.share, 0.015);
    }
}

TEST (LatinStyle, PitchPoolStaysWithinAnOctave)
{
    struct Case
    {
        float density;
        size_t smallest;
        size_t largest;
    };
    // The densities 0.45 and 0.46 sit on either side of the point where the pool grows by one
    // note. The sizes include the root but not an added octave.
    const Case cases[] = { { 0.0f, 3, 5 }, { 0.45f, 3, 5 }, { 0.46f, 4, 6 }, { 1.0f, 4, 6 } };
    for (const auto& c : cases)
    {
        for (int scale = 0; scale < numScales; ++scale)
        {
            for (int span = 1; span <= 3; ++span)
            {
                // Collects the sizes met over all seeds, so that the check after the loop can ask
                // for the largest allowed size to be reached, not merely respected.
                std::set<size_t> sizes;
                bool addedTwelve = false;
                for (int seed = 1; seed <= 150; ++seed)
                {
                    SCOPED_TRACE ("density " + std::to_string (c.density) + " scale " + std::to_string (scale) + " span "
                                  + std::to_string (span) + " seed " + std::to_string (seed));
                    auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
                    auto pool = latinPitchPool (rng, scaleIntervals (scale), c.density, span);

                    ASSERT_FALSE (pool.empty());
                    EXPECT_EQ (pool.front(), 0);
                    EXPECT_EQ (std::set<int> (pool.begin(), pool.end()).size(), pool.size());

                    const auto [lowest, highest] = std::minmax_element (pool.begin(), pool.end());
                    EXPECT_LE (*highest - *lowest, 12);

                    // An added octave may only come last, and only when nothing lies below the
                    // root, since 12 and -5 would be 17 apart. It is taken off before the checks
                    // below because the size limits don't count it and it isn't looked up among
                    // the scale's intervals.
                    if (pool.back() == 12)
                    {
                        EXPECT_GE (span, 2);
                        EXPECT_GE (*lowest, 0);
                        addedTwelve = true;
                        pool.pop_back();
                    }

                    const auto& intervals = scaleIntervals (scale);
                    for (const int p : pool)
                    {
                        const bool inPlace = std::find (intervals.begin(), intervals.end(), p) != intervals.end();
                        // A negative offset is a scale note moved down an octave: -5 is accepted
                        // if latinDropsOctave allows it and the scale holds 7.
                        const bool dropped = p < 0 && latinDropsOctave (p)
                                             && std::find (intervals.begin(), intervals.end(), p + 12) != intervals.end();
                        EXPECT_TRUE (inPlace || dropped) << p;
                    }

                    EXPECT_GE (pool.size(), c.smallest);
                    EXPECT_LE (pool.size(), c.largest);
                    sizes.insert (pool.size());
                }
                // The pentatonic scale offers at most four notes besides the root within an octave.
                EXPECT_EQ (*sizes.rbegin(), scale == 4 ? std::min<size_t> (c.largest, 5) : c.largest);
                // Over 150 seeds the added octave has to turn up at least once for spans 2 and 3,
                // and never for span 1.
                EXPECT_EQ (addedTwelve, span >= 2);
            }
        }
    }
}

TEST (LatinStyle, PitchDrawsFollowTheWalk)
{
    // Every walk step is exactly one draw, and a first note adds the root-or-walk draw.
    struct Case
    {
        std::vector<int> pool;
        std::vector<int32_t> steps;
        bool first;
    };
    const Case cases[] = {
        { { 0 }, { 0, 3, 6 }, false },
        { { 0 }, { 0, 3, 6 }, true },
        { { 0, 5, -5, 3 }, { 0, 2, 4, 6, 7 }, true },
        { { 0, 7, 10 }, { 2 }, false },
    };
    for (const auto& c : cases)
    {
        for (int seed = 1; seed <= 40; ++seed)
        {
            SCOPED_TRACE ("steps " + std::to_string (c.steps.size()) + " first " + std::to_string (c.first) + " seed "
                          + std::to_string (seed));
            auto rng = Pcg32::seed (static_cast<uint32_t> (seed));
            // A copy looks ahead at the first draw without moving rng, so the test knows
            // beforehand whether a first note will keep the root.
            auto probe = rng;
            const bool rootKept = probe.nextFloat() < 0.62f;

            // Deliberately a pitch that two of the pools, { 0 } and { 0, 7, 10 }, don't contain:
            // the walk must still end up on a pool note.
            int previous = 3;
            const auto before = rng;
            const auto motif = latinAssignPitches (rng, c.steps, c.pool, previous, c.first);

            // For three steps of a first motif, a kept root costs one draw and the other two notes
            // one each, three in all. If the root isn't kept, that draw is followed by three walk
            // draws, which makes four.
            const int expectedDraws = static_cast<int> (c.steps.size()) + (c.first ? (rootKept ? 0 : 1) : 0);
            EXPECT_EQ (drawsBetween (before, rng), expectedDraws);
            EXPECT_EQ (motif.steps, c.steps);
            ASSERT_EQ (motif.pitches.size(), c.steps.size());
            if (c.first && rootKept)
                EXPECT_EQ (motif.pitches.front(), 0);
            for (const int p : motif.pitches)
                EXPECT_NE (std::find (c.pool.begin(), c.pool.end(), p), c.pool.end());
            // The function writes the last pitch back through previous, so that the next motif can
            // go on walking from there.
            EXPECT_EQ (previous, motif.pitches.back());
        }
    }
}

TEST (LatinStyle, PatternsKeepTheirInvariants)
{
    struct Case
    {
        int bars;
        float density;
        float length;
        float slide;
        float swing;
    };
    const Case cases[] = {
        { 1, 0.0f, 0.0f, 0.0f, 0.0f }, { 2, 0.5f, 0.5f, 0.5f, 0.3f }, { 4, 1.0f, 1.0f, 1.0f, 1.0f },
        { 4, 0.3f, 0.2f, 0.8f, 0.6f }, { 2, 0.9f, 0.0f, 1.0f, 0.0f },
    };
    std::set<int> velocities;
    for (const auto& c : cases)
    {
        for (int seed = 1; seed <= 120; ++seed)
        {
            const auto s = latinSettings (seed * 7 + 3, c.bars, c.density, c.length, c.slide, c.swing);
            SCOPED_TRACE ("bars " + std::to_string (c.bars) + " density " + std::to_string (c.density) + " seed "
                          + std::to_string (s.seed));
            const auto p = generate (s);
            test::expectWellFormed (p, s);
            ASSERT_FALSE (p.notes.empty());

            const int w = swingTicks (s.swing);
            const auto pool = poolOf (s);
            for (size_t i = 0; i < p.notes.size(); ++i)
            {
                const auto& n = p.notes[i];
                EXPECT_GE (n.velocity, 88);
                EXPECT_LE (n.velocity, 100);
                velocities.insert (n.velocity);
                EXPECT_NE (std::find (pool.begin(), pool.end(), n.note - s.key - s.baseNote), pool.end());

                if (i == 0)
                    continue;
                const auto& before = p.notes[i - 1];
                const int gap = n.startTick - before.startTick;
                if (n.slide)
                    continue;
                // A gap of 240 ticks plus or minus the swing means neighbouring sixteenths. With
                // the slide amount at its maximum such a pair has to slide unless both notes have
                // the same pitch, so a missing slide is only accepted on a repeated note.
                if (c.slide >= 1.0f && (gap == 240 + w || gap == 240 - w))
                {
                    EXPECT_EQ (n.note, before.note);
                }
                else
                {
                    // Without a slide a note ends before the next one starts.
                    EXPECT_LT (before.startTick + before.lengthTicks, n.startTick);
                }
            }
        }
    }
    // 88 to 100 are 13 values. The set is filled across all cases, so the full range has to occur,
    // not just be respected.
    EXPECT_EQ (velocities.size(), 13u);
}

TEST (LatinStyle, LaterBarsRepeatTheBaseBarOrPlayANewFigureTwice)
{
    // The loops look at 800 later bars, 200 from two-bar patterns and 600 from four-bar ones. The
    // tolerance at the end therefore admits roughly 72 to 120 new figures.
    int newFigures = 0;
    int repeats = 0;
    for (const int bars : { 2, 4 })
    {
        for (int seed = 1; seed <= 200; ++seed)
        {
            SCOPED_TRACE ("bars " + std::to_string (bars) + " seed " + std::to_string (seed));
            const auto s = latinSettings (seed, bars, 0.6f, 0.5f, 0.5f, 0.4f);
            const auto p = generate (s);
            const int w = swingTicks (s.swing);

            const auto base = barOf (p, s, 0, w);
            BarPattern firstHalf;
            for (const auto& entry : base)
                if (entry.first < 8)
                    firstHalf.push_back (entry);
            ASSERT_FALSE (firstHalf.empty());

            for (int b = 1; b < bars; ++b)
            {
                const auto bar = barOf (p, s, b, w);
                // Compares steps and offsets in note order. Only the outcome is visible here, so a
                // new figure that happened to equal the base bar would count as a repeat.
                if (bar == base)
                {
                    ++repeats;
                    continue;
                }

                // A new figure: the first half's rhythm with fresh pitches, played twice.
                ASSERT_EQ (bar.size(), 2 * firstHalf.size());
                // The size check above keeps the index i + firstHalf.size() within the bar.
                for (size_t i = 0; i < firstHalf.size(); ++i)
                {
                    EXPECT_EQ (bar[i].first, firstHalf[i].first);
                    EXPECT_EQ (bar[i + firstHalf.size()].first, firstHalf[i].first + 8);
                    EXPECT_EQ (bar[i + firstHalf.size()].second, bar[i].second);
                }
                ++newFigures;
            }
        }
    }
    // About one later bar in eight is a new figure.
    EXPECT_NEAR (static_cast<double> (newFigures) / (newFigures + repeats), 0.12, 0.03);
}

TEST (LatinStyle, OneBarDrawsNoVariation)
{
    for (int seed = 1; seed <= 100; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        // The two settings differ only in the number of bars. The slide amount is 0, so the
        // lengths compared below aren't affected by slides.
        const auto one = generate (latinSettings (seed, 1, 0.7f, 0.6f, 0.0f, 0.2f));
        const auto two = generate (latinSettings (seed, 2, 0.7f, 0.6f, 0.0f, 0.2f));

        // Same draws up to the end of bar 1: only the last note's length may differ, as it
        // meets the loop end in one pattern and the next bar in the other.
        ASSERT_LT (one.notes.size(), two.notes.size());
        for (size_t i = 0; i < one.notes.size(); ++i)
        {
            EXPECT_EQ (one.notes[i].startTick, two.notes[i].startTick);
            EXPECT_EQ (one.notes[i].note, two.notes[i].note);
            EXPECT_EQ (one.notes[i].velocity, two.notes[i].velocity);
            if (i + 1 < one.notes.size())
                EXPECT_EQ (one.notes[i].lengthTicks, two.notes[i].lengthTicks);
        }
        // The first note beyond the shared ones must lie in bar 2, which shows that the one-bar
        // pattern holds all of bar 1. The size check above makes this index valid.
        EXPECT_GE (two.notes[one.notes.size()].startTick, ticksPerBar);
    }
}

TEST (LatinStyle, NoteLengthsFollowTheLengthAmount)
{
    struct Case
    {
        float length;
        int shortest;
        int longest;
    };
    // Without slides a note is its drawn length, cut one tick before the next onset.
    const Case cases[] = { { 0.0f, 480, 480 }, { 0.5f, 360, 600 }, { 1.0f, 240, 720 } };
    for (const auto& c : cases)
    {
        for (int seed = 1; seed <= 80; ++seed)
        {
            SCOPED_TRACE ("length " + std::to_string (c.length) + " seed " + std::to_string (seed));
            const auto s = latinSettings (seed, 4, 0.5f, c.length, 0.0f, 0.5f);
            const auto p = generate (s);
            for (size_t i = 0; i < p.notes.size(); ++i)
            {
                const auto& n = p.notes[i];
                // The last note may reach right up to the loop end, without the free tick kept
                // before a following onset.
                const int room = i + 1 < p.notes.size() ? p.notes[i + 1].startTick - n.startTick - 1
                                                        : p.totalTicks - n.startTick;
                EXPECT_LE (n.lengthTicks, std::min (c.longest, room));
                // The lower limit gives way when the room is smaller. A next onset 480 ticks later
                // leaves 479, so with length 0 the note must last exactly 479 ticks.
                EXPECT_GE (n.lengthTicks, std::min (c.shortest, room));
                if (c.shortest == c.longest)
                    EXPECT_EQ (n.lengthTicks, std::min (c.longest, room));
            }
        }
    }
}
