#pragma once

#include "FilterBankBands.h"

namespace TS
{

/** Bands processed together by one vector of the kernels. */
constexpr int kFilterBankLaneWidth = 8;

/** Most samples one kernel call processes. Each group of eight bands runs the whole
    chunk with its filter and envelope state in registers, and starting and finishing a
    group costs about a hundred cycles (the state's loads and stores, and the recursions
    filling the pipeline), so long chunks pay: 512 runs the band loops about 9 % faster
    than 128, although the per-call rows of partial sums (two channels, 32 KiB) then
    share L1 with everything else. */
constexpr int kFilterBankChunk = 512;

/** The band table column by column, for the vector kernels. Bands past the count in
    use are all zero (silent): they add nothing to the sum.

    The kernels run every band-pass in units of its own b0. Since b1 = 0 and b2 = -b0,
    y[n] = b0 (x[n] - x[n-2]) - a1 y[n-1] - a2 y[n-2], so u = y / b0 obeys
    u[n] = (x[n] - x[n-2]) - a1 u[n-1] - a2 u[n-2]: no multiply by b0 per sample. The
    envelope follows |u| instead of |y| (the same decisions, as b0 > 0), and the band
    contribution env(y) y hfGain invQ becomes env(u) u classicGain, with
    classicGain = |b0| b0 hfGain invQ (distortedGain without invQ). */
struct alignas (32) FilterBankCoefficientLanes
{
    float b0[kMaxFilterBankBands];
    float b2[kMaxFilterBankBands];
    float a1[kMaxFilterBankBands];
    float a2[kMaxFilterBankBands];
    float hfGain[kMaxFilterBankBands];
    float invQ[kMaxFilterBankBands];
    float classicGain[kMaxFilterBankBands];
    float distortedGain[kMaxFilterBankBands];
};

/** Filter and envelope memory of one channel, column by column, in the units of
    FilterBankCoefficientLanes (filter outputs and envelope divided by the band's b0).
    Every band of a channel filters the same carrier and modulator, so their input
    history (x1, x2) is the same in all bands and is kept once per channel. */
struct alignas (32) FilterBankStateLanes
{
    float carrierY1[kMaxFilterBankBands];
    float carrierY2[kMaxFilterBankBands];
    float modulatorY1[kMaxFilterBankBands];
    float modulatorY2[kMaxFilterBankBands];
    float envelope[kMaxFilterBankBands];
    float carrierX1, carrierX2, modulatorX1, modulatorX2;
};

/** The envelope's per-call constants, each in all eight lanes, for memory operands. */
struct alignas (32) FilterBankEnvelopeConstants
{
    float absMask[kFilterBankLaneWidth];            // bit pattern 0x7fffffff
    float attackXorRelease[kFilterBankLaneWidth];   // bit patterns of attack ^ release
    float release[kFilterBankLaneWidth];
};

/** One kernel call: runs every band of two channels over numSamples samples and
    writes each channel's per-sample band sums (before the output stage). Both channels
    share the coefficients; a single channel runs with a silent second one. */
struct FilterBankPairArgs
{
    const FilterBankCoefficientLanes* coefficients = nullptr;
    const float* gain = nullptr;                    // classicGain or distortedGain column
    const FilterBankEnvelopeConstants* envelope = nullptr;
    float attackCoef = 1.0f, releaseCoef = 1.0f;
    int numLanes = 0;                               // bands in use rounded up to kFilterBankLaneWidth
    int numSamples = 0;                             // 1..kFilterBankChunk

    FilterBankStateLanes* state[2] {};              // y1, y2 and envelope of every lane are updated
    const float* carrierDelta[2] {};                // numSamples: x[n] - x[n-2], broadcast to the lanes by the kernels
    const float* modulatorDelta[2] {};              // the same for the modulator
    float* partialSums[2] {};                       // numSamples x 8 floats of scratch, 32-byte aligned
    float* sum[2] {};                               // numSamples band sums out
};

/** Plain C++ twin of the vector kernels (the fallback where AVX2 is missing). */
void filterBankPairScalar (const FilterBankPairArgs& args) noexcept;

/** AVX2/FMA kernel in intrinsics; call only when filterBankAvx2Supported() is true. */
void filterBankPairAvx2 (const FilterBankPairArgs& args) noexcept;

/** The same instructions as filterBankPairAvx2 (identical results) in a hand-scheduled,
    software-pipelined loop; call only when filterBankAvx2Supported() and
    filterBankScheduledAvailable() are true. */
void filterBankPairAvx2Scheduled (const FilterBankPairArgs& args) noexcept;

/** True when this CPU runs the AVX2/FMA kernels. */
bool filterBankAvx2Supported() noexcept;

/** True when this build contains the hand-scheduled loop (GCC or Clang on x86-64). */
bool filterBankScheduledAvailable() noexcept;

/** Sums each row of eight partial sums (numSamples rows) into sum, pairwise:
    ((r0 + r1) + (r2 + r3)) + ((r4 + r5) + (r6 + r7)). Shared by every kernel so that
    they differ only in their band arithmetic. */
void filterBankReduceRows (const float* partialSums, float* sum, int numSamples) noexcept;

/** filterBankReduceRows with AVX2 (identical sums); partialSums 32-byte aligned. Call
    only when filterBankAvx2Supported() is true. */
void filterBankReduceRowsAvx2 (const float* partialSums, float* sum, int numSamples) noexcept;

/** One channel's kernel call in the layout of the first vector kernel (y-form state,
    separate b0, b2, hfGain and invQ): kept so that benchmarks can still time that loop
    inside the whole vocoder (FilterBankVocoder::setChannelKernelForNewInstances). */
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
    int numSamples = 0;                         // 1..kFilterBankChannelKernelChunk
};

using FilterBankChannelKernel = void (*) (const FilterBankKernelArgs&) noexcept;

/** Most samples one call of such a one-channel loop processes: the call length that loop
    ran with, so that benchmarks time it as it was. */
constexpr int kFilterBankChannelKernelChunk = 256;
static_assert (kFilterBankChannelKernelChunk <= kFilterBankChunk);

} // namespace TS
