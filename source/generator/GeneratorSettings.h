#pragma once

#include <cstdint>

namespace blyx
{
    // The generator's input; `generate` clamps a copy before use.
    struct GeneratorSettings
    {
        int32_t style = 0;
        float density = 0.5f;
        int32_t key = 0;
        int32_t scale = 0;
        int32_t octaveSpan = 1;
        float slide = 0.0f;
        int32_t bars = 2;
        float swing = 0.0f;
        float length = 0.5f;
        int32_t baseNote = 36;
        int32_t seed = 1;
    };
} // namespace blyx
