/*
 * Records in2 in a per-channel ring and reads it back at a delay swung by in1, which bends its
 * pitch. The scaled modulation is smoothed, limited and added to a resting delay, and the output
 * returns through tanh as part of the next sample's modulation. This state carries over between
 * blocks, so prepare() must run before the first one.
 */
#include "FrequencyModulation.h"

#include <algorithm>
#include <cmath>

namespace TS
{

void FrequencyModulation::prepare (int numChannels, int, double)
{
    const auto channels = (size_t) std::max (1, numChannels);
    states.assign (channels, ChannelState {});
    lines.assign (channels * (size_t) kLineLength, 0.0f);
}

void FrequencyModulation::process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                                   double sampleRate, const FmSettings& fm, const WarpSettings& warp) noexcept
{
    constexpr int mask = kLineLength - 1;
    static_assert ((kLineLength & mask) == 0, "the line length must be a power of two");

    const float fs = (float) sampleRate;
    const float win = warp.window < 1.0f ? 1.0f : std::min (warp.window, 50.0f);
    const float halfWindow = fs * win * 0.001f * 0.5f;
    // At 48 kHz a 50 ms window gives a half window of 1200 samples, still capped by kMaxExcursion.
    const float maxDev = halfWindow > 0.0f ? std::min (halfWindow, kMaxExcursion) : 0.0f;
    const float dev = fm.depth / 100.0f * maxDev;
    const float fb = fm.feedback / 100.0f;
    const float dr = std::clamp (warp.drive / 100.0f, 0.0f, 2.0f);
    // Stopping at 0.99 leaves new modulation a weight of at least 0.01.
    const float sm = std::clamp (warp.smoothing / 100.0f, 0.0f, 1.0f) * 0.99f;
    const float keep = 1.0f - sm;

    auto& st = states[(size_t) ch];
    float* line = lines.data() + (size_t) ch * (size_t) kLineLength;
    int w = st.writeIndex;
    float smoothed = st.smoothed, feedback = st.feedback;

    for (int i = 0; i < numSamples; ++i)
    {
        const float mod = in1[i];
        line[w] = in2[i];
        w = (w + 1) & mask;

        float m = (dr * mod + fb * feedback) * dev * keep + sm * smoothed;
        smoothed = m;
        // Written so that a NaN modulation lands on an edge instead of outside the line.
        m = std::min (maxDev, std::max (-maxDev, m));

        float p = m + (float) (w - 1 - kRestDelay);
        if (p < 0.0f)
            p += (float) kLineLength;
        // Checked after the first wrap, not as its else: adding the length to a tiny negative p
        // can round to exactly kLineLength.
        if (p >= (float) kLineLength)
            p -= (float) kLineLength;

        const int k = (int) p;
        const float f = p - (float) k;
        // Linear interpolation: p = 10.25 takes 0.75 of line[10] and 0.25 of line[11].
        const float y = (1.0f - f) * line[k] + f * line[(k + 1) & mask];

        feedback = std::tanh (y);
        out[i] = y;
    }

    st.writeIndex = w;
    st.smoothed = smoothed;
    st.feedback = feedback;
}

} // namespace TS
