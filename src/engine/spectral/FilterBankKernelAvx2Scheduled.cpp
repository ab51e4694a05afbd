// The two-channel AVX2 band loop with its registers and instruction order fixed by
// hand. It runs the instructions of filterBankPairAvx2 (the two give identical bits),
// software-pipelined by one sample (TS_STEP), but compilers given that loop in
// intrinsics keep every constant in a register and spill filter state; here all sixteen
// vector registers are assigned once, with the rarely reused constants read as memory
// operands:
//
//   ymm0 a1, ymm1 a2, ymm14 band gain, ymm15 absolute-value mask
//   left:  ymm2/ymm3 carrier u, ymm4/ymm5 modulator u, ymm6 envelope
//   right: ymm7/ymm8 carrier u, ymm9/ymm10 modulator u, ymm11 envelope
//   ymm12, ymm13 temporaries (renamed per use, so both channels share them); ymm12
//   also takes each input sample broadcast to the eight lanes
//
// The two u registers of a filter swap roles every sample (the new output overwrites
// u[n-2]), so the loop runs two samples per turn. docs/vocoder-kernel.md derives the
// operation count and the schedule. GCC or Clang on x86-64 (Linux and MinGW alike:
// inline assembly leaves the calling convention and the saving of xmm6..xmm15 to the
// compiler); elsewhere filterBankPairAvx2 stands in.

#include "FilterBankKernel.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
 #define TS_FILTERBANK_SCHEDULED 1
#else
 #define TS_FILTERBANK_SCHEDULED 0
#endif

#include <cstddef>

