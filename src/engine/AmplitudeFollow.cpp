/*
 * Gives the second input the loudness contour of the first, through a one-pole envelope whose last
 * value is stored per channel between blocks.
 */
#include "AmplitudeFollow.h"

#include "OnePole.h"

#include <algorithm>
#include <cmath>

namespace TS
{

void AmplitudeFollow::prepare (int numChannels, int, double)
{
    envelopes.assign ((size_t) std::max (1, numChannels), 0.0f);
}

void AmplitudeFollow::process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                               double sampleRate, const DynamicsSettings& s) noexcept
{
    const float fs = (float) sampleRate;
    const float a = onePoleCoefficient (fs, s.attack);
    const float r = onePoleCoefficient (fs, s.release);
    const float t = s.threshold / 100.0f;
    const float d = s.depth / 100.0f;
    // At a threshold of 100 % the span would be 0; the floor of 0.01 keeps the division finite.
    const float span = std::max (1.0f - t, 0.01f);
    const float floorGain = 1.0f - d;

    float e = envelopes[(size_t) ch];

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = std::abs (in1[i]);
        const float carrier = in2[i];
        e += (x - e) * (x > e ? a : r);

        // With t = 0.2, d = 0.5 and e = 0.6, g is 0.5 and the gain 0.75.
        const float g = std::clamp ((e - t) / span, 0.0f, 1.0f);
        out[i] = (g * d + floorGain) * carrier;
    }

    envelopes[(size_t) ch] = e;
}

} // namespace TS
