#pragma once

#include "core/EngineSettings.h"

#include <vector>

namespace TS
{

/** Algorithm 4: nine arithmetic operators between tilted, balanced and driven inputs,
    followed by a soft ceiling and optional half-wave rectification. */
class MathModes
{
public:
    /** Zeroes the two one-pole low-pass states per channel (allocates). */
    void prepare (int numChannels);

    /** One output channel; out may alias in1 (each sample is read before it is written). */
    void process (int ch, const float* in1, const float* in2, float* out, int numSamples,
                  double sampleRate, const MathSettings& settings) noexcept;

    /** The operator on shaped inputs a and b (before trim, ceiling and rectify). */
    static float applyOperator (int op, float a, float b, float dcOffsetAmount) noexcept;

private:
    struct ChannelState { float lowpass1 = 0.0f, lowpass2 = 0.0f; };
    std::vector<ChannelState> states;
};

} // namespace TS
