#pragma once

#include <cmath>

namespace TS
{

/** Coefficient of a one-pole smoother (y += c x (x - y)) with a time constant in
    milliseconds, for updateRate updates per second (the sample rate, or a frame rate):
    1 - exp(-1 / (updateRate x ms / 1000)); 1 (follow at once) when the constant is not positive. */
inline float onePoleCoefficient (float updateRate, float milliseconds) noexcept
{
    const float updates = updateRate * milliseconds * 0.001f;
    return updates > 0.0f ? 1.0f - std::exp (-1.0f / updates) : 1.0f;
}

} // namespace TS
