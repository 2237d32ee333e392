// The saved-rolls file shared by several processes: the rolls each saves and removes survive the
// others, a lock held elsewhere delays a write but never loses it, and no write goes unlocked.

#include "rolls/RollStore.h"
#include "rolls/RollsFileLock.h"

#include "../processor/ProcessorTestSupport.h"
#include "RollFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern char** environ;

using namespace blyx;

namespace
{
    // The account the other-user cases run a writer as, and the one that left the lock file.
    constexpr uid_t writerAccount = 54321;
    constexpr uid_t otherAccount = 65534;

    using test::rollWithSeed;
    using test::seedsInFile;
    using test::seedsOf;

    // What one writer does, given the first seed of its own range: saves each roll, and after
    // every third save removes the one before it, so that a removal another process undid
    // would show as well as a save it lost.
    void saveAndRemove (RollStore& store, int firstSeed, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            store.add (rollWithSeed (firstSeed + i));
            if (i % 3 == 2)
                store.removeMatching (rollWithSeed (firstSeed + i - 1));
        }
    }

    std::set<int> keptBy (int firstSeed, int count)
    {
        std::set<int> kept;
        for (int i = 0; i < count; ++i)
            if (!(i % 3 == 1 && i + 1 < count))
                kept.insert (firstSeed + i);
        return kept;
    }

    // Writes what is still waiting, for as long as a writer of the other process may hold the lock.
    bool writeEverything (RollStore& store)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (store.hasUnwrittenChanges() && juce::Time::getMillisecondCounter() < deadline)
        {
            store.retryUnwrittenChanges();
            juce::Thread::sleep (3);
        }
        return !store.hasUnwrittenChanges();
    }

    bool waitForFile (const juce::File& file, int timeoutMilliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
        while (!file.exists())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::sleep (1);
        }
        return true;
    }

    std::string setting (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? value : "";
    }

    // Another instance of the program: this test binary again, running only the writer below,
    // optionally as another account. Everything the child needs is built before the fork, which
    // then runs only calls that are safe in a child of a threaded process.
    pid_t startWriter (const std::map<std::string, std::string>& settings, std::optional<uid_t> account = std::nullopt)
    {
        const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        std::vector<std::string> arguments{executable,
                                           "--gtest_filter=RollStoreWriter.DISABLED_SavesAndRemoves",
                                           "--gtest_also_run_disabled_tests",
                                           "--gtest_brief=1"};
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            if (settings.count (text.substr (0, text.find ('='))) == 0)
                environment.push_back (text);
        }
        for (const auto& [name, value] : settings)
            environment.push_back (name + "=" + value);

        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        const pid_t pid = ::fork();
        if (pid == 0)
        {
            if (account.has_value() && (::setgroups (0, nullptr) != 0 || ::setresgid (*account, *account, *account) != 0 || ::setresuid (*account, *account, *account) != 0))
                ::_exit (126);
            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }
        return pid;
    }

    // The child's exit code, or -1 when it did not finish in time (it is then killed).
    int waitForExit (pid_t pid, int timeoutMilliseconds = 20000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
        for (;;)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                return -1;
            }
            juce::Thread::sleep (2);
        }
    }

    // A process that holds the lock until it is told to let go: a writer stuck mid-write, or
    // one that a debugger stopped. It runs only system calls between fork and exit.
    class LockHolder
    {
    public:
        explicit LockHolder (const juce::File& lockFile)
        {
            const auto path = lockFile.getFullPathName().toStdString();
            int held[2] = {-1, -1};
            int release[2] = {-1, -1};
            if (::pipe2 (held, O_CLOEXEC) != 0 || ::pipe2 (release, O_CLOEXEC) != 0)
                return;

            pid = ::fork();
            if (pid == 0)
            {
                ::close (held[0]);
                ::close (release[1]);
                const int fd = ::open (path.c_str(), O_RDWR | O_CREAT, 0600);
                const char ok = (fd >= 0 && ::flock (fd, LOCK_EX) == 0) ? 1 : 0;
                (void) ::write (held[1], &ok, 1);
                char ignored = 0;
                (void) ::read (release[0], &ignored, 1); // returns once the parent closes its end
                ::_exit (0);
            }

            ::close (held[1]);
            ::close (release[0]);
            releaseEnd = release[1];
            char ok = 0;
            holding = pid > 0 && ::read (held[0], &ok, 1) == 1 && ok == 1;
            ::close (held[0]);
        }

        ~LockHolder() { letGo(); }

        // As a debugger or the scheduler would: the holder keeps the lock and does nothing.
        void stop() const
        {
            if (pid > 0)
                ::kill (pid, SIGSTOP);
        }

        void resume() const
        {
            if (pid > 0)
                ::kill (pid, SIGCONT);
        }

        void letGo()
        {
            if (releaseEnd >= 0)
                ::close (releaseEnd);
            releaseEnd = -1;
            if (pid > 0)
                waitForExit (pid);
            pid = -1;
        }

        bool holding = false;

    private:
        pid_t pid = -1;
        int releaseEnd = -1;
    };

    class RollStoreSharingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = test::uniqueTemporaryFolder ("blyx-rolls-sharing");
            ASSERT_TRUE (folder.createDirectory().wasOk());
            file = folder.getChildFile ("Valdoran").getChildFile ("BLYX").getChildFile ("rolls.xml");
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            lockFile = file.getSiblingFile ("rolls.xml.lock");
        }

        void TearDown() override
        {
            folder.deleteRecursively();
        }

        std::map<std::string, std::string> writerSettings (int firstSeed, int count, const char* expect) const
        {
            return {{"BLYX_ROLLS_FILE", file.getFullPathName().toStdString()},
                    {"BLYX_ROLLS_FIRST", std::to_string (firstSeed)},
                    {"BLYX_ROLLS_COUNT", std::to_string (count)},
                    {"BLYX_ROLLS_EXPECT", expect},
                    {"BLYX_ROLLS_READY", folder.getChildFile ("ready").getFullPathName().toStdString()},
                    {"BLYX_ROLLS_START", folder.getChildFile ("start").getFullPathName().toStdString()},
                    {"HOME", folder.getFullPathName().toStdString()}};
        }

        // Lets the other account write where the store and the writer's signals live.
        void handFolderTo (uid_t account) const
        {
            for (auto f = file.getParentDirectory(); f != folder.getParentDirectory(); f = f.getParentDirectory())
                ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), account, account), 0);
        }

        void makeLockFileOf (uid_t owner, mode_t mode) const
        {
            ASSERT_TRUE (lockFile.create().wasOk());
            ASSERT_EQ (::chown (lockFile.getFullPathName().toRawUTF8(), owner, owner), 0);
            ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), mode), 0);
        }

        juce::Array<juce::File> journals() const
        {
            return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "rolls.xml.journal-*");
        }

        // The next store to hold the lock folds every journal into the file: it lists exactly
        // `expected`, as the file then does, and leaves no journal behind.
        void expectTheNextStoreListsExactly (const std::set<int>& expected) const
        {
            const RollStore next (file);
            const auto listed = seedsOf (next.saved);
            EXPECT_EQ (listed.size(), expected.size());
            EXPECT_EQ (std::set<int> (listed.begin(), listed.end()), expected);
            EXPECT_EQ (seedsInFile (file), listed);
            EXPECT_TRUE (journals().isEmpty());
        }

        juce::File folder;
        juce::File file;
        juce::File lockFile;
    };
} // namespace

