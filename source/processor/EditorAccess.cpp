// The processor's side of the window: copies of what it shows and the roll actions it takes,
// serialised with a host's state restore.

#include "processor/BlyxAudioProcessor.h"

namespace blyx
{
    BlyxAudioProcessor::EditorView BlyxAudioProcessor::getEditorView() const
    {
        const juce::ScopedLock lock (stateLock);

        EditorView view;
        view.sourceInUse = hasSourceNotes();
        view.sourceName = view.sourceInUse ? source.name : juce::String();
        view.canGoBack = rollStore.canGoBack();
        view.canGoForward = rollStore.canGoForward();
        view.currentRollSaved = rollStore.contains (getCurrentRoll());
        return view;
    }

    bool BlyxAudioProcessor::previousRoll()
    {
        const juce::ScopedLock lock (stateLock);

        const auto roll = rollStore.back (getCurrentRoll());
        if (! roll.has_value())
            return false;

        applyRoll (*roll);
        return true;
    }

    bool BlyxAudioProcessor::nextRoll()
    {
        const juce::ScopedLock lock (stateLock);

        const auto roll = rollStore.forward (getCurrentRoll());
        if (! roll.has_value())
            return false;

        applyRoll (*roll);
        return true;
    }

    void BlyxAudioProcessor::recallRoll (const Roll& roll)
    {
        const juce::ScopedLock lock (stateLock);

        rollStore.replaceCurrent (getCurrentRoll());
        applyRoll (roll);
        // The recipe as applied, after the clamps, is what the history keeps.
        rollStore.pushHistory (getCurrentRoll());
    }

    void BlyxAudioProcessor::toggleCurrentRollSaved()
    {
        const juce::ScopedLock lock (stateLock);

        const auto current = getCurrentRoll();
        if (rollStore.contains (current))
            rollStore.removeMatching (current);
        else
            rollStore.add (current);
    }
} // namespace blyx
