#pragma once

#include "core/EngineSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace TS
{

/** Probabilistic: each sample is in1 or in2, picked by a loudness-weighted coin. A choice
    is held for probHold ms, switches may be smoothed by an equal-power crossfade, and the
    channels after the first follow channel 0 or choose on their own (probStereo). */
class Probabilistic
{
public:
    /** Most channels written; output channels from this one up are cleared. */
    static constexpr int kMaxChannels = 8;

    /** Per-channel decision state; all zero / false after prepare. */
    struct ProbabilisticChannel
    {
        bool useIn2 = false;       ///< current source (false: in1)
        int holdRemaining = 0;     ///< samples until this channel may choose again
        bool independent = false;  ///< chose on its own at channel 0's last decision
        bool fadeFromIn2 = false;  ///< source being faded out
        int fadeRemaining = 0;     ///< crossfade countdown, samples
        int fadeLength = 0;        ///< crossfade length, samples
    };

    /** Sizes and zeroes the per-channel state (message thread; allocates). The generator
        is not reseeded: the choices differ from run to run. */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Writes channels 0 .. min(out channels, 8, prepared channels) - 1 of out (numSamples
        each) and clears the rest; in1/in2 may have fewer channels than out (channel
        min(ch, n - 1) is read). Returns without writing when out, in1 or in2 has no
        channels. Adds no delay. Audio thread, no allocation. */
    void process (const juce::dsp::AudioBlock<const float>& in1, const juce::dsp::AudioBlock<const float>& in2, juce::dsp::AudioBlock<float>& out, int numSamples, double sampleRate, const ProbabilisticSettings& settings) noexcept;

    /** The generator behind every choice; randomly seeded at construction and never
        reseeded here. Exposed so tests can seed it and replay the draw sequence. */
    juce::Random& random() noexcept { return probabilityRandom; }

    /** State of one prepared channel (for inspection). */
    const ProbabilisticChannel& channelState (int ch) const noexcept { return channels[(size_t) ch]; }

private:
    std::vector<ProbabilisticChannel> channels;
    juce::Random probabilityRandom;
};

} // namespace TS
