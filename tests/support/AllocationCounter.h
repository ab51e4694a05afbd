#pragma once

#include <atomic>
#include <cstddef>

namespace TS::test
{

/** Counts heap allocations made by the calling thread while an instance is alive
    (the test binary replaces the global operator new and the malloc family; on Windows
    the malloc family is reached through the linker's --wrap instead). */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    /** Allocations seen on this thread since construction. */
    std::size_t count() const noexcept;

    /** False in sanitizer builds, where the sanitizer owns the allocator. */
    static bool isAvailable() noexcept;

private:
    std::size_t start;
};

} // namespace TS::test
