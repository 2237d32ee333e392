#include "generator/BoundedFileRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace blyx;

namespace
{
    constexpr juce::int64 minBytes = 1;
    constexpr juce::int64 maxBytes = 64;

    const char* nameOf (FileReadStatus status)
    {
        switch (status)
        {
            case FileReadStatus::ok:
                return "ok";
            case FileReadStatus::missing:
                return "missing";
            case FileReadStatus::notRegularFile:
                return "notRegularFile";
            case FileReadStatus::tooSmall:
                return "tooSmall";
            case FileReadStatus::tooLarge:
                return "tooLarge";
            case FileReadStatus::unreadable:
                return "unreadable";
        }
        return "?";
    }

    juce::MemoryBlock bytesOfLength (size_t length)
    {
        juce::MemoryBlock bytes (length);
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char> ('a' + i % 26);
        return bytes;
    }

    struct TemporaryFolder
    {
        juce::File folder = juce::File::createTempFile ("blyx-read");
        TemporaryFolder() { folder.createDirectory(); }
        ~TemporaryFolder() { folder.deleteRecursively(); }

        juce::File withBytes (const char* name, const juce::MemoryBlock& bytes) const
        {
            const auto f = folder.getChildFile (name);
            f.replaceWithData (bytes.getData(), bytes.getSize());
            return f;
        }
    };
} // namespace

TEST (BoundedFileRead, ReadsOnlyARegularFileWithinItsBounds)
{
    TemporaryFolder temp;
    ASSERT_TRUE (temp.folder.isDirectory());

    const auto line = bytesOfLength (40);
    const auto atLimit = bytesOfLength (static_cast<size_t> (maxBytes));
    const auto regular = temp.withBytes ("line.mid", line);
    const auto limit = temp.withBytes ("limit.mid", atLimit);
    const auto over = temp.withBytes ("over.mid", bytesOfLength (static_cast<size_t> (maxBytes + 1)));
    const auto empty = temp.folder.getChildFile ("empty.mid");
    ASSERT_TRUE (empty.create());
    const auto subfolder = temp.folder.getChildFile ("folder.mid");
    ASSERT_TRUE (subfolder.createDirectory());

    struct Case
    {
        juce::File file;
        FileReadStatus status;
        juce::MemoryBlock data; // what an ok read returns
    };
    std::vector<Case> cases = {
        {regular, FileReadStatus::ok, line},
        {limit, FileReadStatus::ok, atLimit},
        {over, FileReadStatus::tooLarge, {}},
        {empty, FileReadStatus::tooSmall, {}},
        {subfolder, FileReadStatus::notRegularFile, {}},
        {temp.folder.getChildFile ("missing.mid"), FileReadStatus::missing, {}},
        {temp.folder.getChildFile ("missing").getChildFile ("x.mid"), FileReadStatus::missing, {}},
        {juce::File(), FileReadStatus::missing, {}},
    };

#if ! JUCE_WINDOWS
    // Named pipes, devices and links any user may make are POSIX's.
    const auto lonePipe = temp.folder.getChildFile ("lone.mid");
    ASSERT_EQ (::mkfifo (lonePipe.getFullPathName().toRawUTF8(), 0600), 0);
    // A pipe with a writer that has written but never closes: reading it to its end would
    // wait for ever.
    const auto fedPipe = temp.folder.getChildFile ("fed.mid");
    ASSERT_EQ (::mkfifo (fedPipe.getFullPathName().toRawUTF8(), 0600), 0);
    const int feeder = ::open (fedPipe.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
    ASSERT_GE (feeder, 0);
    ASSERT_EQ (::write (feeder, line.getData(), line.getSize()), static_cast<ssize_t> (line.getSize()));

    const auto linkToLine = temp.folder.getChildFile ("link.mid");
    ASSERT_TRUE (regular.createSymbolicLink (linkToLine, false));
    const auto linkToZero = temp.folder.getChildFile ("zero.mid");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZero, false));
    const auto dangling = temp.folder.getChildFile ("dangling.mid");
    ASSERT_TRUE (temp.folder.getChildFile ("gone.mid").createSymbolicLink (dangling, false));

    // A sparse file far larger than memory, refused by its size and never read. (Windows would
    // reserve the space.)
    const auto huge = temp.folder.getChildFile ("huge.mid");
    ASSERT_TRUE (huge.create());
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), std::uintmax_t{1} << 36);

    cases.push_back ({huge, FileReadStatus::tooLarge, {}});
    cases.push_back ({lonePipe, FileReadStatus::notRegularFile, {}});
    cases.push_back ({fedPipe, FileReadStatus::notRegularFile, {}});
    cases.push_back ({linkToLine, FileReadStatus::ok, line});
    cases.push_back ({linkToZero, FileReadStatus::notRegularFile, {}});
    cases.push_back ({dangling, FileReadStatus::missing, {}});
    // A link to itself can be opened by no one, not even root.
    const auto loop = temp.folder.getChildFile ("loop.mid");
    ASSERT_TRUE (loop.createSymbolicLink (loop, false));
    cases.push_back ({loop, FileReadStatus::unreadable, {}});
