#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace TS::test
{

/** Runs a whole-buffer algorithm (process (in1, in2, out, n, sampleRate, settings)) over
    whole signals in blocks whose sizes cycle through `blocks`, as the engine would. */
template <typename Algorithm, typename Settings>
juce::AudioBuffer<float> renderInBlocks (Algorithm& algorithm, const juce::AudioBuffer<float>& in1,
                                         const juce::AudioBuffer<float>& in2, int outChannels, double sampleRate,
                                         const Settings& settings, const std::vector<int>& blocks)
{
    const int numSamples = in1.getNumSamples();
    juce::AudioBuffer<float> out (outChannels, numSamples);
    out.clear();

    for (int offset = 0, k = 0; offset < numSamples; ++k)
    {
        const int n = std::min (blocks[(size_t) k % blocks.size()], numSamples - offset);
        const juce::dsp::AudioBlock<const float> a (in1.getArrayOfReadPointers(), (size_t) in1.getNumChannels(), (size_t) offset, (size_t) n);
        const juce::dsp::AudioBlock<const float> b (in2.getArrayOfReadPointers(), (size_t) in2.getNumChannels(), (size_t) offset, (size_t) n);
        juce::dsp::AudioBlock<float> o (out.getArrayOfWritePointers(), (size_t) outChannels, (size_t) offset, (size_t) n);
        algorithm.process (a, b, o, n, sampleRate, settings);
        offset += n;
    }

    return out;
}

} // namespace TS::test
