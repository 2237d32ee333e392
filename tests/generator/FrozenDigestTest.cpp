/*
 * Generates a pattern for each of eighteen fixed settings, hashes it with test::digest and
 * compares the hash with a stored constant. The result depends on both generate and digest, so a
 * change in the hash itself fails here too.
 */
#include "GoldenData.h"

#include "generator/Generator.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

using namespace blyx;

// Saved rolls and host projects keep only seeds and settings. These digests were taken from
// the released generator; a change of any draw, rounding or order changes one of them.
TEST (FrozenDigests, SettingsAndSeedKeepTheirPatterns)
{
    struct Case
    {
        int style;
        int seed;
        float density;
        int bars;
        int span;
        float slide;
        float swing;
        float length;
        uint64_t digest;
    };
    // Styles 0 to 5 each run the same three groups of settings, so a failure in one style alone
    // points at that style's code, and one in all styles at a shared step.
    const Case cases[] = {
        { 0, 1, 0.5f, 2, 1, 0.0f, 0.0f, 0.5f, 0x26a3d756cd840088ULL },
        { 0, 999999, 1.0f, 4, 3, 1.0f, 1.0f, 1.0f, 0xbf796832cf30f30dULL },
        { 0, 4242, 0.3f, 1, 2, 0.5f, 0.25f, 0.2f, 0x947131b14afde181ULL },
        { 1, 1, 0.5f, 2, 1, 0.0f, 0.0f, 0.5f, 0xd709eb9a10d29b4cULL },
        { 1, 999999, 1.0f, 4, 3, 1.0f, 1.0f, 1.0f, 0x6f78ef161856aaa8ULL },
        { 1, 4242, 0.3f, 1, 2, 0.5f, 0.25f, 0.2f, 0x9e9fe220406c4d89ULL },
        { 2, 1, 0.5f, 2, 1, 0.0f, 0.0f, 0.5f, 0xbb54a62508eaa162ULL },
        { 2, 999999, 1.0f, 4, 3, 1.0f, 1.0f, 1.0f, 0xa18a2f7439dff6a3ULL },
        { 2, 4242, 0.3f, 1, 2, 0.5f, 0.25f, 0.2f, 0x914fa78d895dd8c3ULL },
        { 3, 1, 0.5f, 2, 1, 0.0f, 0.0f, 0.5f, 0xbaf233d5344135bfULL },
        { 3, 999999, 1.0f, 4, 3, 1.0f, 1.0f, 1.0f, 0xaca91610d5de9d3dULL },
        { 3, 4242, 0.3f, 1, 2, 0.5f, 0.25f, 0.2f, 0x8208926597810563ULL },
        { 4, 1, 0.5f, 2, 1, 0.0f, 0.0f, 0.5f, 0x1d9892b58447c199ULL },
        { 4, 999999, 1.0f, 4, 3, 1.0f, 1.0f, 1.0f, 0x66ac70c6e9252e3eULL },
        { 4, 4242, 0.3f, 1, 2, 0.5f, 0.25f, 0.2f, 0xc1841057934f7d91ULL },
        { 5, 1, 0.5f, 2, 1, 0.0f, 0.0f, 0.5f, 0x3bd0f2a30c20af62ULL },
        { 5, 999999, 1.0f, 4, 3, 1.0f, 1.0f, 1.0f, 0x94f3aefb9a138101ULL },
        { 5, 4242, 0.3f, 1, 2, 0.5f, 0.25f, 0.2f, 0x124ec0d740f7c3b5ULL },
    };
    for (const auto& c : cases)
    {
        GeneratorSettings s;
        s.style = c.style;
        s.seed = c.seed;
        s.density = c.density;
        s.bars = c.bars;
        s.octaveSpan = c.span;
        s.slide = c.slide;
        s.swing = c.swing;
        s.length = c.length;
        s.key = 5;
        // The scale follows from the seed: 1 gives scale 1, 999999 gives 3 and 4242 gives 0. Key
        // and base note are the same in all cases.
        s.scale = c.seed % 6;
        s.baseNote = 36;
        const auto actual = test::digest (generate (s));
        // Holds 0x, sixteen hex digits and the terminator, 19 characters. Printing in hex lets a
        // failure be matched with the table, as gtest shows the numbers in decimal.
        char text[32];
        std::snprintf (text, sizeof (text), "0x%016" PRIx64, actual);
        SCOPED_TRACE ("style " + std::to_string (c.style) + " seed " + std::to_string (c.seed) + " digest " + text);
        EXPECT_EQ (actual, c.digest);
    }
}
