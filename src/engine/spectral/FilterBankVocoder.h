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
        automatic, // AVX2 where the CPU has it, else the plain loop
        scalar,
        avx2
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

    /** Chooses the band loop (tests and benchmarks); an AVX2 request on a CPU without
        AVX2 falls back to the plain loop. Not while the audio thread runs. */
    void setKernel (Kernel kernel) noexcept;

    /** The band loop in use: Kernel::scalar or Kernel::avx2. */
    Kernel getActiveKernel() const noexcept { return activeKernel; }

    /** Bands in use (0 before the first update). */
    int getNumBands() const noexcept { return cachedBandCount; }

    /** Band record i (0..1023) of the band table. */
    const FilterBankBand& getBand (int index) const noexcept { return bands[(std::size_t) index]; }

    /** Per-sample envelope coefficients in use. */
    float getAttackCoefficient() const noexcept  { return attackCoef; }
    float getReleaseCoefficient() const noexcept { return releaseCoef; }

    /** Envelope of band (0..1023) in channel ch, for inspection. */
    float getEnvelope (int ch, int band) const noexcept { return states[(std::size_t) ch].envelope[band]; }

private:
    struct Scratch;

    template <typename OutputStage>
    void run (int ch, const float* in1, const float* in2, float* out, int numSamples, bool normalise,
              OutputStage&& stage) noexcept;

    /** Zeroes a channel's filter and envelope state when any of it has run away to a level
        no audio reaches (after absurdly large input), so the band does not ring for seconds. */
    static void resetIfRunaway (FilterBankStateLanes& st, int numLanes) noexcept;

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
    void (*kernel) (const FilterBankKernelArgs&) noexcept = filterBankSumScalar;
};

} // namespace TS
