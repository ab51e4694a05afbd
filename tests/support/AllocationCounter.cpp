#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
 #include <atomic>
 #include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
 #define TESSARON_COUNT_ALLOCATIONS 0
#else
 #define TESSARON_COUNT_ALLOCATIONS 1
#endif

namespace
{
#if defined(_WIN32)
// mingw emulates thread_local, and a thread's first access to one allocates: inside the
// malloc hook that recursion deadlocks. So on Windows one thread at a time counts,
// recognised by its id (the tests count on one thread only).
std::atomic<DWORD> countingThread { 0 };
std::atomic<int> counting { 0 };
std::atomic<std::size_t> allocations { 0 };

inline void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed) > 0 && countingThread.load (std::memory_order_relaxed) == GetCurrentThreadId())
        allocations.fetch_add (1, std::memory_order_relaxed);
}

inline void startCounting() noexcept
{
    countingThread = GetCurrentThreadId();
    ++counting;
}
#else
thread_local std::size_t allocations = 0;
thread_local int counting = 0;

inline void noteAllocation() noexcept
{
    if (counting > 0)
        ++allocations;
}

inline void startCounting() noexcept { ++counting; }
#endif
} // namespace

namespace TS::test
{
ScopedAllocationCounter::ScopedAllocationCounter() : start (allocations) { startCounting(); }
ScopedAllocationCounter::~ScopedAllocationCounter() { --counting; }
std::size_t ScopedAllocationCounter::count() const noexcept { return allocations - start; }
bool ScopedAllocationCounter::isAvailable() noexcept { return TESSARON_COUNT_ALLOCATIONS != 0; }
} // namespace TS::test

#if TESSARON_COUNT_ALLOCATIONS

// operator new and delete: every C++ allocation passes here.
void* operator new (std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return std::malloc (size == 0 ? 1 : size); }

#if defined(_WIN32)
// The Windows C library has no posix_memalign, and what _aligned_malloc returns must go
// back through _aligned_free.
static void* alignedAllocate (std::size_t align, std::size_t size) noexcept { return _aligned_malloc (size, align); }
static void alignedFree (void* p) noexcept { _aligned_free (p); }
#else
static void* alignedAllocate (std::size_t align, std::size_t size) noexcept
{
    void* p = nullptr;
    return posix_memalign (&p, align, size) == 0 ? p : nullptr;
}
static void alignedFree (void* p) noexcept { std::free (p); }
#endif

void* operator new (std::size_t size, std::align_val_t align)
{
    noteAllocation();
    if (void* p = alignedAllocate (std::max<std::size_t> ((std::size_t) align, sizeof (void*)), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t align) { return operator new (size, align); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { alignedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { alignedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { alignedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { alignedFree (p); }

#if defined(_WIN32)
// C allocations on Windows: the C runtime is a system DLL whose malloc a program cannot
// replace, so the test programs are linked with --wrap for the malloc family (see
// tests/CMakeLists.txt): every call from the statically linked code (JUCE, FFTW, the C++
// runtime) lands here first.
extern "C"
{
void* __real_malloc (std::size_t);
void* __real_calloc (std::size_t, std::size_t);
void* __real_realloc (void*, std::size_t);
void* __real__aligned_malloc (std::size_t, std::size_t);

void* __wrap_malloc (std::size_t size)
{
    noteAllocation();
    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return __real_calloc (n, size);
}

void* __wrap_realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __real_realloc (p, size);
}

void* __wrap__aligned_malloc (std::size_t size, std::size_t align)
{
    noteAllocation();
    return __real__aligned_malloc (size, align);
}
}
#else
// C allocations (JUCE's HeapBlock, FFT libraries): the public malloc family, forwarded
// to glibc's own entry points.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

// FFTW's own allocator takes memalign where the C library has it.
void* memalign (std::size_t align, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (align, size);
}

void* aligned_alloc (std::size_t align, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (align, size);
}

int posix_memalign (void** out, std::size_t align, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (align, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif // _WIN32
#endif
