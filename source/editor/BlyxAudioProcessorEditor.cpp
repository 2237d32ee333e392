#include "editor/BlyxAudioProcessorEditor.h"
#include "editor/Palette.h"

#include "BinaryData.h"
#include "editor/EditorText.h"
#include "editor/Fonts.h"
#include "editor/MidiDrop.h"
#include "editor/MidiExport.h"

namespace blyx
{
    namespace
    {
        namespace colours
        {
            constexpr juce::uint32 accent = palette::accent;
            constexpr juce::uint32 panelFill = palette::panelFill;
            constexpr juce::uint32 buttonOn = palette::selectedFill;
            constexpr juce::uint32 highlightedText = palette::highlightedText;
            constexpr juce::uint32 cream = palette::creamText;
            constexpr juce::uint32 newSeedText = 0xff1d1408;
            constexpr juce::uint32 transparent = 0x00000000;
            constexpr juce::uint32 seedHighlight = 0x59dc9636;

            juce::Colour mutedText (bool dark)
            {
                return juce::Colour (palette::themedText (dark));
            }
            juce::Colour varyTrackBackground (bool dark)
            {
                return juce::Colour (dark ? 0xff2a2826u : 0xffaba691u);
            }
        } // namespace colours

        constexpr float disabledAlpha = 0.38f;

        const char* const noNotesMessage = "That file has no notes BLYX can read.\n\nDrop a MIDI file holding a bassline: one or two bars is "
                                           "ideal, and anything longer than four bars is read from its first four.";
        const char* const noExportFolderMessage = "No folder for the dragged MIDI file could be made. Every place tried "
                                                  "is taken by another user or cannot be written to; the README lists them.";
    } // namespace

    //==============================================================================
    BlyxAudioProcessorEditor::Content::Content (BlyxAudioProcessorEditor& ownerToUse)
        : owner (ownerToUse)
    {
        // Empty canvas hands its clicks to the editor behind it, which takes the focus.
        setInterceptsMouseClicks (false, true);
        setWantsKeyboardFocus (false);
    }

    void BlyxAudioProcessorEditor::Content::paint (juce::Graphics& g)
    {
        owner.paintContent (g);
    }

    void BlyxAudioProcessorEditor::Content::paintOverChildren (juce::Graphics& g)
    {
        owner.paintDragOverlay (g);
    }

    void BlyxAudioProcessorEditor::Content::resized()
    {
        owner.layoutContent();
    }

    void BlyxAudioProcessorEditor::Content::focusGained (FocusChangeType)
    {
        // Only wanted while the seed field is open: a press on a control that takes no focus
        // lands here before the control sees it, and ends the edit as a focus loss would.
        owner.endSeedEdit (false);
    }

    void BlyxAudioProcessorEditor::SeedHitArea::mouseUp (const juce::MouseEvent& event)
    {
        const auto at = event.getPosition();
        if (onClick != nullptr && at.x >= 0 && at.y >= 0 && at.x < getWidth() && at.y < getHeight())
            onClick();
    }

    juce::String BlyxAudioProcessorEditor::AppTooltipWindow::getTipFor (juce::Component& component)
    {
        return tooltipsEnabled ? juce::TooltipWindow::getTipFor (component) : juce::String();
    }

    BlyxAudioProcessorEditor::PointerWatch::PointerWatch (BlyxAudioProcessorEditor& ownerToUse)
        : owner (ownerToUse)
    {
    }

    void BlyxAudioProcessorEditor::PointerWatch::mouseEnter (const juce::MouseEvent&)
    {
        owner.keepTooltipWindow (true);
    }

    void BlyxAudioProcessorEditor::PointerWatch::mouseExit (const juce::MouseEvent& event)
    {
        // Passing from one widget to the next leaves each at a point still inside the window.
        const auto at = event.getEventRelativeTo (&owner).position;
        if (! owner.getLocalBounds().toFloat().contains (at))
            owner.keepTooltipWindow (false);
    }

