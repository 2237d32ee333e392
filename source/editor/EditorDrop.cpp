// The editor window's MIDI files: the one dragged out, the ones dropped in, and what it says when
// either cannot be done.

#include "editor/BlyxAudioProcessorEditor.h"
#include "editor/MidiDrop.h"
#include "editor/MidiExport.h"

namespace blyx
{
    namespace
    {
        const char* const noNotesMessage = "That file has no notes BLYX can read.\n\nDrop a MIDI file holding a bassline: one or two bars is "
                                           "ideal, and anything longer than four bars is read from its first four.";
        const char* const noExportFolderMessage = "No folder for the dragged MIDI file could be made. Every place tried "
                                                  "is taken by another user or cannot be written to; the README lists them.";
    } // namespace

    juce::File BlyxAudioProcessorEditor::createDragFile()
    {
        auto [pattern, settings, shift] = audioProcessor.getDragSnapshot();
        if (pattern.notes.empty())
            return {};

        // BLYX FX has no drag octave: its clips land where the line plays, unshifted.
        if (shift != 0)
            pattern = transposeIntoRange (pattern, shift);

        const auto written = writeExport (pattern, exportFileName (pattern, settings.key, settings.scale), audioProcessor.getHostBpm());
        // Otherwise the drag would just not start, and keep not starting, with no word why.
        if (written.noFolder)
            showAlert (noExportFolderMessage, juce::MessageBoxIconType::WarningIcon);
        return written.file;
    }

    bool BlyxAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
    {
        for (const auto& path : files)
            if (isDroppableMidiFile (path))
                return true;
        return false;
    }

    void BlyxAudioProcessorEditor::fileDragEnter (const juce::StringArray&, int, int)
    {
        fileDragOver = true;
        content.repaint();
    }

    void BlyxAudioProcessorEditor::fileDragExit (const juce::StringArray&)
    {
        fileDragOver = false;
        content.repaint();
    }

    void BlyxAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
    {
        fileDragOver = false;
        content.repaint();

        for (const auto& path : files)
        {
            if (isDroppableMidiFile (path))
            {
                loadDroppedFile (juce::File (path));
                return;
            }
        }
    }

    void BlyxAudioProcessorEditor::loadDroppedFile (const juce::File& file)
    {
        if (audioProcessor.loadMidiSource (file))
        {
            updateSourceControls();
            refreshFromProcessor();
            return;
        }

        showAlert (noNotesMessage, juce::MessageBoxIconType::InfoIcon);
    }

    void BlyxAudioProcessorEditor::showAlert (const char* message, juce::MessageBoxIconType icon)
    {
        // One message at a time: a second failed drop, or a drag asking again at every mouse
        // move, brings the one shown forward rather than stacking another.
        if (shownAlert != nullptr)
        {
            shownAlert->toFront (true);
            return;
        }

        // Made by this window's look-and-feel, so that it looks like the window in either theme.
        // It shows without blocking, as a plug-in runs no modal loop, and deletes itself when dismissed.
        auto* alert = getLookAndFeel().createAlertWindow ("BLYX", message, "OK", {}, {}, icon, 1, this);
        shownAlert = alert;
        alert->enterModalState (true, nullptr, true);
    }
} // namespace blyx
