// What each of the editor window's controls does when the producer uses it.

#include "editor/BlyxAudioProcessorEditor.h"
#include "editor/EditorText.h"

namespace blyx
{
    void BlyxAudioProcessorEditor::newSeedClicked()
    {
        // The change message refreshes the window.
        audioProcessor.newSeed();
    }

#if ! BLYX_FX
    void BlyxAudioProcessorEditor::previewClicked()
    {
        // The button shows what the preview does, not what was asked: the timer sets it back
        // to the scheduler's state.
        audioProcessor.togglePreview();
    }

    // The button holds the new value here, so its toggle state must already have flipped by the
    // time this runs.
    void BlyxAudioProcessorEditor::drumsClicked()
    {
        audioProcessor.setDrumsEnabled (drumsButton.getToggleState());
    }

    void BlyxAudioProcessorEditor::followProjectChosen (bool on)
    {
        // The processor is set first because the indicator update is passed no value of its own.
        audioProcessor.setSyncToHost (on);
        updateFollowIndicator();
    }

    void BlyxAudioProcessorEditor::dragOctaveChosen (int index)
    {
        audioProcessor.setDragOctave (index);
        updateDragOctaveButtons();
    }

    void BlyxAudioProcessorEditor::followClicked()
    {
        audioProcessor.setSyncToHost (! audioProcessor.syncToHost.load());
        updateFollowIndicator();
    }

    void BlyxAudioProcessorEditor::muteClicked()
    {
        audioProcessor.setPreviewMuted (! audioProcessor.previewMuted.load());
        // The flag is read again after the set, so the glyph shows what the processor now holds,
        // not what the click asked for.
        muteGlyph.setActive (audioProcessor.previewMuted.load());
    }
#endif

    void BlyxAudioProcessorEditor::settingsClosed()
    {
        // The panel is hidden, not destroyed, so gearClicked can bring the same object back.
        settingsPanel->setVisible (false);
    }

    void BlyxAudioProcessorEditor::themeChosen (bool dark)
    {
        applyTheme (dark);
    }

    void BlyxAudioProcessorEditor::tooltipsChosen (bool on)
    {
        audioProcessor.setShowTooltips (on);
        setTooltipsEnabled (on);
    }

    void BlyxAudioProcessorEditor::panelScaleChosen (float scale)
    {
        // Clamping comes first, so the scale that is stored and the scale that is applied are the
        // same number.
        const float s = clampedPanelScale (scale);
        audioProcessor.setUiScale (s);
        setPanelScale (s);
    }

    void BlyxAudioProcessorEditor::gearClicked()
    {
        settingsPanel->setVisible (! settingsPanel->isVisible());
        if (settingsPanel->isVisible())
        {
            // JUCE gives keyboard focus only to a component that is showing, so this follows
            // setVisible and is skipped when the click closed the panel.
            settingsPanel->toFront (true);
            settingsPanel->grabKeyboardFocus();
        }
    }

    void BlyxAudioProcessorEditor::previousRollClicked()
    {
        // A false result means there is nothing new to show, and the canvas is left as it is.
        if (audioProcessor.previousRoll())
            refreshContent();
    }

    void BlyxAudioProcessorEditor::nextRollClicked()
    {
        if (audioProcessor.nextRoll())
            refreshContent();
    }

    void BlyxAudioProcessorEditor::saveRollClicked()
    {
        audioProcessor.toggleCurrentRollSaved();
        updateRollButtons();
    }

    void BlyxAudioProcessorEditor::savedRollsClicked()
    {
        rollBank->setVisible (! rollBank->isVisible());
        if (rollBank->isVisible())
        {
            // savedRollsChanged passes over a hidden bank, so its list can be out of date and is
            // rebuilt at each opening.
            rollBank->refresh();
            rollBank->toFront (true);
            rollBank->grabKeyboardFocus();
        }
    }

    // The new amount is not written here. This only brings along what depends on it: the density
    // knob, and the percentage that paintSourceBar draws on the canvas.
    void BlyxAudioProcessorEditor::varyChanged()
    {
        updateDensityKnob();
        content.repaint();
    }

    void BlyxAudioProcessorEditor::forgetFileClicked()
    {
        audioProcessor.clearSource();
        updateSourceControls();
    }

    void BlyxAudioProcessorEditor::rollBankClosed()
    {
        rollBank->setVisible (false);
    }

    void BlyxAudioProcessorEditor::rollChosen (const Roll& roll)
    {
        // The recall comes before the refresh, which would otherwise show the roll being left.
        audioProcessor.recallRoll (roll);
        refreshContent();
        rollBank->setVisible (false);
    }

    void BlyxAudioProcessorEditor::savedRollsChanged()
    {
        updateRollButtons();
        // A hidden bank needs no work now, because savedRollsClicked refreshes it when it opens.
        if (rollBank != nullptr && rollBank->isVisible())
            rollBank->refresh();
    }

    void BlyxAudioProcessorEditor::noteClicked (const GeneratedNote& note)
    {
        audioProcessor.togglePinnedNote (note);
        refreshFromProcessor();
    }

    void BlyxAudioProcessorEditor::pinCountClicked()
    {
        audioProcessor.clearPins();
        refreshFromProcessor();
    }

    // Existence alone does not mean open: after an edit the field stays on for a while, hidden, so
    // both tests are needed.
    bool BlyxAudioProcessorEditor::isSeedFieldOpen() const
    {
        return seedField != nullptr && seedField->isVisible();
    }

    void BlyxAudioProcessorEditor::beginSeedEdit()
    {
        // A second press during an edit would otherwise overwrite what has been typed with the
        // current seed.
        if (isSeedFieldOpen())
            return;

        // A hidden field left from the last edit is used again. Only a new one lacks bounds, so
        // only then is the layout run.
        if (seedField == nullptr)
        {
            seedField = makeSeedField();
            layoutContent();
        }
        seedField->setText (juce::String (audioProcessor.seed.load()), juce::dontSendNotification);
        // A press on any control leaves the field: the focus climbs from a control that wants
        // none to the canvas, which takes it only while the field is open.
        content.setWantsKeyboardFocus (true);
        seedField->setVisible (true);
        seedField->toFront (true);
        seedField->selectAll();
        seedField->grabKeyboardFocus();
        // paintContent leaves the seed number out while the field is open, so the canvas has to be
        // drawn again.
        content.repaint();
    }

    void BlyxAudioProcessorEditor::endSeedEdit (bool commit)
    {
        // Hiding the field takes its focus, which calls back here: that second call finds it
        // hidden and does nothing.
        if (! isSeedFieldOpen())
            return;

        const auto text = seedField->getText().trim();
        // This precedes the hiding, so that the focus the field lets go of cannot settle on the
        // canvas.
        content.setWantsKeyboardFocus (false);
        seedField->setVisible (false);

        // Text that typedSeed cannot turn into a seed is dropped without a message, and the old
        // seed stays.
        if (commit)
            if (const auto typed = typedSeed (text))
                audioProcessor.setSeed (*typed);

#if BLYX_FX
        // The host keeps the keyboard: nothing in this window holds the focus afterwards.
        seedField->giveAwayKeyboardFocus();
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
            focused->giveAwayKeyboardFocus();
        // isParentOf covers the widgets inside the window but not the window itself, hence this
        // separate test.
        if (hasKeyboardFocus (false))
            giveAwayKeyboardFocus();
#else
        grabKeyboardFocus();
#endif
        // This runs for a cancelled edit too, since the painted number must come back in place of
        // the field.
        refreshContent();
    }
} // namespace blyx