    //==============================================================================
    BlyxAudioProcessorEditor::BlyxAudioProcessorEditor (BlyxAudioProcessor& processor)
        : juce::AudioProcessorEditor (processor)
        , audioProcessor (processor)
    {
        setLookAndFeel (&editorLookAndFeel);
        grainOverlay = juce::ImageCache::getFromMemory (BinaryData::grain_overlay_png, BinaryData::grain_overlay_pngSize);
        removeStaleExports();

        addAndMakeVisible (content);

        pianoRoll.fileProvider = [this]
        { return createDragFile(); };
        pianoRoll.onNoteClicked = [this] (GeneratedNote note)
        { noteClicked (note); };
        pianoRoll.onClearPins = [this]
        { pinCountClicked(); };
        content.addAndMakeVisible (pianoRoll);

        newSeedButton.setColour (juce::TextButton::buttonColourId, juce::Colour (colours::accent));
        newSeedButton.setColour (juce::TextButton::textColourOffId, juce::Colour (colours::newSeedText));
        newSeedButton.setTooltip ("Roll a new bassline. The only control that draws a new seed:\nevery other one edits the line already on screen");
        newSeedButton.onClick = [this]
        { newSeedClicked(); };
        content.addAndMakeVisible (newSeedButton);

#if ! BLYX_FX
        previewButton.setTooltip ("Play the line through the preview sound. Spacebar does the same");
        previewButton.setClickingTogglesState (true);
        previewButton.setToggleState (audioProcessor.isPreviewRunning(), juce::dontSendNotification);
        previewButton.onClick = [this]
        { previewClicked(); };
        updatePreviewButton();
        content.addAndMakeVisible (previewButton);

        drumsButton.setTooltip ("A reference groove under the preview, to hear the line in place.\nNever part of the MIDI you drag out");
        drumsButton.setClickingTogglesState (true);
        drumsButton.setToggleState (audioProcessor.drumsEnabled.load(), juce::dontSendNotification);
        drumsButton.onClick = [this]
        { drumsClicked(); };
        content.addAndMakeVisible (drumsButton);
#endif

        dragArea = std::make_unique<MidiDragArea> ([this]
                                                   { return createDragFile(); });
        content.addAndMakeVisible (*dragArea);

        settingsPanel = std::make_unique<SettingsPanel>();
        settingsPanel->onClose = [this]
        { settingsClosed(); };
        settingsPanel->onThemeChanged = [this] (bool dark)
        { themeChosen (dark); };
        settingsPanel->onTooltipsChanged = [this] (bool on)
        { tooltipsChosen (on); };
        settingsPanel->onPanelScaleChanged = [this] (float scale)
        { panelScaleChosen (scale); };
#if ! BLYX_FX
        settingsPanel->onFollowProjectChanged = [this] (bool on)
        { followProjectChosen (on); };
        settingsPanel->onDragOctaveChanged = [this] (int index)
        { dragOctaveChosen (index); };
#endif
        content.addChildComponent (*settingsPanel);

        gearButton.onClick = [this]
        { gearClicked(); };
        content.addAndMakeVisible (gearButton);

        previousRollGlyph.onClick = [this]
        { previousRollClicked(); };
        nextRollGlyph.onClick = [this]
        { nextRollClicked(); };
        saveRollGlyph.onClick = [this]
        { saveRollClicked(); };
        savedRollsGlyph.onClick = [this]
        { savedRollsClicked(); };
#if ! BLYX_FX
        followGlyph.onClick = [this]
        { followClicked(); };
        muteGlyph.onClick = [this]
        { muteClicked(); };
        for (auto* glyph : {&previousRollGlyph, &nextRollGlyph, &saveRollGlyph, &savedRollsGlyph, &followGlyph, &muteGlyph})
#else
        for (auto* glyph : {&previousRollGlyph, &nextRollGlyph, &saveRollGlyph, &savedRollsGlyph})
#endif
        {
            glyph->setWantsKeyboardFocus (false);
            content.addAndMakeVisible (*glyph);
        }

        varySlider.setSliderStyle (juce::Slider::LinearHorizontal);
        varySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        varySlider.onValueChange = [this]
        { varyChanged(); };
        varySlider.setWantsKeyboardFocus (false);
        varySlider.setTooltip ("How far each roll strays from the file you dropped");
        varySlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (colours::transparent));
        varySlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (colours::transparent));
        varyAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (audioProcessor.parameters, "vary", varySlider);
        content.addChildComponent (varySlider);

        forgetFileGlyph.setEmphasised (true);
        forgetFileGlyph.setWantsKeyboardFocus (false);
        forgetFileGlyph.setTooltip ("Forget this file and go back to the styles");
        forgetFileGlyph.onClick = [this]
        { forgetFileClicked(); };
        content.addChildComponent (forgetFileGlyph);

        seedHitArea.setMouseCursor (juce::MouseCursor::IBeamCursor);
        seedHitArea.onClick = [this]
        { beginSeedEdit(); };
        content.addAndMakeVisible (seedHitArea);

        seedField.setJustification (juce::Justification::centredLeft);
        seedField.setFont (qzr::Fonts::semiBold (22.0f));
        seedField.setMultiLine (false);
        seedField.setReturnKeyStartsNewLine (false);
        seedField.setEscapeAndReturnKeysConsumed (true);
        seedField.setSelectAllWhenFocused (true);
        seedField.setInputRestrictions (6, "0123456789");
        seedField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (colours::panelFill));
        seedField.setColour (juce::TextEditor::textColourId, juce::Colour (colours::cream));
        seedField.setColour (juce::TextEditor::highlightColourId, juce::Colour (colours::seedHighlight));
        seedField.setColour (juce::TextEditor::outlineColourId, juce::Colour (colours::accent));
        seedField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (colours::accent));
        seedField.onReturnKey = [this]
        { endSeedEdit (true); };
        seedField.onEscapeKey = [this]
        { endSeedEdit (false); };
        seedField.onFocusLost = [this]
        { endSeedEdit (false); };
        content.addChildComponent (seedField);

        rollBank = std::make_unique<RollBank> (audioProcessor.rollStore);
        rollBank->onClose = [this]
        { rollBankClosed(); };
        rollBank->onRollChosen = [this] (Roll roll)
        { rollChosen (roll); };
        content.addChildComponent (*rollBank);

        audioProcessor.rollStore.onChange = [this]
        { savedRollsChanged(); };

        addKnob ("density", "DENSITY", "How many notes per bar. The same setting always gives the same\nnumber of notes, only their placement changes");
        densityKnob = knobs.front().get();
        addKnob ("length", "LENGTH", "Randomly stretches notes towards the next one. At zero every\nnote is as short as it can be");
        addKnob ("slide", "SLIDE", "How often a note glides into the one before it. Only ever\nbetween notes a step apart at different pitches");
        addKnob ("swing", "SWING", "Pushes the offbeat 16ths late, for shuffle");
