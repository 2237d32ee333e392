/*
 * Times one repaint of the saved-roll list with 200 entries. The rolls go into a store backed by a
 * temporary file, the bank picks them up on refresh, and only the drawing sits inside the timed
 * loop.
 */
#include "editor/RollBank.h"

#include <benchmark/benchmark.h>

namespace
{
    // The full list as a producer who saves often would see it, painted at the largest panel
    // scale by the software renderer.
    void RollBankPaint200RowsAtScale125 (benchmark::State& state)
    {
        // Declared before the store, so it is destroyed after it and the file is deleted last.
        juce::TemporaryFile file (".xml");
        blyx::RollStore store (file.getFile());
        for (int i = 0; i < 200; ++i)
        {
            blyx::Roll roll;
            roll.seed = 1000 + i * 37;
            roll.genre = i % 2 == 0 ? "minimalbass" : "funkdisco";
            roll.key = i % 12;
            roll.scale = i % 6;
            roll.bars = i % 3;
            store.add (roll);
        }

        blyx::RollBank bank (store);
        bank.setBounds (0, 0, 760, 672);
        bank.refresh();

        constexpr float scale = 1.25f;
        // The bank's 760 by 672 bounds at scale 1.25 come to 950 by 840 pixels.
        juce::Image image (juce::Image::ARGB, 950, 840, true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            bank.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (475, 420));
        }
        state.counters["rows"] = (double) bank.getRowList().getRows().size();
    }
    BENCHMARK (RollBankPaint200RowsAtScale125)->Unit (benchmark::kMillisecond);
} // namespace