// Not a test of its own: the other process that the tests below start.
TEST (RollStoreWriter, DISABLED_SavesAndRemoves)
{
    ASSERT_TRUE (juce::File::isAbsolutePath (setting ("BLYX_ROLLS_FILE")));
    const juce::File file (setting ("BLYX_ROLLS_FILE"));
    const int firstSeed = std::atoi (setting ("BLYX_ROLLS_FIRST").c_str());
    const int count = std::atoi (setting ("BLYX_ROLLS_COUNT").c_str());

    RollStore store (file);
    const auto loaded = seedsOf (store.saved);
    ASSERT_TRUE (juce::File (setting ("BLYX_ROLLS_READY")).create().wasOk());
    ASSERT_TRUE (waitForFile (juce::File (setting ("BLYX_ROLLS_START")), 5000));

    saveAndRemove (store, firstSeed, count);

    if (setting ("BLYX_ROLLS_EXPECT") == "lockedOut")
    {
        // No lock to be had: every change is shown, and kept for a later write.
        auto expected = keptBy (firstSeed, count);
        expected.insert (loaded.begin(), loaded.end());
        const auto shown = seedsOf (store.saved);
        EXPECT_EQ (std::set<int> (shown.begin(), shown.end()), expected);
        EXPECT_TRUE (store.hasUnwrittenChanges());
        store.retryUnwrittenChanges();
        EXPECT_TRUE (store.hasUnwrittenChanges());
    }
    else if (setting ("BLYX_ROLLS_EXPECT") == "closesLocked")
    {
        // The store ends with its changes unwritten: closing must keep them.
        EXPECT_TRUE (store.hasUnwrittenChanges());
    }
    else if (setting ("BLYX_ROLLS_EXPECT") != "closes") // "closes" ends as it stands
    {
        EXPECT_TRUE (writeEverything (store));
    }
}

