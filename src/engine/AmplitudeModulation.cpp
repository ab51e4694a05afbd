#include "AmplitudeModulation.h"

#include <algorithm>
#include <cmath>

namespace TS
{

void AmplitudeModulation::prepare (int numChannels, int, double)
{
    phases.assign ((size_t) std::max (1, numChannels), 0.0f);
}

void AmplitudeModulation::process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                                   double sampleRate, const AmSettings& s) noexcept
{
    const float fs = (float) sampleRate;
    const float w = (s.lfoRate > 0.0f && fs > 0.0f) ? s.lfoRate * kTwoPi / fs : 0.0f;
    const float d = s.depth / 100.0f;
    const float c = s.dcOffset / 100.0f;

    if (w <= 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = (in1[i] * d + c) * in2[i];

        return;
    }

    float phase = phases[(size_t) ch];

    for (int i = 0; i < numSamples; ++i)
    {
        out[i] = ((std::sin (phase) + in1[i]) * d + c) * in2[i];

        // Wrapping keeps the phase's single-precision resolution constant over long runs
        // (fmod is exact, and equals phase - kTwoPi for any increment below one period).
        phase += w;
        if (phase >= kTwoPi)
            phase = std::fmod (phase, kTwoPi);
    }

    phases[(size_t) ch] = phase;
}

} // namespace TS
