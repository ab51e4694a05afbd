#pragma once

namespace TS
{

/** Largest number of bands the vocoder filter bank runs. */
constexpr int kMaxFilterBankBands = 1024;

/** One band of the vocoder filter bank: a band-pass biquad (coefficients already
    divided by a0, peak gain Q), its high-frequency emphasis gain and 1 / Q. */
struct FilterBankBand
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float hfGain = 1.0f; // linear
    float invQ = 1.0f;
};

/** Filter and envelope memory of one band in one channel. */
struct FilterBankBandState
{
    float carrierX1 = 0.0f, carrierX2 = 0.0f, carrierY1 = 0.0f, carrierY2 = 0.0f;
    float modulatorX1 = 0.0f, modulatorX2 = 0.0f, modulatorY1 = 0.0f, modulatorY2 = 0.0f;
    float envelope = 0.0f;
};

/** Lower and upper edge (Hz) of band i of numBands, spaced evenly on a log scale
    from 20 Hz to half the sample rate. */
struct FilterBankBandEdges
{
    float lo = 0.0f, hi = 0.0f;
};

/** Edge index (0..numBands) of numBands (>= 1) bands at sampleRate: 20 Hz for 0, half
    the sample rate for numBands. Band i spans edges i and i + 1. */
float filterBankEdge (int index, int numBands, float sampleRate) noexcept;

/** Edges of band index (0..numBands-1) of numBands (>= 1) at sampleRate (Hz). */
FilterBankBandEdges filterBankBandEdges (int index, int numBands, float sampleRate) noexcept;

/** Band-pass record for the band between edges.lo and edges.hi (Hz); the bandwidth is
    floored at 1 Hz and Q at 0.001. hfGain is left at 1. */
FilterBankBand designFilterBankBand (FilterBankBandEdges edges, float sampleRate) noexcept;

/** Linear HF emphasis gain of band index of numBands: a ramp from 1 in the lowest band
    to 10^(hfEmphasisDb / 20) in the highest (1 everywhere for a single band). */
float filterBankHfGain (int index, int numBands, float hfEmphasisDb) noexcept;

} // namespace TS