TEST_F (RollStoreSharingTest, TwoProcessesKeepEveryRollTheOtherSavesAndRemoves)
{
    struct Case
    {
        const char* name;
        bool otherAccountsLockFile; // a lock file this user can only read, left by another account
    };
    const Case cases[] = {
        {"one user", false},
        {"lock file of another user", true},
    };
    constexpr int count = 45;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::optional<uid_t> account;
        if (c.otherAccountsLockFile)
        {
            if (::geteuid() != 0)
            {
                std::cout << "(not run: making another user's lock file needs root)\n";
                continue;
            }
            account = writerAccount;
            makeLockFileOf (otherAccount, 0644);
            handFolderTo (writerAccount);
        }

        RollStore store (file);
        const pid_t writer = startWriter (writerSettings (1000, count, "written"), account);
        ASSERT_GT (writer, 0);
        ASSERT_TRUE (waitForFile (folder.getChildFile ("ready"), 10000));
        ASSERT_TRUE (folder.getChildFile ("start").create().wasOk());

        saveAndRemove (store, 1, count);
        EXPECT_TRUE (writeEverything (store));
        EXPECT_EQ (waitForExit (writer), 0);

        auto expected = keptBy (1, count);
        expected.merge (keptBy (1000, count));
        const auto onDisk = seedsInFile (file);
        EXPECT_EQ (onDisk.size(), expected.size());
        EXPECT_EQ (std::set<int> (onDisk.begin(), onDisk.end()), expected);

        file.getParentDirectory().deleteRecursively();
        folder.getChildFile ("ready").deleteFile();
        folder.getChildFile ("start").deleteFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    }
}

TEST_F (RollStoreSharingTest, ALockThatCannotBeTakenNeverLetsAWriteThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's file";

    // A lock file the writer may not even open: it must neither write unlocked nor drop the rolls.
    ASSERT_TRUE (file.replaceWithText ("<BlyxRolls version=\"1\"><Roll seed=\"5\"/></BlyxRolls>"));
    const auto before = file.loadFileAsString();
    makeLockFileOf (otherAccount, 0600);
    handFolderTo (writerAccount);

    const pid_t writer = startWriter (writerSettings (1000, 6, "lockedOut"), writerAccount);
    ASSERT_GT (writer, 0);
    ASSERT_TRUE (waitForFile (folder.getChildFile ("ready"), 10000));
    ASSERT_TRUE (folder.getChildFile ("start").create().wasOk());
    EXPECT_EQ (waitForExit (writer), 0);

    // The writer's rolls wait in a journal of its own beside the untouched file and the lock.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 3);
    EXPECT_EQ (journals().size(), 1);

    // Whoever next holds the lock (here root, who may open that lock file) brings them in.
    auto expected = keptBy (1000, 6);
    expected.insert (5);
    expectTheNextStoreListsExactly (expected);
}

