/*
 * Exercises a scoped file lock, a flush to disk and a private atomic write against real files. The
 * fixture gives each test its own temporary folder and removes it afterwards. A lock is taken by
 * its constructor and given up by its destructor, so the tests control who holds it through block
 * scopes and an optional. A failed attempt shows up as a false result, which the tests read from
 * isHeld() or the return value.
 */
#include "rolls/RollsFileLock.h"

#include "../processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace blyx;

namespace
{
    class RollsFileLockTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = test::uniqueTemporaryFolder ("blyx-lock-test");
            // A fatal failure here makes GoogleTest skip the test body, so no test runs without
            // its folder.
            ASSERT_TRUE (folder.createDirectory().wasOk());
            // This only names the path. The first test relies on the lock's constructor to create
            // the file.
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
    // The optional lets reset() end this lock's life while the test's scope goes on.
    first.emplace (lockFile, 0);
    ASSERT_TRUE (first->isHeld());
    EXPECT_TRUE (lockFile.existsAsFile());

    {
        const RollsFileLock second (lockFile, 0);
        EXPECT_FALSE (second.isHeld());
    }
    {
        // The refused second lock is already destroyed, so this also shows that its destructor did
        // not free the lock first still holds.
        const RollsFileLock waiting (lockFile, 20);
        EXPECT_FALSE (waiting.isHeld());
    }

    first.reset();
    const RollsFileLock third (lockFile, 0);
    EXPECT_TRUE (third.isHeld());
}

TEST_F (RollsFileLockTest, ALockFileThatCanOnlyBeReadStillLocks)
{
    ASSERT_TRUE (lockFile.create().wasOk());
    ASSERT_TRUE (lockFile.setReadOnly (true));
    {
        // The block destroys both locks before the file's mode is changed back.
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

#if ! JUCE_WINDOWS // file modes and links are POSIX's
TEST_F (RollsFileLockTest, APrivateFileIsWholeAndOnlyTheUsersOrNotThereAtAll)
{
    const juce::String text ("<BlyxRollsJournal version=\"1\"/>");
    const auto temporary = folder.getChildFile ("journal.tmp");
    const auto target = folder.getChildFile ("journal");

    // Even a umask that lets everyone read what is created leaves it to this user alone.
    const auto previousMask = ::umask (0);
    // The result is kept and checked only after the umask is restored. The mask belongs to the
    // whole process, and a failing ASSERT returns at once, which would leave it at 0 for later
    // tests.
    const bool written = writePrivateFileAtomically (temporary, target, text.toRawUTF8(), text.getNumBytesAsUTF8());
    ::umask (previousMask);
    ASSERT_TRUE (written);
    EXPECT_EQ (target.loadFileAsString(), text);
    EXPECT_FALSE (temporary.exists());
    struct stat info
    {
    };
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The mask 0777 drops the file type bits. With a umask of 0, a file created as 0666 would stay
    // 0666 and fail here.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    struct Case
    {
        const char* name;
        juce::File temporary;
        juce::File target;
    };
    const auto planted = folder.getChildFile ("planted");
    ASSERT_TRUE (planted.replaceWithText ("someone else's"));
    // A write that followed this link would replace the text in planted.
    ASSERT_TRUE (planted.createSymbolicLink (folder.getChildFile ("link.tmp"), false));
    // The first two cases fail at the temporary. In the third b.tmp can be created, so the failure
    // comes later and the temporary has to be cleaned up.
    const Case failures[] = {
        {"a link where the temporary goes", folder.getChildFile ("link.tmp"), folder.getChildFile ("other")},
        {"no folder for the temporary", folder.getChildFile ("missing").getChildFile ("a.tmp"), folder.getChildFile ("other")},
        {"no folder for the target", folder.getChildFile ("b.tmp"), folder.getChildFile ("missing").getChildFile ("other")},
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (writePrivateFileAtomically (c.temporary, c.target, text.toRawUTF8(), text.getNumBytesAsUTF8()));
        EXPECT_FALSE (c.target.exists());
    }
    EXPECT_EQ (planted.loadFileAsString(), "someone else's");
    // The refused write must leave the link in place, since it did not create it.
    EXPECT_TRUE (folder.getChildFile ("link.tmp").isSymbolicLink());
    EXPECT_FALSE (folder.getChildFile ("b.tmp").exists());
}
#endif
