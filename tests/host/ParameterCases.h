#pragma once

#include <cstring>
#include <vector>

namespace blyx::host
{
    // What a host sees of each parameter before anything is changed.
    struct ParameterCase
    {
        const char* id;
        const char* name;
        float defaultValue; // normalised
        const char* defaultText;
    };

    // The instrument's fifteen, in the order a host lists them; "sound" defaults to
    // "DEEP BASS", the second of the six embedded sounds.
    inline const std::vector<ParameterCase>& instrumentParameterCases()
    {
        static const std::vector<ParameterCase> cases {
            { "density", "Density", 0.5f, "50%" },
            { "key", "Key", 0.0f, "C" },
            { "scale", "Scale", 0.0f, "MINOR" },
            { "octaveRange", "Range", 0.5f, "2 OCT" },
            { "baseOctave", "Octave", 0.0f, "C2" },
            { "length", "Length", 0.35f, "35%" },
            { "slide", "Slide", 0.25f, "25%" },
            { "bars", "Bars", 0.5f, "2 BARS" },
            { "swing", "Swing", 0.0f, "0%" },
            { "sound", "Sound", 0.2f, "DEEP BASS" },
            { "volume", "Bass Level", 0.8f, "80%" },
            { "drumLevel", "Drum Level", 0.6f, "60%" },
            { "genre", "Style", 0.0f, "TECH HOUSE" },
            { "vary", "Vary", 0.0f, "0%" },
            { "dragOctave", "Drag Octave", 1.0f, "C5" },
        };
        return cases;
    }

    // BLYX FX keeps the same parameters, in the same order, without the preview's and the
    // drag octave's.
    inline std::vector<ParameterCase> liveParameterCases()
    {
        std::vector<ParameterCase> cases;
        for (const auto& c : instrumentParameterCases())
        {
            const bool instrumentOnly = std::strcmp (c.id, "sound") == 0 || std::strcmp (c.id, "volume") == 0
                                        || std::strcmp (c.id, "drumLevel") == 0 || std::strcmp (c.id, "dragOctave") == 0;
            if (! instrumentOnly)
                cases.push_back (c);
        }
        return cases;
    }
} // namespace blyx::host
