/*
 * Puts counting versions of the C allocator, operator new and delete and the pthread lock
 * functions into the test binary; they note a call and hand it on to glibc. The numbers sit in one
 * thread-local record: a RealtimeGuard zeroes it and switches counting on, the wrappers add to it,
 * and the end of the guard switches counting off. Allocation wrappers call glibc's internal names
 * directly, while lock wrappers find the real function through dlsym and keep its address. Under
 * an address or thread sanitizer only the guard class is left, and its counts stay zero.
 */
#include "RealtimeGuard.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BLYX_REALTIME_GUARD 0
#else
#define BLYX_REALTIME_GUARD 1
#endif

#if BLYX_REALTIME_GUARD
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#endif

namespace
{
    struct ThreadCounts
    {
        // False on a thread until it makes a guard, so the wrappers work as plain forwarders
        // there.
        bool active;
        long allocations;
        long deallocations;
        long locks;
    };

    // Plain, constant-initialised and in the executable's static TLS block: reaching it
    // allocates nothing and calls nothing, so the allocator itself may touch it.
    thread_local ThreadCounts current __attribute__ ((tls_model ("initial-exec"))) = { false, 0, 0, 0 };
} // namespace

namespace blyx::test
{
    // There is one record per thread, so guards on the same thread must not overlap: a second one
    // would restart the counts, and its end would stop counting for both.
    RealtimeGuard::RealtimeGuard() noexcept
    {
        current = { true, 0, 0, 0 };
    }

    RealtimeGuard::~RealtimeGuard()
    {
        // Only the flag is cleared; the numbers stay until the next guard on this thread zeroes
        // them.
        current.active = false;
    }

    RealtimeGuard::Counts RealtimeGuard::counts() const noexcept
    {
        return { current.allocations, current.deallocations, current.locks };
    }

    // Callers ask this first, because without the wrappers the counts are zero whatever the thread
    // does.
    bool RealtimeGuard::isAvailable() noexcept
    {
        return BLYX_REALTIME_GUARD != 0;
    }
} // namespace blyx::test

#if BLYX_REALTIME_GUARD

namespace
{
    // The record belongs to the calling thread alone, so a plain increment is enough and no atomic
    // is needed.
    inline void countAllocation() noexcept
    {
        if (current.active)
            ++current.allocations;
    }

    // Releasing a null pointer frees nothing and is not counted.
    inline void countDeallocation (void* p) noexcept
    {
        if (p != nullptr && current.active)
            ++current.deallocations;
    }

    inline void countLock() noexcept
    {
        if (current.active)
            ++current.locks;
    }
} // namespace

// glibc's own allocator under its internal names: forwarding to them needs no symbol lookup,
// so the replacements below work from the first allocation the dynamic loader makes.
extern "C"
{
    void* __libc_malloc (size_t size) noexcept;
    void* __libc_calloc (size_t count, size_t size) noexcept;
    void* __libc_realloc (void* p, size_t size) noexcept;
    void __libc_free (void* p) noexcept;
    void* __libc_memalign (size_t alignment, size_t size) noexcept;
    void* __libc_valloc (size_t size) noexcept;
    void* __libc_pvalloc (size_t size) noexcept;

    // The request is counted before its outcome is known, so a failed one counts too. The other
    // allocation wrappers do the same.
    void* malloc (size_t size) noexcept
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    // Counts as one allocation and never as a release, even when the block moves: calloc, realloc
    // and free together give 2 allocations and 1 release.
    void* realloc (void* p, size_t size) noexcept
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* reallocarray (void* p, size_t count, size_t size) noexcept
    {
        countAllocation();
        size_t total = 0;
        // The product is checked first, since a wrapped one would ask for far too little: with a
        // 64-bit size_t, 2^63 elements of 2 bytes would wrap to 0. On overflow the old block is
        // untouched and still belongs to the caller.
        if (__builtin_mul_overflow (count, size, &total))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return __libc_realloc (p, total);
    }

    void free (void* p) noexcept
    {
        countDeallocation (p);
        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size) noexcept
    {
        countAllocation();
        // The alignment must be a power of two and a multiple of the pointer size. With 8-byte
        // pointers 24 passes the remainder test but fails the last one, as 24 & 23 is 16; 32
        // passes, as 32 & 31 is 0. Errors are returned as codes and leave *out as it was.
        if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }

    void* valloc (size_t size) noexcept
    {
        countAllocation();
        return __libc_valloc (size);
    }

    void* pvalloc (size_t size) noexcept
    {
        countAllocation();
        return __libc_pvalloc (size);
    }
}

