#pragma once

#include "editor/GearButton.h"
#include "editor/GlyphButton.h"
#include "editor/LcdSelector.h"
#include "editor/MidiDragArea.h"
#include "editor/PianoRoll.h"
#include "editor/QZRLookAndFeel.h"
#include "editor/RollBank.h"
#include "editor/SettingsPanel.h"
#include "processor/BlyxAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace blyx
{
    // One knob of the row: the attachment is declared last so that it goes first.
    struct Knob
    {
        juce::Slider slider;
        juce::Label caption;
        // Members are destroyed in reverse order, and a SliderAttachment unregisters itself from
        // its slider on destruction, so the slider must still exist then.
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    // The plug-in window. Every widget sits on one canvas of 760 × 672 that the panel scale
    // transforms as a whole, so the layout is made once, at one size.
    class BlyxAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget, public juce::ChangeListener, public juce::Timer
    {
    public:
        static constexpr int canvasWidth = 760;
        // The vertical steps of layoutContent add up to exactly this height: 112 + 12 + 176 + 16 +
        // 54 + 18 + 106 + 12 + 2 × (52 + 8) + 46 = 672. Making one band taller means taking the
        // space from another.
        static constexpr int canvasHeight = 672;

        explicit BlyxAudioProcessorEditor (BlyxAudioProcessor& processor);
        ~BlyxAudioProcessorEditor() override;

        void mouseDown (const juce::MouseEvent& event) override;
        void parentHierarchyChanged() override;
        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void resized() override;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragEnter (const juce::StringArray& files, int x, int y) override;
        void fileDragExit (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        void changeListenerCallback (juce::ChangeBroadcaster* source) override;
        void timerCallback() override;

        void setPanelScale (float scale);
        static float clampedPanelScale (float scale);

    private:
        friend class EditorProbe;

        class Content : public juce::Component
        {
        public:
            explicit Content (BlyxAudioProcessorEditor& ownerToUse);
            void paint (juce::Graphics& g) override;
            void paintOverChildren (juce::Graphics& g) override;
            void resized() override;
            void focusGained (FocusChangeType cause) override;

            BlyxAudioProcessorEditor& owner;
        };

        // A transparent click target over the seed number; a press that is released outside
        // it opens nothing.
        class SeedHitArea : public juce::Component
        {
        public:
            void mouseUp (const juce::MouseEvent& event) override;
            std::function<void()> onClick;
        };

        class AppTooltipWindow : public juce::TooltipWindow
        {
        public:
            using juce::TooltipWindow::TooltipWindow;
            juce::String getTipFor (juce::Component& component) override;
            bool tooltipsEnabled = true;
        };

        // JUCE's tooltip window wakes the message thread eight times a second with its own timer,
        // and its global mouse listener keeps the desktop asking the windowing system where the
        // pointer is, wherever the pointer is. So it exists only while the pointer is over this
        // window, and this listener on every widget tells when that is.
        class PointerWatch : public juce::MouseListener
        {
        public:
            explicit PointerWatch (BlyxAudioProcessorEditor& ownerToUse);
            void mouseEnter (const juce::MouseEvent& event) override;
            void mouseExit (const juce::MouseEvent& event) override;

            BlyxAudioProcessorEditor& owner;
        };

        void addKnob (const juce::String& parameterID, const juce::String& captionText, const juce::String& tooltip);
        void addChoiceSelector (const juce::String& parameterID, const juce::String& captionText, const juce::String& tooltip);

        // Canvas.
        void layoutContent();
        void paintContent (juce::Graphics& g);
        void paintBackground (juce::Graphics& g, int width, int height) const;
        void paintSourceBar (juce::Graphics& g);
        void paintDragOverlay (juce::Graphics& g);
        void paintCanvasTop (juce::Graphics& g);
#if BLYX_FX
        void paintHostStatus (juce::Graphics& g);
#endif

        // Export.
        juce::File createDragFile();

        // Drop.
        void loadDroppedFile (const juce::File& file);

        // Actions.
        void newSeedClicked();
#if ! BLYX_FX
        void previewClicked();
        void drumsClicked();
        void followProjectChosen (bool on);
        void dragOctaveChosen (int index);
        void followClicked();
        void muteClicked();
#endif
        void settingsClosed();
        void themeChosen (bool dark);
        void tooltipsChosen (bool on);
        void panelScaleChosen (float scale);
        void gearClicked();
        void previousRollClicked();
        void nextRollClicked();
        void saveRollClicked();
        void savedRollsClicked();
        void varyChanged();
        void forgetFileClicked();
        void rollBankClosed();
        void rollChosen (const Roll& roll);
        void savedRollsChanged();
        void noteClicked (const GeneratedNote& note);
        void pinCountClicked();
        void beginSeedEdit();
        void endSeedEdit (bool commit);
        bool isSeedFieldOpen() const;
        std::unique_ptr<juce::TextEditor> makeSeedField();

        // Refresh.
        void refreshFromProcessor();
        void refreshContent();
        void updateSourceControls();
        void updateDensityKnob();
        void updateRollButtons();
        void setTooltipsEnabled (bool on);
        void keepTooltipWindow (bool pointerInside);
        void applyTheme (bool dark);
        // Tells the producer what went wrong, over this window and in its look.
        void showAlert (const char* message, juce::MessageBoxIconType icon);
#if ! BLYX_FX
        void updatePreviewButton();
        void updateDragOctaveButtons();
        void updateFollowIndicator();
#endif

        BlyxAudioProcessor& audioProcessor;
        qzr::QZRLookAndFeel editorLookAndFeel;
        // The alert while it shows; it draws through `editorLookAndFeel`, so it goes first.
        juce::Component::SafePointer<juce::Component> shownAlert;
        Content content{*this};
        PianoRoll pianoRoll;
        juce::TextButton newSeedButton{"BLYX", "BLYX"};
#if ! BLYX_FX
        juce::TextButton previewButton{"PREVIEW", "PREVIEW"};
        juce::TextButton drumsButton{"DRUMS", "DRUMS"};
#else
        juce::Rectangle<int> hostStatusArea;
        bool hostPlayingShown = false;
#endif
        GearButton gearButton;
        GlyphButton previousRollGlyph{0};
        GlyphButton nextRollGlyph{1};
        GlyphButton saveRollGlyph{2};
        GlyphButton savedRollsGlyph{3};
#if ! BLYX_FX
        GlyphButton followGlyph{5};
        GlyphButton muteGlyph{6};
#endif
        juce::Slider varySlider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> varyAttachment;
        GlyphButton forgetFileGlyph{4};
        juce::Rectangle<int> sourceBarArea, sourceNameArea, varyValueArea;
        bool fileDragOver = false;
        SeedHitArea seedHitArea;
        // JUCE's text editor has the desktop poll the pointer for as long as it exists, so the
        // field is made when an edit begins and let go at the first tick after it ends.
        std::unique_ptr<juce::TextEditor> seedField;
        std::unique_ptr<RollBank> rollBank;
        std::unique_ptr<MidiDragArea> dragArea;
        std::unique_ptr<SettingsPanel> settingsPanel;
        std::unique_ptr<AppTooltipWindow> tooltipWindow;
        bool tooltipsEnabled = true;
        PointerWatch pointerWatch{*this};
        // Vector order is the left-to-right order of the row. Each knob is held by pointer, so its
        // address stays the same when the vector grows.
        std::vector<std::unique_ptr<Knob>> knobs;
        // Laid out in vector order, three to a row; layoutContent places the first six.
        std::vector<std::unique_ptr<LcdSelector>> selectors;
        // Owns nothing and starts out null, so it needs a check before use.
        Knob* densityKnob = nullptr;
        std::unique_ptr<LcdSelector> styleSelector;
        // Baked into backgroundLayer, so a different image appears only once that layer is
        // rebuilt. paintBackground skips an invalid image.
        juce::Image grainOverlay;

        // The gradient and the grain, drawn once at the resolution the canvas is painted at:
        // resampling the grain on every paint took most of a full repaint's time.
        juce::Image backgroundLayer;
        // The theme backgroundLayer was drawn in; a mismatch with the current theme forces a
        // redraw.
        bool backgroundLayerDark = false;

        // What the canvas and the controls last showed of the processor, read under its lock.
        BlyxAudioProcessor::EditorView shownView;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlyxAudioProcessorEditor)
    };

    // The logo: the text's glyphs filled and outlined, turned by a small angle about their
    // own centre.
    void drawStrokedText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                          juce::Justification justification, float strokeWidth, float angleDegrees);
} // namespace blyx
