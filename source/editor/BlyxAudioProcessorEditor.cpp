// The editor window itself: its widgets built and torn down, its size, its keys and its tooltips.
// What the controls do, how the window follows the processor, and its MIDI files live beside
// it (EditorActions, EditorRefresh, EditorDrop), its layout and painting in EditorCanvas.

#include "editor/BlyxAudioProcessorEditor.h"
#include "editor/Palette.h"
#include "editor/WindowColours.h"

#include "BinaryData.h"
#include "editor/Fonts.h"
#include "editor/MidiExport.h"

namespace blyx
{
    //==============================================================================
    BlyxAudioProcessorEditor::Content::Content (BlyxAudioProcessorEditor& ownerToUse)
        : owner (ownerToUse)
    {
        // Empty canvas hands its clicks to the editor behind it, which takes the focus.
        setInterceptsMouseClicks (false, true);
        setWantsKeyboardFocus (false);
    }

    // Drawing happens here rather than in the editor's own paint so that it runs in unscaled
    // canvas coordinates: setPanelScale puts the scale on this component's transform.
    void BlyxAudioProcessorEditor::Content::paint (juce::Graphics& g)
    {
        owner.paintContent (g);
    }

    // JUCE calls this after the child components have painted, so the overlay covers the widgets
    // too.
    void BlyxAudioProcessorEditor::Content::paintOverChildren (juce::Graphics& g)
    {
        owner.paintDragOverlay (g);
    }

    // The canvas keeps one size in its own coordinates, so the layout runs when that size is first
    // set. A later change of scale alters the transform and not the size, and needs no new layout.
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

    // JUCE sends the release to the component that was pressed, even when the pointer has since
    // left it, so a press dragged off the area does not count as a click. The far edges are
    // excluded: in an area 100 wide, x = 99 counts and x = 100 does not.
    void BlyxAudioProcessorEditor::SeedHitArea::mouseUp (const juce::MouseEvent& event)
    {
        const auto at = event.getPosition();
        if (onClick != nullptr && at.x >= 0 && at.y >= 0 && at.x < getWidth() && at.y < getHeight())
            onClick();
    }

    // An empty tip makes JUCE show nothing. Filtering here lets the widgets keep their tooltip
    // texts while tips are off, so switching them back on needs no work on each widget.
    juce::String BlyxAudioProcessorEditor::AppTooltipWindow::getTipFor (juce::Component& component)
    {
        return tooltipsEnabled ? juce::TooltipWindow::getTipFor (component) : juce::String();
    }

    BlyxAudioProcessorEditor::PointerWatch::PointerWatch (BlyxAudioProcessorEditor& ownerToUse)
        : owner (ownerToUse)
    {
    }

    // The constructor registers this listener for nested children as well, so it hears the pointer
    // enter each widget and not just the window. The same request is therefore repeated while the
    // pointer wanders about inside.
    void BlyxAudioProcessorEditor::PointerWatch::mouseEnter (const juce::MouseEvent&)
    {
        owner.keepTooltipWindow (true);
    }

    // The event comes in the coordinates of whichever component the pointer left. Converting it to
    // the editor's also takes the canvas scale into account, so the test below compares like with
    // like.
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
        // Child components without a look-and-feel of their own take their parent's, so this one
        // call reaches the widgets added below. The destructor has to undo it.
        setLookAndFeel (&editorLookAndFeel);
        // The cache hands back the image it has already decoded if it still holds it, so reopening
        // the window need not decode the PNG again.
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

