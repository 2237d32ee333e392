#include "../processor/ProcessorTestSupport.h"
#include "DragRecorder.h"
#include "EditorTestSupport.h"
#include "editor/BlyxAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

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

    // A host restoring the states in turn on a thread of its own, until joined or gone. It
    // restores now and then, not in a tight loop that starves the window.
    class HostRestoringStates
    {
    public:
        HostRestoringStates (BlyxAudioProcessor& processor, const std::vector<juce::MemoryBlock>& states)
            : thread ([this, &processor, &states]
                      {
                          for (size_t i = 0; ! stopping.load(); ++i)
                          {
                              const auto& state = states[i % states.size()];
                              processor.setStateInformation (state.getData(), (int) state.getSize());
                              restores.fetch_add (1);
                              std::this_thread::sleep_for (std::chrono::milliseconds (1));
                          } })
        {
        }
        ~HostRestoringStates() { join(); }

        int restoresSoFar() const { return restores.load(); }

        void join()
        {
            stopping = true;
            if (thread.joinable())
                thread.join();
        }

    private:
        std::atomic<bool> stopping{false};
        std::atomic<int> restores{0};
        std::thread thread; // last, so that it starts with the counters in place
    };

    // Hosts restore state on threads of their own while the window is open. Under ThreadSanitizer
    // this proves the window reads nothing that such a restore writes without the lock.
    TEST (EditorThreads, WindowStaysConsistentWhileAHostThreadRestoresState)
    {
        BlyxAudioProcessor processor;
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
        ASSERT_NE (editor, nullptr);

        const std::vector<juce::MemoryBlock> states{stateWithSeedAndSource (1234, false), stateWithSeedAndSource (98765, true),
                                                    stateWithSeedAndSource (555, true)};
        HostRestoringStates host (processor, states);

        auto* timer = dynamic_cast<juce::Timer*> (editor.get());
        ASSERT_NE (timer, nullptr);

        int frames = 0;
        // Enough of both to interleave, with a bound for a slow sanitizer build.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while ((frames < 20 || host.restoresSoFar() < 20) && juce::Time::getMillisecondCounter() < deadline)
        {
            // What a window does while open: follow the change messages and the timer, paint.
            test::pumpMessagesFor (5);
            timer->timerCallback();
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
            EXPECT_TRUE (image.isValid());
            ++frames;
        }

        host.join();
        test::pumpMessagesFor (20);

        EXPECT_GE (frames, 20);
        EXPECT_GE (host.restoresSoFar(), 20);
        const int seed = processor.seed.load();
        EXPECT_TRUE (seed == 1234 || seed == 98765 || seed == 555);
    }

    // Two lines apart in every part of a dragged file: its seed and key name it, its notes
    // and their shift to the drag octave fill it.
    juce::MemoryBlock stateWithLine (int seed, int key, int dragOctave)
    {
        BlyxAudioProcessor donor;
        donor.setSeed (seed);
        donor.setChoiceIndex ("key", key);
        donor.setDragOctave (dragOctave);
        juce::MemoryBlock block;
        donor.getStateInformation (block);
        return block;
    }

    struct DraggedFile
    {
        juce::String name;
        juce::MemoryBlock bytes;
    };

    // A press and a pull on the drag box, as a producer drags the line out.
    DraggedFile dragOut (BlyxAudioProcessorEditor& editor)
    {
        test::DragRecorder recorder;
        auto& box = EditorProbe::dragArea (editor);
        const auto centre = box.getLocalBounds().getCentre().toFloat();
        test::drag (box, centre, centre + juce::Point<float> (40.0f, 0.0f));
        if (recorder.drags.empty() || recorder.drags.front().paths.size() != 1)
            return {};

        // On Linux the drag hands over a file URL, elsewhere the path.
        const auto handed = recorder.drags.front().paths[0];
        const auto file = handed.startsWith ("file:") ? juce::URL (handed).getLocalFile() : juce::File (handed);
        recorder.drags.front().onFinished();
        DraggedFile dragged{file.getFileName(), {}};
        file.loadFileAsData (dragged.bytes);
        return dragged;
    }

    // A host restoring another line while a file is cut could name the file after one line
    // and fill it with the other's notes or shift: every file must be one the lines make.
    TEST (EditorThreads, EveryDraggedFileHoldsTheLineItIsNamedAfterWhileAHostThreadRestoresState)
    {
        const std::vector<juce::MemoryBlock> states{stateWithLine (1234, 0, 0), stateWithLine (98765, 5, 3)};

        std::map<juce::String, juce::MemoryBlock> expected;
        for (const auto& state : states)
        {
            BlyxAudioProcessor alone;
            alone.setStateInformation (state.getData(), (int) state.getSize());
            auto editor = std::unique_ptr<juce::AudioProcessorEditor> (alone.createEditor());
            const auto file = dragOut (*dynamic_cast<BlyxAudioProcessorEditor*> (editor.get()));
            ASSERT_TRUE (file.name.isNotEmpty());
            expected[file.name] = file.bytes;
        }
        ASSERT_EQ (expected.size(), states.size());

        BlyxAudioProcessor processor;
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
        auto& window = *dynamic_cast<BlyxAudioProcessorEditor*> (editor.get());

        HostRestoringStates host (processor, states);
        // The line the processor opened with is neither of the two.
        while (host.restoresSoFar() == 0)
            std::this_thread::yield();

        int drags = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while ((drags < 200 || host.restoresSoFar() < 50) && juce::Time::getMillisecondCounter() < deadline)
        {
            const auto file = dragOut (window);
            const auto known = expected.find (file.name);
            if (known == expected.end())
            {
                ADD_FAILURE() << "a file named \"" << file.name << "\", after no line";
                break;
            }
            if (! (file.bytes == known->second))
            {
                ADD_FAILURE() << file.name << " holds another line";
                break;
            }
            ++drags;
        }

        host.join();
        test::pumpMessagesFor (20);

        EXPECT_GE (drags, 200);
        EXPECT_GE (host.restoresSoFar(), 50);
    }
} // namespace
