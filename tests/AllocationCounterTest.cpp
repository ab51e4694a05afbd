// The allocation counter the real-time tests rely on: it must see every kind of heap
// allocation the audio code could make (C++ new in all its forms, the C malloc family from
// the statically linked libraries, FFTW's allocator), and only the counting thread's. A
// counter that missed one of them would let those tests pass whatever the code does.

#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#if TESSARON_HAVE_FFTW
 #include <fftw3.h>
#endif

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using TS::test::ScopedAllocationCounter;

namespace
{
// Keeps the optimiser from removing an allocation whose result is never used.
void* volatile sink = nullptr;

struct alignas (64) WideBlock
{
    float values[16];
};

struct Case
{
    const char* name;
    std::function<void()> allocateAndFree;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "new", [] { auto* p = new int (1); sink = p; delete p; } },
        { "new[]", [] { auto* p = new float[100]; sink = p; delete[] p; } },
        { "aligned new", [] { auto* p = new WideBlock(); sink = p; delete p; } },
        { "nothrow new", [] { auto* p = new (std::nothrow) double[8]; sink = p; delete[] p; } },
        { "malloc", [] { void* p = std::malloc (256); sink = p; std::free (p); } },
        { "calloc", [] { void* p = std::calloc (4, 64); sink = p; std::free (p); } },
        { "realloc", [] { void* p = std::realloc (nullptr, 128); sink = p; std::free (p); } },
        { "std::vector", [] { std::vector<int> v; v.push_back (1); sink = v.data(); } },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> b (512); sink = b.get(); } },
        { "juce::String", [] { juce::String s ("a string too long for any small-string buffer"); sink = (void*) s.toRawUTF8(); } },
#if TESSARON_HAVE_FFTW
        { "fftwf_malloc", [] { void* p = fftwf_malloc (1024); sink = p; fftwf_free (p); } },
#endif
    };
    return all;
}
} // namespace

TEST (AllocationCounter, SeesEveryKindOfAllocationOnTheCountingThread)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    for (const auto& c : cases())
    {
        ScopedAllocationCounter counter;
        c.allocateAndFree();
        EXPECT_GE (counter.count(), 1u) << c.name << " was not counted";
    }
}

TEST (AllocationCounter, CountsNothingWithoutAllocationsAndNothingFromOtherThreads)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    {
        ScopedAllocationCounter counter;
        float local[64] {};
        local[3] = 1.0f;
        sink = local;
        EXPECT_EQ (counter.count(), 0u);
    }

    // Another thread allocates while this one counts: not this thread's allocations.
    std::atomic<int> stage { 0 };
    std::thread other ([&stage] {
        while (stage.load() != 1)
            std::this_thread::yield();
        for (const auto& c : cases())
            c.allocateAndFree();
        stage = 2;
    });

    {
        ScopedAllocationCounter counter;
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        EXPECT_EQ (counter.count(), 0u);
    }
    other.join();

    // Nested counters each see what happened while they lived.
    ScopedAllocationCounter outer;
    {
        ScopedAllocationCounter inner;
        cases().front().allocateAndFree();
        EXPECT_GE (inner.count(), 1u);
    }
    EXPECT_GE (outer.count(), 1u);
}
