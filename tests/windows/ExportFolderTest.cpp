#include "editor/MidiExport.h"

#include <gtest/gtest.h>

using namespace blyx;

namespace
{
    // Where GetTempPath looks first.
    juce::File usersTemporaryFolder()
    {
        for (const auto* name : {"TMP", "TEMP"})
            if (const juce::File folder (juce::SystemStats::getEnvironmentVariable (name, {})); folder.isDirectory())
                return folder;
        return {};
    }
} // namespace

// Dragged exports are scratch files: on Windows they belong in the user's own temporary folder,
// which no other account can reach.
TEST (ExportFolder, IsInTheUsersTemporaryFolder)
{
    const auto temp = usersTemporaryFolder();
    ASSERT_TRUE (temp.isDirectory());
    const auto expected = temp.getChildFile ("BLYX");
    EXPECT_TRUE (exportFolder().getFullPathName().equalsIgnoreCase (expected.getFullPathName()))
        << exportFolder().getFullPathName() << " is not " << expected.getFullPathName();
}

TEST (ExportFolder, IsMadeOnceAndNeverThroughAFile)
{
    const auto folder = exportFolder();
    // A producer's own exports are left alone; scripts/windows runs this without any.
    if (folder.exists())
        GTEST_SKIP() << folder.getFullPathName() << " exists already";

    ASSERT_TRUE (folder.replaceWithText ("x"));
    EXPECT_FALSE (ensureExportFolder());
    EXPECT_TRUE (folder.existsAsFile());
    ASSERT_TRUE (folder.deleteFile());

    EXPECT_TRUE (ensureExportFolder());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (ensureExportFolder());
    EXPECT_TRUE (folder.deleteRecursively());
}
