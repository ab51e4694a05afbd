#pragma once

#include "core/EngineSettings.h"

#include <juce_dsp/juce_dsp.h>

namespace TS
{

/** Hail: rhythmic chunk switching between in1 and in2 by pulse pattern. */
class Hail
{
public:
    /** Sizes and zeroes all state for the given format (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Writes every channel of out (numSamples each); in1/in2 may have fewer channels than out
        (channel min(ch, n - 1) is read). Audio thread, no allocation. */
    void process (const juce::dsp::AudioBlock<const float>& in1, const juce::dsp::AudioBlock<const float>& in2, juce::dsp::AudioBlock<float>& out, int numSamples, double sampleRate, const HailSettings& settings) noexcept;
};

} // namespace TS
