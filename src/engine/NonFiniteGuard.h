#pragma once

// Non-finite input samples (NaN, +inf, -inf) replaced by zero, before anything reads
// them. One pass over the data, branch-free so it vectorises; finite values, however
// large, are left exactly as they are.

#include <cstdint>
#include <cstring>

namespace TS
{

/** Sets every NaN or infinite sample of data[0..n) to 0 and returns how many it replaced.
    Any thread; no allocation. */
inline int zeroNonFinite (float* data, int n) noexcept
{
    const auto isBad = [] (std::uint32_t bits) noexcept
    {
        // All exponent bits set: an infinity or a NaN.
        return (bits & 0x7f800000u) == 0x7f800000u;
    };

    // Bad samples are rare: a read-only count first, so clean blocks cost no stores.
    int replaced = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + i, sizeof bits);
        replaced += isBad (bits) ? 1 : 0;
    }

    if (replaced == 0)
        return 0;

    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + i, sizeof bits);
        bits = isBad (bits) ? 0u : bits;
        std::memcpy (data + i, &bits, sizeof bits);
    }

    return replaced;
}

} // namespace TS
