/*
 * Exercises a lock taken through a file on disk, and the flushing of a written file, against real
 * files in a temporary folder. SetUp only picks the lock path, so a test that needs the file
 * beforehand creates it itself. A lock is let go by destroying its object, so the inner blocks and
 * the optional decide which holders overlap. A failed attempt shows only in isHeld.
 */
#include "processor/RollsFileLock.h"

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace blyx;

namespace
{
    class RollsFileLockTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = test::uniqueTemporaryFolder ("blyx-lock-test");
            ASSERT_TRUE (folder.createDirectory().wasOk());
            lockFile = folder.getChildFile ("rolls.xml.lock");
        }

        void TearDown() override
        {
            folder.deleteRecursively();
        }

        juce::File folder;
        juce::File lockFile;
    };
} // namespace

TEST_F (RollsFileLockTest, ExcludesEveryOtherHolderUntilReleased)
{
    // Two holders in one process must exclude each other as two processes do: two stores in
    // one host are two writers.
    std::optional<RollsFileLock> first;
    first.emplace (lockFile, 0);
    ASSERT_TRUE (first->isHeld());
    EXPECT_TRUE (lockFile.existsAsFile());

    {
        // Both attempts run while first is alive, so neither the 0 nor the 20 may change the
        // answer.
        const RollsFileLock second (lockFile, 0);
        EXPECT_FALSE (second.isHeld());
    }
    {
        const RollsFileLock waiting (lockFile, 20);
        EXPECT_FALSE (waiting.isHeld());
    }

    // The two failed holders are already destroyed, so first is the last thing that could keep
    // third out.
    first.reset();
    const RollsFileLock third (lockFile, 0);
    EXPECT_TRUE (third.isHeld());
}

TEST_F (RollsFileLockTest, ALockFileThatCanOnlyBeReadStillLocks)
{
    ASSERT_TRUE (lockFile.create().wasOk());
    // The file has to exist before it can be marked read-only.
    ASSERT_TRUE (lockFile.setReadOnly (true));
    {
        const RollsFileLock first (lockFile, 0);
        ASSERT_TRUE (first.isHeld());
        const RollsFileLock second (lockFile, 0);
        EXPECT_FALSE (second.isHeld());
    }
    // Windows deletes no read-only file, so the folder would outlive the test.
    EXPECT_TRUE (lockFile.setReadOnly (false));
}

TEST_F (RollsFileLockTest, ALockFileThatCannotBeMadeIsNotHeld)
{
    struct Case
    {
        const char* name;
        juce::File lock;
    };
    // The first path has no parent folder, the second names an existing directory.
    const Case cases[] = {
        {"missing folder", folder.getChildFile ("missing").getChildFile ("rolls.xml.lock")},
        {"a folder in its place", folder},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const RollsFileLock lock (c.lock, 10);
        EXPECT_FALSE (lock.isHeld());
    }
}

TEST_F (RollsFileLockTest, FlushingNeedsAFile)
{
    const auto written = folder.getChildFile ("written.xml");
    ASSERT_TRUE (written.replaceWithText ("<BlyxRolls/>"));
    EXPECT_TRUE (flushFileToDisk (written));
    EXPECT_FALSE (flushFileToDisk (folder.getChildFile ("missing.xml")));
}
