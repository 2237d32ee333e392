// How the editor window follows the processor: the new line, the timer, and the theme.

#include "editor/BlyxAudioProcessorEditor.h"
#include "editor/WindowColours.h"

namespace blyx
{
    namespace
    {
        // Used for the density knob's slider and its caption alike, so the two fade as one
        // control.
        constexpr float disabledAlpha = 0.38f;
    } // namespace

    // JUCE may merge several change messages into one, so a call means "something new exists" and
    // not "one more pattern"; the refresh therefore reads the latest pattern. Other broadcasters
    // are ignored.
    void BlyxAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
    {
        if (source == &audioProcessor.patternBroadcaster)
            refreshFromProcessor();
    }

    // Polls the processor and mirrors what it finds, so a change made by the host or on another
    // thread shows at the next tick.
    void BlyxAudioProcessorEditor::timerCallback()
    {
        // Let go of a closed seed field here, outside every call of its own that closed it.
        if (seedField != nullptr && ! seedField->isVisible())
            seedField.reset();

        // Host automation reaches the selectors on any thread; they only note it, and repaint here.
        if (styleSelector != nullptr)
            styleSelector->repaintIfChanged();
        for (auto& selector : selectors)
            selector->repaintIfChanged();

#if BLYX_FX
        // Read once, so the playhead and the comparison below act on the same answer even if the
        // host stops in between.
        const bool playing = audioProcessor.isHostPlaying();
        pianoRoll.setPlayhead (playing ? audioProcessor.getLoopPhase() : -1.0f);

        // Repainting the whole content at each tick would be wasteful, so it happens only when
        // playback starts or stops.
        if (playing != hostPlayingShown)
        {
            hostPlayingShown = playing;
            content.repaint();
        }

        setTooltipsEnabled (audioProcessor.showTooltips.load());
#else
        const bool running = audioProcessor.isPreviewRunning();
        pianoRoll.setPlayhead (running ? audioProcessor.getPreviewPhase() : -1.0f);

        // The button follows the processor here. Sending a notification would reach its listeners
        // as if the user had clicked.
        if (previewButton.getToggleState() != running)
            previewButton.setToggleState (running, juce::dontSendNotification);
        updatePreviewButton();

        const bool drums = audioProcessor.drumsEnabled.load();
        if (drumsButton.getToggleState() != drums)
            drumsButton.setToggleState (drums, juce::dontSendNotification);

        updateFollowIndicator();
        updateDragOctaveButtons();
        setTooltipsEnabled (audioProcessor.showTooltips.load());
        muteGlyph.setActive (audioProcessor.previewMuted.load());
#endif
    }

    // Safe to repeat: it copies state from the processor and changes nothing there. The view is
    // fetched before the update calls, because the density knob is set from shownView.
    void BlyxAudioProcessorEditor::refreshFromProcessor()
    {
        pianoRoll.setPattern (audioProcessor.getLatestPattern());
        shownView = audioProcessor.getEditorView();

        // The vary slider's visibility records which layout is on screen. A mismatch means a
        // source came or went, and only then is the content laid out again.
        if (shownView.sourceInUse != varySlider.isVisible())
            updateSourceControls();

        updateDensityKnob();
        updateRollButtons();
        repaint();
    }

    void BlyxAudioProcessorEditor::refreshContent()
    {
        refreshFromProcessor();
        content.repaint();
    }

    // Fetches the view itself, since a dropped file leads here before any refresh. The refresh
    // that follows then finds the slider's visibility already right and skips a second layout.
    void BlyxAudioProcessorEditor::updateSourceControls()
    {
        shownView = audioProcessor.getEditorView();
        const bool inUse = shownView.sourceInUse;

        varySlider.setVisible (inUse);
        forgetFileGlyph.setVisible (inUse);
        if (styleSelector != nullptr)
            styleSelector->setEnabled (! inUse);

        updateDensityKnob();
        layoutContent();
        content.repaint();
    }

    // Reads shownView and not the processor, so callers must bring that up to date first. With a
    // source in use, an enabled knob is disabled and dimmed to 0.38; the next call finds the
    // states equal and returns.
    void BlyxAudioProcessorEditor::updateDensityKnob()
    {
        if (densityKnob == nullptr)
            return;

        const bool enable = ! shownView.sourceInUse;
        if (enable == densityKnob->slider.isEnabled())
            return;

        densityKnob->slider.setEnabled (enable);
        densityKnob->slider.setAlpha (enable ? 1.0f : disabledAlpha);
        densityKnob->caption.setAlpha (enable ? 1.0f : disabledAlpha);
    }

