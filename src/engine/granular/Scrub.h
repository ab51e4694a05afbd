#pragma once

#include "core/EngineSettings.h"

#include <array>
#include <cstddef>
#include <vector>

namespace TS
{

/** Scrub: in1 is written into a 2048-sample history ring and read back at a head that
    in2's sample values (times scrubScale) plus a steady drift (scrubBias) push forwards or
    backwards. With the head at rest the output is in1 delayed by kLatency samples. */
class Scrub
{
public:
    static constexpr int kHistorySize = 2048;
    /** Delay of the resting read head behind the newest sample; the latency reported for the mode. */
    static constexpr int kLatency = 1024;

    /** Per-channel state, zeroed at prepare. */
    struct ScrubChannel
    {
        std::array<float, kHistorySize> history {};
        int writeIndex = 0;   ///< next slot written, 0..2047
        double offset = 0.0;  ///< read head offset, samples, within +-2048
        double speed = 0.0;   ///< smoothed head speed, samples per sample
    };

    /** Sizes and zeroes the per-channel state (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** One output channel ch (numSamples); each sample's inputs are read before its output
        is written, so out may alias in1 or in2. A channel that was not prepared is cleared.
        Audio thread, no allocation. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples, const ScrubSettings& settings) noexcept;

    /** State of one prepared channel (for inspection). */
    const ScrubChannel& channelState (int ch) const noexcept { return channels[(std::size_t) ch]; }

private:
    std::vector<ScrubChannel> channels;
};

} // namespace TS
