#pragma once

#include <algorithm>
#include <cmath>

namespace TS
{

/** Step interpolation of a 16-step modulator at phase p (cycles, any value; only its
    fractional part counts) with smoothing s (0..1): s = 0 jumps to each step's value
    at its start; s = 1 glides linearly from the previous step's value at the start of
    step k to step k's value at its end. A phase that is not a finite number reads as
    phase 0. Any thread; no allocation. */
inline float smoothedStep (const float* steps, double p, float s) noexcept
{
    double position = (p - std::floor (p)) * 16.0;

    if (! (position >= 0.0 && position <= 16.0))
        position = 0.0;

    const int k = std::min ((int) position, 15);
    const float f = (float) (position - k);
    const float current = steps[k];
    const float previous = steps[(k + 15) % 16];
    return current + s * (f * (current - previous) + previous - current);
}

} // namespace TS
