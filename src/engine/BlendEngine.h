#pragma once

#include "core/EngineSettings.h"
#include "DryDelay.h"
#include "EffectsChain.h"
#include "LevelRamp.h"
#include "MathModes.h"
#include "SidechainDuck.h"
#include "AmplitudeFollow.h"
#include "AmplitudeModulation.h"
#include "FrequencyModulation.h"
#include "spectral/FilterBankVocoder.h"
#include "spectral/FftVocoder.h"
#include "spectral/FrequencySplice.h"
#include "spectral/SpectralGate.h"
#include "spectral/PhaseSwap.h"
#include "spectral/BinInterleave.h"
#include "granular/Probabilistic.h"
#include "granular/Scrub.h"
#include "granular/Hail.h"
#include "granular/Rain.h"
#include "granular/Cloud.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace TS
{

/** Turns one block of Audio 1 and Audio 2 into one block of output: dry copies, the
    selected algorithm, its makeup gain, the effects chain, and the mix at the ramped
    Morph levels with the soft clip. All algorithm state lives here and persists across
    blocks and mode changes; only prepare() zeroes it. */
class BlendEngine
{
public:
    static constexpr int kMaxChannels = 16;

    /** Sizes every buffer and zeroes all state (message thread; allocates).
        numChannels = max(1, output channels). */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate, const EngineSettings& settings);

    /** Processes one block (audio thread; no allocation, no locks). in1/in2 are the routed
        views, mainIn/scIn the bus views; out may share memory with mainIn. Blocks longer
        than the prepared maximum are processed in chunks of at most that size. */
    void process (int algorithm,
                  const juce::AudioBuffer<float>& in1, const juce::AudioBuffer<float>& in2,
                  const juce::AudioBuffer<float>& mainIn, const juce::AudioBuffer<float>& scIn,
                  juce::AudioBuffer<float>& out, double sampleRate, const EngineSettings& settings) noexcept;

    /** Without an active sidechain: Audio 1 to every output channel (input channel
        min(ch, n - 1); a cleared input clears the output), delayed by the latency the
        processor reports for this algorithm and resolution, so the output stays aligned
        with what the host compensates. With no latency this is a plain copy. With no main
        input channels the output is left unchanged. Audio thread; no allocation. */
    void passThrough (int algorithm, int resolution, const juce::AudioBuffer<float>& mainIn,
                      juce::AudioBuffer<float>& out) noexcept;

    /** Makeup gain applied to the algorithm's output before the effects chain. */
    static float makeupGain (int algorithm, const EngineSettings& settings) noexcept;

    int getNumChannels() const noexcept     { return numPreparedChannels; }
    int getMaximumBlockSize() const noexcept { return maxBlockSize; }

private:
    void processChunk (int algorithm,
                       const juce::AudioBuffer<float>& in1, const juce::AudioBuffer<float>& in2,
                       const juce::AudioBuffer<float>& mainIn, const juce::AudioBuffer<float>& scIn,
                       juce::AudioBuffer<float>& out, int offset, int numSamples,
                       double sampleRate, const EngineSettings& settings) noexcept;

    void runPerChannel (int algorithm, int ch, const float* a, const float* b, float* wet, int numSamples,
                        double sampleRate, const EngineSettings& settings) noexcept;

    int numPreparedChannels = 0;
    int maxBlockSize = 0;

    juce::AudioBuffer<float> dryA1, dryA2, wetBuffer;
    juce::AudioBuffer<float> levelBuffer;   // this channel's ramped wet, Signal 1 and Signal 2 levels
    std::vector<LevelRamp> ramps;
    DryDelay dryDelay;
    EffectsChain effects;

    MathModes math;
    SidechainDuck sidechainDuck;
    AmplitudeFollow amplitudeFollow;
    AmplitudeModulation amplitudeModulation;
    FrequencyModulation frequencyModulation;
    FilterBankVocoder filterBankVocoder;
    FftVocoder fftVocoder;
    FrequencySplice frequencySplice;
    SpectralGate spectralGate;
    PhaseSwap phaseSwap;
    BinInterleave binInterleave;
    Probabilistic probabilistic;
    Scrub scrub;
    Hail hail;
    Rain rain;
    Cloud cloud;
};

} // namespace TS
