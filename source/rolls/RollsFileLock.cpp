#include "rolls/RollsFileLock.h"

#include "generator/WindowsApi.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace blyx
{
    namespace
    {
        // Short enough that a waiting message thread is not noticed, long enough that a writer
        // which holds the lock for one write is usually waited out.
        constexpr int pollIntervalMs = 2;

        template <typename Attempt>
        bool retryUntil (int waitMilliseconds, Attempt attempt)
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitMilliseconds;
            for (;;)
            {
                const auto outcome = attempt();
                if (outcome.has_value())
                    return *outcome;
                if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                    return false;
                juce::Thread::sleep (pollIntervalMs);
            }
        }
    } // namespace

#if JUCE_WINDOWS
    RollsFileLock::RollsFileLock (const juce::File& lockFile, int waitMilliseconds)
    {
        const auto open = [&lockFile] (DWORD access)
        {
            return CreateFileW (lockFile.getFullPathName().toWideCharPointer(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        };

        // LockFileEx needs only read access, so a lock file that was left read-only still locks.
        auto h = open (GENERIC_READ | GENERIC_WRITE);
        if (h == INVALID_HANDLE_VALUE)
            h = open (GENERIC_READ);
        if (h == INVALID_HANDLE_VALUE)
            return;
        handle = reinterpret_cast<std::intptr_t> (h);

        held = retryUntil (waitMilliseconds, [h]() -> std::optional<bool>
                           {
                               OVERLAPPED start {};
                               if (LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start))
                                   return true;
                               if (GetLastError() == ERROR_LOCK_VIOLATION)
                                   return std::nullopt;
                               return false; });
    }

    RollsFileLock::~RollsFileLock()
    {
        if (handle == -1)
            return;
        const auto h = reinterpret_cast<HANDLE> (handle);
        if (held)
        {
            OVERLAPPED start{};
            UnlockFileEx (h, 0, 1, 0, &start);
        }
        CloseHandle (h);
    }

    bool flushFileToDisk (const juce::File& file)
    {
        const auto h = CreateFileW (file.getFullPathName().toWideCharPointer(),
                                    GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr,
                                    OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const bool flushed = FlushFileBuffers (h) != 0;
        CloseHandle (h);
        return flushed;
    }

    bool writePrivateFileAtomically (const juce::File& temporary, const juce::File& target, const void* data, size_t size)
    {
        // Not shared while it is written; the user's application-data folder already keeps
        // other accounts out, as the mode does on POSIX.
        const auto temporaryPath = temporary.getFullPathName();
        const auto h = CreateFileW (temporaryPath.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;

        bool complete = true;
        auto* bytes = static_cast<const char*> (data);
        while (complete && size > 0)
        {
            const auto chunk = static_cast<DWORD> (std::min<size_t> (size, 1u << 20));
            DWORD written = 0;
            complete = WriteFile (h, bytes, chunk, &written, nullptr) != 0 && written > 0;
            bytes += written;
            size -= written;
        }
        complete = complete && FlushFileBuffers (h) != 0;
        CloseHandle (h);

        // Without MOVEFILE_REPLACE_EXISTING the move never replaces another file.
        complete = complete && MoveFileExW (temporaryPath.toWideCharPointer(), target.getFullPathName().toWideCharPointer(), MOVEFILE_WRITE_THROUGH) != 0;
        if (! complete)
            DeleteFileW (temporaryPath.toWideCharPointer());
        return complete;
    }
#else
    RollsFileLock::RollsFileLock (const juce::File& lockFile, int waitMilliseconds)
    {
        const auto path = lockFile.getFullPathName();

        // Only this user may open a lock file we create: anyone who can open it can hold it.
        int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

        // flock needs no write access, so a lock file this user can only read (one another
        // account left behind) still gives a real lock.
        if (fd < 0 && errno == EACCES)
            fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        handle = fd;

        // flock rather than fcntl: fcntl locks belong to the process, so two stores in one host
        // would not exclude each other, and closing any descriptor of the file would drop them.
        held = retryUntil (waitMilliseconds, [fd]() -> std::optional<bool>
                           {
                               if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                                   return true;
                               if (errno == EWOULDBLOCK || errno == EINTR)
                                   return std::nullopt;
                               return false; });
    }

    RollsFileLock::~RollsFileLock()
    {
        // Closing the only descriptor of this open file releases its lock.
        if (handle != -1)
            ::close (static_cast<int> (handle));
    }

    bool flushFileToDisk (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int result = 0;
        do
            result = ::fsync (fd);
        while (result != 0 && errno == EINTR);
        ::close (fd);
        return result == 0;
    }
    bool writePrivateFileAtomically (const juce::File& temporary, const juce::File& target, const void* data, size_t size)
    {
        const auto temporaryPath = temporary.getFullPathName();
        const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;

        // Exactly 0600 whatever the umask: the journal holds this user's unsaved work.
        bool complete = ::fchmod (fd, 0600) == 0;
        auto* bytes = static_cast<const char*> (data);
        while (complete && size > 0)
        {
            const auto written = ::write (fd, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            complete = written > 0;
            if (complete)
            {
                bytes += written;
                size -= static_cast<size_t> (written);
            }
        }
        int synced = -1;
        if (complete)
        {
            do
                synced = ::fsync (fd);
            while (synced != 0 && errno == EINTR);
        }
        complete = complete && synced == 0;
        complete = (::close (fd) == 0) && complete;

        complete = complete && ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
        if (! complete)
        {
            ::unlink (temporaryPath.toRawUTF8());
            return false;
        }

        // The rename itself reaches the disk only with the folder.
        flushFileToDisk (target.getParentDirectory());
        return true;
    }
#endif
} // namespace blyx
