#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
 #define TESSARON_COUNT_ALLOCATIONS 0
#else
 #define TESSARON_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local std::size_t allocations = 0;
thread_local int counting = 0;

inline void noteAllocation() noexcept
{
    if (counting > 0)
        ++allocations;
}
} // namespace

namespace TS::test
{
ScopedAllocationCounter::ScopedAllocationCounter() : start (allocations) { ++counting; }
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

void* operator new (std::size_t size, std::align_val_t align)
{
    noteAllocation();
    void* p = nullptr;
    if (posix_memalign (&p, std::max<std::size_t> ((std::size_t) align, sizeof (void*)), size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t align) { return operator new (size, align); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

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
#endif
