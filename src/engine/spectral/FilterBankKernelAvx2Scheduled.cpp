// The two-channel AVX2 band loop with its registers and instruction order fixed by
// hand. It does exactly what filterBankPairAvx2 does, instruction for instruction (the
// two give identical bits), but compilers given that loop in intrinsics keep every
// constant in a register and spill filter state; here all sixteen vector registers are
// assigned once, with the rarely reused constants read as memory operands:
//
//   ymm0 a1, ymm1 a2, ymm14 band gain, ymm15 absolute-value mask
//   left:  ymm2/ymm3 carrier u, ymm4/ymm5 modulator u, ymm6 envelope
//   right: ymm7/ymm8 carrier u, ymm9/ymm10 modulator u, ymm11 envelope
//   ymm12, ymm13 temporaries (renamed per use, so both channels share them)
//
// The two u registers of a filter swap roles every sample (the new output overwrites
// u[n-2]), so the loop runs two samples per turn. docs/vocoder-kernel.md derives the
// operation count and the schedule. GCC or Clang on x86-64 (Linux and MinGW alike:
// inline assembly leaves the calling convention and the saving of xmm6..xmm15 to the
// compiler); elsewhere filterBankPairAvx2 stands in.

#include "FilterBankKernel.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
 #define TS_FILTERBANK_SCHEDULED 1
 #include <immintrin.h>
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

// Every row operand is at byte offset at from the index: "" for the first sample of a
// turn, "32" for the second, so the index moves once per turn.

// u[n] = d[n] - a2 u[n-2] - a1 u[n-1], written over the register of u[n-2].
#define TS_FILTER(at, delta, u2, u1) \
    "vfnmadd213ps " at "(%[" delta "],%[i]), %%ymm1, %%ymm" u2 "\n\t" \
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
    "vfmadd213ps " at "(%[" acc "],%[i]), %%ymm" u ", %%ymm" t "\n\t"

// The same for the first band group of a call: (e x gain) x u.
#define TS_OUTPUT_FIRST(at, u, e, acc, t) \
    "vmulps %%ymm14, %%ymm" e ", %%ymm" t "\n\t" \
    "vmulps %%ymm" u ", %%ymm" t ", %%ymm" t "\n\t"

// One sample of both channels with the new outputs going to the registers given. Both
// partial-sum rows are read before either is written: the two rows lie a multiple of
// 4 KiB apart in some callers, where a store would hold up the other row's load.
#define TS_SAMPLE(OUT, at, cl2, cl1, ml2, ml1, cr2, cr1, mr2, mr1) \
    TS_FILTER (at, "dc0", cl2, cl1) \
    TS_FILTER (at, "dm0", ml2, ml1) \
    TS_FILTER (at, "dc1", cr2, cr1) \
    TS_FILTER (at, "dm1", mr2, mr1) \
    TS_ENVELOPE (ml2, "6") \
    TS_ENVELOPE (mr2, "11") \
    OUT (at, cl2, "6", "acc0", "12") \
    OUT (at, cr2, "11", "acc1", "13") \
    "vmovups %%ymm12, " at "(%[acc0],%[i])\n\t" \
    "vmovups %%ymm13, " at "(%[acc1],%[i])\n\t"

#define TS_SAMPLE_EVEN(OUT) TS_SAMPLE (OUT, "", "3", "2", "5", "4", "8", "7", "10", "9")
#define TS_SAMPLE_ODD(OUT)  TS_SAMPLE (OUT, "32", "2", "3", "4", "5", "7", "8", "9", "10")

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

