#pragma once

#include "core/EngineSettings.h"

#include <juce_dsp/juce_dsp.h>

namespace TS
{

/** Probabilistic: each sample is in1 or in2, picked by a loudness-weighted coin. */
class Probabilistic
{
public:
    /** Sizes and zeroes all state for the given format (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Writes every channel of out (numSamples each); in1/in2 may have fewer channels than out
        (channel min(ch, n - 1) is read). Audio thread, no allocation. */
    void process (const juce::dsp::AudioBlock<const float>& in1, const juce::dsp::AudioBlock<const float>& in2, juce::dsp::AudioBlock<float>& out, int numSamples, double sampleRate, const ProbabilisticSettings& settings) noexcept;
};

} // namespace TS
