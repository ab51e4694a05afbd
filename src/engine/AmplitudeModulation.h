#pragma once

#include "core/EngineSettings.h"

#include <cstddef>
#include <vector>

namespace TS
{

/** Amplitude Modulation (algorithm 8): in1, plus an optional sine LFO, scaled by the depth
    and lifted by the DC offset, becomes the gain of in2:
    out = ((lfo + in1) x depth + dcOffset) x in2. No latency.
    One LFO phase per channel (radians, kept in [0, 2 pi)); it persists across blocks,
    mode changes and rate changes, stands still at rate 0, and is zeroed only by prepare. */
class AmplitudeModulation
{
public:
    /** The LFO phase increment is lfoRate x kTwoPi / fs; the phase wraps by this period. */
    static constexpr float kTwoPi = 6.2831855f;

    /** Sizes the per-channel LFO phases to numChannels and zeroes them (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** One channel of n samples: depth and DC offset in percent, LFO rate in hertz (0 = off).
        out may alias in1 or in2 (sample i is read before it is written). Audio thread; no
        allocation; one sine per sample while the LFO runs. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                  double sampleRate, const AmSettings& settings) noexcept;

    /** The LFO phase of channel ch in radians (0 after prepare). */
    float getPhase (int ch) const noexcept { return phases[(std::size_t) ch]; }

private:
    std::vector<float> phases;
};

} // namespace TS
