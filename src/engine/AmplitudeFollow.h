#pragma once

#include "core/EngineSettings.h"

#include <cstddef>
#include <vector>

namespace TS
{

/** Amplitude Follow (algorithm 6): in2 passes only as far as the attack/release envelope
    of |in1| is loud, so in2 takes on in1's rhythm. The gain is g x depth + (1 - depth) with
    g = clamp ((envelope - threshold) / span, 0, 1). No latency.
    One float envelope per channel, separate from Sidechain Duck's; it persists across
    blocks and mode changes and is zeroed only by prepare. */
class AmplitudeFollow
{
public:
    /** Sizes the per-channel envelopes to numChannels and zeroes them (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** One channel of n samples: attack and release are taken from settings in milliseconds,
        threshold and depth in percent. out may alias in1 or in2 (sample i is read before it
        is written). Audio thread; no allocation. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                  double sampleRate, const DynamicsSettings& settings) noexcept;

    /** The envelope channel ch holds now (0 after prepare). */
    float getEnvelope (int ch) const noexcept { return envelopes[(std::size_t) ch]; }

private:
    std::vector<float> envelopes;
};

} // namespace TS
