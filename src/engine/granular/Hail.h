#pragma once

#include "core/EngineSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace TS
{

/** Hail: time cut into chunks of relayTime ms, each played from in1 or in2 as the pulse
    pattern (or a coin, for "Random") says, with equal-power crossfades at switches.
    Freeze replaces chunks by ones recorded 1 to 50 chunks earlier; Stereo pans chunks to
    one side at random. The random choices come from a generator reseeded at every
    prepare, so renders after a prepare repeat exactly. */
class Hail
{
public:
    /** Most channels written; output channels from this one up are cleared. */
    static constexpr int kMaxChannels = 8;
    /** Deepest recall, in chunks. */
    static constexpr int kMaxFreezeDepth = 50;
    /** Seed of the generator, set at every prepare. */
    static constexpr juce::int64 kSeed = 1579075565;

    /** Sizes the history rings (maximumBlockSize + 50 chunks of 100 ms + 4 samples per
        channel, at most 8 channels), zeroes all state and reseeds the generator
        (message thread; allocates). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Writes channels 0 .. min(out channels, 8) - 1 of out (numSamples each) and clears
        the rest; in1/in2 may have fewer channels than out (channel min(ch, n - 1) is read).
        Returns without writing when out, in1 or in2 has no channels or nothing is prepared.
        Adds no delay. Audio thread, no allocation. */
    void process (const juce::dsp::AudioBlock<const float>& in1, const juce::dsp::AudioBlock<const float>& in2, juce::dsp::AudioBlock<float>& out, int numSamples, double sampleRate, const HailSettings& settings) noexcept;

    /** Length of each history ring in samples (0 before prepare). */
    int historyLength() const noexcept { return ringLength; }

private:
    struct HailState
    {
        int writeIndex = 0;
        bool started = false;
        int patternStep = 0;
        int chunkPos = 0;
        int chunksElapsed = 0;
        bool useIn2 = false, prevUseIn2 = false;
        int freezeDepth = 0, prevFreezeDepth = 0;
        int pan = 0, prevPan = 0;
        int sourceFadeRemaining = 0, sourceFadeLength = 0;
        int freezeFadeRemaining = 0, freezeFadeLength = 0;
        int panFadeRemaining = 0, panFadeLength = 0;
    };

    std::vector<std::vector<float>> history;
    int ringLength = 0;
    HailState state;
    juce::Random hailRandom;
};

} // namespace TS
