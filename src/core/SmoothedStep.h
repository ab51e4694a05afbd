#pragma once

#include <algorithm>
#include <cmath>

namespace TS
{

/** Step interpolation of a 16-step modulator at phase p (cycles) with smoothing s (0..1):
    s = 0 jumps to each step's value at its start; s = 1 glides linearly from the previous
    step's value at the start of step k to step k's value at its end. */
inline float smoothedStep (const float* steps, double p, float s) noexcept
{
    const double position = (p - std::floor (p)) * 16.0;
    const int k = std::clamp ((int) position, 0, 15);
    const float f = (float) (position - k);
    const float current = steps[k];
    const float previous = steps[(k + 15) % 16];
    return current + s * (f * (current - previous) + previous - current);
}

} // namespace TS
