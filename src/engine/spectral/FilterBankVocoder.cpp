#include "FilterBankVocoder.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace TS
{

struct FilterBankVocoder::Scratch
{
    alignas (32) float partialSums[kFilterBankChunk * kFilterBankLaneWidth];
    alignas (32) float carrier[kFilterBankChunk + 2];
    alignas (32) float modulator[kFilterBankChunk + 2];
    alignas (32) float sum[kFilterBankChunk];
};

FilterBankVocoder::FilterBankVocoder()
{
    setKernel (Kernel::automatic);
}

FilterBankVocoder::~FilterBankVocoder() = default;

void FilterBankVocoder::setKernel (Kernel k) noexcept
{
    const bool useAvx2 = k != Kernel::scalar && filterBankAvx2Supported();
    activeKernel = useAvx2 ? Kernel::avx2 : Kernel::scalar;
    kernel = useAvx2 ? filterBankSumAvx2 : filterBankSumScalar;
}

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

    cachedBandCount = 0;
    cachedChannelCount = 0;
    cachedSampleRate = 0.0;
    cachedAttackMs = -1.0f;
    cachedReleaseMs = -1.0f;
    cachedHfDb = std::numeric_limits<float>::quiet_NaN();
}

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
        for (auto* column : { lanes->b0, lanes->b2, lanes->a1, lanes->a2, lanes->hfGain, lanes->invQ })
            std::fill (column + numBandsInUse, column + padded, 0.0f);

        const int channels = std::min (std::max (numChannels, 0), (int) states.size());
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& st = states[(std::size_t) ch];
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
        }
    }
}

template <typename OutputStage>
void FilterBankVocoder::run (int ch, const float* in1, const float* in2, float* out, int numSamples, bool normalise,
                             OutputStage&& stage) noexcept
{
    if (numSamples <= 0)
        return;

    if (cachedBandCount <= 0 || ch < 0 || ch >= std::min (cachedChannelCount, (int) states.size()))
    {
        std::fill (out, out + numSamples, 0.0f);
        return;
    }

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
    args.scratch = buf.partialSums;
    args.sum = buf.sum;

    for (int offset = 0; offset < numSamples; offset += kFilterBankChunk)
    {
        const int n = std::min (kFilterBankChunk, numSamples - offset);

        // Both inputs are copied before anything is written, so out may alias either.
        buf.carrier[0] = st.carrierX2;
        buf.carrier[1] = st.carrierX1;
        buf.modulator[0] = st.modulatorX2;
        buf.modulator[1] = st.modulatorX1;
        std::copy (in2 + offset, in2 + offset + n, buf.carrier + 2);
        std::copy (in1 + offset, in1 + offset + n, buf.modulator + 2);

        args.numSamples = n;
        kernel (args);

        st.carrierX2 = buf.carrier[n];
        st.carrierX1 = buf.carrier[n + 1];
        st.modulatorX2 = buf.modulator[n];
        st.modulatorX1 = buf.modulator[n + 1];

        for (int i = 0; i < n; ++i)
            out[offset + i] = stage (buf.sum[i]);
    }

    resetIfRunaway (st, args.numLanes);
}

void FilterBankVocoder::resetIfRunaway (FilterBankStateLanes& st, int numLanes) noexcept
{
    // Audio never drives a band filter or an envelope anywhere near this level (200 dB
    // over full scale); only a block of absurd input does. Low bands ring and envelopes
    // release for long enough that such a peak would still be heard many seconds later,
    // so the channel starts again from silence instead, as a fresh instance would.
    constexpr float runaway = 1.0e10f;
    // Written as "not within" so that a NaN counts as a runaway too.
    const auto outside = [] (float v) noexcept { return ! (std::abs (v) <= runaway); };
    bool reset = outside (st.carrierX1) || outside (st.carrierX2) || outside (st.modulatorX1) || outside (st.modulatorX2);

    for (const float* lane : { st.carrierY1, st.carrierY2, st.modulatorY1, st.modulatorY2, st.envelope })
        for (int i = 0; i < numLanes; ++i)
            reset = reset || outside (lane[i]);

    if (reset)
        st = FilterBankStateLanes {};
}

void FilterBankVocoder::processClassic (int ch, const float* in1, const float* in2, float* out, int numSamples) noexcept
{
    const float scale = 20.0f / std::sqrt ((float) std::max (cachedBandCount, 1));
    run (ch, in1, in2, out, numSamples, true, [scale] (float sum) noexcept { return scale * sum; });
}

void FilterBankVocoder::processDistorted (int ch, const float* in1, const float* in2, float* out, int numSamples,
                                          const EngineSettings& settings) noexcept
{
    const float s = cachedBandCount >= 2 ? std::sqrt ((float) cachedBandCount) : 1.0f;
    const float drive = std::clamp (settings.vocoder.drive, 0.0f, 1.0f);
    const float g = std::pow (10.0f, (drive - 0.5f) * 2.0f);
    run (ch, in1, in2, out, numSamples, false, [s, g] (float sum) noexcept { return std::tanh (sum * s * g); });
}

} // namespace TS
