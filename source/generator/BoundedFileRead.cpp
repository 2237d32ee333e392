#include "BoundedFileRead.h"
#include "WindowsApi.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace blyx
{
    namespace
    {
        constexpr size_t readChunkBytes = 64 * 1024;

        FileReadResult refused (FileReadStatus status)
        {
            FileReadResult result;
            result.status = status;
            return result;
        }

        // Reads until the end of what was opened, at most maxBytes + 1 bytes, so that a file
        // which grew past its bound after the size check is caught without reading all of it.
        // readSome returns the bytes it read, 0 at the end, or -1 on an error.
        template <typename ReadSome>
        FileReadResult readToEnd (juce::int64 sizeWhenOpened, juce::int64 minBytes, juce::int64 maxBytes, ReadSome readSome)
        {
            const auto limit = static_cast<uint64_t> (maxBytes) + 1;
            // The size seen at open is only a hint: the file may have changed since.
            auto capacity = std::min<uint64_t> (static_cast<uint64_t> (sizeWhenOpened) + 1, limit);
            capacity = std::max<uint64_t> (capacity, 1);

            FileReadResult result;
            result.data.setSize (static_cast<size_t> (capacity), false);
            uint64_t total = 0;
            while (total < limit)
            {
                if (total == result.data.getSize())
                {
                    const auto grown = std::min<uint64_t> (limit, std::max<uint64_t> (total * 2, total + readChunkBytes));
                    result.data.setSize (static_cast<size_t> (grown), false);
                }
                const auto wanted = static_cast<size_t> (std::min<uint64_t> (result.data.getSize() - total, readChunkBytes));
                const auto got = readSome (static_cast<char*> (result.data.getData()) + total, wanted);
                if (got < 0)
                    return refused (FileReadStatus::unreadable);
                if (got == 0)
                    break;
                total += static_cast<uint64_t> (got);
            }

            if (total > static_cast<uint64_t> (maxBytes))
                return refused (FileReadStatus::tooLarge);
            if (total < static_cast<uint64_t> (minBytes))
                return refused (FileReadStatus::tooSmall);

            result.data.setSize (static_cast<size_t> (total), false);
            result.status = FileReadStatus::ok;
            return result;
        }
    } // namespace

    FileReadResult readBoundedRegularFile (const juce::File& file, juce::int64 minBytes, juce::int64 maxBytes)
    {
        minBytes = std::max<juce::int64> (minBytes, 0);
        // One byte more than the bound is read to see a file that grew, and must stay a size.
        maxBytes = std::clamp<juce::int64> (maxBytes, 0, std::numeric_limits<juce::int64>::max() - 1);

        const auto fullPath = file.getFullPathName();
        if (fullPath.isEmpty())
            return refused (FileReadStatus::missing);

#if JUCE_WINDOWS
        // Backup semantics only lets a folder be opened, so that it is refused as what it is.
        const auto handle = CreateFileW (fullPath.toWideCharPointer(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            const auto error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
                return refused (FileReadStatus::missing);
            if (error == ERROR_PIPE_BUSY)
                return refused (FileReadStatus::notRegularFile);
            return refused (FileReadStatus::unreadable);
        }

        struct HandleCloser
        {
            HANDLE h;
            ~HandleCloser() { CloseHandle (h); }
        } closer{handle};

        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType (handle) != FILE_TYPE_DISK)
            return refused (FileReadStatus::notRegularFile);
        if (! GetFileInformationByHandle (handle, &info))
            return refused (FileReadStatus::unreadable);
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return refused (FileReadStatus::notRegularFile);

        LARGE_INTEGER size{};
        if (! GetFileSizeEx (handle, &size) || size.QuadPart < 0)
            return refused (FileReadStatus::unreadable);
        const auto sizeWhenOpened = static_cast<juce::int64> (size.QuadPart);

        const auto readSome = [handle] (char* destination, size_t wanted) -> juce::int64
        {
            DWORD got = 0;
            if (! ReadFile (handle, destination, static_cast<DWORD> (wanted), &got, nullptr))
                return -1;
            return static_cast<juce::int64> (got);
        };
#else
        // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
        const int fd = ::open (fullPath.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
        {
            if (errno == ENOENT || errno == ENOTDIR)
                return refused (FileReadStatus::missing);
            // A socket cannot be opened at all.
            if (errno == ENXIO)
                return refused (FileReadStatus::notRegularFile);
            return refused (FileReadStatus::unreadable);
        }

        struct DescriptorCloser
        {
            int fd;
            ~DescriptorCloser() { ::close (fd); }
        } closer{fd};

        struct stat info
        {
        };
        if (::fstat (fd, &info) != 0)
            return refused (FileReadStatus::unreadable);
        if (! S_ISREG (info.st_mode))
            return refused (FileReadStatus::notRegularFile);
        const auto sizeWhenOpened = static_cast<juce::int64> (info.st_size);

        const auto readSome = [fd] (char* destination, size_t wanted) -> juce::int64
        {
            for (;;)
            {
                const auto got = ::read (fd, destination, wanted);
                if (got >= 0)
                    return static_cast<juce::int64> (got);
                if (errno != EINTR)
                    return -1;
            }
        };
#endif

        if (sizeWhenOpened < minBytes)
            return refused (FileReadStatus::tooSmall);
        if (sizeWhenOpened > maxBytes)
            return refused (FileReadStatus::tooLarge);

        return readToEnd (sizeWhenOpened, minBytes, maxBytes, readSome);
    }
} // namespace blyx