#if ! BLYX_FX
        addKnob ("volume", "BASS", "Preview volume. Nothing to do with the MIDI you drag out");
        addKnob ("drumLevel", "DRUMS", "Volume of the reference groove under the preview");
#endif

        styleSelector = std::make_unique<LcdSelector> (audioProcessor.parameters, "genre", "STYLE", 1);
        styleSelector->setTooltip ("The genre the generator writes in. Greyed out while a dropped MIDI file is loaded,\nbecause the file decides what this would have decided");
        content.addAndMakeVisible (*styleSelector);

        addChoiceSelector ("key", "KEY", "The root note every pattern is built from");
        addChoiceSelector ("scale", "SCALE", "Which notes the line is allowed to use");
        addChoiceSelector ("baseOctave", "OCTAVE", "The octave you HEAR. Where a dragged clip lands is set\nseparately, under MIDI in Settings");
        addChoiceSelector ("octaveRange", "RANGE", "How many octaves the line is allowed to reach up");
        addChoiceSelector ("bars", "BARS", "Loop length. Bars after the first are variations of bar one,\nnot separate rolls");
#if ! BLYX_FX
        addChoiceSelector ("sound", "SOUND", "Which bass sound the preview plays through");
#endif

        // Space must reach the editor whatever was clicked last, so no control keeps the focus.
        setWantsKeyboardFocus (true);
        for (juce::Component* control : {static_cast<juce::Component*> (&newSeedButton), static_cast<juce::Component*> (&gearButton),
                                         static_cast<juce::Component*> (dragArea.get()), static_cast<juce::Component*> (&pianoRoll)})
            control->setWantsKeyboardFocus (false);