#endif

    // Every read runs on its own thread: one that blocks fails the test instead of hanging it.
    auto reads = std::async (std::launch::async, [&cases]
                             {
                                 std::vector<FileReadResult> results;
                                 for (const auto& c : cases)
                                     results.push_back (readBoundedRegularFile (c.file, minBytes, maxBytes));
                                 return results; });
    const bool returned = reads.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
#if ! JUCE_WINDOWS
    // Should a read block, end the fed pipe and keep playing the writer each pipe waits for
    // until the reads finish, so that a failing test ends instead of hanging.
    ::close (feeder);
    while (! returned && reads.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
        for (const auto& pipe : {lonePipe, fedPipe})
            if (const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
                ::close (writer);
#endif
    const auto results = reads.get();
    EXPECT_TRUE (returned);

    ASSERT_EQ (results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].file.getFullPathName());
        EXPECT_STREQ (nameOf (results[i].status), nameOf (cases[i].status));
        EXPECT_EQ (results[i].data, cases[i].data);
    }
}

TEST (BoundedFileRead, BoundsAreInclusiveAndReadsPastAChunk)
{
    TemporaryFolder temp;
    ASSERT_TRUE (temp.folder.isDirectory());
    // Longer than one read, so the read loop and the buffer's growth are both crossed.
    const auto bytes = bytesOfLength (300 * 1024 + 7);
    const auto file = temp.withBytes ("long.mid", bytes);
    const auto size = static_cast<juce::int64> (bytes.getSize());

    struct Case
    {
        juce::int64 minBytes, maxBytes;
        FileReadStatus status;
    };
    const Case cases[] = {
        {size, size, FileReadStatus::ok},
        {0, size + 1, FileReadStatus::ok},
        {size + 1, size + 2, FileReadStatus::tooSmall},
        {0, size - 1, FileReadStatus::tooLarge},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.minBytes) + ".." + std::to_string (c.maxBytes));
        const auto result = readBoundedRegularFile (file, c.minBytes, c.maxBytes);
        EXPECT_STREQ (nameOf (result.status), nameOf (c.status));
        if (c.status == FileReadStatus::ok)
            EXPECT_EQ (result.data, bytes);
        else
            EXPECT_EQ (result.data.getSize(), 0u);
    }

    const auto empty = temp.folder.getChildFile ("empty.mid");
    ASSERT_TRUE (empty.create());
    const auto emptyRead = readBoundedRegularFile (empty, 0, 16);
    EXPECT_EQ (emptyRead.status, FileReadStatus::ok);
    EXPECT_EQ (emptyRead.data.getSize(), 0u);
}

#if JUCE_LINUX
TEST (BoundedFileRead, AFileLongerThanItsSizeSaidIsTooLarge)
{
    // The kernel's own files report size 0 and then give more: the read itself holds the bound,
    // as it does for a file that grows after it was opened.
    const juce::File maps ("/proc/self/maps");
    EXPECT_EQ (readBoundedRegularFile (maps, 0, 16).status, FileReadStatus::tooLarge);
    const auto whole = readBoundedRegularFile (maps, 0, 1 << 24);
    ASSERT_EQ (whole.status, FileReadStatus::ok);
    EXPECT_GT (whole.data.getSize(), 16u);
}
#endif
