#pragma once

#include "editor/BlyxAudioProcessorEditor.h"

#include "../processor/ProcessorTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace blyx
{
    // The editor's widgets and private operations, for the tests only: the class names this
    // one its friend.
    class EditorProbe
    {
    public:
        using Editor = BlyxAudioProcessorEditor;

        static juce::Component& content (Editor& e) { return e.content; }
        static PianoRoll& pianoRoll (Editor& e) { return e.pianoRoll; }
        static juce::TextButton& newSeedButton (Editor& e) { return e.newSeedButton; }
        static juce::TextButton& previewButton (Editor& e) { return e.previewButton; }
        static juce::TextButton& drumsButton (Editor& e) { return e.drumsButton; }
        static GearButton& gearButton (Editor& e) { return e.gearButton; }
        static GlyphButton& previousRollGlyph (Editor& e) { return e.previousRollGlyph; }
        static GlyphButton& nextRollGlyph (Editor& e) { return e.nextRollGlyph; }
        static GlyphButton& saveRollGlyph (Editor& e) { return e.saveRollGlyph; }
        static GlyphButton& savedRollsGlyph (Editor& e) { return e.savedRollsGlyph; }
        static GlyphButton& followGlyph (Editor& e) { return e.followGlyph; }
        static GlyphButton& muteGlyph (Editor& e) { return e.muteGlyph; }
        static juce::Slider& varySlider (Editor& e) { return e.varySlider; }
        static GlyphButton& forgetFileGlyph (Editor& e) { return e.forgetFileGlyph; }
        static juce::Rectangle<int> sourceBarArea (Editor& e) { return e.sourceBarArea; }
        static juce::Rectangle<int> sourceNameArea (Editor& e) { return e.sourceNameArea; }
        static juce::Rectangle<int> varyValueArea (Editor& e) { return e.varyValueArea; }
        static bool fileDragOver (Editor& e) { return e.fileDragOver; }
        static juce::Component& seedHitArea (Editor& e) { return e.seedHitArea; }
        // Only while the seed is being edited: the field exists no longer than that.
        static juce::TextEditor& seedField (Editor& e) { return *e.seedField; }
        static bool seedFieldOpen (const Editor& e) { return e.isSeedFieldOpen(); }
        static bool seedFieldExists (const Editor& e) { return e.seedField != nullptr; }
        static void beginSeedEdit (Editor& e) { e.beginSeedEdit(); }
        static RollBank& rollBank (Editor& e) { return *e.rollBank; }
        static MidiDragArea& dragArea (Editor& e) { return *e.dragArea; }
        static SettingsPanel& settingsPanel (Editor& e) { return *e.settingsPanel; }
        // Null while the pointer is outside the window.
        static juce::TooltipWindow* tooltipWindow (Editor& e) { return e.tooltipWindow.get(); }
        static bool tooltipsEnabled (Editor& e) { return e.tooltipsEnabled; }
        static bool tooltipWindowShowsTips (Editor& e) { return e.tooltipWindow != nullptr && e.tooltipWindow->tooltipsEnabled; }
        static juce::MouseListener& pointerWatch (Editor& e) { return e.pointerWatch; }
        static std::vector<std::unique_ptr<Knob>>& knobs (Editor& e) { return e.knobs; }
        static std::vector<std::unique_ptr<LcdSelector>>& selectors (Editor& e) { return e.selectors; }
        static LcdSelector& styleSelector (Editor& e) { return *e.styleSelector; }
        static const juce::Image& grainOverlay (Editor& e) { return e.grainOverlay; }
        // The grain texture would add its noise to every pixel probe.
        static void dropGrain (Editor& e)
        {
            e.grainOverlay = juce::Image();
            e.backgroundLayer = juce::Image();
        }

        static void loadDroppedFile (Editor& e, const juce::File& file) { e.loadDroppedFile (file); }
    };
} // namespace blyx

namespace blyx::test
{
    // Counts the repaints a component asks for. Set on the editor, it sees every repaint of a
    // visible widget too, because a child's repaint travels up through its parents.
    struct RepaintCounter : juce::CachedComponentImage
    {
        explicit RepaintCounter (int& countToUse)
            : count (countToUse)
        {
        }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++count > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++count > 0; }
        void releaseResources() override {}
        int& count;
    };

    // A one-track file at 960 ticks a quarter: one note on each beat, walking up the A minor
    // triad, over the given number of bars.
    inline juce::MidiFile bassFile (int bars)
    {
        juce::MidiMessageSequence track;
        const int pitches[] = {45, 48, 52, 48};
        for (int beat = 0; beat < bars * 4; ++beat)
        {
            const double start = beat * 960.0;
            const int pitch = pitches[beat % 4];
            track.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), start);
            track.addEvent (juce::MidiMessage::noteOff (1, pitch), start + 480.0);
        }
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        return file;
    }

    // A file holding only controller data: a valid MIDI file without a note.
    inline juce::MidiFile controllerFile()
    {
        juce::MidiMessageSequence track;
        for (int i = 0; i < 8; ++i)
            track.addEvent (juce::MidiMessage::controllerEvent (1, 1, i * 10), i * 240.0);

        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        return file;
    }

    inline bool writeMidi (const juce::MidiFile& midi, const juce::File& target)
    {
        target.deleteFile();
        juce::FileOutputStream out (target);
        return out.openedOk() && midi.writeTo (out);
    }

    // The alert boxes the window has shown and not yet closed.
    inline int alertsShowing()
    {
        int count = 0;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            count += dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr ? 1 : 0;
        return count;
    }

    inline juce::AlertWindow* showingAlert()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return alert;
        return nullptr;
    }

    inline void dismissAlerts()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessagesUntil ([]
                           { return showingAlert() == nullptr; },
                           2000);
    }

    // A processor and its editor, on a scratch folder for the exports. The editor goes first,
    // as a host destroys it.
    class EditorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            scratch = uniqueTemporaryFolder ("blyx-editor-test");
            ASSERT_TRUE (scratch.createDirectory());
            processor = std::make_unique<BlyxAudioProcessor>();
            // The preview would otherwise wait for a host transport that the tests do not have.
            processor->setSyncToHost (false);
        }

        void TearDown() override
        {
            editor.reset();
            dismissAlerts();
            pumpMessagesFor (5);
            processor.reset();
            scratch.deleteRecursively();
        }

        BlyxAudioProcessorEditor& openEditor()
        {
            editor = std::make_unique<BlyxAudioProcessorEditor> (*processor);
            return *editor;
        }

        int historySize() const { return (int) processor->rollStore.history.size(); }

        juce::File scratch;
        std::unique_ptr<BlyxAudioProcessor> processor;
        std::unique_ptr<BlyxAudioProcessorEditor> editor;
    };
} // namespace blyx::test
