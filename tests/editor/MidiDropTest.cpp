/*
 * Checks which dropped paths are accepted as MIDI files and how paths inside the export folder are
 * recognised. The decisions rest on the path's text: these tests create no files. Refusing the
 * export folder keeps the program's own exports from being dropped back in, and stripping a
 * leading /private lets both spellings of one folder compare equal.
 */
#include "editor/MidiDrop.h"
#include "editor/MidiExport.h"

#include <gtest/gtest.h>

namespace
{
    using namespace blyx;

    TEST (MidiDrop, TakesMidiNamesInAnyCaseOutsideTheExportFolder)
    {
        const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("drop-test");
        const auto exports = exportFolder();

        struct Case
        {
            juce::String path;
            bool expected;
        };
        // The last extension decides, so bass.mid.bak is refused. Relative paths are refused even
        // with a MIDI extension, and the export folder is excluded at any depth.
        const Case cases[] = {
            {elsewhere.getChildFile ("Bass.MID").getFullPathName(), true},
            {elsewhere.getChildFile ("loop.Midi").getFullPathName(), true},
            {elsewhere.getChildFile ("bass.mid.bak").getFullPathName(), false},
            {elsewhere.getChildFile ("bass.mi").getFullPathName(), false},
            {elsewhere.getChildFile ("drums.wav").getFullPathName(), false},
            {exports.getChildFile ("BLYX C minor 1bar 7.mid").getFullPathName(), false},
            {exports.getChildFile ("deeper/inside.mid").getFullPathName(), false},
            {"relative/bass.mid", false},
            {"bass.mid", false},
            {"", false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.path);
            EXPECT_EQ (isDroppableMidiFile (c.path), c.expected);
        }
    }

    TEST (MidiDrop, ExportFolderSpelledWithAPrivatePrefixIsStillTheExportFolder)
    {
        const auto exports = exportFolder().getFullPathName();
        EXPECT_TRUE (isInExportFolder ("/private" + exports + "/BLYX C minor 1bar 7.mid"));
        // The extra x names a sibling folder whose path merely begins with the same text, so a
        // bare prefix comparison would wrongly match it.
        EXPECT_FALSE (isInExportFolder ("/private" + exports + "x/clip.mid"));
    }

    TEST (MidiDrop, StripsOnlyAnExactPrivatePrefix)
    {
        struct Case
        {
            const char* path;
            const char* expected;
        };
        // The prefix must match in case and be followed by a slash, which stays in the result:
        // /private/ becomes / rather than an empty string.
        const Case cases[] = {
            {"/private/var/t", "/var/t"},
            {"/privatevar/t", "/privatevar/t"},
            {"/Private/var/t", "/Private/var/t"},
            {"", ""},
            {"/private/", "/"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.path);
            EXPECT_EQ (stripPrivatePrefix (c.path), juce::String (c.expected));
        }
    }
} // namespace
