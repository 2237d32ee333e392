/*
 * Helpers that link stored reference data to the generator's types. JSON lines are read from a
 * file and turned into settings and patterns, while describe and digest turn a pattern into
 * readable text and into one number for comparison. The readers and describe share the same order
 * of note fields.
 */
#pragma once

#include "generator/GeneratorSettings.h"
#include "generator/Pattern.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace blyx::test
{
    // Reference cases kept as JSON lines under tests/data.
    inline std::vector<juce::var> readJsonLines (const std::string& fileName)
    {
        // The directory is a macro that the build has to define.
        const juce::File file (juce::String (BLYX_TEST_DATA_DIR) + "/" + fileName);
        std::vector<juce::var> lines;
        juce::StringArray text;
        // A file that cannot be read gives no lines, so the caller gets an empty list and no
        // error.
        file.readLines (text);
        for (const auto& line : text)
            if (line.trim().isNotEmpty())
                lines.push_back (juce::JSON::parse (line));
        return lines;
    }

    // A key absent from the JSON reads as 0, not as the default in GeneratorSettings, so the data
    // has to spell out every field.
    inline GeneratorSettings settingsFromJson (const juce::var& v)
    {
        GeneratorSettings s;
        s.style = static_cast<int> (v["style"]);
        s.density = static_cast<float> (static_cast<double> (v["density"]));
        s.key = static_cast<int> (v["key"]);
        s.scale = static_cast<int> (v["scale"]);
        s.octaveSpan = static_cast<int> (v["octaveSpan"]);
        s.slide = static_cast<float> (static_cast<double> (v["slide"]));
        s.bars = static_cast<int> (v["bars"]);
        s.swing = static_cast<float> (static_cast<double> (v["swing"]));
        s.length = static_cast<float> (static_cast<double> (v["length"]));
        s.baseNote = static_cast<int> (v["baseNote"]);
        s.seed = static_cast<int> (v["seed"]);
        return s;
    }

    inline Pattern patternFromJson (const juce::var& v)
    {
        Pattern p;
        p.bars = static_cast<int> (v["bars"]);
        p.totalTicks = static_cast<int> (v["totalTicks"]);
        p.seed = static_cast<int> (v["seed"]);
        // getArray returns null when notes is absent or not an array, and the pattern then stays
        // without notes.
        if (const auto* notes = v["notes"].getArray())
        {
            for (const auto& n : *notes)
            {
                GeneratedNote g;
                // Notes are stored as plain arrays, so position alone gives the meaning: start,
                // length, pitch, velocity, slide, pinned.
                g.startTick = static_cast<int> (n[0]);
                g.lengthTicks = static_cast<int> (n[1]);
                g.note = static_cast<int> (n[2]);
                g.velocity = static_cast<int> (n[3]);
                g.slide = static_cast<int> (n[4]) != 0;
                g.pinned = static_cast<int> (n[5]) != 0;
                p.notes.push_back (g);
            }
        }
        return p;
    }

    inline std::string describe (const Pattern& p)
    {
        std::string text = "bars " + std::to_string (p.bars) + " total " + std::to_string (p.totalTicks) + " seed "
                           + std::to_string (p.seed) + ":";
        for (const auto& n : p.notes)
            text += " [" + std::to_string (n.startTick) + "," + std::to_string (n.lengthTicks) + ","
                    + std::to_string (n.note) + "," + std::to_string (n.velocity) + "," + std::to_string (n.slide)
                    + "," + std::to_string (n.pinned) + "]";
        return text;
    }

    // FNV-1a over every field, so that any change of a single draw shows.
    inline uint64_t digest (const Pattern& p)
    {
        uint64_t h = 0xcbf29ce484222325ULL;
        auto mix = [&h] (int64_t value)
        {
            // Takes the value's eight bytes from the lowest up. 7680 is 0x1e00, so it feeds 0x00,
            // 0x1e and six zeros. Shifting instead of reading memory keeps the digest the same on
            // any byte order.
            for (int i = 0; i < 8; ++i)
            {
                h ^= static_cast<uint64_t> (value >> (8 * i)) & 0xffu;
                h *= 0x100000001b3ULL;
            }
        };
        // The order of these calls is part of the digest: moving, adding or dropping a field
        // changes the stored constants.
        mix (p.bars);
        mix (p.totalTicks);
        mix (p.seed);
        for (const auto& n : p.notes)
        {
            mix (n.startTick);
            mix (n.lengthTicks);
            mix (n.note);
            mix (n.velocity);
            mix (n.slide ? 1 : 0);
            mix (n.pinned ? 1 : 0);
        }
        return h;
    }
} // namespace blyx::test