#if ! BLYX_FX
        previewButton.setWantsKeyboardFocus (false);
        drumsButton.setWantsKeyboardFocus (false);
#endif
        for (auto& knob : knobs)
            knob->slider.setWantsKeyboardFocus (false);
        for (auto& selector : selectors)
            selector->setWantsKeyboardFocus (false);

        audioProcessor.patternBroadcaster.addChangeListener (this);

        // A stored scale that is not a number or lies outside the offered range is not the
        // producer's choice, so the window opens at its own size rather than at a clamped one.
        const float storedScale = audioProcessor.uiScale.load();
        const float openingScale = std::isfinite (storedScale) && storedScale >= 0.75f && storedScale <= 1.25f ? storedScale : 1.0f;

        applyTheme (audioProcessor.darkTheme.load());
        settingsPanel->showPanelScale (openingScale);
#if ! BLYX_FX
        updateDragOctaveButtons();
#endif
        setTooltipsEnabled (audioProcessor.showTooltips.load());
#if ! BLYX_FX
        updateFollowIndicator();
        muteGlyph.setActive (audioProcessor.previewMuted.load());
#endif
        refreshFromProcessor();

        addMouseListener (&pointerWatch, true);
        startTimer (33);
        setPanelScale (openingScale);
    }

    BlyxAudioProcessorEditor::~BlyxAudioProcessorEditor()
    {
        stopTimer();
        removeMouseListener (&pointerWatch);
        audioProcessor.patternBroadcaster.removeChangeListener (this);
        audioProcessor.rollStore.onChange = nullptr;

        // An open menu draws through our look-and-feel and calls back into a selector.
        juce::PopupMenu::dismissAllActiveMenus();
        // So does the alert, which is also centred on this window.
        delete shownAlert.getComponent();
        setLookAndFeel (nullptr);
    }

    void BlyxAudioProcessorEditor::addKnob (const juce::String& parameterID, const juce::String& captionText, const juce::String& tooltip)
    {
        auto knob = std::make_unique<Knob>();

        knob->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 74, 26);
        knob->slider.setTextBoxIsEditable (false);
        knob->slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (colours::transparent));
        knob->slider.setTooltip (tooltip);
        knob->caption.setTooltip (tooltip);
        content.addAndMakeVisible (knob->slider);

        knob->caption.setText (captionText, juce::dontSendNotification);
        knob->caption.setJustificationType (juce::Justification::centred);
        knob->caption.setFont (qzr::Fonts::semiBold (14.0f));
        content.addAndMakeVisible (knob->caption);

        knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (audioProcessor.parameters, parameterID, knob->slider);
        knobs.push_back (std::move (knob));
    }

    void BlyxAudioProcessorEditor::addChoiceSelector (const juce::String& parameterID, const juce::String& captionText, const juce::String& tooltip)
    {
        auto selector = std::make_unique<LcdSelector> (audioProcessor.parameters, parameterID, captionText, 0);
        selector->setTooltip (tooltip);
        content.addAndMakeVisible (*selector);
        selectors.push_back (std::move (selector));
    }

    float BlyxAudioProcessorEditor::clampedPanelScale (float scale)
    {
        // Not a number has no nearer end of the range to clamp to; an infinity has one.
        if (std::isnan (scale))
            return 1.0f;
        return juce::jlimit (0.75f, 1.25f, scale);
    }

    void BlyxAudioProcessorEditor::setPanelScale (float scale)
    {
        const float s = clampedPanelScale (scale);
        content.setTransform (juce::AffineTransform::scale (s));
        setSize (juce::roundToInt ((float) canvasWidth * s), juce::roundToInt ((float) canvasHeight * s));
    }

    void BlyxAudioProcessorEditor::resized()
    {
        content.setBounds (0, 0, canvasWidth, canvasHeight);
    }

    void BlyxAudioProcessorEditor::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (palette::windowBackground (editorLookAndFeel.isDarkMode())));
    }

    void BlyxAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
    {
        grabKeyboardFocus();
    }

    void BlyxAudioProcessorEditor::parentHierarchyChanged()
    {
        if (isShowing())
            grabKeyboardFocus();
    }

    bool BlyxAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
    {
#if BLYX_FX
        // The live-MIDI build makes no sound of its own: the host keeps its transport keys.
        juce::ignoreUnused (key);
        return false;
#else
        const auto mods = key.getModifiers();
        if (key.getKeyCode() == juce::KeyPress::spaceKey && ! mods.isCtrlDown() && ! mods.isAltDown())
        {
            audioProcessor.togglePreview();
            return true;
        }
        return false;
#endif
    }

    //==============================================================================
    // Export and drop.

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

    //==============================================================================
    // Actions.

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

    void BlyxAudioProcessorEditor::drumsClicked()
    {
        audioProcessor.setDrumsEnabled (drumsButton.getToggleState());
    }

    void BlyxAudioProcessorEditor::followProjectChosen (bool on)
    {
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
        muteGlyph.setActive (audioProcessor.previewMuted.load());
    }
