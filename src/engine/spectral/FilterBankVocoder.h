#pragma once

#include "core/EngineSettings.h"
#include "FilterBankBands.h"
#include "FilterBankKernel.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace TS
{

/** Classic and Distorted vocoders: one bank of up to 1024 log-spaced band-pass filters
    shared by both modes. In every band the envelope of in1 (modulator) scales the band
    signal of in2 (carrier). Both modes run on the same filter and envelope state, so
    switching between them keeps it. Adds no latency. */
class FilterBankVocoder
{
public:
    /** Which band loop runs. */
    enum class Kernel
    {
        automatic,      // AVX2 where the CPU has it, else the plain loop
        scalar,
        avx2,           // the hand-scheduled AVX2 loop where the build has it, else avx2Intrinsics
        avx2Intrinsics  // the AVX2 loop in intrinsics (the fallback of avx2)
    };

    FilterBankVocoder();
    ~FilterBankVocoder();

    /** Allocates the band table and zeroed state for numChannels (>= 1) channels and
        clears the configuration keys, so the next update() rebuilds. Message thread. */
    void prepare (int numChannels, int maximumBlockSize, double sampleRate);

    /** Per-block setup, audio thread, no allocation. numBands is clamped to 1..1024.
        A change of band count, channel count or sample rate rebuilds the coefficients
        and zeroes all band states; attack/release changes only recompute the envelope
        coefficients, an HF emphasis change only rewrites the band gains. */
    void update (int numBands, int numChannels, double sampleRate, const EngineSettings& settings) noexcept;

    /** Classic Vocoder for channel ch: in1 = modulator, in2 = carrier, out = output
        (may alias an input). Output is 20 / sqrt(bands) times the 1/Q-normalised band
        sum. Audio thread, no allocation; channels past the prepared count or the count
        of the last update() give silence. */
    void processClassic (int ch, const float* in1, const float* in2, float* out, int numSamples) noexcept;

    /** Distorted Vocoder for channel ch: tanh of the band sum times sqrt(bands) and the
        drive gain 10^((drive - 0.5) x 2); output inside (-1, 1). As processClassic otherwise. */
    void processDistorted (int ch, const float* in1, const float* in2, float* out, int numSamples,
                           const EngineSettings& settings) noexcept;

    /** processClassic for channels firstCh and firstCh + 1 at once (in1[c], in2[c] and
        out[c] belong to channel firstCh + c): the same result as two processClassic
        calls, in one pass over the band table, so about half the cost of two calls. */
    void processClassicPair (int firstCh, const float* const* in1, const float* const* in2, float* const* out,
                             int numSamples) noexcept;

    /** processDistorted for channels firstCh and firstCh + 1 at once (see processClassicPair). */
    void processDistortedPair (int firstCh, const float* const* in1, const float* const* in2, float* const* out,
                               int numSamples, const EngineSettings& settings) noexcept;

    /** Chooses the band loop (tests and benchmarks); an AVX2 request on a CPU without
        AVX2 falls back to the plain loop. Not while the audio thread runs. */
    void setKernel (Kernel kernel) noexcept;

    /** The band loop in use: Kernel::scalar, Kernel::avx2 or Kernel::avx2Intrinsics. */
    Kernel getActiveKernel() const noexcept { return activeKernel; }

    /** Benchmarks only: vocoders prepared after this call run channel by channel through
        the given one-channel loop (nullptr restores the normal kernels), so that a whole
        processBlock can be timed with an earlier band loop. Such a loop keeps its own
        state units, so getEnvelope() reads its raw envelope, and the Distorted output
        stage uses std::tanh as it did with that loop. Not while audio runs. */
    static void setChannelKernelForNewInstances (FilterBankChannelKernel kernel) noexcept;

    /** Bands in use (0 before the first update). */
    int getNumBands() const noexcept { return cachedBandCount; }

    /** Band record i (0..1023) of the band table. */
    const FilterBankBand& getBand (int index) const noexcept { return bands[(std::size_t) index]; }

    /** Per-sample envelope coefficients in use. */
    float getAttackCoefficient() const noexcept  { return attackCoef; }
    float getReleaseCoefficient() const noexcept { return releaseCoef; }

    /** Envelope of band (0..1023) in channel ch (of the band filter's output), for inspection. */
    float getEnvelope (int ch, int band) const noexcept;

private:
    /** processClassic / processDistorted for numChannels (1 or 2) channels from firstCh. */
    void classic (int firstCh, int numChannels, const float* const* in1, const float* const* in2, float* const* out,
                  int numSamples) noexcept;
    void distorted (int firstCh, int numChannels, const float* const* in1, const float* const* in2, float* const* out,
                    int numSamples, const EngineSettings& settings) noexcept;
    struct Scratch;

    template <typename OutputStage>
    void run (int firstCh, int numChannels, const float* const* in1, const float* const* in2, float* const* out,
              int numSamples, bool normalise, OutputStage&& stage) noexcept;

    template <typename OutputStage>
    void runChannelKernel (int ch, const float* in1, const float* in2, float* out, int numSamples, bool normalise,
                           OutputStage&& stage) noexcept;

    bool channelReady (int ch) const noexcept;

    /** Zeroes a channel's filter and envelope state when any of it has run away to a level
        no audio reaches (after absurdly large input), so the band does not ring for seconds.
        unit[i] converts band i's stored values to signal level (b0 for the kernels'
        state in units of b0); nullptr when they are stored at signal level. */
    static void resetIfRunaway (FilterBankStateLanes& st, const float* unit, int numLanes) noexcept;

    std::vector<FilterBankBand> bands;
    std::unique_ptr<FilterBankCoefficientLanes> lanes;
    std::vector<FilterBankStateLanes> states;
    std::unique_ptr<Scratch> scratch;

    int cachedBandCount = 0;
    int cachedChannelCount = 0;
    double cachedSampleRate = 0.0;
    float cachedAttackMs = -1.0f;
    float cachedReleaseMs = -1.0f;
    float cachedHfDb = 0.0f;

    float attackCoef = 1.0f;
    float releaseCoef = 1.0f;

    Kernel activeKernel = Kernel::scalar;
    void (*kernel) (const FilterBankPairArgs&) noexcept = filterBankPairScalar;
    FilterBankChannelKernel channelKernel = nullptr;
};

} // namespace TS