namespace
{
    // The shared body of every operator new. It calls the __libc_ functions rather than the malloc
    // above, which would count the same request a second time.
    void* allocate (std::size_t size, std::size_t alignment, bool mayThrow)
    {
        countAllocation();
        // C++ requires a non-null pointer even for a request of zero bytes, so one byte is asked
        // for.
        const std::size_t bytes = size == 0 ? 1 : size;

        // A new-handler may free some memory, so the request is tried again after each call to it.
        // The loop ends with a block, with no handler installed, or with a handler that throws;
        // retries are not counted again.
        for (;;)
        {
            // malloc already aligns to max_align_t, so only stricter alignments need memalign.
            // Where that is 16, a type aligned to 64 takes memalign and the value 0 takes malloc.
            void* p = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, bytes) : __libc_malloc (bytes);
            if (p != nullptr)
                return p;

            const auto handler = std::get_new_handler();
            if (handler == nullptr)
            {
                if (mayThrow)
                    throw std::bad_alloc();
                return nullptr;
            }

            if (mayThrow)
            {
                handler();
            }
            else
            {
                // The nothrow operators are noexcept, so an exception leaving the handler would
                // end the process; it becomes a null result instead.
                try
                {
                    handler();
                }
                catch (...)
                {
                    return nullptr;
                }
            }
        }
    }

    // __libc_free takes blocks from both __libc_malloc and __libc_memalign, so the delete
    // operators below can ignore the size and alignment they are given.
    void release (void* p) noexcept
    {
        countDeallocation (p);
        __libc_free (p);
    }

    // Stands for no special alignment: below every real one, it sends allocate to malloc.
    constexpr std::size_t plain = 0;
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size, plain, true);
}
void* operator new[] (std::size_t size)
{
    return allocate (size, plain, true);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, plain, false);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, plain, false);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocate (size, static_cast<std::size_t> (a), true);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocate (size, static_cast<std::size_t> (a), true);
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (a), false);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (a), false);
}

void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}

namespace
{
    // The real lock functions, looked up on first use. dlsym may itself take a lock or
    // allocate; a lock asked for while this thread is looking one up is let through, which
    // can happen only while the process starts.
    thread_local bool resolving __attribute__ ((tls_model ("initial-exec"))) = false;

    // RTLD_NEXT searches the objects loaded after this one, so it finds the library's function and
    // not the wrapper of the same name, which would call itself for ever. Two threads may both
    // look a name up at first use; they store the same address, so the slot needs no lock.
    template <typename Function>
    Function realFunction (std::atomic<Function>& slot, const char* name) noexcept
    {
        auto function = slot.load (std::memory_order_acquire);
        if (function == nullptr && ! resolving)
        {
            resolving = true;
            function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
            resolving = false;
            slot.store (function, std::memory_order_release);
        }
        return function;
    }

    // Counts the attempt, not its success, so a try-lock that finds the lock taken still adds one.
    template <typename Function, typename... Args>
    int forwardLock (std::atomic<Function>& slot, const char* name, Args... args) noexcept
    {
        countLock();
        const auto function = realFunction (slot, name);
        // Zero is the pthread code for success, so a caller let through goes on as if it held the
        // lock.
        return function != nullptr ? function (args...) : 0;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    using MutexTimedFunction = int (*) (pthread_mutex_t*, const struct timespec*);
    using MutexClockFunction = int (*) (pthread_mutex_t*, clockid_t, const struct timespec*);
    using RwlockFunction = int (*) (pthread_rwlock_t*);
    using RwlockTimedFunction = int (*) (pthread_rwlock_t*, const struct timespec*);
    using SpinFunction = int (*) (pthread_spinlock_t*);

    // Null means not looked up yet. These are constant-initialised, so a lock taken before the
    // program's dynamic initialisers run finds them ready.
    std::atomic<MutexFunction> realMutexLock { nullptr }, realMutexTrylock { nullptr };
    std::atomic<MutexTimedFunction> realMutexTimedlock { nullptr };
    std::atomic<MutexClockFunction> realMutexClocklock { nullptr };
    std::atomic<RwlockFunction> realRdlock { nullptr }, realWrlock { nullptr }, realTryrdlock { nullptr }, realTrywrlock { nullptr };
    std::atomic<RwlockTimedFunction> realTimedrdlock { nullptr }, realTimedwrlock { nullptr };
    std::atomic<SpinFunction> realSpinLock { nullptr }, realSpinTrylock { nullptr };
} // namespace

// Only taking a lock is wrapped; unlocking goes straight to the library. Each name passed as text
// must match its function, since the lookup goes by that text.
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m) noexcept
    {
        return forwardLock (realMutexLock, "pthread_mutex_lock", m);
    }
    int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
    {
        return forwardLock (realMutexTrylock, "pthread_mutex_trylock", m);
    }
    int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t) noexcept
    {
        return forwardLock (realMutexTimedlock, "pthread_mutex_timedlock", m, t);
    }
    int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const struct timespec* t) noexcept
    {
        return forwardLock (realMutexClocklock, "pthread_mutex_clocklock", m, c, t);
    }
    int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
    {
        return forwardLock (realRdlock, "pthread_rwlock_rdlock", l);
    }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
    {
        return forwardLock (realWrlock, "pthread_rwlock_wrlock", l);
    }
    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept
    {
        return forwardLock (realTryrdlock, "pthread_rwlock_tryrdlock", l);
    }
    int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept
    {
        return forwardLock (realTrywrlock, "pthread_rwlock_trywrlock", l);
    }
    int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const struct timespec* t) noexcept
    {
        return forwardLock (realTimedrdlock, "pthread_rwlock_timedrdlock", l, t);
    }
    int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const struct timespec* t) noexcept
    {
        return forwardLock (realTimedwrlock, "pthread_rwlock_timedwrlock", l, t);
    }
    int pthread_spin_lock (pthread_spinlock_t* l) noexcept
    {
        return forwardLock (realSpinLock, "pthread_spin_lock", l);
    }
    int pthread_spin_trylock (pthread_spinlock_t* l) noexcept
    {
        return forwardLock (realSpinTrylock, "pthread_spin_trylock", l);
    }
}

#endif
