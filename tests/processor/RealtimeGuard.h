#pragma once

namespace blyx::test
{
    // Counts, on the thread that holds it and only there, every heap allocation and release
    // and every lock taken while it lives, whoever asks for them: the test binary replaces
    // malloc and its relatives, every form of operator new and delete, and the pthread
    // mutex, rwlock and spin locks. A build with a sanitizer, which replaces them itself,
    // leaves the guard unavailable.
    class RealtimeGuard
    {
    public:
        struct Counts
        {
            long allocations = 0;
            long deallocations = 0;
            long locks = 0;
        };

        RealtimeGuard() noexcept;
        ~RealtimeGuard();

        // What this thread did since the guard was made. Read it on the same thread.
        Counts counts() const noexcept;

        static bool isAvailable() noexcept;

        RealtimeGuard (const RealtimeGuard&) = delete;
        RealtimeGuard& operator= (const RealtimeGuard&) = delete;
    };
} // namespace blyx::test
