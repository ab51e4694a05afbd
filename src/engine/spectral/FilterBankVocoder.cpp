/*
 * Imposes the band envelopes of one input on the same bands of another, with the per-sample work
 * handed to a kernel chosen at run time. prepare allocates and clears everything, update turns
 * settings into coefficient lanes and gains, and the process calls go through classic or distorted
 * into run, which cuts the block into chunks, calls the kernel and maps each band sum through an
 * output stage. Until update has followed prepare, the process calls write silence. All channels
 * share the coefficients and one scratch area, so calls on one instance must not overlap.
 */
#include "FilterBankVocoder.h"
#include "engine/FastTanh.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace TS
{

namespace
{
// Read only by prepare, so a change reaches an existing instance the next time it is prepared.
// Null selects the two-channel kernels.
std::atomic<FilterBankChannelKernel> channelKernelForNewInstances { nullptr };

constexpr int kRowFloats = kFilterBankChunk * kFilterBankLaneWidth;

// memcpy reinterprets the bits without breaking the aliasing rules that a pointer cast would.
float fromBits (std::uint32_t bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

std::uint32_t toBits (float f) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}
} // namespace

// Working memory shared by all channels of an instance. Nothing in it carries audio from one call
// to the next; the filter history lives in the channel states. The envelope constants do persist:
// update fills them and later blocks read them.
struct FilterBankVocoder::Scratch
{
    // Two-channel kernels: inputs as x[n] - x[n-2], partial sums, sums. The arrays are
    // padded so that no two the kernels walk in step lie a multiple of 4 KiB apart (the
    // CPU would take a load for the store to the other array).
    static constexpr int kPad = 16;
    alignas (32) float carrierDelta[2][kFilterBankChunk + kPad];
    alignas (32) float modulatorDelta[2][kFilterBankChunk + kPad];
    alignas (32) float partialSums[2][kRowFloats + kPad];
    alignas (32) float sum[2][kFilterBankChunk];
    alignas (32) float silentDelta[kFilterBankChunk]; // stays zero: input of the silent second channel
    FilterBankEnvelopeConstants envelope;
    FilterBankStateLanes silentState;                // stays zero: zero input keeps it at zero

    // One-channel loops (setChannelKernelForNewInstances).
    alignas (32) float carrier[kFilterBankChunk + 2];
    alignas (32) float modulator[kFilterBankChunk + 2];
};

FilterBankVocoder::FilterBankVocoder()
{
    setKernel (Kernel::automatic);
}

FilterBankVocoder::~FilterBankVocoder() = default;

// Requests are met as far as the CPU and the build allow: without AVX2 every choice ends at the
// scalar kernel, and without the scheduled kernel the automatic choice takes the intrinsics one
// but still reports avx2. The choice has no effect on processing while a one-channel kernel is
// installed, since run tests for that first.
void FilterBankVocoder::setKernel (Kernel k) noexcept
{
    if (k == Kernel::scalar || ! filterBankAvx2Supported())
    {
        activeKernel = Kernel::scalar;
        kernel = filterBankPairScalar;
    }
    else if (k == Kernel::avx2Intrinsics || ! filterBankScheduledAvailable())
    {
        activeKernel = k == Kernel::avx2Intrinsics ? Kernel::avx2Intrinsics : Kernel::avx2;
        kernel = filterBankPairAvx2;
    }
    else
    {
        activeKernel = Kernel::avx2;
        kernel = filterBankPairAvx2Scheduled;
    }
}

void FilterBankVocoder::setChannelKernelForNewInstances (FilterBankChannelKernel k) noexcept
{
    channelKernelForNewInstances.store (k);
}

// The two-channel kernels leave b0 out of their filters, so their stored envelope is too large by
// 1/|b0| and is scaled back here. With b0 = 0.1, a stored 5 reads as 0.5. The one-channel kernels'
// envelope is returned as stored.
float FilterBankVocoder::getEnvelope (int ch, int band) const noexcept
{
    const float raw = states[(std::size_t) ch].envelope[band];
    return channelKernel != nullptr ? raw : raw * std::abs (lanes->b0[band]);
}

// The two unnamed arguments are ignored: scratch is sized by the fixed chunk, not the block, and
// the sample rate arrives through update. Calling this again reuses the lanes and scratch but
// clears all audio history.
void FilterBankVocoder::prepare (int numChannels, int, double)
{
    bands.assign ((std::size_t) kMaxFilterBankBands, FilterBankBand {});

    if (lanes == nullptr)
        lanes = std::make_unique<FilterBankCoefficientLanes>();
    std::memset (lanes.get(), 0, sizeof (FilterBankCoefficientLanes));

    states.resize ((std::size_t) std::max (1, numChannels));
    for (auto& st : states)
        std::memset (&st, 0, sizeof (FilterBankStateLanes));

    if (scratch == nullptr)
        scratch = std::make_unique<Scratch>();
    // This also wipes the envelope constants, which is why the attack and release caches must be
    // invalidated below: otherwise update could skip refilling them.
    std::memset (scratch.get(), 0, sizeof (Scratch));

    channelKernel = channelKernelForNewInstances.load();

    // A band count of zero marks the instance as not ready, because update clamps its own count to
    // at least 1.
    cachedBandCount = 0;
    cachedChannelCount = 0;
    cachedSampleRate = 0.0;
    cachedAttackMs = -1.0f;
    cachedReleaseMs = -1.0f;
    // NaN equals nothing, itself included, so the next update is certain to compute the emphasis
    // gains.
    cachedHfDb = std::numeric_limits<float>::quiet_NaN();
}

// The three stages run in this order because each relies on the one before: a new layout
// invalidates the other two, and the gains in the last stage need the b0 and invQ written by the
// first. With unchanged settings the call costs only the comparisons, and the filters keep ringing
// across blocks.
void FilterBankVocoder::update (int numBands, int numChannels, double sampleRate, const EngineSettings& settings) noexcept
{
    if (lanes == nullptr)
        return;

    const int numBandsInUse = std::clamp (numBands, 1, kMaxFilterBankBands);
    const float fs = (float) sampleRate;
    const auto& v = settings.vocoder;

    // 1. Band layout: coefficients, zeroed state, and every other cache forgotten.
    if (numBandsInUse != cachedBandCount || numChannels != cachedChannelCount || sampleRate != cachedSampleRate)
    {
        cachedBandCount = numBandsInUse;
        cachedChannelCount = numChannels;
        cachedSampleRate = sampleRate;

        // Each band's upper edge is the next band's lower edge (the same expression).
        float lo = filterBankEdge (0, numBandsInUse, fs);

        for (int i = 0; i < numBandsInUse; ++i)
        {
            const float hi = filterBankEdge (i + 1, numBandsInUse, fs);
            const auto band = designFilterBankBand ({ lo, hi }, fs);
            lo = hi;
            bands[(std::size_t) i] = band;
            lanes->b0[i] = band.b0;
            lanes->b2[i] = band.b2;
            lanes->a1[i] = band.a1;
            lanes->a2[i] = band.a2;
            lanes->invQ[i] = band.invQ;
        }

        // Lanes past the bands in use stay silent: zero coefficients and gains.
        const int padded = std::min (kMaxFilterBankBands,
                                     (numBandsInUse + kFilterBankLaneWidth - 1) / kFilterBankLaneWidth * kFilterBankLaneWidth);
        for (auto* column : { lanes->b0, lanes->b2, lanes->a1, lanes->a2, lanes->hfGain, lanes->invQ,
                              lanes->classicGain, lanes->distortedGain })
            std::fill (column + numBandsInUse, column + padded, 0.0f);

        // A caller may announce more channels than were prepared; only those with storage are
        // cleared, and channelReady rejects the rest.
        const int channels = std::min (std::max (numChannels, 0), (int) states.size());
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& st = states[(std::size_t) ch];
            // Clearing up to the padded count is enough, because the kernels touch no lane beyond
            // it and a larger band count comes through here again.
            for (auto* column : { st.carrierY1, st.carrierY2, st.modulatorY1, st.modulatorY2, st.envelope })
                std::fill (column, column + padded, 0.0f);
            st.carrierX1 = st.carrierX2 = st.modulatorX1 = st.modulatorX2 = 0.0f;
        }

        cachedAttackMs = -1.0f;
        cachedReleaseMs = -1.0f;
        cachedHfDb = std::numeric_limits<float>::quiet_NaN();
    }

    // 2. Envelope speeds.
    if (v.attackMs != cachedAttackMs || v.releaseMs != cachedReleaseMs)
    {
        cachedAttackMs = v.attackMs;
        cachedReleaseMs = v.releaseMs;
        attackCoef = onePoleCoefficient (fs, v.attackMs);
        releaseCoef = onePoleCoefficient (fs, v.releaseMs);

        auto& e = scratch->envelope;
        // XORing this value with the release coefficient gives back the attack coefficient, while
        // XORing zero with it leaves release. A comparison mask ANDed with this value can
        // therefore choose between the two without a branch.
        const float attackXorRelease = fromBits (toBits (attackCoef) ^ toBits (releaseCoef));
        std::fill (std::begin (e.absMask), std::end (e.absMask), fromBits (0x7fffffffu));
        std::fill (std::begin (e.attackXorRelease), std::end (e.attackXorRelease), attackXorRelease);
        std::fill (std::begin (e.release), std::end (e.release), releaseCoef);
    }

    // 3. HF emphasis ramp.
    if (! (v.hfEmphasisDb == cachedHfDb))
    {
        cachedHfDb = v.hfEmphasisDb;

        for (int i = 0; i < numBandsInUse; ++i)
        {
            const float gain = filterBankHfGain (i, numBandsInUse, v.hfEmphasisDb);
            bands[(std::size_t) i].hfGain = gain;
            lanes->hfGain[i] = gain;

            // The kernels' filters and envelopes run in units of b0 (see FilterBankKernel.h).
            const float b0 = lanes->b0[i];
            // One b0 restores the carrier filter's level and sign, and |b0| restores the envelope,
            // which is never negative. With b0 = 0.1, a raw carrier of 2 and a raw envelope of 5,
            // 2 * 5 * 0.01 = 0.1, the same as 0.2 * 0.5.
            lanes->distortedGain[i] = std::abs (b0) * b0 * gain;
            lanes->classicGain[i] = lanes->distortedGain[i] * lanes->invQ[i];
        }
    }
}

