// The AVX2 band loop as it stood before the two-channel kernels, kept unchanged in its
// arithmetic and schedule so that the benchmarks can time it as the "before" row in the
// same run: one channel, two groups of eight bands, y-form state, b0, b2, hfGain and
// invQ each applied on their own, blendv for the envelope choice.

#include "FilterBankKernelBefore.h"

#include <algorithm>

#if defined(__x86_64__) || defined(_M_X64)
 #define TS_FILTERBANK_X86 1
 #include <immintrin.h>
 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <intrin.h>
  #define TS_AVX2_TARGET
 #else
  #define TS_AVX2_TARGET __attribute__ ((target ("avx2,fma")))
 #endif
#else
 #define TS_FILTERBANK_X86 0
#endif

namespace TS::bench
{

#if TS_FILTERBANK_X86

namespace
{
constexpr int W = kFilterBankLaneWidth;

// Registers of one group of eight bands.
struct Group
{
    __m256 yc1, yc2, ym1, ym2, env;
};

// Coefficient columns of the bands in use, starting at the first lane of a pass.
struct Columns
{
    const float* b0;
    const float* b2;
    const float* a1;
    const float* a2;
    const float* hfGain;
    const float* invQ;
};

#if defined(_MSC_VER) && ! defined(__clang__)
 #define TS_AVX2_INLINE __forceinline
#else
 #define TS_AVX2_INLINE inline __attribute__ ((always_inline))
#endif

TS_AVX2_TARGET TS_AVX2_INLINE void loadGroup (Group& g, const FilterBankStateLanes& s, int j) noexcept
{
    g.yc1 = _mm256_load_ps (s.carrierY1 + j);
    g.yc2 = _mm256_load_ps (s.carrierY2 + j);
    g.ym1 = _mm256_load_ps (s.modulatorY1 + j);
    g.ym2 = _mm256_load_ps (s.modulatorY2 + j);
    g.env = _mm256_load_ps (s.envelope + j);
}

TS_AVX2_TARGET TS_AVX2_INLINE void storeGroup (const Group& g, FilterBankStateLanes& s, int j) noexcept
{
    _mm256_store_ps (s.carrierY1 + j, g.yc1);
    _mm256_store_ps (s.carrierY2 + j, g.yc2);
    _mm256_store_ps (s.modulatorY1 + j, g.ym1);
    _mm256_store_ps (s.modulatorY2 + j, g.ym2);
    _mm256_store_ps (s.envelope + j, g.env);
}

// One sample of eight bands: both filters, the envelope, and the band contribution
// added to total. The filter sums are ordered so that only the last multiply-add
// waits for the previous output. b1 is zero in every band-pass of the bank, so its
// term (which adds exactly zero) is left out.
template <bool normalise>
TS_AVX2_TARGET TS_AVX2_INLINE __m256 stepGroup (Group& g, const Columns& k, int o,
                                                __m256 c, __m256 cx2, __m256 m, __m256 mx2,
                                                __m256 attack, __m256 release, __m256 absMask,
                                                __m256 total) noexcept
{
    const __m256 b0 = _mm256_load_ps (k.b0 + o);
    const __m256 b2 = _mm256_load_ps (k.b2 + o);
    const __m256 a1 = _mm256_load_ps (k.a1 + o);
    const __m256 a2 = _mm256_load_ps (k.a2 + o);

    __m256 yc = _mm256_fmadd_ps (b2, cx2, _mm256_mul_ps (b0, c));
    yc = _mm256_fnmadd_ps (a2, g.yc2, yc);
    yc = _mm256_fnmadd_ps (a1, g.yc1, yc);
    g.yc2 = g.yc1;
    g.yc1 = yc;

    __m256 ym = _mm256_fmadd_ps (b2, mx2, _mm256_mul_ps (b0, m));
    ym = _mm256_fnmadd_ps (a2, g.ym2, ym);
    ym = _mm256_fnmadd_ps (a1, g.ym1, ym);
    g.ym2 = g.ym1;
    g.ym1 = ym;

    // The sign of |ym| - envelope picks the coefficient: attack when |ym| is above the
    // envelope. Where the difference is zero both choices leave the envelope unchanged.
    const __m256 am = _mm256_and_ps (ym, absMask);
    const __m256 d = _mm256_sub_ps (am, g.env);
    const __m256 coef = _mm256_blendv_ps (attack, release, d);
    g.env = _mm256_fmadd_ps (d, coef, g.env);

    const __m256 v = _mm256_mul_ps (_mm256_mul_ps (g.env, yc), _mm256_load_ps (k.hfGain + o));

    if constexpr (normalise)
        return _mm256_fmadd_ps (v, _mm256_load_ps (k.invQ + o), total);
    else
        return _mm256_add_ps (total, v);
}

// G (1 or 2) groups of eight bands run side by side over the whole chunk with their
// state in registers; every sample adds their contributions into that sample's row of
// eight partial sums. Two groups in flight hide the latency of the envelope recursion
// (subtract, blend, multiply-add, every sample); a third spills registers and runs slower.
template <int G, bool normalise, bool firstPass>
TS_AVX2_TARGET void runGroups (const FilterBankKernelArgs& a, int lane0) noexcept
{
    static_assert (G == 1 || G == 2);

    const auto& coefficients = *a.coefficients;
    auto& s = *a.state;
    const int n = a.numSamples;
    float* const acc = a.scratch;
    const float* const carrier = a.carrier;
    const float* const modulator = a.modulator;
    const Columns k { coefficients.b0 + lane0, coefficients.b2 + lane0, coefficients.a1 + lane0,
                      coefficients.a2 + lane0, coefficients.hfGain + lane0, coefficients.invQ + lane0 };

    Group g0 {}, g1 {};
    loadGroup (g0, s, lane0);
    if constexpr (G > 1) loadGroup (g1, s, lane0 + W);

    const __m256 attack = _mm256_set1_ps (a.attackCoef);
    const __m256 release = _mm256_set1_ps (a.releaseCoef);
    const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));

