#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace blyx
{
    // The display box of a choice parameter: "<" and ">" step through the choices, the value
    // opens a menu of all of them. The parameter is the whole interface: the selector writes it
    // inside a change gesture and repaints whenever it changes, whoever changed it.
    class LcdSelector : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        // 0: caption row above the box; 1: one box with a chevron, any click opens the menu;
        // 2: like 0, with the box over the whole height.
        LcdSelector (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, const juce::String& caption,
                     int layoutStyle);
        ~LcdSelector() override;

        int currentIndex() const;
        int numChoices() const;
        // The choice text at the current index; empty without a parameter.
        juce::String currentText() const;

        void setIndex (int index);
        void step (int delta);

        // One item per choice, id = index + 1, the current one ticked.
        juce::PopupMenu createChoiceMenu() const;
        void showChoiceMenu();

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        // Message thread: turns a change the listener saw into one repaint. The owner's timer
        // calls it for every selector, so a window of many selectors wakes once per tick.
        void repaintIfChanged();

        juce::Rectangle<int> getPrevZone() const noexcept { return prevZone; }
        juce::Rectangle<int> getNextZone() const noexcept { return nextZone; }
        juce::Rectangle<int> getValueBox() const noexcept { return valueBox; }

    private:
        struct Listener : public juce::AudioProcessorValueTreeState::Listener
        {
            explicit Listener (LcdSelector& selector)
                : owner (selector)
            {
            }

            // Any thread, the audio thread included during host automation.
            void parameterChanged (const juce::String&, float) override;

            LcdSelector& owner;
        };

        juce::AudioProcessorValueTreeState& state;
        const juce::String paramId;
        const juce::String caption;
        const int layoutStyle;
        juce::AudioParameterChoice* choiceParam = nullptr;
        juce::Rectangle<int> prevZone, nextZone, valueBox;

        // Posting a message locks and allocates, which the audio thread must not do; the
        // listener only raises this and the timer repaints.
        std::atomic<bool> repaintPending{false};
        Listener listener{*this};

        // True from showing the menu until its result arrives, so that the destructor can take
        // down a menu that still draws through the editor's look-and-feel.
        bool menuShowing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LcdSelector)
    };
} // namespace blyx