namespace TS
{

#if TS_FILTERBANK_SCHEDULED

namespace
{
constexpr int W = kFilterBankLaneWidth;

// Byte distances between the columns of the state and coefficient tables.
constexpr std::ptrdiff_t kColumn = (std::ptrdiff_t) (kMaxFilterBankBands * sizeof (float));
static_assert (offsetof (FilterBankStateLanes, carrierY2) == 1 * kColumn);
static_assert (offsetof (FilterBankStateLanes, modulatorY1) == 2 * kColumn);
static_assert (offsetof (FilterBankStateLanes, modulatorY2) == 3 * kColumn);
static_assert (offsetof (FilterBankStateLanes, envelope) == 4 * kColumn);
static_assert (offsetof (FilterBankCoefficientLanes, a2) - offsetof (FilterBankCoefficientLanes, a1) == kColumn);
static_assert (offsetof (FilterBankEnvelopeConstants, attackXorRelease) == 32);
static_assert (offsetof (FilterBankEnvelopeConstants, release) == 64);

#define TS_STR2(x) #x
#define TS_STR(x) TS_STR2 (x)
#define TS_C1 TS_STR (4096)
#define TS_C2 TS_STR (8192)
#define TS_C3 TS_STR (12288)
#define TS_C4 TS_STR (16384)
static_assert (kColumn == 4096);

// The index register counts bytes of the one-float-per-sample inputs (8 per turn of two
// samples); the rows of eight partial sums are addressed with it scaled by 8. Operands
// of the second sample of a turn are at byte offset "4" (inputs) or "32" (rows), so the
// index moves once per turn.

// u[n] = d[n] - a2 u[n-2] - a1 u[n-1], written over the register of u[n-2]; d[n] is
// broadcast to the eight lanes in temporary ymm12.
#define TS_FILTER(as, delta, u2, u1) \
    "vbroadcastss " as "(%[" delta "],%[i]), %%ymm12\n\t" \
    "vfnmadd213ps %%ymm12, %%ymm1, %%ymm" u2 "\n\t" \
    "vfnmadd231ps %%ymm" u1 ", %%ymm0, %%ymm" u2 "\n\t"

// e += (|u| - e) x (e < |u| ? attack : release), the choice as release ^ (mask & (attack ^ release)).
#define TS_ENVELOPE(u, e) \
    "vandps %%ymm15, %%ymm" u ", %%ymm12\n\t" \
    "vcmpps $0x11, %%ymm12, %%ymm" e ", %%ymm13\n\t" \
    "vandps 32(%[k]), %%ymm13, %%ymm13\n\t" \
    "vxorps 64(%[k]), %%ymm13, %%ymm13\n\t" \
    "vsubps %%ymm" e ", %%ymm12, %%ymm12\n\t" \
    "vfmadd231ps %%ymm13, %%ymm12, %%ymm" e "\n\t"

// The new partial sum row in register t: row + (e x gain) x u.
#define TS_OUTPUT(at, u, e, acc, t) \
    "vmulps %%ymm14, %%ymm" e ", %%ymm" t "\n\t" \
    "vfmadd213ps " at "(%[" acc "],%[i],8), %%ymm" u ", %%ymm" t "\n\t"

// The same for the first band group of a call: (e x gain) x u.
#define TS_OUTPUT_FIRST(at, u, e, acc, t) \
    "vmulps %%ymm14, %%ymm" e ", %%ymm" t "\n\t" \
    "vmulps %%ymm" u ", %%ymm" t ", %%ymm" t "\n\t"

// One step of both channels, software-pipelined by one sample: the filters of sample n
// (new outputs over the registers of u[n-2]), then the envelopes and band contributions
// of sample n-1, whose filter outputs are the u[n-1] registers. The envelope recursions
// so never wait for their filters. Modulator filters go first, as the envelopes need
// them. Both partial-sum rows are read before either is written: the two rows lie a
// multiple of 4 KiB apart in some callers, where a store would hold up the other row's
// load. as: input offset of sample n; at: row offset of sample n-1.
#define TS_STEP(OUT, as, at, cl2, cl1, ml2, ml1, cr2, cr1, mr2, mr1) \
    TS_FILTER (as, "dm0", ml2, ml1) \
    TS_FILTER (as, "dm1", mr2, mr1) \
    TS_ENVELOPE (ml1, "6") \
    TS_ENVELOPE (mr1, "11") \
    TS_FILTER (as, "dc0", cl2, cl1) \
    TS_FILTER (as, "dc1", cr2, cr1) \
    TS_TAIL (OUT, at, cl1, cr1)

// Envelopes and band contributions of one sample whose filter outputs are in the
// registers given (the last sample of a call, after the loop).
#define TS_ENVELOPES_AND_OUTPUT(OUT, at, cl, ml, cr, mr) \
    TS_ENVELOPE (ml, "6") \
    TS_ENVELOPE (mr, "11") \
    TS_TAIL (OUT, at, cl, cr)

#define TS_TAIL(OUT, at, cl, cr) \
    OUT (at, cl, "6", "acc0", "12") \
    OUT (at, cr, "11", "acc1", "13") \
    "vmovups %%ymm12, " at "(%[acc0],%[i],8)\n\t" \
    "vmovups %%ymm13, " at "(%[acc1],%[i],8)\n\t"

// A filter's two registers swap roles every sample: an even-numbered sample's outputs go
// to ymm3, 5, 8 and 10, an odd one's to ymm2, 4, 7 and 9 (the state's u[n-1] is loaded
// into the latter, as if from an odd sample).
#define TS_FILTERS_EVEN(as) \
    TS_FILTER (as, "dm0", "5", "4") \
    TS_FILTER (as, "dm1", "10", "9") \
    TS_FILTER (as, "dc0", "3", "2") \
    TS_FILTER (as, "dc1", "8", "7")
#define TS_STEP_ODD(OUT, as, at)  TS_STEP (OUT, as, at, "2", "3", "4", "5", "7", "8", "9", "10")
#define TS_STEP_EVEN(OUT, as, at) TS_STEP (OUT, as, at, "3", "2", "5", "4", "8", "7", "10", "9")
#define TS_LAST_EVEN(OUT, at) TS_ENVELOPES_AND_OUTPUT (OUT, at, "3", "5", "8", "10")
#define TS_LAST_ODD(OUT, at)  TS_ENVELOPES_AND_OUTPUT (OUT, at, "2", "4", "7", "9")

#define TS_LOAD_STATE \
    "vmovups (%[a1]), %%ymm0\n\t" \
    "vmovups " TS_C1 "(%[a1]), %%ymm1\n\t" \
    "vmovups (%[g]), %%ymm14\n\t" \
    "vmovups (%[k]), %%ymm15\n\t" \
    "vmovups (%[sl]), %%ymm2\n\t" \
    "vmovups " TS_C1 "(%[sl]), %%ymm3\n\t" \
    "vmovups " TS_C2 "(%[sl]), %%ymm4\n\t" \
    "vmovups " TS_C3 "(%[sl]), %%ymm5\n\t" \
    "vmovups " TS_C4 "(%[sl]), %%ymm6\n\t" \
    "vmovups (%[sr]), %%ymm7\n\t" \
    "vmovups " TS_C1 "(%[sr]), %%ymm8\n\t" \
    "vmovups " TS_C2 "(%[sr]), %%ymm9\n\t" \
    "vmovups " TS_C3 "(%[sr]), %%ymm10\n\t" \
    "vmovups " TS_C4 "(%[sr]), %%ymm11\n\t"

// Stores u[n-1], u[n-2] from the registers given (they swap with the sample count's parity).
#define TS_STORE_STATE(cl1, cl2, ml1, ml2, cr1, cr2, mr1, mr2) \
    "vmovups %%ymm" cl1 ", (%[sl])\n\t" \
    "vmovups %%ymm" cl2 ", " TS_C1 "(%[sl])\n\t" \
    "vmovups %%ymm" ml1 ", " TS_C2 "(%[sl])\n\t" \
    "vmovups %%ymm" ml2 ", " TS_C3 "(%[sl])\n\t" \
    "vmovups %%ymm6, " TS_C4 "(%[sl])\n\t" \
    "vmovups %%ymm" cr1 ", (%[sr])\n\t" \
    "vmovups %%ymm" cr2 ", " TS_C1 "(%[sr])\n\t" \
    "vmovups %%ymm" mr1 ", " TS_C2 "(%[sr])\n\t" \
    "vmovups %%ymm" mr2 ", " TS_C3 "(%[sr])\n\t" \
    "vmovups %%ymm11, " TS_C4 "(%[sr])\n\t"

#define TS_STATE_AFTER_EVEN TS_STORE_STATE ("3", "2", "5", "4", "8", "7", "10", "9")
#define TS_STATE_AFTER_ODD  TS_STORE_STATE ("2", "3", "4", "5", "7", "8", "9", "10")

#define TS_CLOBBERS "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", \
                    "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"

// Sample 0's filters, then steps 1..n-1 (each the filters of sample k with the rest of
// sample k-1) in turns of two, an odd step more when n is even, and the rest of sample
// n-1. The pointers are set so that the index runs from -8 x turns up to zero: inputs
// from sample 1 and rows from sample 0 at index -8 x turns.
#define TS_OPERANDS \
    : [i] "+r" (i) \
    : [dc0] "r" (dc0), [dm0] "r" (dm0), [dc1] "r" (dc1), [dm1] "r" (dm1), [acc0] "r" (acc0), [acc1] "r" (acc1), \
      [sl] "r" (sl), [sr] "r" (sr), [a1] "r" (a1), [g] "r" (g), [k] "r" (k) \
    : TS_CLOBBERS

#define TS_GROUP(OUT, TAIL) \
    __asm__ volatile ( \
        TS_LOAD_STATE \
        TS_FILTERS_EVEN ("-4") \
        "test %[i], %[i]\n\t" \
        "jz 2f\n\t" \
        ".p2align 5\n\t" \
        "1:\n\t" \
        TS_STEP_ODD (OUT, "", "") \
        TS_STEP_EVEN (OUT, "4", "32") \
        "add $8, %[i]\n\t" \
        "test %[i], %[i]\n\t" \
        "jnz 1b\n\t" \
        "2:\n\t" \
        TAIL \
        TS_OPERANDS)

#define TS_TAIL_EVEN_COUNT(OUT) TS_STEP_ODD (OUT, "", "") TS_LAST_ODD (OUT, "32") TS_STATE_AFTER_ODD
#define TS_TAIL_ODD_COUNT(OUT)  TS_LAST_EVEN (OUT, "") TS_STATE_AFTER_EVEN

template <bool firstPass>
void runGroup (const FilterBankPairArgs& a, int lane0) noexcept
{
    const int n = a.numSamples;
    const int turns = (n - 1) / 2;

    const float* dc0 = a.carrierDelta[0] + 1 + 2 * turns;
    const float* dm0 = a.modulatorDelta[0] + 1 + 2 * turns;
    const float* dc1 = a.carrierDelta[1] + 1 + 2 * turns;
    const float* dm1 = a.modulatorDelta[1] + 1 + 2 * turns;
    float* acc0 = a.partialSums[0] + 2 * turns * W;
    float* acc1 = a.partialSums[1] + 2 * turns * W;
    float* sl = a.state[0]->carrierY1 + lane0;
    float* sr = a.state[1]->carrierY1 + lane0;
    const float* a1 = a.coefficients->a1 + lane0;
    const float* g = a.gain + lane0;
    const float* k = a.envelope->absMask;
    std::ptrdiff_t i = -8 * (std::ptrdiff_t) turns;

    if constexpr (firstPass)
    {
        if ((n & 1) == 0)
            TS_GROUP (TS_OUTPUT_FIRST, TS_TAIL_EVEN_COUNT (TS_OUTPUT_FIRST));
        else
            TS_GROUP (TS_OUTPUT_FIRST, TS_TAIL_ODD_COUNT (TS_OUTPUT_FIRST));
    }
    else
    {
        if ((n & 1) == 0)
            TS_GROUP (TS_OUTPUT, TS_TAIL_EVEN_COUNT (TS_OUTPUT));
        else
            TS_GROUP (TS_OUTPUT, TS_TAIL_ODD_COUNT (TS_OUTPUT));
    }
}

} // namespace

void filterBankPairAvx2Scheduled (const FilterBankPairArgs& a) noexcept
{
    if (a.numLanes > 0)
        runGroup<true> (a, 0);

    for (int lane0 = W; lane0 < a.numLanes; lane0 += W)
        runGroup<false> (a, lane0);

    filterBankReduceRowsAvx2 (a.partialSums[0], a.sum[0], a.numSamples);
    filterBankReduceRowsAvx2 (a.partialSums[1], a.sum[1], a.numSamples);
}

bool filterBankScheduledAvailable() noexcept { return true; }

#else

void filterBankPairAvx2Scheduled (const FilterBankPairArgs& a) noexcept { filterBankPairAvx2 (a); }

bool filterBankScheduledAvailable() noexcept { return false; }

#endif

} // namespace TS
