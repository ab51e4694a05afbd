#include "SpectralGate.h"

#include <algorithm>
#include <cmath>

namespace TS
{

void SpectralGate::prepare (int, int, double)
{
    RealFft::preparePlans (3, 12);
    frames.invalidate();
}

void SpectralGate::update (int resolution, int numChannels, double sampleRate)
{
    frames.configure (std::clamp (resolution, 3, 12), numChannels, sampleRate);
}

void SpectralGate::process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                            const SpectralGateSettings& s) noexcept
{
    const int n = frames.getSize() / 2;

    frames.process (ch, in1, in2, out, numSamples, [n, &s] (int, const float* a, const float* b, float* o)
    {
        float peak = 1e-10f;

        for (int k = 0; k <= n; ++k)
            peak = std::max (peak, std::sqrt (b[2 * k] * b[2 * k] + b[2 * k + 1] * b[2 * k + 1]));

        const float g = std::clamp (s.sgThreshold / 100.0f, 0.0f, 1.0f);
        const float t = s.sgTilt / 100.0f;
        const float invN = 1.0f / (float) n;

        for (int k = 0; k <= n; ++k)
        {
            const float x = ((float) k * invN) * 2.0f - 1.0f;
            const float w = (x * t + 1.0f) * g;
            const float mag = std::sqrt (b[2 * k] * b[2 * k] + b[2 * k + 1] * b[2 * k + 1]);

            if (mag >= std::max (w, 0.0f) * peak)
            {
                o[2 * k] = a[2 * k];
                o[2 * k + 1] = a[2 * k + 1];
            }
        }
    });
}

} // namespace TS
