#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace blyx
{
    // Carries a change noted on a thread that may not post a message (VST3 automation calls
    // parameter listeners on the audio thread, and posting takes a lock) over to the message
    // thread. The noting side stores a flag and, the first time, posts a semaphore: neither
    // locks nor allocates. One worker thread per process sleeps on that semaphore and posts the
    // message, so while nothing changes nothing wakes up, however many instances a host holds.
    class OffThreadUpdateRelay : private juce::AsyncUpdater
    {
    public:
        // onMessageThread runs on the message thread, once for any number of notes before it.
        explicit OffThreadUpdateRelay (std::function<void()> onMessageThread);
        ~OffThreadUpdateRelay() override;

        // Any thread, the audio thread included.
        void notify() noexcept;

        // Message thread. After it returns onMessageThread never runs again; the destructor
        // does the same, for an owner that needs it earlier.
        void stop();

        class Worker;

    private:
        void handleAsyncUpdate() override;

        std::function<void()> onUpdate;
        std::atomic<bool> pending{false};
        juce::SharedResourcePointer<Worker> worker;

        JUCE_DECLARE_NON_COPYABLE (OffThreadUpdateRelay)
    };
} // namespace blyx
