#pragma once

#include <string>

namespace blyx
{
    // Numbers read from text that a user, a host or another build wrote. Like atoi: leading
    // white space, an optional sign, then digits until the first non-digit; no digits give 0.
    // Unlike atoi, a value beyond the int range saturates instead of being undefined.
    int parseIntSaturating (const char* text);
    int parseIntSaturating (const std::string& text);

    // Like atof, but independent of the C locale: the text's leading decimal or exponent number,
    // 0 when there is none. A number that is not finite ("nan", "inf", or beyond the range)
    // gives the fallback, so that it never reaches a parameter.
    float parseFloatOr (const std::string& text, float fallback);

    // The same for values that need double precision, such as times in milliseconds.
    double parseDoubleOr (const std::string& text, double fallback);
} // namespace blyx