// True only for a channel that has storage and was included in the last update. Indexing states
// without this check could run past its end.
bool FilterBankVocoder::channelReady (int ch) const noexcept
{
    return cachedBandCount > 0 && ch >= 0 && ch < std::min (cachedChannelCount, (int) states.size());
}

// Handles one or two adjacent channels; numChannels must not exceed 2, the width of the scratch
// arrays. The stage is a template parameter so that it can be inlined into the output loop. State
// carries over between chunks and calls, so a block may be split at any sample.
template <typename OutputStage>
void FilterBankVocoder::run (int firstCh, int numChannels, const float* const* in1, const float* const* in2,
                             float* const* out, int numSamples, bool normalise, OutputStage&& stage) noexcept
{
    if (numSamples <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
        if (! channelReady (firstCh + c))
        {
            // An unready channel gives silence; a ready partner still runs on its own.
            std::fill (out[c], out[c] + numSamples, 0.0f);
            if (numChannels == 2)
            {
                const int p = 1 - c;
                // The recursion goes one level deep at most: it passes a single channel that has
                // just been found ready.
                if (channelReady (firstCh + p))
                    run (firstCh + p, 1, in1 + p, in2 + p, out + p, numSamples, normalise, stage);
                else
                    std::fill (out[p], out[p] + numSamples, 0.0f);
            }
            return;
        }

    if (channelKernel != nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
            runChannelKernel (firstCh + c, in1[c], in2[c], out[c], numSamples, normalise, stage);
        return;
    }

    constexpr int W = kFilterBankLaneWidth;
    auto& buf = *scratch;

    FilterBankPairArgs args;
    args.coefficients = lanes.get();
    args.gain = normalise ? lanes->classicGain : lanes->distortedGain;
    args.envelope = &buf.envelope;
    args.attackCoef = attackCoef;
    args.releaseCoef = releaseCoef;
    // Rounded up to match the padding that update cleared, so the extra lanes add nothing to the
    // sums.
    args.numLanes = (cachedBandCount + W - 1) / W * W;

    for (int c = 0; c < 2; ++c)
    {
        // The kernel always computes two channels. A lone channel is paired with zero input and
        // zero state, and the second sum it produces is not read.
        const bool silent = c >= numChannels;
        args.state[c] = silent ? &buf.silentState : &states[(std::size_t) (firstCh + c)];
        args.carrierDelta[c] = silent ? buf.silentDelta : buf.carrierDelta[c];
        args.modulatorDelta[c] = silent ? buf.silentDelta : buf.modulatorDelta[c];
        args.partialSums[c] = buf.partialSums[c];
        args.sum[c] = buf.sum[c];
    }

    // x[n] - x[n-2] of one input; x1, x2 carry the history.
    auto difference = [] (const float* x, int n, float& x1, float& x2, float* delta) noexcept
    {
        // The first two differences reach back into the previous chunk, so they must be taken
        // before the history is overwritten.
        if (n >= 2)
        {
            delta[0] = x[0] - x2;
            delta[1] = x[1] - x1;
            for (int i = 2; i < n; ++i)
                delta[i] = x[i] - x[i - 2];
            x2 = x[n - 2];
            x1 = x[n - 1];
        }
        else if (n == 1)
        {
            // With a single sample the older history slot takes the former newest input, not one
            // from this chunk. With x1 = 3, x2 = 2 and input 5, the difference is 3 and the
            // history becomes x1 = 5, x2 = 3.
            delta[0] = x[0] - x2;
            x2 = x1;
            x1 = x[0];
        }
    };

    for (int offset = 0; offset < numSamples; offset += kFilterBankChunk)
    {
        const int n = std::min (kFilterBankChunk, numSamples - offset);

        // Every input of the chunk is read before anything is written, so an output may
        // alias an input.
        for (int c = 0; c < numChannels; ++c)
        {
            auto& st = states[(std::size_t) (firstCh + c)];
            difference (in2[c] + offset, n, st.carrierX1, st.carrierX2, buf.carrierDelta[c]);
            difference (in1[c] + offset, n, st.modulatorX1, st.modulatorX2, buf.modulatorDelta[c]);
        }

        args.numSamples = n;
        kernel (args);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                out[c][offset + i] = stage (buf.sum[c][i]);
    }

    // Checked once per call, after the output is written, so a reset takes effect from the next
    // call. b0 is passed because these kernels' states must be scaled by it before they can be
    // compared with a signal level.
    for (int c = 0; c < numChannels; ++c)
        resetIfRunaway (states[(std::size_t) (firstCh + c)], lanes->b0, args.numLanes);
}

// Runs one channel through the older kernel interface, which takes the plain input with two
// samples of history in front instead of ready-made differences. The caller must have checked
// channelReady. The input buffers hold kFilterBankChunk + 2 floats, so
// kFilterBankChannelKernelChunk must not be larger than kFilterBankChunk.
template <typename OutputStage>
void FilterBankVocoder::runChannelKernel (int ch, const float* in1, const float* in2, float* out, int numSamples,
                                          bool normalise, OutputStage&& stage) noexcept
{
    auto& st = states[(std::size_t) ch];
    auto& buf = *scratch;

    FilterBankKernelArgs args;
    args.coefficients = lanes.get();
    args.state = &st;
    args.numLanes = (cachedBandCount + kFilterBankLaneWidth - 1) / kFilterBankLaneWidth * kFilterBankLaneWidth;
    args.attackCoef = attackCoef;
    args.releaseCoef = releaseCoef;
    args.normalise = normalise;
    args.carrier = buf.carrier;
    args.modulator = buf.modulator;
    args.scratch = buf.partialSums[0];
    args.sum = buf.sum[0];

    for (int offset = 0; offset < numSamples; offset += kFilterBankChannelKernelChunk)
    {
        const int n = std::min (kFilterBankChannelKernelChunk, numSamples - offset);

        // Oldest sample first, so that index i + 2 holds input i and the two before it are always
        // in reach.
        buf.carrier[0] = st.carrierX2;
        buf.carrier[1] = st.carrierX1;
        buf.modulator[0] = st.modulatorX2;
        buf.modulator[1] = st.modulatorX1;
        std::copy (in2 + offset, in2 + offset + n, buf.carrier + 2);
        std::copy (in1 + offset, in1 + offset + n, buf.modulator + 2);

        args.numSamples = n;
        channelKernel (args);

        // The last two entries are the newest two inputs, even for n = 1: the buffer is then x2,
        // x1, input, and entries 1 and 2 become the new history without a special case.
        st.carrierX2 = buf.carrier[n];
        st.carrierX1 = buf.carrier[n + 1];
        st.modulatorX2 = buf.modulator[n];
        st.modulatorX1 = buf.modulator[n + 1];

        for (int i = 0; i < n; ++i)
            out[offset + i] = stage (buf.sum[0][i]);
    }

    // No unit is passed, so the stored values are compared with the limit as they are.
    resetIfRunaway (st, nullptr, args.numLanes);
}

void FilterBankVocoder::resetIfRunaway (FilterBankStateLanes& st, const float* unit, int numLanes) noexcept
{
    // Audio never drives a band filter or an envelope anywhere near this level (200 dB
    // over full scale); only a block of absurd input does. Low bands ring and envelopes
    // release for long enough that such a peak would still be heard many seconds later,
    // so the channel starts again from silence instead, as a fresh instance would.
    constexpr float runaway = 1.0e10f;

    // Non-negative floats are ordered like their bit patterns, with infinity and every
    // NaN above all finite values: with the sign bit cleared, one integer compare finds
    // a value beyond the level, an infinity or a NaN. The loops are branch-free integer
    // compares and ors, so they vectorise.
    const auto limit = (std::int32_t) toBits (runaway);
    const auto magnitude = [] (float v) noexcept { return (std::int32_t) (toBits (v) & 0x7fffffffu); };

    // Bitwise or evaluates every comparison, where a logical or would branch. The input history is
    // tested too, since a huge or NaN sample held there would enter the filters again at the start
    // of the next block.
    std::int32_t outside = (magnitude (st.carrierX1) > limit) | (magnitude (st.carrierX2) > limit)
                         | (magnitude (st.modulatorX1) > limit) | (magnitude (st.modulatorX2) > limit);

    const float* const columns[] { st.carrierY1, st.carrierY2, st.modulatorY1, st.modulatorY2, st.envelope };
    for (const float* lane : columns)
    {
        if (unit != nullptr)
            for (int i = 0; i < numLanes; ++i)
                outside |= (std::int32_t) (magnitude (lane[i] * unit[i]) > limit);
        else
            for (int i = 0; i < numLanes; ++i)
                outside |= (std::int32_t) (magnitude (lane[i]) > limit);
    }

    // The whole channel is cleared, not just the offending lane, and the other channels keep their
    // state.
    if (outside != 0)
        std::memset (&st, 0, sizeof st);
}

void FilterBankVocoder::processClassic (int ch, const float* in1, const float* in2, float* out, int numSamples) noexcept
{
    classic (ch, 1, &in1, &in2, &out, numSamples);
}

void FilterBankVocoder::processClassicPair (int firstCh, const float* const* in1, const float* const* in2,
                                            float* const* out, int numSamples) noexcept
{
    classic (firstCh, 2, in1, in2, out, numSamples);
}

void FilterBankVocoder::classic (int firstCh, int numChannels, const float* const* in1, const float* const* in2,
                                 float* const* out, int numSamples) noexcept
{
    // 100 bands give a scale of 2 and 400 give 1. The lower bound avoids a division by zero when
    // no update has set a band count yet.
    const float scale = 20.0f / std::sqrt ((float) std::max (cachedBandCount, 1));
    run (firstCh, numChannels, in1, in2, out, numSamples, true, [scale] (float sum) noexcept { return scale * sum; });
}

namespace
{
// tanh without calls or branches, so that the loop over a chunk's sums vectorises.
struct DistortedStage
{
    float s, g;
    float operator() (float sum) const noexcept { return fastTanh (sum * s * g); }
};

// The same with std::tanh, as the earlier one-channel loops ran it (benchmarks only).
struct DistortedStageBefore
{
    // Wraps the same two factors, so both variants differ only in the tanh they call.
    DistortedStage stage;
    float operator() (float sum) const noexcept { return std::tanh (sum * stage.s * stage.g); }
};

// Computed once per call, which keeps the square root and the power out of the sample loop; drive
// is therefore constant within a block. It is clamped to 0..1, so g runs from 0.1 to 10. With 400
// bands and drive 0.5, s = 20 and g = 1, and a band sum of 0.01 enters the tanh as 0.2.
DistortedStage distortedStage (int numBands, const EngineSettings& settings) noexcept
{
    const float s = numBands >= 2 ? std::sqrt ((float) numBands) : 1.0f;
    const float drive = std::clamp (settings.vocoder.drive, 0.0f, 1.0f);
    return { s, std::pow (10.0f, (drive - 0.5f) * 2.0f) };
}
} // namespace

void FilterBankVocoder::processDistorted (int ch, const float* in1, const float* in2, float* out, int numSamples,
                                          const EngineSettings& settings) noexcept
{
    distorted (ch, 1, &in1, &in2, &out, numSamples, settings);
}

void FilterBankVocoder::processDistortedPair (int firstCh, const float* const* in1, const float* const* in2,
                                              float* const* out, int numSamples, const EngineSettings& settings) noexcept
{
    distorted (firstCh, 2, in1, in2, out, numSamples, settings);
}

void FilterBankVocoder::distorted (int firstCh, int numChannels, const float* const* in1, const float* const* in2,
                                   float* const* out, int numSamples, const EngineSettings& settings) noexcept
{
    // Before the first update the band count is 0 and s falls back to 1; run then outputs silence
    // without calling the stage.
    const auto stage = distortedStage (cachedBandCount, settings);
    // The branch sits outside run because the two stages are different types, each with its own
    // instantiation of the loops. Passing false selects the gains without invQ.
    if (channelKernel != nullptr)
        run (firstCh, numChannels, in1, in2, out, numSamples, false, DistortedStageBefore { stage });
    else
        run (firstCh, numChannels, in1, in2, out, numSamples, false, stage);
}

} // namespace TS
