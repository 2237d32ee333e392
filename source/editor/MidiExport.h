#pragma once

#include "generator/Pattern.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace juce
{
    class Component;
    class MouseEvent;
} // namespace juce

namespace blyx
{
    // The folder exports go to now, private to the user; not created here, and empty when no
    // folder could be had. On Linux the first of exportFolderCandidates() that is this user's own
    // real folder or is not there yet; elsewhere the one folder of the platform.
    juce::File exportFolder();

    // Every folder an export may go to, in the order they are tried: `$XDG_RUNTIME_DIR/BLYX`
    // (when that folder is the user's own with mode 0700), `BLYX-<uid>` in the temporary folder,
    // then `BLYX/exports` in the user's cache folder. The drop check refuses all of them, so
    // exports are not taken back in wherever they went.
    juce::Array<juce::File> exportFolderCandidates();

    // Creates the export folder when it is missing (mode 0700 where the platform has modes) and
    // says whether one may be written to. A symbolic link, a folder of another user or anything
    // that is not a folder is never used, so a name planted in a shared temporary folder never
    // receives a file: the next candidate is tried instead.
    bool ensureExportFolder();

    // "BLYX C minor 1bar 7.mid"
    juce::String exportFileName (const Pattern& pattern, int key, int scale);

    // The line moved by whole octaves towards the shift, as far as it fits into 0..127.
    Pattern transposeIntoRange (const Pattern& pattern, int shift);

    juce::MidiMessageSequence buildExportSequence (const Pattern& pattern, double bpm);

    // Replaces the file as a whole, never appends; true when every byte was written. A failed
    // write leaves whatever was there before.
    bool writeMidiFile (const Pattern& pattern, const juce::File& file, double bpm);

    // Writes the line as the export `name` into the export folder, creating the folder when
    // missing and first clearing old exports when the last clear-up is a minute or more ago.
    // The folder is checked once and then used only through that one check (on Linux through
    // an open descriptor, so a folder swapped for a link meanwhile receives nothing). `file` is
    // the written file's path, or empty when nothing was written; `noFolder` says that no export
    // folder could be had at all, which the user has to be told.
    struct WrittenExport
    {
        juce::File file;
        bool noFolder = false;
    };
    WrittenExport writeExport (const Pattern& pattern, const juce::String& name, double bpm);

    // Deletes exports older than an hour; run by every editor as it opens, and by writeExport
    // at most once a minute, so a window that stays open keeps no more than an hour of them.
    void removeStaleExports();

    // Milliseconds since 1970 for the age of exports and the pace of their clear-up; tests put a
    // clock of their own in its place.
    using ExportClock = std::function<juce::int64()>;
    ExportClock& exportClock();

    // The address a drag target is given for a local file: a percent-encoded file URL where the
    // platform's drag passes text through unchanged, the plain path elsewhere.
    juce::String dragPathFor (const juce::File& file);

    // Starts an external drag of one existing file; `onFinished` runs on the message thread when
    // the drag ends. False, and `onFinished` never called, when no drag could start.
    bool dragFileOut (const juce::File& file, std::function<void()> onFinished);

    // A press becomes a drag once it has moved further than this, rounded to a whole pixel.
    constexpr int dragThreshold = 3;

    // The gesture both drag sources share: once the press has moved past the threshold, ask the
    // provider for the file and hand it to the platform's drag. `dragging`, a member of the
    // source, is set while the drag lasts and cleared, with a repaint, when the platform ends
    // it; the platform may end it after the source is gone, and then touches nothing. True
    // when a drag started.
    bool dragOutOnce (juce::Component& source, const juce::MouseEvent& event, const std::function<juce::File()>& fileProvider,
                      bool& dragging);

    // How an external drag is handed to the platform. JUCE's needs a real mouse event behind it,
    // so tests put a recorder in its place.
    using ExternalFileDrag = std::function<bool (const juce::StringArray& paths, std::function<void()> onFinished)>;
    ExternalFileDrag& externalFileDrag();
} // namespace blyx
