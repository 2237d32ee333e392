/*
 * Checks two text parsers against tables of input and expected value. The integer parser reads a
 * leading number and clamps it to the int range; the float parser reads a leading number and gives
 * the caller's fallback when the value is not finite. Both skip leading spaces and ignore what
 * follows the number.
 */
#include "generator/TextNumbers.h"

#include <gtest/gtest.h>

#include <climits>

using namespace blyx;

TEST (TextNumbers, IntegersParseLikeAtoiAndSaturate)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        { "42", 42 },
        { "  -17", -17 },
        { "+8", 8 },
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "-", 0 },
        { "2147483647", INT_MAX },
        { "2147483648", INT_MAX },
        { "99999999999999999999999", INT_MAX },
        { "-2147483648", INT_MIN },
        { "-2147483649", INT_MIN },
        { "-99999999999999999999999", INT_MIN },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseIntSaturating (c.text), c.expected);
    }
    // A null pointer reads as 0, like text without a number.
    EXPECT_EQ (parseIntSaturating (nullptr), 0);
}

TEST (TextNumbers, FloatsReadTheirLeadingNumberAndRejectNonFiniteOnes)
{
    struct Case
    {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        { "0.25", 0.25f },
        { " 1.5 ", 1.5f },
        { "+2", 2.0f },
        { "-0.5", -0.5f },
        { "nan", -7.0f },
        { "inf", -7.0f },
        { "-inf", -7.0f },
        { "1e999", -7.0f },
        { "-1e999", -7.0f },
        { "0,5", 0.0f },     // a decimal comma ends the number, whatever the locale
        { "abc", 0.0f },     // no number at all reads as 0, as atof does
        { "", 0.0f },
        { "1.5x", 1.5f },
        { "2.5e-1 beats", 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // No row spells out -7, so that result can come only from the fallback, which keeps a
        // rejected "inf" apart from "abc", which reads as 0.
        EXPECT_EQ (parseFloatOr (c.text, -7.0f), c.expected);
    }
}
