#include "editor/PianoRoll.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
    // A busy four-bar line: a note on every sixteenth over two octaves, some slid into, some kept.
    blyx::Pattern busyLine()
    {
        blyx::Pattern pattern;
        pattern.bars = 4;
        pattern.totalTicks = 4 * blyx::ticksPerBar;
        pattern.seed = 4242;
        const int pitches[] = {36, 48, 43, 39, 41, 36, 46, 51, 38, 55, 43, 36, 50, 41, 44, 58};
        for (int step = 0; step < 64; ++step)
        {
            blyx::GeneratedNote note;
            note.startTick = step * blyx::ticksPerStep;
            note.lengthTicks = step % 3 == 0 ? 264 : 180;
            note.note = pitches[step % 16] + (step / 16 % 2);
            note.velocity = 60 + (step * 37) % 68;
            note.slide = step % 3 == 1;
            note.pinned = step % 9 == 0;
            pattern.notes.push_back (note);
        }
        return pattern;
    }

    // One frame of the running preview at the largest panel scale, through the software renderer.
    void PianoRollPaint (benchmark::State& state)
    {
        constexpr float scale = 1.25f;
        blyx::PianoRoll roll;
        roll.setSize (720, 176);
        roll.setPattern (busyLine());
        roll.setPlayhead (0.37f);

        juce::Image image (juce::Image::ARGB, juce::roundToInt (720 * scale), juce::roundToInt (176 * scale), true,
                           juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            roll.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (450, 110));
        }
    }
    BENCHMARK (PianoRollPaint)->Unit (benchmark::kMicrosecond);
} // namespace
