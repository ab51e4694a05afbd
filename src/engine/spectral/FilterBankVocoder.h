#pragma once

#include "core/EngineSettings.h"

namespace TS
{

/** Classic and Distorted vocoders: a band-pass filter bank shared by both modes. */
class FilterBankVocoder
{
public:
    /** Sizes and zeroes all state for the given format (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Per-block setup: reconfigures the bank when the band count, channels or rate change. */
    void update (int numBands, int numChannels, double sampleRate, const EngineSettings& settings);

    /** One output channel; out may alias in1. Audio thread, no allocation. */
    void processClassic (int ch, const float* in1, const float* in2, float* out, int numSamples) noexcept;

    /** One output channel; out may alias in1. Audio thread, no allocation. */
    void processDistorted (int ch, const float* in1, const float* in2, float* out, int numSamples, const EngineSettings& settings) noexcept;
};

} // namespace TS
