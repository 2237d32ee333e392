#include "processor/OffThreadUpdateRelay.h"

#include "generator/WindowsApi.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <semaphore.h>
#endif

namespace blyx
{
    namespace
    {
        // A counting semaphore whose post neither locks nor allocates: glibc's is an atomic
        // increment plus a futex wake when someone waits, Windows' one kernel call. JUCE's
        // WaitableEvent takes a mutex to signal, so it cannot serve the audio thread.
        class WakeSemaphore
        {
        public:
#if JUCE_WINDOWS
            WakeSemaphore()
                : handle (CreateSemaphoreW (nullptr, 0, 0x7fffffff, nullptr))
            {
            }
            ~WakeSemaphore()
            {
                CloseHandle (handle);
            }
            void post() noexcept
            {
                ReleaseSemaphore (handle, 1, nullptr);
            }
            void wait() noexcept
            {
                WaitForSingleObject (handle, INFINITE);
            }

        private:
            HANDLE handle;
#else
            WakeSemaphore()
            {
                sem_init (&semaphore, 0, 0);
            }
            ~WakeSemaphore()
            {
                sem_destroy (&semaphore);
            }
            void post() noexcept
            {
                sem_post (&semaphore);
            }
            void wait() noexcept
            {
                while (sem_wait (&semaphore) != 0 && errno == EINTR)
                {
                }
            }

        private:
            sem_t semaphore;
#endif
            JUCE_DECLARE_NON_COPYABLE (WakeSemaphore)
        };
    } // namespace

    class OffThreadUpdateRelay::Worker : private juce::Thread
    {
    public:
        Worker()
            : juce::Thread ("BLYX off-thread changes")
        {
            startThread();
        }

        ~Worker() override
        {
            signalThreadShouldExit();
            wake.post();
            stopThread (-1);
        }

        void wakeUp() noexcept { wake.post(); }

        void add (OffThreadUpdateRelay& relay)
        {
            const juce::ScopedLock lock (relaysLock);
            relays.add (&relay);
        }

        // Once this returns the worker holds no reference to the relay and posts nothing for it.
        void remove (OffThreadUpdateRelay& relay)
        {
            const juce::ScopedLock lock (relaysLock);
            relays.removeFirstMatchingValue (&relay);
        }

    private:
        void run() override
        {
            for (;;)
            {
                wake.wait();
                if (threadShouldExit())
                    return;

                const juce::ScopedLock lock (relaysLock);
                for (auto* relay : relays)
                    if (relay->pending.exchange (false))
                        relay->triggerAsyncUpdate();
            }
        }

        WakeSemaphore wake;
        juce::CriticalSection relaysLock;
        juce::Array<OffThreadUpdateRelay*> relays;
    };

    OffThreadUpdateRelay::OffThreadUpdateRelay (std::function<void()> onMessageThread)
        : onUpdate (std::move (onMessageThread))
    {
        worker->add (*this);
    }

    OffThreadUpdateRelay::~OffThreadUpdateRelay()
    {
        stop();
    }

    void OffThreadUpdateRelay::notify() noexcept
    {
        // Only the note that raises the flag wakes the worker; later ones ride on it.
        if (! pending.exchange (true))
            worker->wakeUp();
    }

    void OffThreadUpdateRelay::stop()
    {
        // Once removed, the worker posts nothing more for this relay, so cancelling what it
        // posted already is the last word; a second stop finds nothing to do.
        worker->remove (*this);
        cancelPendingUpdate();
    }

    void OffThreadUpdateRelay::handleAsyncUpdate()
    {
        onUpdate();
    }
} // namespace blyx