        // A colour set on the component itself wins over the look-and-feel's, so this button does
        // not take these two colours from the theme's look-and-feel.
        newSeedButton.setColour (juce::TextButton::buttonColourId, juce::Colour (windowColours::accent));
        newSeedButton.setColour (juce::TextButton::textColourOffId, juce::Colour (windowColours::newSeedText));
        newSeedButton.setTooltip ("Roll a new bassline. The only control that draws a new seed:\nevery other one edits the line already on screen");
        newSeedButton.onClick = [this]
        { newSeedClicked(); };
        content.addAndMakeVisible (newSeedButton);

#if ! BLYX_FX
        previewButton.setTooltip ("Play the line through the preview sound. Spacebar does the same");
        // The button flips its state before it calls onClick, so the handler sees the new state,
        // not the one that was clicked.
        previewButton.setClickingTogglesState (true);
        // The processor outlives the window, so the preview may already be running when the window
        // opens. Without dontSendNotification, setting the state would count as a click and call
        // previewClicked.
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
        // addChildComponent leaves the panel hidden, unlike addAndMakeVisible. The vary slider,
        // the forget glyph, the roll bank and the seed field are added the same way and have to be
        // shown when they are wanted.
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
        // This loop is what puts the glyphs on the canvas, so a new glyph has to join the list to
        // appear at all. The BLYX_FX build runs the same body over the shorter list below.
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
        varySlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (windowColours::transparent));
        varySlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (windowColours::transparent));
        // The attachment gives the slider the parameter's range and value, and passes a changed
        // value on to onValueChange. varyChanged can therefore run right here, while rollBank,
        // styleSelector and the knobs are still to be built.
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

        rollBank = std::make_unique<RollBank> (audioProcessor.rollStore);
        rollBank->onClose = [this]
        { rollBankClosed(); };
        rollBank->onRollChosen = [this] (Roll roll)
        { rollChosen (roll); };
        content.addChildComponent (*rollBank);

        // The store has a single callback slot, not a list of listeners: whoever assigns it last
        // is the one told of changes. The destructor clears it.
        audioProcessor.rollStore.onChange = [this]
        { savedRollsChanged(); };

        addKnob ("density", "DENSITY", "How many notes per bar. The same setting always gives the same\nnumber of notes, only their placement changes");
        // Density has to stay the first knob added, since front() picks it out. The pointer stays
        // good as more knobs follow, because the vector holds owning pointers: growing it moves
        // those and leaves each Knob where it is.
        densityKnob = knobs.front().get();
        addKnob ("length", "LENGTH", "Randomly stretches notes towards the next one. At zero every\nnote is as short as it can be");
        addKnob ("slide", "SLIDE", "How often a note glides into the one before it. Only ever\nbetween notes a step apart at different pitches");
        addKnob ("swing", "SWING", "Pushes the offbeat 16ths late, for shuffle");