#endif

    void BlyxAudioProcessorEditor::settingsClosed()
    {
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
        const float s = clampedPanelScale (scale);
        audioProcessor.setUiScale (s);
        setPanelScale (s);
    }

    void BlyxAudioProcessorEditor::gearClicked()
    {
        settingsPanel->setVisible (! settingsPanel->isVisible());
        if (settingsPanel->isVisible())
        {
            settingsPanel->toFront (true);
            settingsPanel->grabKeyboardFocus();
        }
    }

    void BlyxAudioProcessorEditor::previousRollClicked()
    {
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
            rollBank->refresh();
            rollBank->toFront (true);
            rollBank->grabKeyboardFocus();
        }
    }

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
        audioProcessor.recallRoll (roll);
        refreshContent();
        rollBank->setVisible (false);
    }

    void BlyxAudioProcessorEditor::savedRollsChanged()
    {
        updateRollButtons();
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

    void BlyxAudioProcessorEditor::beginSeedEdit()
    {
        if (seedField.isVisible())
            return;

        seedField.setText (juce::String (audioProcessor.seed.load()), juce::dontSendNotification);
        // A press on any control leaves the field: the focus climbs from a control that wants
        // none to the canvas, which takes it only while the field is open.
        content.setWantsKeyboardFocus (true);
        seedField.setVisible (true);
        seedField.toFront (true);
        seedField.selectAll();
        seedField.grabKeyboardFocus();
        content.repaint();
    }

    void BlyxAudioProcessorEditor::endSeedEdit (bool commit)
    {
        // Hiding the field takes its focus, which calls back here: that second call finds it
        // hidden and does nothing.
        if (! seedField.isVisible())
            return;

        const auto text = seedField.getText().trim();
        content.setWantsKeyboardFocus (false);
        seedField.setVisible (false);

        if (commit)
            if (const auto typed = typedSeed (text))
                audioProcessor.setSeed (*typed);

#if BLYX_FX
        // The host keeps the keyboard: nothing in this window holds the focus afterwards.
        seedField.giveAwayKeyboardFocus();
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
            focused->giveAwayKeyboardFocus();
        if (hasKeyboardFocus (false))
            giveAwayKeyboardFocus();
#else
        grabKeyboardFocus();
#endif
        refreshContent();
    }

    //==============================================================================
    // Refresh.

    void BlyxAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
    {
        if (source == &audioProcessor.patternBroadcaster)
            refreshFromProcessor();
    }

    void BlyxAudioProcessorEditor::timerCallback()
    {
        // Host automation reaches the selectors on any thread; they only note it, and repaint here.
        if (styleSelector != nullptr)
            styleSelector->repaintIfChanged();
        for (auto& selector : selectors)
            selector->repaintIfChanged();

#if BLYX_FX
        const bool playing = audioProcessor.isHostPlaying();
        pianoRoll.setPlayhead (playing ? audioProcessor.getLoopPhase() : -1.0f);

        if (playing != hostPlayingShown)
        {
            hostPlayingShown = playing;
            content.repaint();
        }

        setTooltipsEnabled (audioProcessor.showTooltips.load());
#else
        const bool running = audioProcessor.isPreviewRunning();
        pianoRoll.setPlayhead (running ? audioProcessor.getPreviewPhase() : -1.0f);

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

    void BlyxAudioProcessorEditor::refreshFromProcessor()
    {
        pianoRoll.setPattern (audioProcessor.getLatestPattern());
        shownView = audioProcessor.getEditorView();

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
        previewButton.setButtonText (audioProcessor.isPreviewRunning() ? "STOP" : "PREVIEW");
    }

    void BlyxAudioProcessorEditor::updateDragOctaveButtons()
    {
        if (settingsPanel == nullptr)
            return;

        if (auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (audioProcessor.parameters.getParameter ("dragOctave")))
            settingsPanel->showDragOctave (parameter->getIndex());
    }

    void BlyxAudioProcessorEditor::updateFollowIndicator()
    {
        const bool follow = audioProcessor.syncToHost.load();
        followGlyph.setActive (follow);
        if (settingsPanel != nullptr)
            settingsPanel->showFollowProject (follow);
    }
#endif

    void BlyxAudioProcessorEditor::applyTheme (bool dark)
    {
        audioProcessor.setDarkTheme (dark);
        editorLookAndFeel.setDarkMode (dark);
        editorLookAndFeel.applyPalette();

        const auto muted = colours::mutedText (dark);

#if ! BLYX_FX
        for (auto* button : {&previewButton, &drumsButton})
        {
            button->setColour (juce::TextButton::buttonColourId, juce::Colour (colours::panelFill));
            button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (colours::buttonOn));
            button->setColour (juce::TextButton::textColourOffId, muted);
            button->setColour (juce::TextButton::textColourOnId, juce::Colour (colours::highlightedText));
        }
#endif

        for (auto& knob : knobs)
        {
            knob->slider.setColour (juce::Slider::textBoxTextColourId, muted);
            knob->caption.setColour (juce::Label::textColourId, muted);
        }

        varySlider.setColour (juce::Slider::textBoxTextColourId, muted);
        varySlider.setColour (juce::Slider::trackColourId, juce::Colour (colours::accent));
        varySlider.setColour (juce::Slider::backgroundColourId, colours::varyTrackBackground (dark));

        forgetFileGlyph.setEmphasised (true);

        if (settingsPanel != nullptr)
        {
            settingsPanel->showTheme (dark);
            settingsPanel->applyTheme();
        }

        if (rollBank != nullptr)
            rollBank->applyColours();

        repaint();
    }
} // namespace blyx
