#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace TS
{

/** The channel pointers of one block of a whole-buffer algorithm. Output channel c reads
    channel min(c, n - 1) of each input, so a mono input feeds every output channel. */
struct BlockChannels
{
    static constexpr int kMaxChannels = 8;

    /** Binds min(output channels, limit, kMaxChannels) channels, or none when an input or
        the output has no channels. */
    BlockChannels (const juce::dsp::AudioBlock<const float>& a, const juce::dsp::AudioBlock<const float>& b,
                   juce::dsp::AudioBlock<float>& y, int limit) noexcept
    {
        const int aChannels = (int) a.getNumChannels(), bChannels = (int) b.getNumChannels();
        if (aChannels == 0 || bChannels == 0)
            return;

        numChannels = std::min ({ (int) y.getNumChannels(), limit, kMaxChannels });
        for (int c = 0; c < numChannels; ++c)
        {
            in1[c] = a.getChannelPointer ((size_t) std::min (c, aChannels - 1));
            in2[c] = b.getChannelPointer ((size_t) std::min (c, bChannels - 1));
            out[c] = y.getChannelPointer ((size_t) c);
        }
    }

    /** Clears numSamples of every output channel from firstChannel on. */
    static void clearFrom (juce::dsp::AudioBlock<float>& y, int firstChannel, int numSamples) noexcept
    {
        for (int c = std::max (firstChannel, 0); c < (int) y.getNumChannels(); ++c)
            juce::FloatVectorOperations::clear (y.getChannelPointer ((size_t) c), numSamples);
    }

    const float* in1[kMaxChannels] {};
    const float* in2[kMaxChannels] {};
    float* out[kMaxChannels] {};
    int numChannels = 0;
};

} // namespace TS
