/*
 * Fixes the names, ids and intervals behind the stored indices, and what an unknown index or id
 * turns into. The order of the entries matters as much as their text, because settings refer to
 * them by position.
 */
#include "generator/Tables.h"

#include <gtest/gtest.h>

using namespace blyx;

TEST (Tables, NamesAndIndicesFallBackToTheFirstEntry)
{
    EXPECT_EQ (keyName (0), "C");
    EXPECT_EQ (keyName (1), "C#");
    EXPECT_EQ (keyName (11), "B");
    EXPECT_EQ (keyName (12), "C");
    EXPECT_EQ (keyName (-1), "C");
    EXPECT_EQ (scaleName (3), "HARM MINOR");
    EXPECT_EQ (scaleName (-1), "MINOR");
    EXPECT_EQ (scaleIntervals (9), scaleIntervals (0));
    EXPECT_EQ (scaleIntervals (4), (std::vector<int> { 0, 3, 5, 7, 10 }));
    EXPECT_EQ (scaleIntervals (5), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));

    const char* ids[] = { "techhouse", "latin", "minimaldeeptech", "minimalbass", "funkdisco", "ukgarage" };
    const char* names[] = { "TECH HOUSE", "LATIN TECH HOUSE", "MIN DEEP TECH", "MINIMAL BASS", "FUNK / DISCO HOUSE", "UK GARAGE" };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (styleId (i), ids[i]);
        EXPECT_EQ (styleDisplayName (i), names[i]);
        EXPECT_EQ (styleIndexFromId (ids[i]), i);
    }
    EXPECT_EQ (styleId (6), "techhouse");
    EXPECT_EQ (styleDisplayName (-3), "TECH HOUSE");
    // Ids are matched with their case, so "Latin" is unknown and gives the first style.
    EXPECT_EQ (styleIndexFromId ("Latin"), 0);
    EXPECT_EQ (styleIndexFromId (""), 0);

    EXPECT_EQ (octaveIndexOfBaseNote (24), 0);
    EXPECT_EQ (octaveIndexOfBaseNote (60), 3);
    // 40 is not a whole number of octaves above 24, so it has no index.
    EXPECT_EQ (octaveIndexOfBaseNote (40), -1);
    EXPECT_EQ (baseNoteOfOctave (1), 36);
    // Octaves are clamped to the nearer end, unlike the names: 7 gives the highest base note, 60.
    EXPECT_EQ (baseNoteOfOctave (7), 60);
    EXPECT_EQ (baseNoteOfOctave (-2), 24);
}
