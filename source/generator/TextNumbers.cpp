/*
 * Turns text into numbers with defined results for bad or huge input. Integers are scanned by hand
 * and pinned to the int range, while floating values go through std::from_chars. The float version
 * narrows the double version's result and uses NaN to carry a failure through to its own fallback.
 */
#include "TextNumbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

namespace blyx
{
    namespace
    {
        bool isSpace (char c)
        {
            return c == ' ' || (c >= '\t' && c <= '\r');
        }
    } // namespace

    int parseIntSaturating (const char* text)
    {
        if (text == nullptr)
            return 0;

        const char* p = text;
        while (isSpace (*p))
            ++p;

        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';

        long long value = 0;
        bool saturated = false;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            if (! saturated)
            {
                // Once saturated, digits are still consumed but no longer added, so the long long
                // cannot overflow.
                value = value * 10 + (*p - '0');
                // One above INT_MAX is let through because 2147483648 is valid after a minus sign.
                if (value > static_cast<long long> (INT_MAX) + 1)
                    saturated = true;
            }
        }

        if (negative)
            return saturated || -value < INT_MIN ? INT_MIN : static_cast<int> (-value);
        return saturated || value > INT_MAX ? INT_MAX : static_cast<int> (value);
    }

    int parseIntSaturating (const std::string& text)
    {
        return parseIntSaturating (text.c_str());
    }

    float parseFloatOr (const std::string& text, float fallback)
    {
        // The check follows the narrowing: 1e39 is finite as a double but not as a float.
        const auto f = static_cast<float> (parseDoubleOr (text, std::numeric_limits<double>::quiet_NaN()));
        return std::isfinite (f) ? f : fallback;
    }

    double parseDoubleOr (const std::string& text, double fallback)
    {
        // from_chars ignores the C locale, which a host may have set to a decimal comma.
        const char* begin = text.data();
        const char* const last = text.data() + text.size();
        while (begin != last && isSpace (*begin))
            ++begin;
        // from_chars accepts a leading minus but not a plus.
        if (begin != last && *begin == '+')
            ++begin;

        // Like atof: the longest leading number counts and whatever follows it is ignored.
        double value = 0.0;
        const auto error = std::from_chars (begin, last, value).ec;
        if (error == std::errc::invalid_argument)
            return 0.0;
        if (error != std::errc() || ! std::isfinite (value))
            return fallback;

        return value;
    }
} // namespace blyx
