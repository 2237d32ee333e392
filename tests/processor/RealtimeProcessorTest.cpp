#include "ProcessorTestSupport.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <thread>

using namespace blyx;

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int maxBlockSize = 2048;

    // What the message thread does to the processor while the audio thread plays: every way
    // in which the line, its recipe and the preview's controls change, round and round.
    void changeSomething (BlyxAudioProcessor& processor, int step)
    {
        const float amount = static_cast<float> ((step * 37) % 101) / 100.0f;
        switch (step % 12)
        {
            case 0:
                processor.newSeed();
                break;
            case 1:
                processor.setFloatParameter ("density", amount);
                break;
            case 2:
                processor.setChoiceIndex ("genre", step % 6);
                break;
            case 3:
            {
                const auto pattern = processor.getLatestPattern();
                if (! pattern.notes.empty())
                    processor.togglePinnedNote (pattern.notes[static_cast<size_t> (step) % pattern.notes.size()]);
                break;
            }
            case 4:
                processor.setChoiceIndex ("bars", step % 3);
                break;
            case 5:
                processor.setFloatParameter ("swing", amount);
                break;
            case 6:
                // The preview's own parameters, as host automation sets them.
                test::setNormalised (processor, "sound", amount);
                test::setNormalised (processor, "volume", 0.3f + 0.7f * amount);
                test::setNormalised (processor, "drumLevel", amount);
                break;
            case 7:
                processor.setPreviewMuted (step % 7 == 0);
                processor.setSyncToHost (step % 5 != 0);
                processor.setDrumsEnabled (step % 11 != 0);
                break;
            case 8:
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                break;
            }
            case 9:
                processor.setSeed (1 + (step * 7919) % 999999);
                break;
            case 10:
                processor.clearPins();
                processor.setFloatParameter ("slide", amount);
                break;
            default:
                // The user stops the preview now and then; a stopped one is started again.
                if (step % 13 == 0 || ! processor.isPreviewPlaying())
                    processor.togglePreview();
                break;
        }
    }

    // Lets the posted updates regenerate, as the message loop does between user actions.
    void dispatchPendingMessages()
    {
        for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }
} // namespace

TEST (RealtimeProcessor, AudioCallbackNeitherAllocatesNorLocksWhileTheLineIsRegenerated)
{
    BlyxAudioProcessor processor;
    test::FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setDrumsEnabled (true);
    processor.prepareToPlay (sampleRate, maxBlockSize);
    processor.togglePreview();

    std::atomic<int> messageSteps { 0 };
    std::atomic<bool> finished { false };
    test::RealtimeGuard::Counts counts;
    float peak = 0.0f;
    bool finite = true;
    long long blocks = 0;

    auto audioThread = [&]
    {
        juce::AudioBuffer<float> out (2, maxBlockSize);
        juce::MidiBuffer midi;
        std::mt19937 rng (11);
        std::uniform_int_distribution<int> sizes (1, maxBlockSize);
        const std::optional<double> tempos[] = { 126.0, 140.0, std::nullopt, 500.0, std::numeric_limits<double>::quiet_NaN(), 87.5 };

        int lastStep = -1;
        int blocksSinceStep = 0;

        test::RealtimeGuard guard;
        for (long long rendered = 0; rendered < 10 * static_cast<long long> (sampleRate);)
        {
            // At most four blocks per step of the message thread, so that the two threads
            // interleave even where the system runs them on one core.
            if (blocksSinceStep >= 4)
                while (messageSteps.load() == lastStep)
                    std::this_thread::yield();
            if (messageSteps.load() != lastStep)
            {
                lastStep = messageSteps.load();
                blocksSinceStep = 0;
            }
            ++blocksSinceStep;

            // A host that starts and stops, jumps, changes its tempo and at times reports no
            // position at all.
            playHead.bpm = tempos[(blocks / 50) % 6];
            playHead.playing = (blocks / 120) % 3 != 0;
            playHead.reportsPosition = blocks % 97 != 0;
            if (blocks % 300 == 0)
                playHead.ppq += 3.3;

            const int n = sizes (rng);
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, 0, n);
            processor.processBlock (block, midi);
            playHead.advance (n, sampleRate);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    finite = finite && std::isfinite (block.getSample (c, i));
            peak = std::max (peak, block.getMagnitude (0, n));
            rendered += n;
            ++blocks;
        }
        counts = guard.counts();
        finished.store (true);
    };
    std::thread audio (audioThread);

    int step = 0;
    while (! finished.load())
    {
        changeSomething (processor, step++);
        dispatchPendingMessages();
        messageSteps.store (step);
    }
    audio.join();
    processor.setPlayHead (nullptr);

    // Without the guard (a sanitizer build) the counts stay 0; the run then looks for data
    // races between the two threads instead.
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_TRUE (finite);
    EXPECT_GT (blocks, 100);
    EXPECT_GT (peak, 0.1f);
    EXPECT_GT (step, 100);
}