TEST_F (RollStoreSharingTest, AStuckLockHolderDelaysSavesWithoutLosingThem)
{
    RollStore store (file);
    store.add (rollWithSeed (1));
    ASSERT_EQ (seedsInFile (file), std::vector<int>{1});
    int changes = 0;
    store.onChange = [&changes]
    { ++changes; };

    LockHolder holder (lockFile);
    ASSERT_TRUE (holder.holding);

    // The old store waited two seconds for every save here; now each waits only briefly.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (int seed = 2; seed <= 6; ++seed)
        store.add (rollWithSeed (seed));
    store.removeMatching (rollWithSeed (1));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);

    EXPECT_EQ (seedsOf (store.saved), (std::vector<int>{6, 5, 4, 3, 2}));
    EXPECT_EQ (changes, 6);
    EXPECT_TRUE (store.hasUnwrittenChanges());
    EXPECT_EQ (seedsInFile (file), std::vector<int>{1});

    // Nothing comes through while the holder stays, however often the timer tries.
    test::pumpMessagesFor (600);
    EXPECT_EQ (seedsInFile (file), std::vector<int>{1});

    holder.letGo();
    EXPECT_TRUE (test::pumpMessagesUntil ([this]
                                          { return seedsInFile (file) == std::vector<int>{6, 5, 4, 3, 2}; },
                                          3000));
    EXPECT_FALSE (store.hasUnwrittenChanges());
    EXPECT_EQ (seedsOf (store.saved), (std::vector<int>{6, 5, 4, 3, 2}));
    EXPECT_EQ (changes, 6);
}

TEST_F (RollStoreSharingTest, AStoreClosedWhileTheLockIsHeldWritesItsSavesOnTheWayOut)
{
    {
        RollStore store (file);
        LockHolder holder (lockFile);
        ASSERT_TRUE (holder.holding);
        store.add (rollWithSeed (7));
        ASSERT_TRUE (store.hasUnwrittenChanges());
        holder.letGo();
    }
    EXPECT_EQ (seedsInFile (file), std::vector<int>{7});
}

TEST_F (RollStoreSharingTest, LeftoverTemporaryFilesAreRemovedByTheNextStore)
{
    struct Case
    {
        const char* name;
        int ageSeconds;
        bool removed;
    };
    const Case cases[] = {
        {"rolls_temp1a2b3c4d.xml", 120, true},
        {"rolls_tempffffffff_2.xml", 3600, true},
        {"rolls_temp7.xml", 61, true},
        {"rolls_temp5e5e5e5e.xml", 10, false}, // may be a write in progress
        {"rolls_tempnotes.xml", 120, false},
        {"rolls_temp.xml", 120, false},
        {"rolls_temp1a2b.txt", 120, false},
        {"other_temp1a2b.xml", 120, false},
        {"rolls.xml.unreadable-1700000000000", 120, false},
    };
    ASSERT_TRUE (file.replaceWithText ("<BlyxRolls version=\"1\"><Roll seed=\"5\"/></BlyxRolls>"));
    const auto now = juce::Time::getCurrentTime();
    for (const auto& c : cases)
    {
        const auto f = file.getSiblingFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("<BlyxRolls version=\"1\"><Roll seed=\"9\"/>"));
        ASSERT_TRUE (f.setLastModificationTime (now - juce::RelativeTime::seconds (c.ageSeconds)));
    }

    // With the lock held elsewhere the files stay until this store next holds it.
    std::optional<RollsFileLock> otherWriter;
    otherWriter.emplace (lockFile, 0);
    ASSERT_TRUE (otherWriter->isHeld());
    RollStore store (file);
    for (const auto& c : cases)
        EXPECT_TRUE (file.getSiblingFile (c.name).exists()) << c.name;
    otherWriter.reset();

    store.add (rollWithSeed (6));
    for (const auto& c : cases)
        EXPECT_EQ (file.getSiblingFile (c.name).exists(), !c.removed) << c.name;
    EXPECT_EQ (seedsInFile (file), (std::vector<int>{6, 5}));

    // Once the next store opens the folder with the lock free.
    const auto again = file.getSiblingFile ("rolls_temp3c3c3c3c.xml");
    ASSERT_TRUE (again.replaceWithText ("<BlyxRolls"));
    ASSERT_TRUE (again.setLastModificationTime (now - juce::RelativeTime::minutes (5)));
    const RollStore next (file);
    EXPECT_FALSE (again.exists());
    EXPECT_EQ (seedsOf (next.saved), (std::vector<int>{6, 5}));
}

