#include "../processor/ProcessorTestSupport.h"
#include "editor/BlyxAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    using namespace blyx;

    // A state that holds a dropped file's model, so a restore writes the source, the name and
    // the history that the window shows.
    juce::MemoryBlock stateWithSeedAndSource (int seed, bool withSource)
    {
        BlyxAudioProcessor donor;
        donor.setSeed (seed);
        juce::MemoryBlock block;
        donor.getStateInformation (block);

        if (withSource)
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            xml->setAttribute ("blyxSource", "1|0|0|0,2,36,100|4,2,43,90|8,2,36,100|12,2,48,110");
            xml->setAttribute ("blyxSourceName", "restored groove " + juce::String (seed) + ".mid");
            block.reset();
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        }
        return block;
    }

    // Hosts restore state on threads of their own while the window is open. Under ThreadSanitizer
    // this proves the window reads nothing that such a restore writes without the lock.
    TEST (EditorThreads, WindowStaysConsistentWhileAHostThreadRestoresState)
    {
        BlyxAudioProcessor processor;
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
        ASSERT_NE (editor, nullptr);

        const juce::MemoryBlock states[] = {stateWithSeedAndSource (1234, false), stateWithSeedAndSource (98765, true),
                                            stateWithSeedAndSource (555, true)};

        std::atomic<bool> stop{false};
        std::atomic<int> restores{0};
        std::thread host ([&]
                          {
            for (int i = 0; ! stop.load(); ++i)
            {
                const auto& state = states[(size_t) i % std::size (states)];
                processor.setStateInformation (state.getData(), (int) state.getSize());
                restores.fetch_add (1);
                // A host restores now and then, not in a tight loop that starves the window.
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            } });

        auto* timer = dynamic_cast<juce::Timer*> (editor.get());
        ASSERT_NE (timer, nullptr);

        int frames = 0;
        // Enough of both to interleave, with a bound for a slow sanitizer build.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while ((frames < 20 || restores.load() < 20) && juce::Time::getMillisecondCounter() < deadline)
        {
            // What a window does while open: follow the change messages and the timer, paint.
            test::pumpMessagesFor (5);
            timer->timerCallback();
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
            EXPECT_TRUE (image.isValid());
            ++frames;
        }

        stop = true;
        host.join();
        test::pumpMessagesFor (20);

        EXPECT_GE (frames, 20);
        EXPECT_GE (restores.load(), 20);
        const int seed = processor.seed.load();
        EXPECT_TRUE (seed == 1234 || seed == 98765 || seed == 555);
    }
} // namespace
