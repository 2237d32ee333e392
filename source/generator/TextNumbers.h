#pragma once

#include <string>

namespace blyx
{
    // Numbers read from text that a user, a host or another build wrote. Like atoi: leading
    // white space, an optional sign, then digits until the first non-digit; no digits give 0.
    // Unlike atoi, a value beyond the int range saturates instead of being undefined.
    int parseIntSaturating (const char* text);
    int parseIntSaturating (const std::string& text);

    // A decimal float; text that is empty, malformed or not finite ("nan", "inf") gives the
    // fallback.
    float parseFloatOr (const std::string& text, float fallback);

    // The same for values that need double precision, such as times in milliseconds.
    double parseDoubleOr (const std::string& text, double fallback);
} // namespace blyx
