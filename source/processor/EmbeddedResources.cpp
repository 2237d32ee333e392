/*
 * Finds files compiled into the program and turns the bass samples among them into a sorted list
 * of sound choices. The list is built once by filtering the resource table by file name, fetching
 * each match and ordering the display names so that numbers sort by value. Its order matters
 * beyond display, since the names are handed out in the same order and an index into one is an
 * index into the other. Resource lookups report failure as a null pointer with a size of 0.
 */
#include "processor/EmbeddedResources.h"

#include "BinaryData.h"

#include <algorithm>

namespace blyx
{
    namespace
    {
        // Accepts ASCII digits only, so comparing two accepted characters also compares their
        // values.
        bool isDecimalDigit (juce::juce_wchar c)
        {
            return c >= '0' && c <= '9';
        }

        // Compares the runs of digits at a and b as numbers and moves both past their runs.
        // Compared as text without leading zeros, so that no run is too long for an integer.
        int compareNumberRuns (juce::String::CharPointerType& a, juce::String::CharPointerType& b)
        {
            // Returns where the significant digits start and how many there are: "007" gives the 7
            // and a count of 1, while "000" gives a count of 0 and so equals "0".
            const auto skipRun = [] (juce::String::CharPointerType& p)
            {
                while (*p == '0')
                    ++p;
                auto start = p;
                int digits = 0;
                while (isDecimalDigit (*p))
                {
                    ++p;
                    ++digits;
                }
                return std::make_pair (start, digits);
            };

            auto [startA, digitsA] = skipRun (a);
            auto [startB, digitsB] = skipRun (b);
            // Without leading zeros the longer run is the larger number: 10 has two digits and 9
            // has one.
            if (digitsA != digitsB)
                return digitsA < digitsB ? -1 : 1;

            // At equal length the first differing digit decides: 128 comes before 131 because 2 is
            // less than 3.
            for (int k = 0; k < digitsA; ++k, ++startA, ++startB)
                if (*startA != *startB)
                    return *startA < *startB ? -1 : 1;
            return 0;
        }

        // Only these names become sound choices; other embedded files, such as drum samples, are
        // passed over.
        bool isBassSample (const juce::String& fileName)
        {
            static const juce::StringArray bassFileNames { "5th Bass.wav", "Deep Bass.wav", "Harmonic Bass.wav",
                                                           "Knock Bass.wav", "Lately Bass.wav", "UKG Bass.wav" };
            return fileName.endsWithIgnoreCase (".wav") && bassFileNames.contains (fileName, true);
        }

        std::vector<EmbeddedSound> buildSoundList()
        {
            std::vector<EmbeddedSound> list;
            for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            {
                const juce::String fileName { juce::CharPointer_UTF8 (BinaryData::originalFilenames[i]) };
                if (! isBassSample (fileName))
                    continue;

                int size = 0;
                const char* data = getNamedResource (BinaryData::namedResourceList[i], size);
                if (data == nullptr || size <= 0)
                    continue;

                // "Deep Bass.wav" becomes "DEEP BASS", the spelling the parameter layout looks up
                // for its default.
                const int dot = fileName.lastIndexOfChar ('.');
                const auto name = (dot < 0 ? fileName : fileName.substring (0, dot)).toUpperCase();
                list.push_back ({ name, data, size });
            }

            std::stable_sort (list.begin(), list.end(), [] (const EmbeddedSound& a, const EmbeddedSound& b)
                              { return naturalLess (a.name, b.name); });

            // "sound" needs at least one choice even in a build without samples.
            if (list.empty())
                list.push_back ({ "NONE", nullptr, 0 });
            return list;
        }
    } // namespace

    // The size is cleared before anything can fail, so a caller never sees a stale length beside a
    // null pointer.
    const char* getNamedResource (const char* resourceName, int& size)
    {
        size = 0;
        if (resourceName == nullptr || *resourceName == 0)
            return nullptr;
        return BinaryData::getNamedResource (resourceName, size);
    }

    const char* findResourceByFileName (const juce::String& fileName, int& size)
    {
        size = 0;
        // The two tables run in parallel: the index that matches an original file name also gives
        // the generated name to fetch by.
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            if (fileName.equalsIgnoreCase (juce::String (juce::CharPointer_UTF8 (BinaryData::originalFilenames[i]))))
                return getNamedResource (BinaryData::namedResourceList[i], size);
        return nullptr;
    }

    const std::vector<EmbeddedSound>& soundList()
    {
        // C++ initialises a local static once even when threads race here, and the vector is const
        // afterwards, so pointers to its entries stay valid.
        static const std::vector<EmbeddedSound> list = buildSoundList();
        return list;
    }

    juce::StringArray soundNames()
    {
        juce::StringArray names;
        for (const auto& sound : soundList())
            names.add (sound.name);
        return names;
    }

    int naturalCompare (const juce::String& a, const juce::String& b)
    {
        // These copies must be named variables, because the character pointers below point into
        // them.
        const auto lowerA = a.toLowerCase();
        const auto lowerB = b.toLowerCase();
        auto i = lowerA.getCharPointer();
        auto j = lowerB.getCharPointer();

        for (;;)
        {
            // A name that is a prefix of the other sorts first: "BASS" before "BASS 2".
            if (i.isEmpty())
                return j.isEmpty() ? 0 : -1;
            if (j.isEmpty())
                return 1;

            const auto x = *i;
            const auto y = *j;
            if (isDecimalDigit (x) && isDecimalDigit (y))
            {
                if (const int order = compareNumberRuns (i, j); order != 0)
                    return order;
                // Both pointers already stand past their digits, so the end checks must run again
                // before the next character is read.
                continue;
            }

            if (x != y)
                return x < y ? -1 : 1;
            ++i;
            ++j;
        }
    }

    bool naturalLess (const juce::String& a, const juce::String& b)
    {
        return naturalCompare (a, b) < 0;
    }
} // namespace blyx