// Pairs of samples, then one more when the count is odd. The pointers are advanced to
// the end of the pairs and the byte index runs from -32 x pairs up to zero.
template <bool firstPass>
void runGroup (const FilterBankPairArgs& a, int lane0) noexcept
{
    const int pairs = a.numSamples / 2;
    const std::ptrdiff_t end = (std::ptrdiff_t) pairs * 2 * W;

    const float* dc0 = a.carrierDelta[0] + end;
    const float* dm0 = a.modulatorDelta[0] + end;
    const float* dc1 = a.carrierDelta[1] + end;
    const float* dm1 = a.modulatorDelta[1] + end;
    float* acc0 = a.partialSums[0] + end;
    float* acc1 = a.partialSums[1] + end;
    float* sl = a.state[0]->carrierY1 + lane0;
    float* sr = a.state[1]->carrierY1 + lane0;
    const float* a1 = a.coefficients->a1 + lane0;
    const float* g = a.gain + lane0;
    const float* k = a.envelope->absMask;
    std::ptrdiff_t i = -end * (std::ptrdiff_t) sizeof (float);

    if constexpr (firstPass)
    {
        __asm__ volatile (
            TS_LOAD_STATE
            "test %[i], %[i]\n\t"
            "jz 2f\n\t"
            ".p2align 5\n\t"
            "1:\n\t"
            TS_SAMPLE_EVEN (TS_OUTPUT_FIRST)
            TS_SAMPLE_ODD (TS_OUTPUT_FIRST)
            "add $64, %[i]\n\t"
            "test %[i], %[i]\n\t"
            "jnz 1b\n\t"
            "2:\n\t"
            TS_STATE_AFTER_ODD
            : [i] "+r" (i)
            : [dc0] "r" (dc0), [dm0] "r" (dm0), [dc1] "r" (dc1), [dm1] "r" (dm1), [acc0] "r" (acc0), [acc1] "r" (acc1),
              [sl] "r" (sl), [sr] "r" (sr), [a1] "r" (a1), [g] "r" (g), [k] "r" (k)
            : TS_CLOBBERS);
    }
    else
    {
        __asm__ volatile (
            TS_LOAD_STATE
            "test %[i], %[i]\n\t"
            "jz 2f\n\t"
            ".p2align 5\n\t"
            "1:\n\t"
            TS_SAMPLE_EVEN (TS_OUTPUT)
            TS_SAMPLE_ODD (TS_OUTPUT)
            "add $64, %[i]\n\t"
            "test %[i], %[i]\n\t"
            "jnz 1b\n\t"
            "2:\n\t"
            TS_STATE_AFTER_ODD
            : [i] "+r" (i)
            : [dc0] "r" (dc0), [dm0] "r" (dm0), [dc1] "r" (dc1), [dm1] "r" (dm1), [acc0] "r" (acc0), [acc1] "r" (acc1),
              [sl] "r" (sl), [sr] "r" (sr), [a1] "r" (a1), [g] "r" (g), [k] "r" (k)
            : TS_CLOBBERS);
    }

    if ((a.numSamples & 1) == 0)
        return;

    // The last sample of an odd count: one more even step, which leaves u[n-1] in the
    // second register of each filter.
    i = 0;

    if constexpr (firstPass)
    {
        __asm__ volatile (
            TS_LOAD_STATE
            TS_SAMPLE_EVEN (TS_OUTPUT_FIRST)
            TS_STATE_AFTER_EVEN
            : [i] "+r" (i)
            : [dc0] "r" (dc0), [dm0] "r" (dm0), [dc1] "r" (dc1), [dm1] "r" (dm1), [acc0] "r" (acc0), [acc1] "r" (acc1),
              [sl] "r" (sl), [sr] "r" (sr), [a1] "r" (a1), [g] "r" (g), [k] "r" (k)
            : TS_CLOBBERS);
    }
    else
    {
        __asm__ volatile (
            TS_LOAD_STATE
            TS_SAMPLE_EVEN (TS_OUTPUT)
            TS_STATE_AFTER_EVEN
            : [i] "+r" (i)
            : [dc0] "r" (dc0), [dm0] "r" (dm0), [dc1] "r" (dc1), [dm1] "r" (dm1), [acc0] "r" (acc0), [acc1] "r" (acc1),
              [sl] "r" (sl), [sr] "r" (sr), [a1] "r" (a1), [g] "r" (g), [k] "r" (k)
            : TS_CLOBBERS);
    }
}

// Same pairing as filterBankReduceRows, eight rows at a time.
__attribute__ ((target ("avx2,fma"))) void reduceRows (const float* acc, float* sum, int n) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const float* r = acc + i * W;
        const __m256 t0 = _mm256_hadd_ps (_mm256_loadu_ps (r),          _mm256_loadu_ps (r + W));
        const __m256 t1 = _mm256_hadd_ps (_mm256_loadu_ps (r + 2 * W),  _mm256_loadu_ps (r + 3 * W));
        const __m256 t2 = _mm256_hadd_ps (_mm256_loadu_ps (r + 4 * W),  _mm256_loadu_ps (r + 5 * W));
        const __m256 t3 = _mm256_hadd_ps (_mm256_loadu_ps (r + 6 * W),  _mm256_loadu_ps (r + 7 * W));
        const __m256 u0 = _mm256_hadd_ps (t0, t1);
        const __m256 u1 = _mm256_hadd_ps (t2, t3);
        _mm256_storeu_ps (sum + i, _mm256_add_ps (_mm256_permute2f128_ps (u0, u1, 0x20),
                                                  _mm256_permute2f128_ps (u0, u1, 0x31)));
    }

    filterBankReduceRows (acc + i * W, sum + i, n - i);
}
} // namespace

void filterBankPairAvx2Scheduled (const FilterBankPairArgs& a) noexcept
{
    if (a.numLanes > 0)
        runGroup<true> (a, 0);

    for (int lane0 = W; lane0 < a.numLanes; lane0 += W)
        runGroup<false> (a, lane0);

    reduceRows (a.partialSums[0], a.sum[0], a.numSamples);
    reduceRows (a.partialSums[1], a.sum[1], a.numSamples);
}

bool filterBankScheduledAvailable() noexcept { return true; }

#else

void filterBankPairAvx2Scheduled (const FilterBankPairArgs& a) noexcept { filterBankPairAvx2 (a); }

bool filterBankScheduledAvailable() noexcept { return false; }

#endif

} // namespace TS
