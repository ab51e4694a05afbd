#pragma once

#include "core/EngineSettings.h"
#include "FastTanh.h"

#include <cmath>
#include <vector>

namespace TS
{

/** The wet-signal chain (low cut, heat, high cut) and the output stage (soft clip
    against the ceiling, then the output volume). Coefficients are computed once per
    block by setup(); the per-sample calls only run biquads and tanh. */
class EffectsChain
{
public:
    /** Normalised biquad, transposed direct form II. */
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

        float process (float x, float* z) const noexcept
        {
            const float y = b0 * x + z[0];
            z[0] = b1 * x - a1 * y + z[1];
            z[1] = b2 * x - a2 * y;
            return y;
        }
    };

    /** Sizes and zeroes the per-channel filter states (allocates). */
    void prepare (int numChannels);

    /** Highest corner any filter of the chain is designed at, as a fraction of the rate
        (0.46: 20.3 kHz at 44.1 kHz, 3.68 kHz at 8 kHz). */
    static constexpr double kMaximumCornerRatio = 0.46;

    /** kMaximumCornerRatio x sampleRate, in Hz. */
    static float maximumCorner (double sampleRate) noexcept;

    /** Computes this block's coefficients and output gains from the settings (audio thread, no allocation). */
    void setup (const OutputSettings& settings, double sampleRate) noexcept;

    /** Runs one wet sample of channel ch through the active stages. */
    float processWet (int ch, float x) noexcept
    {
        auto& st = states[(size_t) ch];

        if (lowCutActive)
            x = lowCut.process (x, st.lowCut);

        if (heatActive)
        {
            x = lowShelf.process (x, st.lowShelf);
            x = highShelf.process (x, st.highShelf);
            x = saturate (x);
        }

        if (highCutActive)
            x = highCut.process (x, st.highCut);

        return x;
    }

    /** Runs numSamples wet samples of channel ch through the active stages, in place; the
        same result as processWet on each sample, a stage at a time so the saturator
        vectorises. */
    void processWetBlock (int ch, float* x, int numSamples) noexcept;

    /** processWetBlock on two distinct channels at once, with the same result: the two
        channels' filter recursions run side by side, so that each hides the other's latency. */
    void processWetPair (int chA, int chB, float* a, float* b, int numSamples) noexcept;

    /** Soft clip of the mixed sum against the ceiling, then the volume. */
    float clip (float sum) const noexcept { return fastTanh (sum / safeCeiling) * ceiling * volume; }

    /** out[j] = clip(s1[j] dry1[j] + fx[j] wet[j] + s2[j] dry2[j]) for numSamples samples;
        a sample that would not be finite is written as 0. */
    void mixAndClip (float* out, const float* dry1, const float* wet, const float* dry2,
                     const float* s1, const float* fx, const float* s2, int numSamples) const noexcept;

    bool isLowCutActive() const noexcept  { return lowCutActive; }
    bool isHighCutActive() const noexcept { return highCutActive; }
    bool isHeatActive() const noexcept    { return heatActive; }
    float getCeiling() const noexcept     { return ceiling; }
    float getVolume() const noexcept      { return volume; }

private:
    float saturate (float x) const noexcept { return (fastTanh (heatDrive * x + heatBias) - heatOffset) * heatTrim; }

    /** saturate() on numSamples samples in place, eight at a time where the CPU has AVX2. */
    void saturateStretch (float* x, int numSamples) const noexcept;

    struct ChannelState
    {
        float lowCut[2] {}, lowShelf[2] {}, highShelf[2] {}, highCut[2] {};
    };

    std::vector<ChannelState> states;

    Biquad lowCut, lowShelf, highShelf, highCut;
    bool lowCutActive = false, heatActive = false, highCutActive = false;
    float heatBias = 0.0f, heatOffset = 0.0f, heatDrive = 1.0f, heatTrim = 1.0f;
    float ceiling = 1.0f, volume = 1.0f, safeCeiling = 1.0f;
    bool wideSaturator = false;
};

} // namespace TS
