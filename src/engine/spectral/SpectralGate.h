#pragma once

#include "core/EngineSettings.h"

namespace TS
{

/** Spectral Gate: in1 heard only in the bins where in2 is loud enough. */
class SpectralGate
{
public:
    /** Sizes and zeroes all state for the given format (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Per-block setup (may reconfigure when resolution, channels or rate change). */
    void update (int resolution, int numChannels, double sampleRate);

    /** One output channel; out may alias in1. Audio thread, no allocation. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples, const SpectralGateSettings& settings) noexcept;
};

} // namespace TS
