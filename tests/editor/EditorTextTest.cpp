/*
 * Checks the editor's free text and layout helpers with tables of inputs and expected results,
 * without a processor or a window. The cases sit on the edges: indices outside the name tables,
 * rounding halves, names too wide for their room, and seeds that are blank, too long or not
 * numbers.
 */
#include "editor/EditorText.h"
#include "editor/Fonts.h"

#include <gtest/gtest.h>

namespace
{
    using namespace blyx;

    TEST (EditorText, InfoLineNamesTheCountKeyAndScale)
    {
        struct Case
        {
            int notes, key, scale;
            const char* expected;
        };
        const Case cases[] = {
            {0, 6, 1, "0 NOTES   F# PHRYGIAN"},
            {12, 0, 0, "12 NOTES   C MINOR"},
            {64, 11, 3, "64 NOTES   B HARM MINOR"},
            {5, 12, 6, "5 NOTES   C MINOR"}, // out-of-table indices fall back
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.expected);
            EXPECT_EQ (infoLine (c.notes, c.key, c.scale), juce::String (c.expected));
        }
    }

    TEST (EditorText, VaryPercentRoundsInFloatWithHalvesToEven)
    {
        struct Case
        {
            float vary;
            const char* expected;
        };
        // In float, 0.355f times 100 is exactly 35.5 and 0.365f times 100 is exactly 36.5; halves
        // to even make both 36. Rounding halves up would give 37 for the second, and doing the
        // product in double would give 35 and 37.
        const Case cases[] = {{0.0f, "0%"}, {0.355f, "36%"}, {0.365f, "36%"}, {0.5f, "50%"}, {1.0f, "100%"}, {0.004f, "0%"}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.vary);
            EXPECT_EQ (varyPercentText (c.vary), juce::String (c.expected));
        }
    }

    TEST (EditorText, SourceNameKeepsItsEndWithinTheWidth)
    {
        const auto font = qzr::Fonts::semiBold (12.0f);
        const float width = 352.0f;

        const juce::String longName = juce::String::repeatedString ("deep groove ", 12) + "final take.mid";
        const auto shortened = shortenSourceName (longName, font, width);
        ASSERT_TRUE (shortened.startsWith ("..."));
        const auto kept = shortened.substring (3);
        EXPECT_TRUE (longName.endsWith (kept));
        // The width limits the kept end alone; the three dots in front of it are not counted.
        EXPECT_LE (std::ceil (font.getStringWidthFloat (kept)), width);
        // One more character would not have fitted: the cut is the first that fits.
        const auto oneMore = longName.substring (longName.length() - kept.length() - 1);
        EXPECT_GT (std::ceil (font.getStringWidthFloat (oneMore)), width);

        EXPECT_EQ (shortenSourceName ("bass.mid", font, width), "bass.mid");
        // Four characters or fewer are never cut, however narrow the room.
        EXPECT_EQ (shortenSourceName ("WXYZ", font, 1.0f), "WXYZ");
        // A name of five characters still too wide loses one more, and the drawing ellipsises
        // whatever is left.
        EXPECT_EQ (shortenSourceName ("WWWWWWWW", font, 1.0f), "...WWWW");
    }

    TEST (EditorText, TypedSeedTakesTheLeadingNumberClamped)
    {
        struct Case
        {
            const char* text;
            int expected; // 0: no seed
        };
        // Text without leading digits, such as ab, counts as 0 and is raised to 1, while blank
        // text gives no seed. A number too long for an int still ends at 999999.
        const Case cases[] = {
            {"000000", 1},
            {"0", 1},
            {"482913", 482913},
            {" 77 ", 77},
            {"999999", 999999},
            {"1234567", 999999},
            {"99999999999999999999", 999999},
            {"12ab", 12},
            {"ab", 1},
            {"", 0},
            {"   ", 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            const auto seed = typedSeed (c.text);
            // 0 can stand for no seed because the smallest seed returned is 1.
            EXPECT_EQ (seed.value_or (0), c.expected);
        }
    }

    TEST (EditorText, FxBadgeSitsRightOfTheLogoUntilTheAreaEnds)
    {
        struct Case
        {
            int logoWidth, expected;
        };
        // The badge starts 38 pixels after the logo: 300 gives 338 and 324 gives 362. With an area
        // ending at 420 it stops there, so 325 gives 362 and not 363.
        const Case cases[] = {{300, 338}, {324, 362}, {325, 362}, {400, 362}, {0, 38}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.logoWidth);
            EXPECT_EQ (fxBadgeLeft (c.logoWidth, 420), c.expected);
        }
    }
} // namespace
