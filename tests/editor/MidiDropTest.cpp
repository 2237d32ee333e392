/*
 * Checks which dropped paths are taken in as MIDI files, and that the program's own exports are
 * turned away wherever they may have gone. The tables feed absolute, relative and oddly spelt
 * paths to the path rules and compare the answers. Where a test asks for an export folder it sets
 * up test::ExportPlaces first, because the expected paths are built from the folders found at that
 * moment.
 */
#include "editor/MidiDrop.h"
#include "editor/MidiExport.h"

#include "MidiExportTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using namespace blyx;

    TEST (MidiDrop, TakesMidiNamesInAnyCaseOutsideTheExportFolder)
    {
        test::ExportPlaces places;
        // The files named under this folder are not created, so the answers rest on the path text:
        // its ending and its place.
        const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("drop-test");
        const auto exports = exportFolder();

        struct Case
        {
            juce::String path;
            bool expected;
        };
        // "bass.mid.bak" fails because its last extension is .bak, and "deeper/inside.mid" because
        // the refusal covers subfolders too. Relative paths are refused even with the right
        // extension.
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
        test::ExportPlaces places;
        const auto exports = exportFolder().getFullPathName();
        // On macOS /tmp and /var are links into /private, so one folder can turn up under two
        // spellings and both must match.
        EXPECT_TRUE (isInExportFolder ("/private" + exports + "/BLYX C minor 1bar 7.mid"));
        // With an x after the folder's name this is a sibling, not a child. Comparing the start of
        // the text without a separator would match it.
        EXPECT_FALSE (isInExportFolder ("/private" + exports + "x/clip.mid"));
    }

    // Whichever place the exports went to, and whichever is in use now, none is taken back in.
    TEST (MidiDrop, EveryFolderAnExportMayGoToIsRefused)
    {
        test::ExportPlaces places;
        const auto runtime = places.scratch.folder.getChildFile ("run");
        ASSERT_TRUE (runtime.createDirectory());
        test::ScopedEnvironment env ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8());
        const auto cacheFolder = places.cacheFolder();
        const auto candidates = exportFolderCandidates();

        struct Case
        {
            juce::File folder;
            bool refused;
        };
        // The folders above a candidate stay open for drops, so a MIDI file lying directly in the
        // temporary or cache folder is still accepted.
        const Case cases[] = {
            {runtime.getChildFile ("BLYX"), true}, // the runtime folder is open to others, so not in use
            {places.temporaryFolder(), true},
            {cacheFolder, true},
            {runtime, false},
            {places.temp, false},
            {cacheFolder.getParentDirectory(), false},
            {places.temp.getChildFile ("BLYX-" + juce::String ((juce::int64)::geteuid()) + "x"), false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.folder.getFullPathName());
            EXPECT_EQ (candidates.contains (c.folder), c.refused);
            EXPECT_EQ (isDroppableMidiFile (c.folder.getChildFile ("BLYX C minor 1bar 7.mid").getFullPathName()), ! c.refused);
            EXPECT_EQ (isInExportFolder (c.folder.getChildFile ("deeper/inside.mid").getFullPathName()), c.refused);
        }
    }

    TEST (MidiDrop, StripsOnlyAnExactPrivatePrefix)
    {
        struct Case
        {
            const char* path;
            const char* expected;
        };
        // The prefix goes when a slash follows it, and that slash stays. "/privatevar/t" merely
        // begins with the same letters.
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