    // Copies just the three roll fields, leaving sourceInUse at the value the source controls were
    // last set for.
    void BlyxAudioProcessorEditor::updateRollButtons()
    {
        const auto view = audioProcessor.getEditorView();
        shownView.canGoBack = view.canGoBack;
        shownView.canGoForward = view.canGoForward;
        shownView.currentRollSaved = view.currentRollSaved;

        previousRollGlyph.setEnabled (view.canGoBack);
        nextRollGlyph.setEnabled (view.canGoForward);
        saveRollGlyph.setActive (view.currentRollSaved);
    }

    // The choice is also kept in a member because the tooltip window comes and goes with the
    // pointer; keepTooltipWindow hands it to each new window.
    void BlyxAudioProcessorEditor::setTooltipsEnabled (bool on)
    {
        tooltipsEnabled = on;
        if (tooltipWindow != nullptr)
            tooltipWindow->tooltipsEnabled = on;
        if (settingsPanel != nullptr)
            settingsPanel->showTooltips (on);
    }

    void BlyxAudioProcessorEditor::keepTooltipWindow (bool pointerInside)
    {
        // Both sides equal means the window already exists, or is already gone, as wanted. Past
        // this point exactly one of creating or destroying is due.
        if (pointerInside == (tooltipWindow != nullptr))
            return;

        if (pointerInside)
        {
            tooltipWindow = std::make_unique<AppTooltipWindow> (this, 700);
            tooltipWindow->tooltipsEnabled = tooltipsEnabled;
        }
        else
        {
            tooltipWindow.reset();
        }
    }

#if ! BLYX_FX
    void BlyxAudioProcessorEditor::updatePreviewButton()
    {
        // Needs no check for change, as JUCE repaints a button only when its text differs.
        previewButton.setButtonText (audioProcessor.isPreviewRunning() ? "STOP" : "PREVIEW");
    }

    void BlyxAudioProcessorEditor::updateDragOctaveButtons()
    {
        if (settingsPanel == nullptr)
            return;

        // The cast gives null for an absent parameter or one of another type, and the panel then
        // keeps what it shows. What is passed is the choice's index, not an octave shift.
        if (auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (audioProcessor.parameters.getParameter ("dragOctave")))
            settingsPanel->showDragOctave (parameter->getIndex());
    }

    void BlyxAudioProcessorEditor::updateFollowIndicator()
    {
        // Loaded once, so the glyph and the settings panel cannot disagree within a tick.
        const bool follow = audioProcessor.syncToHost.load();
        followGlyph.setActive (follow);
        if (settingsPanel != nullptr)
            settingsPanel->showFollowProject (follow);
    }
#endif

    // The mode is set before the palette is applied. Colours set on a component override those of
    // the look-and-feel, so the ones below must be set again at each theme change.
    void BlyxAudioProcessorEditor::applyTheme (bool dark)
    {
        audioProcessor.setDarkTheme (dark);
        editorLookAndFeel.setDarkMode (dark);
        editorLookAndFeel.applyPalette();

        const auto muted = windowColours::mutedText (dark);

#if ! BLYX_FX
        for (auto* button : {&previewButton, &drumsButton})
        {
            button->setColour (juce::TextButton::buttonColourId, juce::Colour (windowColours::panelFill));
            button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (windowColours::buttonOn));
            button->setColour (juce::TextButton::textColourOffId, muted);
            button->setColour (juce::TextButton::textColourOnId, juce::Colour (windowColours::highlightedText));
        }
#endif

        for (auto& knob : knobs)
        {
            knob->slider.setColour (juce::Slider::textBoxTextColourId, muted);
            knob->caption.setColour (juce::Label::textColourId, muted);
        }

        varySlider.setColour (juce::Slider::textBoxTextColourId, muted);
        varySlider.setColour (juce::Slider::trackColourId, juce::Colour (windowColours::accent));
        varySlider.setColour (juce::Slider::backgroundColourId, windowColours::varyTrackBackground (dark));

        // The same in both themes: an emphasised glyph picks its dark or light tint when it
        // paints.
        forgetFileGlyph.setEmphasised (true);

        if (settingsPanel != nullptr)
        {
            settingsPanel->showTheme (dark);
            settingsPanel->applyTheme();
        }

        if (rollBank != nullptr)
            rollBank->applyColours();

        // Comes last and covers the child components too, which matters for the glyph buttons:
        // they choose their colours while painting.
        repaint();
    }
} // namespace blyx
