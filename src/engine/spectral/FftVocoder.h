#pragma once

#include "core/EngineSettings.h"

namespace TS
{

/** FFT Vocoder: imprints in1's short-time spectral envelope onto in2. */
class FftVocoder
{
public:
    /** Sizes and zeroes all state for the given format (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Per-block setup (may reconfigure, and then allocate, when resolution, channels or rate change). */
    void update (int resolution, int numChannels, double sampleRate, const EngineSettings& settings);

    /** One output channel; out may alias in1. Audio thread, no allocation. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples) noexcept;
};

} // namespace TS
