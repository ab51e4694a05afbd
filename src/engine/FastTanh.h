#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace TS
{

/** Hyperbolic tangent in single precision, within a few units in the last place of
    std::tanh, written without calls or branches so that loops over it vectorise.
    Below |x| = 0.625 an odd polynomial; above, 1 - 2 / (e^(2|x|) + 1) with e^t from a
    range-reduced polynomial. Saturates to exactly +-1 from |x| of about 9 on. */
inline float fastTanh (float x) noexcept
{
    const float ax = std::fabs (x);

    const float xs = std::clamp (x, -0.625f, 0.625f);
    const float z = xs * xs;
    const float small = ((((-5.70498872745e-3f * z + 2.06390887954e-2f) * z - 5.37397155531e-2f) * z
                          + 1.33314422036e-1f) * z - 3.33332819422e-1f) * z * xs + xs;

    // e^t for t in [0, 88]: t = n ln 2 + r, |r| <= ln 2 / 2, e^t = 2^n e^r.
    const float t = std::min (2.0f * ax, 88.0f);
    const int n = (int) (t * 1.44269504089f + 0.5f);
    const float fn = (float) n;
    const float r = (t - fn * 0.693359375f) + fn * 2.12194440e-4f;
    const float r2 = r * r;
    const float er = (((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r
                        + 4.1665795894e-2f) * r + 1.6666665459e-1f) * r + 5.0000001201e-1f) * r2 + r + 1.0f;
    const std::int32_t bits = (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    const float large = std::copysign (1.0f - 2.0f / (er * scale + 1.0f), x);

    // Both branches are finite, so a 0/1 blend selects exactly and keeps the loop branch-free.
    const float useSmall = ax < 0.625f ? 1.0f : 0.0f;
    return small * useSmall + large * (1.0f - useSmall);
}

} // namespace TS
