#pragma once

#include "core/EngineSettings.h"

namespace TS
{

/** Frequency Splice: in1's lows stitched to in2's highs at a moving crossover. */
class FrequencySplice
{
public:
    /** Sizes and zeroes all state for the given format (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Per-block setup (may reconfigure when channels or rate change). */
    void update (int numChannels, double sampleRate, const SpliceSettings& settings);

    /** One output channel; out may alias in1. Audio thread, no allocation. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples, const SpliceSettings& settings) noexcept;
};

} // namespace TS