#if ! BLYX_FX
        // These two calls bring knobs to six entries; the BLYX_FX build stops at four. Code that
        // indexes the vector cannot count on the last two, nor on the sixth selector, SOUND, added
        // below under the same condition.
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
        // The casts give the braced list one element type. Without them the pointers have
        // different classes and the list does not compile.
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

        // A listener hears of changes made from now on, not of earlier ones, so
        // refreshFromProcessor below is still needed to pick up the pattern that is already there.
        audioProcessor.patternBroadcaster.addChangeListener (this);

        // A stored scale that is not a number or lies outside the offered range is not the
        // producer's choice, so the window opens at its own size rather than at a clamped one.
        const float storedScale = audioProcessor.uiScale.load();
        // Both ends of the range are accepted. A stored 1.5 opens the window at 1.0, where
        // clampedPanelScale would have made it 1.25.
        const float openingScale = std::isfinite (storedScale) && storedScale >= 0.75f && storedScale <= 1.25f ? storedScale : 1.0f;

        applyTheme (audioProcessor.darkTheme.load());
        // The panel is told the scale really used, not the stored one, so what it shows matches
        // the window. This does not resize anything; setPanelScale does that at the end.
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
        // About thirty ticks a second. They are delivered on the message thread, which this
        // constructor occupies, so the first one comes after it has returned.
        startTimer (33);
        // This has to come last. It sets the editor's size, which calls resized, which sizes the
        // canvas and so runs layoutContent, and by then the widgets to be placed, including those
        // held by pointer, must exist.
        setPanelScale (openingScale);
    }

    BlyxAudioProcessorEditor::~BlyxAudioProcessorEditor()
    {
        // The timer, the pointer listener, the pattern listener and the store's callback all lead
        // back into this object, so they are cut off first, while its members are still alive.
        stopTimer();
        removeMouseListener (&pointerWatch);
        audioProcessor.patternBroadcaster.removeChangeListener (this);
        // The store belongs to the processor and lives on. A callback left in place would use the
        // captured this after the window is gone.
        audioProcessor.rollStore.onChange = nullptr;

        // An open menu draws through our look-and-feel and calls back into a selector.
        juce::PopupMenu::dismissAllActiveMenus();
        // So does the alert, which is also centred on this window.
        delete shownAlert.getComponent();
        // editorLookAndFeel is a member, destroyed before the base class component that refers to
        // it. JUCE asserts when a look-and-feel is destroyed while still in use.
        setLookAndFeel (nullptr);
    }

    // Builds the seed field hidden on the canvas and gives ownership to the caller; the canvas
    // merely refers to it. Return ends the edit with true, while Escape and losing the focus both
    // end it with false.
    std::unique_ptr<juce::TextEditor> BlyxAudioProcessorEditor::makeSeedField()
    {
        auto field = std::make_unique<juce::TextEditor>();
        field->setJustification (juce::Justification::centredLeft);
        field->setFont (qzr::Fonts::semiBold (22.0f));
        field->setMultiLine (false);
        field->setReturnKeyStartsNewLine (false);
        // Keeps Return and Escape inside the field, so they do not travel on to the editor or the
        // host while a seed is being typed.
        field->setEscapeAndReturnKeysConsumed (true);
        field->setSelectAllWhenFocused (true);
        // Applies to pasted text as well as typed. The largest entry is 999999, but the field can
        // also be empty or hold leading zeros, as in 000042.
        field->setInputRestrictions (6, "0123456789");
        field->setColour (juce::TextEditor::backgroundColourId, juce::Colour (windowColours::panelFill));
        field->setColour (juce::TextEditor::textColourId, juce::Colour (windowColours::cream));
        field->setColour (juce::TextEditor::highlightColourId, juce::Colour (windowColours::seedHighlight));
        field->setColour (juce::TextEditor::outlineColourId, juce::Colour (windowColours::accent));
        field->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (windowColours::accent));
        field->onReturnKey = [this]
        { endSeedEdit (true); };
        field->onEscapeKey = [this]
        { endSeedEdit (false); };
        // Closing the field can itself take the focus away, so a call with false can follow the
        // one Return made for the same edit.
        field->onFocusLost = [this]
        { endSeedEdit (false); };
        content.addChildComponent (*field);
        return field;
    }

    void BlyxAudioProcessorEditor::addKnob (const juce::String& parameterID, const juce::String& captionText, const juce::String& tooltip)
    {
        auto knob = std::make_unique<Knob>();

        knob->slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 74, 26);
        knob->slider.setTextBoxIsEditable (false);
        knob->slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (windowColours::transparent));
        knob->slider.setTooltip (tooltip);
        // The caption is a component of its own, so it needs the tip too, or hovering over the
        // name would show nothing.
        knob->caption.setTooltip (tooltip);
        content.addAndMakeVisible (knob->slider);

        knob->caption.setText (captionText, juce::dontSendNotification);
        knob->caption.setJustificationType (juce::Justification::centred);
        knob->caption.setFont (qzr::Fonts::semiBold (14.0f));
        content.addAndMakeVisible (knob->caption);

        // Created once the slider is set up, since it applies the parameter's range and current
        // value at once. It refers to the slider inside the heap-allocated Knob, so moving the
        // owning pointer into knobs does not disturb it. An ID the parameters do not hold leaves
        // the slider unconnected.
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

    // For example 2.0 and positive infinity both give 1.25, 0.5 gives 0.75, and not a number gives
    // 1.0.
    float BlyxAudioProcessorEditor::clampedPanelScale (float scale)
    {
        // Not a number has no nearer end of the range to clamp to; an infinity has one.
        if (std::isnan (scale))
            return 1.0f;
        // jlimit alone would let not a number through, because every comparison with it is false.
        return juce::jlimit (0.75f, 1.25f, scale);
    }

    void BlyxAudioProcessorEditor::setPanelScale (float scale)
    {
        const float s = clampedPanelScale (scale);
        // Widgets keep their canvas coordinates at every scale: at 1.25, one placed at x = 100
        // appears 125 from the window's left edge.
        content.setTransform (juce::AffineTransform::scale (s));
        // The window is rounded to whole pixels but the transform is not, so the two can differ by
        // a fraction of a pixel at the right and bottom edges.
        setSize (juce::roundToInt ((float) canvasWidth * s), juce::roundToInt ((float) canvasHeight * s));
    }

    void BlyxAudioProcessorEditor::resized()
    {
        // The canvas gets its full unscaled size whatever size the window has. Resizing the editor
        // by itself therefore does not rescale the contents; that takes setPanelScale.
        content.setBounds (0, 0, canvasWidth, canvasHeight);
    }

    void BlyxAudioProcessorEditor::paint (juce::Graphics& g)
    {
        // Lies behind the canvas and covers the whole window, including any sliver the scaled
        // canvas leaves at the edges.
        g.fillAll (juce::Colour (palette::windowBackground (editorLookAndFeel.isDarkMode())));
    }

    void BlyxAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
    {
        // Presses on empty canvas arrive here because Content lets them through. Taking the focus
        // back keeps Space working, and if the seed field had it, the field's onFocusLost ends the
        // edit.
        grabKeyboardFocus();
    }

    void BlyxAudioProcessorEditor::parentHierarchyChanged()
    {
        // JUCE also calls this when the window is taken out of its parent, and a component that is
        // not on screen cannot take the focus.
        if (isShowing())
            grabKeyboardFocus();
    }

    bool BlyxAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
    {
#if BLYX_FX
        // The live-MIDI build makes no sound of its own: the host keeps its transport keys.
        juce::ignoreUnused (key);
        // False passes the key on, so it can still reach the host.
        return false;
#else
        const auto mods = key.getModifiers();
        // Space with Ctrl or Alt is left to others. Shift is not looked at, so Shift and Space
        // toggles the preview as well.
        if (key.getKeyCode() == juce::KeyPress::spaceKey && ! mods.isCtrlDown() && ! mods.isAltDown())
        {
            audioProcessor.togglePreview();
            // True marks the key as used, so it does not travel further and start the host's
            // transport too.
            return true;
        }
        return false;
#endif
    }
} // namespace blyx
