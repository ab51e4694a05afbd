#include "FilterBankBands.h"

#include <algorithm>
#include <cmath>

namespace TS
{

float filterBankEdge (int index, int numBands, float sampleRate) noexcept
{
    const float base = (sampleRate * 0.5f) / 20.0f;
    return 20.0f * std::pow (base, (float) index / (float) numBands);
}

FilterBankBandEdges filterBankBandEdges (int index, int numBands, float sampleRate) noexcept
{
    return { filterBankEdge (index, numBands, sampleRate), filterBankEdge (index + 1, numBands, sampleRate) };
}

FilterBankBand designFilterBankBand (FilterBankBandEdges edges, float sampleRate) noexcept
{
    constexpr float twoPi = 6.283185307179586f;

    const float fc = std::sqrt (edges.lo * edges.hi);
    const float w0 = twoPi * fc / sampleRate;
    const float q = fc / std::max (1.0f, edges.hi - edges.lo);
    const float sinW0 = std::sin (w0);
    const float alpha = sinW0 / (2.0f * q);
    const float a0 = 1.0f + alpha;

    FilterBankBand band;
    band.b0 = (sinW0 / 2.0f) / a0;
    band.b1 = 0.0f;
    band.b2 = -(sinW0 / 2.0f) / a0;
    band.a1 = -2.0f * std::cos (w0) / a0;
    band.a2 = (1.0f - alpha) / a0;
    band.hfGain = 1.0f;
    band.invQ = 1.0f / std::max (q, 0.001f);
    return band;
}

float filterBankHfGain (int index, int numBands, float hfEmphasisDb) noexcept
{
    const float h = std::pow (10.0f, hfEmphasisDb / 20.0f);
    const float t = numBands < 2 ? 0.0f : (float) index / (float) (numBands - 1);
    return (h - 1.0f) * t + 1.0f;
}

} // namespace TS
