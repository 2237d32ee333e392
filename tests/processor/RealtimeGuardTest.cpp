/*
 * Checks the guard's counts against small actions whose allocations, releases and locks are known
 * beforehand. Each guarded action runs on a thread of its own and hands its counts back through a
 * captured variable, which the test reads after joining. A second test checks that work on another
 * thread, or between two guards, stays out of the counts. Both skip when the guard is unavailable.
 */
#include "RealtimeGuard.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

using blyx::test::RealtimeGuard;

namespace
{
    // Written through a volatile pointer so that the compiler cannot drop the allocations.
    void* volatile sink = nullptr;

    // Aligned more strictly than max_align_t, so that new and delete pick their align_val_t forms.
    struct alignas (64) Wide
    {
        char bytes[64];
    };

    std::mutex mutex;
    std::shared_mutex sharedMutex;
    juce::CriticalSection section;

    void nothing() {}

    void newAndDelete()
    {
        sink = new int (3);
        delete static_cast<int*> (sink);
    }

    void alignedNew()
    {
        sink = new Wide[4];
        delete[] static_cast<Wide*> (sink);
    }

    void mallocAndFree()
    {
        sink = std::malloc (24);
        std::free (sink);
    }

    // The realloc adds a second allocation but no release; only the final free counts as one.
    void callocAndRealloc()
    {
        sink = std::calloc (2, 8);
        sink = std::realloc (sink, 4096);
        std::free (sink);
    }

    // With libstdc++ the capacity doubles from 1 to 128 to hold 100 elements: 1, 2, 4, 8, 16, 32,
    // 64, 128. That makes 8 allocations, and each block is freed once, by the next growth or by
    // the destructor.
    void growingVector()
    {
        std::vector<int> v;
        for (int i = 0; i < 100; ++i)
            v.push_back (i);
        sink = v.data();
    }

    void lockMutex()
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }

    // Only the attempt counts; the unlock does not.
    void tryLockMutex()
    {
        if (mutex.try_lock())
            mutex.unlock();
    }

    void sharedLock()
    {
        const std::shared_lock<std::shared_mutex> lock (sharedMutex);
    }

    void criticalSection()
    {
        const juce::ScopedLock lock (section);
    }
} // namespace

TEST (RealtimeGuard, CountsAllocationsReleasesAndLocksOfItsOwnThread)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the sanitizer replaces the allocator and the locks itself";

    // The counts expected from one run of the action.
    struct Case
    {
        const char* label;
        void (*action)();
        long allocations, deallocations, locks;
    };
    const Case cases[] = {
        { "nothing", nothing, 0, 0, 0 },
        { "operator new and delete", newAndDelete, 1, 1, 0 },
        { "aligned new", alignedNew, 1, 1, 0 },
        { "malloc and free", mallocAndFree, 1, 1, 0 },
        { "calloc and realloc", callocAndRealloc, 2, 1, 0 },
        { "a growing vector", growingVector, 8, 8, 0 },
        { "a mutex", lockMutex, 0, 0, 1 },
        { "a try-lock", tryLockMutex, 0, 0, 1 },
        { "a shared lock", sharedLock, 0, 0, 1 },
        { "a JUCE critical section", criticalSection, 0, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        RealtimeGuard::Counts counts;
        // The counts are copied out while the guard lives, and the checks run after it on the main
        // thread, so nothing gtest allocates is mixed in.
        auto work = [&]
        {
            RealtimeGuard guard;
            c.action();
            counts = guard.counts();
        };
        std::thread worker (work);
        worker.join();

        EXPECT_EQ (counts.allocations, c.allocations);
        EXPECT_EQ (counts.deallocations, c.deallocations);
        EXPECT_EQ (counts.locks, c.locks);
    }
}

TEST (RealtimeGuard, IgnoresOtherThreadsAndTimeOutsideTheGuard)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the sanitizer replaces the allocator and the locks itself";

    // Goes to 1 once the guard is counting and to 2 once the main thread has done its work. Both
    // sides spin on it, because waiting with a mutex would itself be counted.
    std::atomic<int> stage { 0 };
    RealtimeGuard::Counts counts;
    auto guarded = [&]
    {
        RealtimeGuard guard;
        stage.store (1);
        while (stage.load() != 2)
        {
        }
        counts = guard.counts();
    };
    std::thread worker (guarded);

    while (stage.load() != 1)
    {
    }
    // Runs while the worker's guard is active, so a count shared between threads would show up
    // here.
    newAndDelete();
    lockMutex();
    stage.store (2);
    worker.join();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.locks, 0);

    // Once its guard is gone, a thread is not counted either.
    RealtimeGuard::Counts after;
    // The second guard starts from zero, so the malloc and free between the two do not appear in
    // what it reads.
    auto afterwards = [&]
    {
        {
            RealtimeGuard guard;
        }
        mallocAndFree();
        RealtimeGuard guard;
        after = guard.counts();
    };
    std::thread later (afterwards);
    later.join();
    EXPECT_EQ (after.allocations, 0);
    EXPECT_EQ (after.deallocations, 0);
}
