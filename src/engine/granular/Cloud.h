#pragma once

#include "core/EngineSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace TS
{

/** One grain of Cloud: source, pitch, read position and its Hann window oscillator. */
struct CloudGrain
{
    bool active = false;
    bool fromIn2 = false;
    int age = 0;                // samples played so far
    int length = 16;            // samples
    double rate = 1.0;          // history samples consumed per output sample, 0.5..2
    double delay = 2.0;         // samples behind the present
    double oscCoef = 2.0;       // 2 cos (2 pi / length)
    double oscCurrent = 1.0;    // cos (2 pi age / length)
    double oscPrevious = 1.0;   // cos (2 pi (age - 1) / length)
};

/** Cloud (algorithm 17): Hann-windowed grains of in1 or in2 started at a regular interval,
    each read from a one-second history at a random distance behind the present and
    resampled at a random pitch of up to +-12 semitones; the sum is normalised by the
    nominal overlap and soft-limited by tanh. */
class Cloud
{
public:
    static constexpr int kMaxGrains = 24;
    static constexpr int kMaxChannels = 8;
    static constexpr juce::int64 kSeed = 1856074213;

    /** Values derived once per block from the sample rate and the settings. */
    struct BlockFigures
    {
        int grainLength = 16;       // samples, at least 16
        double density = 1.0;       // 1..8, nominal number of overlapping grains
        double interval = 1.0;      // samples between spawns, at least 1
        float norm = 1.0f;          // 1 / sqrt (max (density / 2, 1))
        double spreadSamples = 0.0; // 0 .. 500 ms
        double p1 = 0.5;            // chance that a grain reads in1
        double semis = 0.0;         // 0..12, pitch range either side
    };

    /** The per-block figures. Any thread, no allocation. */
    static BlockFigures computeBlockFigures (double sampleRate, const CloudSettings& settings) noexcept;

    /** Sizes both histories to maximumBlockSize + 1 s (+8) per channel, zeroes them, frees
        every grain, arms a spawn for the first sample and reseeds the generator.
        Message thread; allocates. */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Writes channels 0 .. min (out, prepared, 8) - 1 of out (numSamples each; any further
        channel is cleared); in1/in2 may have fewer channels than out (channel min (ch, n - 1)
        is read). Output lies in (-1, 1). Does nothing before prepare or when out, in1 or in2
        has no channels. Audio thread, no allocation; grains read at least 2 samples back. */
    void process (const juce::dsp::AudioBlock<const float>& in1, const juce::dsp::AudioBlock<const float>& in2,
                  juce::dsp::AudioBlock<float>& out, int numSamples, double sampleRate, const CloudSettings& settings) noexcept;

    /** Samples in each history ring (0 before prepare). */
    int getHistoryLength() const noexcept { return historyLength; }

    /** Slot 0..23 of the grain pool, for inspection. */
    const CloudGrain& getGrain (int slot) const noexcept { return grains[(size_t) slot]; }

private:
    void spawn (const BlockFigures& fig) noexcept;
    void renderSegment (const float* const* src1, const float* const* src2, float* const* dst,
                        int numChannels, int start, int end, float norm) noexcept;

    std::vector<float> history1, history2;   // channel c occupies [c * historyLength, (c + 1) * historyLength)
    int historyLength = 0;
    int historyChannels = 0;
    int maxSegment = 1;
    int writeIndex = 0;
    double spawnCounter = 1.0e9;
    std::array<CloudGrain, kMaxGrains> grains {};
    juce::Random cloudRandom { kSeed };
};

} // namespace TS
