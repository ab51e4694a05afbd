#pragma once

#include "core/EngineSettings.h"

namespace TS
{

/** Frequency Modulation: in1 modulates in2's pitch through a delay line. */
class FrequencyModulation
{
public:
    /** Sizes and zeroes all state for the given format (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** One output channel; out may alias in1. Audio thread, no allocation. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples, double sampleRate, const FmSettings& fm, const WarpSettings& warp) noexcept;
};

} // namespace TS