    for (int i = 0; i < n; ++i)
    {
        const __m256 c = _mm256_broadcast_ss (carrier + i + 2);
        const __m256 cx2 = _mm256_broadcast_ss (carrier + i);
        const __m256 m = _mm256_broadcast_ss (modulator + i + 2);
        const __m256 mx2 = _mm256_broadcast_ss (modulator + i);

        __m256 total = firstPass ? _mm256_setzero_ps() : _mm256_load_ps (acc + i * W);
        total = stepGroup<normalise> (g0, k, 0, c, cx2, m, mx2, attack, release, absMask, total);
        if constexpr (G > 1) total = stepGroup<normalise> (g1, k, W, c, cx2, m, mx2, attack, release, absMask, total);
        _mm256_store_ps (acc + i * W, total);
    }

    storeGroup (g0, s, lane0);
    if constexpr (G > 1) storeGroup (g1, s, lane0 + W);
}

constexpr int kGroupsPerPass = 2;

template <bool normalise, bool firstPass>
TS_AVX2_TARGET void runPass (const FilterBankKernelArgs& a, int group, int count) noexcept
{
    if (count == 1)
        runGroups<1, normalise, firstPass> (a, group * W);
    else
        runGroups<2, normalise, firstPass> (a, group * W);
}

template <bool normalise>
TS_AVX2_TARGET void runAllGroups (const FilterBankKernelArgs& a) noexcept
{
    const int groups = a.numLanes / W;
    int g = std::min (kGroupsPerPass, groups);
    runPass<normalise, true> (a, 0, g);

    while (g < groups)
    {
        const int count = std::min (kGroupsPerPass, groups - g);
        runPass<normalise, false> (a, g, count);
        g += count;
    }
}

// Sums the eight partial sums of each sample: eight rows at a time by a transposing
// horizontal-add tree, the rest one by one in the same order.
TS_AVX2_TARGET void reduceRows (const float* acc, float* sum, int n) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const float* r = acc + i * W;
        const __m256 t0 = _mm256_hadd_ps (_mm256_load_ps (r),          _mm256_load_ps (r + W));
        const __m256 t1 = _mm256_hadd_ps (_mm256_load_ps (r + 2 * W),  _mm256_load_ps (r + 3 * W));
        const __m256 t2 = _mm256_hadd_ps (_mm256_load_ps (r + 4 * W),  _mm256_load_ps (r + 5 * W));
        const __m256 t3 = _mm256_hadd_ps (_mm256_load_ps (r + 6 * W),  _mm256_load_ps (r + 7 * W));
        const __m256 u0 = _mm256_hadd_ps (t0, t1);
        const __m256 u1 = _mm256_hadd_ps (t2, t3);
        const __m256 total = _mm256_add_ps (_mm256_permute2f128_ps (u0, u1, 0x20),
                                            _mm256_permute2f128_ps (u0, u1, 0x31));
        _mm256_storeu_ps (sum + i, total);
    }

    // Same pairing as the tree, so a sample's sum never depends on where a block ends.
    for (; i < n; ++i)
    {
        const float* r = acc + i * W;
        sum[i] = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
    }
}
} // namespace

TS_AVX2_TARGET void filterBankSumAvx2Before (const FilterBankKernelArgs& a) noexcept
{
    if (a.normalise)
        runAllGroups<true> (a);
    else
        runAllGroups<false> (a);

    reduceRows (a.scratch, a.sum, a.numSamples);
}

#else

void filterBankSumAvx2Before (const FilterBankKernelArgs&) noexcept {}

#endif

} // namespace TS::bench
