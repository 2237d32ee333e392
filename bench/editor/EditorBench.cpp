#include "editor/BlyxAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    // One processor for every benchmark: building its sounds and drum kit is not what is timed.
    blyx::BlyxAudioProcessor& sharedProcessor()
    {
        static auto processor = []
        {
            auto p = std::make_unique<blyx::BlyxAudioProcessor>();
            p->setSyncToHost (false);
            return p;
        }();
        return *processor;
    }

    // The whole window at the largest panel scale, through the software renderer, as a host
    // repaints it after a theme change or a new line.
    void EditorFullRepaint (benchmark::State& state)
    {
        auto& processor = sharedProcessor();
        processor.uiScale = 1.25f;
        blyx::BlyxAudioProcessorEditor editor (processor);

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (475, 420));
        }
        state.counters["width"] = editor.getWidth();
        processor.uiScale = 1.0f;
    }
    BENCHMARK (EditorFullRepaint)->Unit (benchmark::kMillisecond);

    // What the 33 ms timer costs while the preview is stopped and nothing else changes.
    void EditorIdleTick (benchmark::State& state)
    {
        blyx::BlyxAudioProcessorEditor editor (sharedProcessor());
        for (auto _ : state)
            editor.timerCallback();
    }
    BENCHMARK (EditorIdleTick)->Unit (benchmark::kMicrosecond);

    // Opening and closing the window, as a host does each time the producer shows it.
    void EditorOpenAndClose (benchmark::State& state)
    {
        auto& processor = sharedProcessor();
        for (auto _ : state)
        {
            auto editor = std::make_unique<blyx::BlyxAudioProcessorEditor> (processor);
            benchmark::DoNotOptimize (editor.get());
            editor.reset();
        }
    }
    BENCHMARK (EditorOpenAndClose)->Unit (benchmark::kMillisecond);
} // namespace
