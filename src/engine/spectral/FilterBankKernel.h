#pragma once

#include "FilterBankBands.h"

namespace TS
{

/** Bands processed together by one vector of the kernels. */
constexpr int kFilterBankLaneWidth = 8;

/** Most samples one kernel call processes. */
constexpr int kFilterBankChunk = 256;

/** The band table column by column, for the vector kernels. Bands past the count in
    use are all zero (silent): they keep zero state and add nothing to the sum. */
struct alignas (32) FilterBankCoefficientLanes
{
    float b0[kMaxFilterBankBands];
    float b2[kMaxFilterBankBands];
    float a1[kMaxFilterBankBands];
    float a2[kMaxFilterBankBands];
    float hfGain[kMaxFilterBankBands];
    float invQ[kMaxFilterBankBands];
};

/** Filter and envelope memory of one channel, column by column. Every band of a
    channel filters the same carrier and modulator, so their input history (x1, x2)
    is the same in all bands and is kept once per channel. */
struct alignas (32) FilterBankStateLanes
{
    float carrierY1[kMaxFilterBankBands];
    float carrierY2[kMaxFilterBankBands];
    float modulatorY1[kMaxFilterBankBands];
    float modulatorY2[kMaxFilterBankBands];
    float envelope[kMaxFilterBankBands];
    float carrierX1, carrierX2, modulatorX1, modulatorX2;
};

/** One kernel call: runs every band over numSamples samples of one channel and writes
    the per-sample band sums (before the output stage). */
struct FilterBankKernelArgs
{
    const FilterBankCoefficientLanes* coefficients = nullptr;
    FilterBankStateLanes* state = nullptr;      // y1, y2 and envelope of every lane are updated
    int numLanes = 0;                           // bands in use rounded up to kFilterBankLaneWidth
    float attackCoef = 1.0f, releaseCoef = 1.0f;
    bool normalise = false;                     // true: each band is also scaled by invQ (Classic)
    const float* carrier = nullptr;             // numSamples + 2: x2, x1, then the new samples
    const float* modulator = nullptr;           // numSamples + 2: x2, x1, then the new samples
    float* scratch = nullptr;                   // kFilterBankChunk * kFilterBankLaneWidth floats, 32-byte aligned
    float* sum = nullptr;                       // numSamples band sums out
    int numSamples = 0;                         // 1..kFilterBankChunk
};

/** Plain C++ twin of the vector kernel (the fallback where AVX2 is missing). */
void filterBankSumScalar (const FilterBankKernelArgs& args) noexcept;

/** AVX2/FMA kernel; call only when filterBankAvx2Supported() is true. */
void filterBankSumAvx2 (const FilterBankKernelArgs& args) noexcept;

/** True when this CPU runs the AVX2/FMA kernel. */
bool filterBankAvx2Supported() noexcept;

} // namespace TS
