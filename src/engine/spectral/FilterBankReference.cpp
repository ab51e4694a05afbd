/*
 * Passes a carrier and a modulator through the same bank of second-order filters, one sample and
 * one band at a time, and lets each band's modulator envelope scale its carrier output. prepare
 * sizes the storage, update designs the bands and refreshes whatever its caches find stale, and
 * the process calls then feed step, which advances one channel's history and returns the band sum
 * for the output stage. prepare and update must come first, because step loops over the band count
 * that update sets.
 */
#include "FilterBankReference.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace TS
{

void FilterBankReference::prepare (int numChannels)
{
    bands.assign ((std::size_t) kMaxFilterBankBands, FilterBankBand {});
    states.assign ((std::size_t) std::max (1, numChannels),
                   std::vector<FilterBankBandState> ((std::size_t) kMaxFilterBankBands));
    numBands = numChannelsCached = 0;
    sampleRateCached = 0.0;
    attackMsCached = releaseMsCached = -1.0f;
    hfValid = false;
}

void FilterBankReference::update (int bandCount, int numChannels, double sampleRate, const EngineSettings& settings)
{
    const int b = std::clamp (bandCount, 1, kMaxFilterBankBands);
    const float fs = (float) sampleRate;
    const auto& v = settings.vocoder;

    if (b != numBands || numChannels != numChannelsCached || sampleRate != sampleRateCached)
    {
        numBands = b;
        numChannelsCached = numChannels;
        sampleRateCached = sampleRate;

        for (int i = 0; i < b; ++i)
            bands[(std::size_t) i] = designFilterBankBand (filterBankBandEdges (i, b, fs), fs);

        for (int ch = 0; ch < std::min (numChannels, (int) states.size()); ++ch)
            for (int i = 0; i < b; ++i)
                states[(std::size_t) ch][(std::size_t) i] = FilterBankBandState {};

        // The envelope coefficients depend on the sample rate, and the new band records carry none
        // of the emphasis gains set below, so both later stages must run again even if their
        // settings have not changed.
        attackMsCached = releaseMsCached = -1.0f;
        hfValid = false;
    }

    if (v.attackMs != attackMsCached || v.releaseMs != releaseMsCached)
    {
        attackMsCached = v.attackMs;
        releaseMsCached = v.releaseMs;
        attackCoef = onePoleCoefficient (fs, v.attackMs);
        releaseCoef = onePoleCoefficient (fs, v.releaseMs);
    }

    if (! hfValid || v.hfEmphasisDb != hfDbCached)
    {
        hfValid = true;
        hfDbCached = v.hfEmphasisDb;
        for (int i = 0; i < b; ++i)
            bands[(std::size_t) i].hfGain = filterBankHfGain (i, b, v.hfEmphasisDb);
    }
}

float FilterBankReference::step (std::vector<FilterBankBandState>& state, float c, float m, bool normalise)
{
    float sum = 0.0f;

    for (int j = 0; j < numBands; ++j)
    {
        const auto& k = bands[(std::size_t) j];
        auto& s = state[(std::size_t) j];

        // Direct form I: the output needs two past inputs and two past outputs, so the history
        // shifts only afterwards, older slot first.
        const float yc = k.b0 * c + k.b1 * s.carrierX1 + k.b2 * s.carrierX2 - k.a1 * s.carrierY1 - k.a2 * s.carrierY2;
        s.carrierX2 = s.carrierX1;
        s.carrierX1 = c;
        s.carrierY2 = s.carrierY1;
        s.carrierY1 = yc;

        const float ym = k.b0 * m + k.b1 * s.modulatorX1 + k.b2 * s.modulatorX2 - k.a1 * s.modulatorY1 - k.a2 * s.modulatorY2;
        s.modulatorX2 = s.modulatorX1;
        s.modulatorX1 = m;
        s.modulatorY2 = s.modulatorY1;
        s.modulatorY1 = ym;

        // The envelope moves before it is used, so a rise already counts in this sample's output.
        // With an envelope of 0.2, a magnitude of 1.0 and an attack coefficient of 0.25 it becomes
        // 0.4.
        if (std::abs (ym) > s.envelope)
            s.envelope += (std::abs (ym) - s.envelope) * attackCoef;
        else
            s.envelope += (std::abs (ym) - s.envelope) * releaseCoef;

        if (normalise)
            sum += s.envelope * yc * k.hfGain * k.invQ;
        else
            sum += s.envelope * yc * k.hfGain;
    }

    return sum;
}

void FilterBankReference::processClassic (int ch, const float* in1, const float* in2, float* out, int numSamples)
{
    auto& state = states[(std::size_t) ch];

    for (int i = 0; i < numSamples; ++i)
    {
        const float sum = step (state, in2[i], in1[i], true);
        // The factor falls with the root of the band count: 2 for 100 bands, 1 for 400.
        out[i] = (20.0f / std::sqrt ((float) std::max (numBands, 1))) * sum;
    }
}

void FilterBankReference::processDistorted (int ch, const float* in1, const float* in2, float* out, int numSamples,
                                            const EngineSettings& settings)
{
    auto& state = states[(std::size_t) ch];
    const float s = numBands >= 2 ? std::sqrt ((float) numBands) : 1.0f;
    // Drive 0 gives a gain of 0.1, drive 0.5 gives 1 and drive 1 gives 10.
    const float g = std::pow (10.0f, (settings.vocoder.drive - 0.5f) * 2.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        const float sum = step (state, in2[i], in1[i], false);
        out[i] = std::tanh (sum * s * g);
    }
}

} // namespace TS
