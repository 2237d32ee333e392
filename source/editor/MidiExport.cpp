#include "editor/MidiExport.h"

#include "generator/Tables.h"
#include "generator/HostTiming.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace blyx
{
    namespace
    {
        constexpr int exportTicksPerQuarter = 960;
#if JUCE_WINDOWS
        constexpr size_t exportBufferSize = 32768;
#endif
        constexpr double staleAfterHours = 1.0;
        constexpr juce::int64 cleanUpIntervalMs = 60 * 1000;

        // When the last clear-up ran, by exportClock(); every editor of the process shares the
        // folder, so they share the pace too. 0, long before any clock this runs under, stands
        // for none yet.
        std::atomic<juce::int64> lastCleanUpMs{0};

        // In double precision: a file's time is whatever someone set it to, and must not
        // overflow the difference.
        bool isStale (double lastWriteMs, juce::int64 nowMs)
        {
            return ((double) nowMs - lastWriteMs) * 0.001 / 3600.0 > staleAfterHours;
        }

        juce::MemoryBlock midiFileBytes (const Pattern& pattern, double bpm)
        {
            juce::MidiFile midi;
            midi.setTicksPerQuarterNote (exportTicksPerQuarter);
            midi.addTrack (buildExportSequence (pattern, bpm));

            juce::MemoryOutputStream bytes;
            if (! midi.writeTo (bytes, 1))
                return {};
            return bytes.getMemoryBlock();
        }

#if ! JUCE_WINDOWS
        // Exports that a crash left half written are hidden but still end in ".mid", so that the
        // clear-up takes them once they are old.
        juce::String temporaryNameFor (const juce::String& name)
        {
            return "." + name.upToLastOccurrenceOf (".", false, false) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".mid";
        }

        class ScopedFd
        {
        public:
            ScopedFd() = default;
            explicit ScopedFd (int fdToOwn)
                : fd (fdToOwn)
            {
            }
            ScopedFd (ScopedFd&& other) noexcept
                : fd (std::exchange (other.fd, -1))
            {
            }
            ScopedFd& operator= (ScopedFd&& other) noexcept
            {
                std::swap (fd, other.fd);
                return *this;
            }
            ~ScopedFd()
            {
                if (fd >= 0)
                    ::close (fd);
            }

            int get() const noexcept { return fd; }
            bool isOpen() const noexcept { return fd >= 0; }
            int release() noexcept { return std::exchange (fd, -1); }

        private:
            int fd = -1;
        };

        constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

        ScopedFd openFolder (const juce::String& path)
        {
            return ScopedFd (::open (path.toRawUTF8(), folderFlags));
        }

        // The path without trailing slashes: "link/" would resolve through the link even with
        // O_NOFOLLOW.
        juce::String withoutTrailingSlashes (juce::String path)
        {
            while (path.length() > 1 && path.endsWithChar ('/'))
                path = path.dropLastCharacters (1);
            return path;
        }

        enum class FolderState
        {
            usable,
            absent,
            refused
        };

        // The runtime folder counts only as the XDG rules have it: the user's own real folder
        // with mode 0700.
        juce::String runtimeFolder()
        {
            const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
            if (runtime == nullptr || runtime[0] != '/')
                return {};
            return withoutTrailingSlashes (juce::String::fromUTF8 (runtime));
        }

        ScopedFd openRuntimeFolder (const juce::String& path)
        {
            ScopedFd fd (::open (path.toRawUTF8(), folderFlags | O_NOFOLLOW));
            struct stat info;
            if (! fd.isOpen() || ::fstat (fd.get(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0777) != 0700)
                return {};
            return fd;
        }

        // The XDG rules take a relative path in these variables as not set.
        juce::File cacheBase()
        {
            const char* cache = std::getenv ("XDG_CACHE_HOME");
            if (cache != nullptr && cache[0] == '/')
                return juce::File (withoutTrailingSlashes (juce::String::fromUTF8 (cache)));

            const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
            if (! home.startsWithChar ('/'))
                return {};
            return juce::File (home).getChildFile (".cache");
        }

        // The cache folder is of the user's own choosing, so its path is followed as it stands;
        // whatever part of it is missing is made private, as the XDG rules ask.
        FolderState openCacheBase (const juce::File& base, bool create, ScopedFd& result)
        {
            result = openFolder (base.getFullPathName());
            if (result.isOpen())
                return FolderState::usable;
            if (errno != ENOENT)
                return FolderState::refused;
            if (! create)
                return FolderState::absent; // made on the first export

            juce::Array<juce::File> missing;
            for (auto f = base; ! f.isRoot() && ! f.exists(); f = f.getParentDirectory())
                missing.insert (0, f);
            for (const auto& f : missing)
                if (::mkdir (f.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
                    return FolderState::refused;

            result = openFolder (base.getFullPathName());
            return result.isOpen() ? FolderState::usable : FolderState::refused;
        }

        // Opens `name` inside the folder `parent` as a real folder of this user, never through a
        // link, creating it with mode 0700 first when asked to. Once open and ours it is made
        // private through the descriptor, which nobody can swap. In a folder others may write
        // to, though, one that is open to others is refused rather than taken over: anyone who
        // may rename there could have moved some other folder of the user's to this name.
        FolderState openOwnFolderAt (int parent, const char* name, bool create, bool parentIsShared, ScopedFd& result)
        {
            if (create && ::mkdirat (parent, name, 0700) != 0 && errno != EEXIST)
                return FolderState::refused;

            ScopedFd fd (::openat (parent, name, folderFlags | O_NOFOLLOW));
            if (! fd.isOpen())
                return errno == ENOENT ? FolderState::absent : FolderState::refused;

            struct stat info;
            if (::fstat (fd.get(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
                return FolderState::refused;

            if (parentIsShared && (info.st_mode & 077) != 0)
                return FolderState::refused;

            // The umask may have taken bits from the owner, or an older folder may be open to
            // others. A lookup changes nothing.
            if (create && (info.st_mode & 0777) != 0700 && ::fchmod (fd.get(), 0700) != 0)
                return FolderState::refused;

            result = std::move (fd);
            return FolderState::usable;
        }

        juce::String temporaryFolderName()
        {
            return "BLYX-" + juce::String ((juce::int64)::geteuid());
        }

        // The folders an export may start from, each trusted in its own way.
        enum class Base
        {
            runtime,
            temporary,
            cache
        };

        // One place an export may go: the folder it starts from and the names below it.
        struct Candidate
        {
            Base base;
            juce::File baseFolder;
            juce::StringArray names;

            juce::File folder() const
            {
                auto f = baseFolder;
                for (const auto& name : names)
                    f = f.getChildFile (name);
                return f;
            }
        };

        // In the order they are tried.
        std::vector<Candidate> exportCandidates()
        {
            std::vector<Candidate> candidates;
            if (const auto runtime = runtimeFolder(); runtime.isNotEmpty())
                candidates.push_back ({Base::runtime, juce::File (runtime), {"BLYX"}});
            candidates.push_back ({Base::temporary, juce::File::getSpecialLocation (juce::File::tempDirectory), {temporaryFolderName()}});
            if (const auto base = cacheBase(); base != juce::File())
                candidates.push_back ({Base::cache, base, {"BLYX", "exports"}});
            return candidates;
        }

        FolderState openBase (const Candidate& candidate, bool create, ScopedFd& result)
        {
            const auto path = candidate.baseFolder.getFullPathName();
            switch (candidate.base)
            {
                case Base::runtime:
                    result = openRuntimeFolder (path);
                    break;
                case Base::temporary:
                    result = openFolder (path);
                    break;
                case Base::cache:
                    return openCacheBase (candidate.baseFolder, create, result);
            }
            return result.isOpen() ? FolderState::usable : FolderState::refused;
        }

        // The export folder, held open: `fd` is not open when the folder is not there yet
        // (`create` false) or when no candidate can be had (`path` empty too).
        struct ExportDirectory
        {
            juce::File path;
            ScopedFd fd;
        };

        // Tries the candidates in order, each name below its base opened through the one above.
        // A candidate whose base cannot be had, or with a name on the way that is a link, a file
        // or another user's folder, gives way to the next.
        ExportDirectory findExportDirectory (bool create)
        {
            for (const auto& candidate : exportCandidates())
            {
                ScopedFd fd;
                auto state = openBase (candidate, create, fd);
                for (int i = 0; state == FolderState::usable && i < candidate.names.size(); ++i)
                {
                    const bool parentIsShared = candidate.base == Base::temporary && i == 0;
                    ScopedFd child;
                    state = openOwnFolderAt (fd.get(), candidate.names[i].toRawUTF8(), create, parentIsShared, child);
                    fd = std::move (child);
                }

                if (state != FolderState::refused)
                    return {candidate.folder(), std::move (fd)};
            }
            return {};
        }

        // Writes `bytes` as `name` inside the open folder: to a fresh hidden name that nobody
        // else can have made (O_EXCL, no link followed), then renamed over the name in one step,
        // so a failed write leaves whatever was there before and never half a file.
        bool writeFileAt (int folder, const juce::String& name, const juce::MemoryBlock& bytes)
        {
            // One name inside the folder, never a path out of it.
            if (name.isEmpty() || name.containsChar ('/') || name == "." || name == "..")
                return false;

            const auto temporary = temporaryNameFor (name);
            ScopedFd fd (::openat (folder, temporary.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (! fd.isOpen())
                return false;

            bool ok = true;
            const auto* data = static_cast<const char*> (bytes.getData());
            for (size_t done = 0; ok && done < bytes.getSize();)
            {
                const auto n = ::write (fd.get(), data + done, bytes.getSize() - done);
                if (n > 0)
                    done += (size_t) n;
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                    ok = false;
            }

            ok = ok && ::fsync (fd.get()) == 0;
            // A failed close can be the first report of a failed write.
            ok = ::close (fd.release()) == 0 && ok;

            if (ok && ::renameat (folder, temporary.toRawUTF8(), folder, name.toRawUTF8()) == 0)
                return true;

            ::unlinkat (folder, temporary.toRawUTF8(), 0);
            return false;
        }

        double lastWriteMs (const struct stat& info)
        {
#if JUCE_MAC
            const auto& t = info.st_mtimespec;
#else
            const auto& t = info.st_mtim;
#endif
            return (double) t.tv_sec * 1000.0 + (double) (t.tv_nsec / 1000000);
        }

        // Lists the open folder itself, never its path: "." below the descriptor is the same
        // folder, with a reading position of its own.
        void removeStaleExportsAt (int folder, juce::int64 nowMs)
        {
            ScopedFd listing (::openat (folder, ".", folderFlags));
            if (! listing.isOpen())
                return;

            DIR* dir = ::fdopendir (listing.get());
            if (dir == nullptr)
                return;
            listing.release(); // the DIR owns it now

            while (const auto* entry = ::readdir (dir))
            {
                const juce::String name = juce::String::fromUTF8 (entry->d_name);
                if (! name.endsWith (".mid"))
                    continue;

                struct stat info;
                if (::fstatat (folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
                    continue;
                if (isStale (lastWriteMs (info), nowMs))
                    ::unlinkat (folder, entry->d_name, 0);
            }
            ::closedir (dir);
        }
#endif

        juce::int64 ceilDiv (juce::int64 numerator, juce::int64 denominator)
        {
            return (numerator + denominator - 1) / denominator;
        }

        void shiftNotes (Pattern& pattern, juce::int64 shift)
        {
            for (auto& n : pattern.notes)
                n.note = (int32_t) (n.note + shift);
        }

        juce::MidiMessage at (juce::MidiMessage message, int tick)
        {
            message.setTimeStamp ((double) tick);
            return message;
        }
    } // namespace

    juce::File exportFolder()
    {
#if JUCE_WINDOWS
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("BLYX");
#else
        return findExportDirectory (false).path;
#endif
    }

    juce::Array<juce::File> exportFolderCandidates()
    {
#if JUCE_WINDOWS
        return {exportFolder()};
#else
        juce::Array<juce::File> folders;
        for (const auto& candidate : exportCandidates())
            folders.add (candidate.folder());
        return folders;
#endif
    }

    bool ensureExportFolder()
    {
#if JUCE_WINDOWS
        const auto folder = exportFolder();
        return folder.isDirectory() || folder.createDirectory().wasOk();
#else
        return findExportDirectory (true).fd.isOpen();
#endif
    }

    juce::String exportFileName (const Pattern& pattern, int key, int scale)
    {
        const auto keyText = juce::String (keyName (((key % 12) + 12) % 12)).replace ("#", "-sharp");
        const auto scaleText = juce::String (scaleName (scale)).toLowerCase().replace (" ", "-");
        const auto barsText = juce::String (pattern.bars) + (pattern.bars == 1 ? "bar " : "bars ");

        return juce::File::createLegalFileName ("BLYX " + keyText + " " + scaleText + " " + barsText + juce::String (pattern.seed) + ".mid");
    }

    Pattern transposeIntoRange (const Pattern& pattern, int shift)
    {
        auto moved = pattern;
        if (moved.notes.empty() || shift == 0)
            return moved;

        // 64-bit and in closed form, so a far-out shift neither overflows nor loops for long;
        // each step matches one pass of "move back by an octave until it fits".
        const juce::int64 lo = pattern.lowestNote();
        const juce::int64 hi = pattern.highestNote();
        juce::int64 s = shift;

        if (s > 0 && hi + s > 127)
            s -= 12 * std::min (ceilDiv (hi + s - 127, 12), ceilDiv (s, 12));

        if (s < 0)
        {
            if (lo + s < 0)
                s += 12 * std::min (ceilDiv (-(lo + s), 12), ceilDiv (-s, 12));

            if (s < 0)
            {
                shiftNotes (moved, s);
                return moved;
            }
        }

        if (s == 0 || hi + s > 127)
            return moved;

        shiftNotes (moved, s);
        return moved;
    }

    juce::MidiMessageSequence buildExportSequence (const Pattern& pattern, double bpm)
    {
        auto trimmed = pattern;
        trimOverlaps (trimmed);

        // Every event stays inside the loop, so the end-of-track is the last event whatever
        // pattern arrives: a note that does not start inside the loop is not part of it.
        const int endTick = std::max ((int) pattern.totalTicks, 0);
        const auto microsPerQuarter = (int) std::lround (60000000.0 / tempoInForce (bpm));

        juce::MidiMessageSequence sequence;
        sequence.addEvent (at (juce::MidiMessage::textMetaEvent (3, "BLYX bassline"), 0));
        sequence.addEvent (at (juce::MidiMessage::tempoMetaEvent (microsPerQuarter), 0));

        for (const auto& n : trimmed.notes)
        {
            const int start = n.startTick;
            if (start < 0 || start >= endTick)
                continue;

            // A note-off never before one tick after its note-on, never past the loop end.
            const auto end = (int) juce::jlimit<juce::int64> (start + 1, endTick, (juce::int64) start + n.lengthTicks);
            const auto note = n.note & 0x7f;
            // Velocity 0 would be read as a note-off.
            const auto velocity = (juce::uint8) juce::jlimit (1, 127, (int) n.velocity);

            sequence.addEvent (at (juce::MidiMessage::noteOn (1, note, velocity), start));
            sequence.addEvent (at (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), end));
        }

        sequence.updateMatchedPairs();
        sequence.addEvent (at (juce::MidiMessage::endOfTrack(), endTick));
        return sequence;
    }

    bool writeMidiFile (const Pattern& pattern, const juce::File& file, double bpm)
    {
        if (file.getFullPathName().isEmpty() || file.isDirectory())
            return false;

        const auto bytes = midiFileBytes (pattern, bpm);
        if (bytes.isEmpty())
            return false;

#if JUCE_WINDOWS
        // FileOutputStream appends to an existing file, and a write that fails half way would
        // leave half a file: the bytes go to a fresh sibling that then replaces the name whole.
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
        {
            juce::FileOutputStream out (temporary.getFile(), exportBufferSize);
            if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
                return false;
            if (! out.write (bytes.getData(), bytes.getSize()))
                return false;
            out.flush();
            if (out.getStatus().failed())
                return false;
        }

        // A short write of the buffer at flush is reported nowhere, so the bytes are checked
        // where they landed.
        juce::MemoryBlock written;
        if (! temporary.getFile().loadFileAsData (written) || written != bytes)
            return false;

        return temporary.overwriteTargetFileWithTemporary();
#else
        const auto folder = openFolder (file.getParentDirectory().getFullPathName());
        return folder.isOpen() && writeFileAt (folder.get(), file.getFileName(), bytes);
#endif
    }

    WrittenExport writeExport (const Pattern& pattern, const juce::String& name, double bpm)
    {
        const auto nowMs = exportClock()();
        const auto last = lastCleanUpMs.load();
        // A clock that went back counts as due, or the clear-up could wait for hours.
        const bool cleanUpDue = nowMs < last || nowMs - last >= cleanUpIntervalMs;

#if JUCE_WINDOWS
        if (! ensureExportFolder())
            return {{}, true};
        if (cleanUpDue)
            removeStaleExports();
        const auto file = exportFolder().getChildFile (name);
        return {writeMidiFile (pattern, file, bpm) ? file : juce::File(), false};
#else
        auto folder = findExportDirectory (true);
        if (! folder.fd.isOpen())
            return {{}, true};

        if (cleanUpDue)
        {
            lastCleanUpMs = nowMs;
            removeStaleExportsAt (folder.fd.get(), nowMs);
        }

        const auto bytes = midiFileBytes (pattern, bpm);
        if (bytes.isEmpty() || ! writeFileAt (folder.fd.get(), name, bytes))
            return {};
        // The platform's drag takes a path; it names the file inside the folder checked above.
        return {folder.path.getChildFile (name), false};
#endif
    }

    void removeStaleExports()
    {
        const auto nowMs = exportClock()();
        lastCleanUpMs = nowMs;

#if JUCE_WINDOWS
        const auto folder = exportFolder();
        if (! folder.isDirectory())
            return;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.mid", juce::File::FollowSymlinks::no))
        {
            // A time that cannot be read is 0, so such a file counts as old.
            if (isStale ((double) file.getLastModificationTime().toMilliseconds(), nowMs))
                file.deleteFile();
        }
#else
        // Never by path: between a check and a deletion by name the folder could be swapped for a
        // link to the user's own MIDI files.
        if (const auto folder = findExportDirectory (false); folder.fd.isOpen())
            removeStaleExportsAt (folder.fd.get(), nowMs);
#endif
    }

    ExportClock& exportClock()
    {
        static ExportClock clock = []
        { return juce::Time::currentTimeMillis(); };
        return clock;
    }

    juce::String dragPathFor (const juce::File& file)
    {
#if JUCE_LINUX || JUCE_BSD
        // JUCE's X11 drag sends what it is given as a text/uri-list entry; a raw path with
        // blanks is not a valid URI there, so hand it the escaped URL.
        return juce::URL (file).toString (false);
#else
        return file.getFullPathName();
#endif
    }

    ExternalFileDrag& externalFileDrag()
    {
        static ExternalFileDrag drag = [] (const juce::StringArray& paths, std::function<void()> onFinished)
        {
            return juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, nullptr, std::move (onFinished));
        };
        return drag;
    }

    bool dragOutOnce (juce::Component& source, const juce::MouseEvent& event, const std::function<juce::File()>& fileProvider,
                      bool& dragging)
    {
        if (dragging || fileProvider == nullptr || event.getDistanceFromDragStart() <= dragThreshold)
            return false;

        const auto file = fileProvider();
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return false;

        dragging = true;
        source.repaint();

        juce::Component::SafePointer<juce::Component> weak (&source);
        auto* flag = &dragging;
        const bool started = dragFileOut (file, [weak, flag]
                                          {
                                              if (auto* alive = weak.getComponent())
                                              {
                                                  *flag = false;
                                                  alive->repaint();
                                              } });

        // Otherwise the source would claim a drag in progress until the button is released.
        if (! started && dragging)
        {
            dragging = false;
            source.repaint();
        }
        return started;
    }

    bool dragFileOut (const juce::File& file, std::function<void()> onFinished)
    {
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return false;

        auto& drag = externalFileDrag();
        return drag != nullptr && drag (juce::StringArray (dragPathFor (file)), std::move (onFinished));
    }
} // namespace blyx