TEST_F (RollStoreSharingTest, SavesOfAStoreClosedBehindAStoppedHolderReachTheNextStore)
{
    struct Case
    {
        const char* name;
        std::vector<int> firstSeeds; // one writer per entry, one after the other
        int count;
    };
    const Case cases[] = {
        {"one writer", {1000}, 20},
        {"two writers, in turn", {1000, 2000}, 35},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithText ("<BlyxRolls version=\"1\"><Roll seed=\"5\"/></BlyxRolls>"));

        LockHolder holder (lockFile);
        ASSERT_TRUE (holder.holding);
        holder.stop();

        std::set<int> expected{5};
        for (const int firstSeed : c.firstSeeds)
        {
            const pid_t writer = startWriter (writerSettings (firstSeed, c.count, "closesLocked"));
            ASSERT_GT (writer, 0);
            ASSERT_TRUE (waitForFile (folder.getChildFile ("ready"), 10000));
            ASSERT_TRUE (folder.getChildFile ("start").create().wasOk());
            EXPECT_EQ (waitForExit (writer), 0);
            folder.getChildFile ("ready").deleteFile();
            folder.getChildFile ("start").deleteFile();
            expected.merge (keptBy (firstSeed, c.count));
        }

        // Nothing was written past the holder; what was kept is this user's alone.
        EXPECT_EQ (seedsInFile (file), std::vector<int>{5});
        const auto kept = journals();
        EXPECT_EQ (kept.size(), static_cast<int> (c.firstSeeds.size()));
        for (const auto& journal : kept)
        {
            struct stat info
            {
            };
            ASSERT_EQ (::stat (journal.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ (info.st_mode & 0777, 0600u) << journal.getFileName();
        }

        holder.resume();
        holder.letGo();
        expectTheNextStoreListsExactly (expected);

        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    }
}

// A race more than a case: several stores close around the moment a stopped holder lets go, so
// that some write the file, replaying journals, while others are still writing theirs. The
// delays only vary where the release falls; scripts/test runs this in a bounded loop.
TEST_F (RollStoreSharingTest, StressManyStoresClosingAsAStoppedHolderLetsGoKeepEveryRoll)
{
    constexpr int writers = 4;
    constexpr int count = 24;
    const int releaseDelaysMs[] = {0, 150, 600, 1500};

    for (const int delay : releaseDelaysMs)
    {
        SCOPED_TRACE ("released after " + std::to_string (delay) + " ms");
        ASSERT_TRUE (file.replaceWithText ("<BlyxRolls version=\"1\"><Roll seed=\"5\"/></BlyxRolls>"));
        LockHolder holder (lockFile);
        ASSERT_TRUE (holder.holding);
        holder.stop();

        std::set<int> expected{5};
        std::vector<pid_t> started;
        for (int w = 0; w < writers; ++w)
        {
            const int firstSeed = 1000 * (w + 1);
            auto settings = writerSettings (firstSeed, count, "closes");
            settings["BLYX_ROLLS_READY"] = folder.getChildFile ("ready-" + juce::String (w)).getFullPathName().toStdString();
            started.push_back (startWriter (settings));
            ASSERT_GT (started.back(), 0);
            expected.merge (keptBy (firstSeed, count));
        }
        for (int w = 0; w < writers; ++w)
            ASSERT_TRUE (waitForFile (folder.getChildFile ("ready-" + juce::String (w)), 10000));
        ASSERT_TRUE (folder.getChildFile ("start").create().wasOk());

        juce::Thread::sleep (delay);
        holder.resume();
        holder.letGo();
        for (const auto pid : started)
            EXPECT_EQ (waitForExit (pid), 0);
        expectTheNextStoreListsExactly (expected);

        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        for (int w = 0; w < writers; ++w)
            folder.getChildFile ("ready-" + juce::String (w)).deleteFile();
        folder.getChildFile ("start").deleteFile();
    }
}
