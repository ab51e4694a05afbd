#pragma once

#include "core/EngineSettings.h"

#include <cstddef>
#include <vector>

namespace TS
{

/** Frequency Modulation (algorithm 9): in2 runs through a 2048-sample delay line whose read
    point, kRestDelay samples behind the newest sample, is moved by in1 (scaled by the drive,
    plus tanh of the previous output times the feedback) up to half the window, at most
    kMaxExcursion samples either way, with linear interpolation. At rest (depth 0, or in1
    silent without feedback) it is a pure delay of in2 by kRestDelay samples: the wet path
    has that latency.
    Per channel: the delay line, its write index, the smoothed modulation and the feedback
    value; they persist across blocks and mode changes and are zeroed only by prepare. */
class FrequencyModulation
{
public:
    static constexpr int kLineLength = 2048;
    /** Delay of the read point at rest, in samples: the latency this algorithm adds. */
    static constexpr int kRestDelay = 1024;
    /** Largest excursion of the read point from its rest position, in samples. */
    static constexpr float kMaxExcursion = 1022.0f;

    /** Allocates and zeroes kLineLength floats and the modulation state per channel
        (message thread; allocates numChannels x 8 KiB). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** One channel of n samples: depth and feedback in percent (FmSettings), window in
        milliseconds, drive and smoothing in percent (WarpSettings). out may alias in1 or
        in2 (sample i is read before it is written). Adds kRestDelay samples of delay.
        Audio thread; no allocation; one tanh per sample. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                  double sampleRate, const FmSettings& fm, const WarpSettings& warp) noexcept;

private:
    struct ChannelState
    {
        int writeIndex = 0;
        float smoothed = 0.0f;  // modulation of the previous sample, in samples, before the clamp
        float feedback = 0.0f;  // tanh of the previous output sample
    };

    std::vector<ChannelState> states;
    std::vector<float> lines;   // numChannels x kLineLength, channel-major
};

} // namespace TS
