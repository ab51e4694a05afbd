#pragma once

#include "core/EngineSettings.h"

#include <cstddef>
#include <vector>

namespace TS
{

/** Sidechain Duck (algorithm 5): an attack/release envelope of |in1| pushes in2 down.
    The gain is 1 - g x depth with g = clamp ((min (4 x envelope, 1) - threshold) / span, 0, 1),
    so an envelope of 0.25 ducks fully at threshold 0. No latency.
    One float envelope per channel; it persists across blocks and mode changes and is
    zeroed only by prepare. */
class SidechainDuck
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
