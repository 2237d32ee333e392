#pragma once

#include <string>
#include <vector>

namespace blyx
{
    constexpr int numStyles = 6;
    constexpr int numScales = 6;

    // Ascending semitone lists; any index outside the table gives the minor scale.
    const std::vector<int>& scaleIntervals (int index);

    std::string keyName (int index);
    std::string scaleName (int index);
    std::string styleDisplayName (int index);
    std::string styleId (int index);
    int styleIndexFromId (const std::string& id);

    // Octave choices 0..3 stand for base notes 24, 36, 48 and 60.
    int octaveIndexOfBaseNote (int note);
    int baseNoteOfOctave (int index);
} // namespace blyx
