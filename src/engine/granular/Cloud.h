#pragma once

#include "core/EngineSettings.h"

#include <juce_dsp/juce_dsp.h>

namespace TS
{

/** Cloud: a continuous cloud of pitched grains from in1 and in2. */
class Cloud
{
public:
    /** Sizes and zeroes all state for the given format (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Writes every channel of out (numSamples each); in1/in2 may have fewer channels than out
        (channel min(ch, n - 1) is read). Audio thread, no allocation. */
    void process (const juce::dsp::AudioBlock<const float>& in1, const juce::dsp::AudioBlock<const float>& in2, juce::dsp::AudioBlock<float>& out, int numSamples, double sampleRate, const CloudSettings& settings) noexcept;
};

} // namespace TS
