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
    // The folder every deliverable writes its dragged MIDI files to, private to the user; not
    // created here. Also where a dropped file is refused from, so exports are not taken back in.
    juce::File exportFolder();

    // Creates the export folder when it is missing (mode 0700 where the platform has modes) and
    // says whether it may be written to: false for a symbolic link, a folder of another user or
    // anything that is not a folder, so that a planted name in a shared temporary folder never
    // receives a file and no drag starts from it.
    bool ensureExportFolder();

    // "BLYX C minor 1bar 7.mid"
    juce::String exportFileName (const Pattern& pattern, int key, int scale);

    // The line moved by whole octaves towards the shift, as far as it fits into 0..127.
    Pattern transposeIntoRange (const Pattern& pattern, int shift);

    juce::MidiMessageSequence buildExportSequence (const Pattern& pattern, double bpm);

    // Replaces the file as a whole, never appends; true when every byte was written. A failed
    // write leaves whatever was there before.
    bool writeMidiFile (const Pattern& pattern, const juce::File& file, double bpm);

    // Deletes exports older than an hour; run by every editor as it opens.
    void removeStaleExports();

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
