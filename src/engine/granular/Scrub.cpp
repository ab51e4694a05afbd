#include "Scrub.h"

#include <algorithm>
#include <cmath>

namespace TS
{

void Scrub::prepare (int numChannels, int, double)
{
    channels.assign ((size_t) std::max (1, numChannels), ScrubChannel {});
}

void Scrub::process (int ch, const float* in1, const float* in2, float* out, int numSamples, const ScrubSettings& settings) noexcept
{
    if (ch < 0 || ch >= (int) channels.size())
    {
        std::fill (out, out + std::max (0, numSamples), 0.0f);
        return;
    }

    constexpr int mask = kHistorySize - 1;
    constexpr double size = (double) kHistorySize;

    auto& s = channels[(size_t) ch];
    const double k = 1.0 - std::clamp ((double) settings.scrubSmoothing / 100.0, 0.0, 1.0) * 0.99;
    const double scale = settings.scrubScale;
    const double drift = (double) settings.scrubBias * 0.01;

    float* history = s.history.data();
    int writeIndex = s.writeIndex;
    double offset = s.offset;
    double speed = s.speed;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = in1[i];
        const double target = (double) in2[i] * scale + drift;

        history[writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;

        speed += (target - speed) * k;
        offset += speed;

        // One wrap covers every in-range input; fmod (exact) takes over for extreme
        // sample values, and a non-finite input stops the head instead of poisoning it.
        if (offset > size)
        {
            offset -= size;
            if (offset > size)
                offset = std::fmod (offset, size);
        }
        else if (offset < -size)
        {
            offset += size;
            if (offset < -size)
                offset = std::fmod (offset, size);
        }

        if (! std::isfinite (offset))
            offset = speed = 0.0;

        double h = (double) (writeIndex - 1 - kLatency) + offset;

        if (h < 0.0)
            h += size;
        if (h < 0.0)
            h += size;
        if (h >= size)
            h -= size;

        // h can round up to exactly 2048 after the wrap; the mask folds it onto slot 0.
        const int j = (int) h;
        const float f = (float) (h - (double) j);
        const float y0 = history[j & mask];
        const float y1 = history[(j + 1) & mask];
        out[i] = (1.0f - f) * y0 + f * y1;
    }

    s.writeIndex = writeIndex;
    s.offset = offset;
    s.speed = speed;
}

} // namespace TS
