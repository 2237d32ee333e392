#include "editor/MidiExport.h"

#include "generator/Tables.h"
#include "processor/HostTiming.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace blyx
{
    namespace
    {
        constexpr int exportTicksPerQuarter = 960;
        constexpr size_t exportBufferSize = 32768;
        constexpr double staleAfterHours = 1.0;

#if ! JUCE_WINDOWS
        // A real folder (lstat, so a symbolic link never counts) that belongs to this user.
        bool isOwnFolder (const char* path, struct stat& info)
        {
            return ::lstat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid();
        }

        bool isOwnFolder (const juce::File& folder)
        {
            struct stat info;
            return isOwnFolder (folder.getFullPathName().toRawUTF8(), info);
        }
#endif

        // Whether the export folder may be read from and written to as it stands.
        bool isUsableExportFolder (const juce::File& folder)
        {
#if JUCE_WINDOWS
            return folder.isDirectory();
#else
            return isOwnFolder (folder);
#endif
        }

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
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
#if JUCE_WINDOWS
        return temp.getChildFile ("BLYX");
#else
        // The runtime folder is private to the user already; the shared temporary folder is
        // not, so there the name carries the uid and the folder is checked before use.
        const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
        if (runtime != nullptr && runtime[0] == '/')
        {
            struct stat info;
            if (isOwnFolder (runtime, info))
                return juce::File (juce::String::fromUTF8 (runtime)).getChildFile ("BLYX");
        }
        return temp.getChildFile ("BLYX-" + juce::String ((juce::int64)::geteuid()));
#endif
    }

    bool ensureExportFolder()
    {
        const auto folder = exportFolder();
#if JUCE_WINDOWS
        return folder.isDirectory() || folder.createDirectory().wasOk();
#else
        const auto path = folder.getFullPathName();
        const char* raw = path.toRawUTF8();
        struct stat info;
        if (::lstat (raw, &info) != 0)
        {
            if (errno != ENOENT)
                return false;
            // EEXIST: another editor made it in the meantime; the checks below still apply.
            if (::mkdir (raw, 0700) != 0 && errno != EEXIST)
                return false;
        }

        if (! isOwnFolder (raw, info))
            return false;

        // The umask may have taken bits from the owner, or an older folder may be open to
        // others; it is ours and not a link, so it can be made private safely.
        if ((info.st_mode & 0777) != 0700 && ::chmod (raw, 0700) != 0)
            return false;

        return true;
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

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (exportTicksPerQuarter);
        midi.addTrack (buildExportSequence (pattern, bpm));

        juce::MemoryOutputStream bytes;
        if (! midi.writeTo (bytes, 1))
            return false;

        // FileOutputStream appends to an existing file, and a write that fails half way would
        // leave half a file: the bytes go to a fresh sibling that then replaces the name whole.
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
        {
            juce::FileOutputStream out (temporary.getFile(), exportBufferSize);
            if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
                return false;
            if (! out.write (bytes.getData(), bytes.getDataSize()))
                return false;
            out.flush();
            if (out.getStatus().failed())
                return false;
        }

        // A short write of the buffer at flush is reported nowhere, so the bytes are checked
        // where they landed.
        juce::MemoryBlock written;
        if (! temporary.getFile().loadFileAsData (written) || written != bytes.getMemoryBlock())
            return false;

        return temporary.overwriteTargetFileWithTemporary();
    }

    void removeStaleExports()
    {
        const auto folder = exportFolder();
        // Never a link or another user's folder: it could point at the user's own MIDI files.
        if (! isUsableExportFolder (folder))
            return;

        const auto now = juce::Time::currentTimeMillis();
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.mid", juce::File::FollowSymlinks::no))
        {
            // A time that cannot be read is 0, so such a file counts as old.
            const auto lastWrite = file.getLastModificationTime().toMilliseconds();
            if ((double) (now - lastWrite) * 0.001 / 3600.0 > staleAfterHours)
                file.deleteFile();
        }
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
