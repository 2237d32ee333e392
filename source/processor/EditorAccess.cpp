// The processor's side of the window: copies of what it shows and the roll actions it takes,
// serialised with a host's state restore.

#include "processor/BlyxAudioProcessor.h"

namespace blyx
{
    // Hands the window one consistent copy of the source and roll state, and carries out its roll
    // actions. Stepping and recalling go through editState, which signals the host once stateLock
    // is released; toggling a saved roll takes the lock itself and signals nothing. Each action
    // starts from getCurrentRoll, the recipe in force.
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
        return stepThroughHistory (&RollStore::back);
    }

    bool BlyxAudioProcessor::nextRoll()
    {
        return stepThroughHistory (&RollStore::forward);
    }

    bool BlyxAudioProcessor::stepThroughHistory (std::optional<Roll> (RollStore::*step) (const Roll&))
    {
        // Kept apart from the lambda's result: a step onto an entry equal to the recipe in force
        // returns true here, yet the host is told of no change.
        bool stepped = false;
        editState ([this, step, &stepped]
                   {
                       const auto current = getCurrentRoll();
                       const auto roll = (rollStore.*step) (current);
                       if (! roll.has_value())
                           return false;

                       stepped = true;
                       applyRoll (*roll);
                       return ! (getCurrentRoll() == current); });
        return stepped;
    }

    void BlyxAudioProcessor::recallRoll (const Roll& roll)
    {
        editState ([this, &roll]
                   {
                       const auto current = getCurrentRoll();
                       // Has to precede applyRoll, which replaces the recipe: changes made since
                       // this entry was reached would otherwise be missing on a later step back.
                       rollStore.replaceCurrent (current);
                       applyRoll (roll);
                       // The recipe as applied, after the clamps, is what the history keeps.
                       const auto applied = getCurrentRoll();
                       rollStore.pushHistory (applied);
                       return ! (applied == current); });
    }

    void BlyxAudioProcessor::toggleCurrentRollSaved()
    {
        // No editState here, as the saved list lives in the per-user file that projects share.
        const juce::ScopedLock lock (stateLock);

        const auto current = getCurrentRoll();
        if (rollStore.contains (current))
            rollStore.removeMatching (current);
        else
            rollStore.add (current);
    }
} // namespace blyx
