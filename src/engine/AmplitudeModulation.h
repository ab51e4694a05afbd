#pragma once

#include "core/EngineSettings.h"

#include <vector>

namespace TS
{

/** Amplitude Modulation: in1 controls in2's loudness.
    Per-channel algorithm; state is zeroed only by prepare. */
class AmplitudeModulation
{
public:
    /** Sizes and zeroes the per-channel state (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Processes one channel in place-safe fashion (out may alias in1). Audio thread, no allocation. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                  double sampleRate, const AmSettings& settings) noexcept;
};

} // namespace TS
