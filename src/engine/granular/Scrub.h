#pragma once

#include "core/EngineSettings.h"

namespace TS
{

/** Scrub: in2's level moves a read head through in1's recent history. */
class Scrub
{
public:
    /** Sizes and zeroes all state for the given format (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** One output channel; out may alias in1. Audio thread, no allocation. */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples, const ScrubSettings& settings) noexcept;
};

} // namespace TS
