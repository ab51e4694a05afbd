#include "EffectsChain.h"

#include "CpuFeatures.h"
#include "NonFiniteGuard.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace TS
{

void EffectsChain::prepare (int numChannels)
{
    states.assign ((size_t) std::max (1, numChannels), ChannelState {});
    wideSaturator = cpuHasAvx2AndFma();
}

namespace
{
struct Heat
{
    float drive, bias, offset, trim;
};

#if defined(__GNUC__)
 #define TS_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define TS_ALWAYS_INLINE inline
#endif

TS_ALWAYS_INLINE void saturateLoop (const Heat h, float* x, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        x[j] = (fastTanh (h.drive * x[j] + h.bias) - h.offset) * h.trim;
}

#if (defined(__x86_64__) || defined(_M_X64)) && defined(__GNUC__)
 #define TS_WIDE_SATURATOR 1
// The same loop built for AVX2: eight samples to a vector instead of four, with the same
// operations on each (no fused multiply-adds), so the same result.
__attribute__ ((target ("avx2"))) void saturateLoopAvx2 (const Heat h, float* x, int n) noexcept
{
    saturateLoop (h, x, n);
}
#else
 #define TS_WIDE_SATURATOR 0
#endif

// A filter state that went non-finite would stay so until the next prepare: it restarts
// from rest instead (the samples of that block are caught by the output guard).
void keepFinite (float* z) noexcept
{
    if (! std::isfinite (z[0] + z[1]))
        z[0] = z[1] = 0.0f;
}

void runBiquad (const EffectsChain::Biquad& f, float* z, float* x, int n) noexcept
{
    float state[2] = { z[0], z[1] };
    for (int j = 0; j < n; ++j)
        x[j] = f.process (x[j], state);
    keepFinite (state);
    z[0] = state[0];
    z[1] = state[1];
}
} // namespace

void EffectsChain::processWetBlock (int ch, float* x, int n) noexcept
{
    auto& st = states[(size_t) ch];

    if (lowCutActive)
        runBiquad (lowCut, st.lowCut, x, n);

    if (heatActive)
    {
        float lowState[2] = { st.lowShelf[0], st.lowShelf[1] }, highState[2] = { st.highShelf[0], st.highShelf[1] };
        for (int j = 0; j < n; ++j)
            x[j] = highShelf.process (lowShelf.process (x[j], lowState), highState);
        keepFinite (lowState);
        keepFinite (highState);
        std::copy (lowState, lowState + 2, st.lowShelf);
        std::copy (highState, highState + 2, st.highShelf);

        saturateStretch (x, n);
    }

    if (highCutActive)
        runBiquad (highCut, st.highCut, x, n);
}

void EffectsChain::saturateStretch (float* x, int n) const noexcept
{
    const Heat h { heatDrive, heatBias, heatOffset, heatTrim };
   #if TS_WIDE_SATURATOR
    if (wideSaturator)
    {
        saturateLoopAvx2 (h, x, n);
        return;
    }
   #endif
    saturateLoop (h, x, n);
}

void EffectsChain::mixAndClip (float* __restrict out, const float* __restrict dry1, const float* __restrict wet,
                               const float* __restrict dry2, const float* __restrict s1, const float* __restrict fx,
                               const float* __restrict s2, int n) const noexcept
{
    for (int j = 0; j < n; ++j)
        out[j] = clip (s1[j] * dry1[j] + fx[j] * wet[j] + s2[j] * dry2[j]);

    // The last word before the host: nothing non-finite leaves, whatever came before.
    zeroNonFinite (out, n);
}

float EffectsChain::maximumCorner (double sampleRate) noexcept
{
    return (float) (kMaximumCornerRatio * sampleRate);
}

void EffectsChain::setup (const OutputSettings& s, double sampleRate) noexcept
{
    const float w = 6.2831855f / (float) sampleRate;
    constexpr float sqrt2 = 1.4142137f;
    // At low rates a corner from the dial can reach or pass Nyquist, where these designs
    // turn unstable; every corner stays below it with margin. From 44.1 kHz up the limit
    // lies above every corner the dials reach, so nothing changes there.
    const float topCorner = maximumCorner (sampleRate);
    const auto corner = [topCorner] (float f) { return std::min (f, topCorner); };

    const float lowFc = std::clamp (s.fxLowCut, 20.0f, 2000.0f);
    lowCutActive = lowFc > 21.0f;

    if (lowCutActive)
    {
        const float c = std::cos (w * corner (lowFc)), sn = std::sin (w * corner (lowFc));
        const float alpha = sn / sqrt2, k = 1.0f / (1.0f + alpha);
        lowCut.b0 = (1.0f + c) / 2.0f * k;
        lowCut.b1 = -(1.0f + c) * k;
        lowCut.b2 = lowCut.b0;
        lowCut.a1 = -2.0f * c * k;
        lowCut.a2 = (1.0f - alpha) * k;
    }

    const float highFc = std::clamp (s.fxHiCut, 200.0f, 20000.0f);
    highCutActive = highFc < 19999.0f;

    if (highCutActive)
    {
        const float c = std::cos (w * corner (highFc)), sn = std::sin (w * corner (highFc));
        const float alpha = sn / sqrt2, k = 1.0f / (1.0f + alpha);
        highCut.b0 = (1.0f - c) / 2.0f * k;
        highCut.b1 = (1.0f - c) * k;
        highCut.b2 = highCut.b0;
        highCut.a1 = -2.0f * c * k;
        highCut.a2 = (1.0f - alpha) * k;
    }

    const float h = std::clamp (s.heat / 100.0f, 0.0f, 2.0f);
    heatActive = h > 0.0f;

    if (heatActive)
    {
        {
            const float A = std::pow (10.0f, std::min (h, 1.0f) * 6.0f / 40.0f);
            const float c = std::cos (corner (250.0f) * w), sn = std::sin (corner (250.0f) * w);
            const float beta = 2.0f * std::sqrt (A) * sn / sqrt2;
            const float a0 = (A + 1.0f) + (A - 1.0f) * c + beta;
            lowShelf.b0 = A * ((A + 1.0f) - (A - 1.0f) * c + beta) / a0;
            lowShelf.b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c) / a0;
            lowShelf.b2 = A * ((A + 1.0f) - (A - 1.0f) * c - beta) / a0;
            lowShelf.a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c) / a0;
            lowShelf.a2 = ((A + 1.0f) + (A - 1.0f) * c - beta) / a0;
        }
        {
            const float B = std::pow (10.0f, -3.0f * h / 40.0f);
            const float c = std::cos (corner (6000.0f) * w), sn = std::sin (corner (6000.0f) * w);
            const float beta = 2.0f * std::sqrt (B) * sn / sqrt2;
            const float a0 = (B + 1.0f) - (B - 1.0f) * c + beta;
            highShelf.b0 = B * ((B + 1.0f) + (B - 1.0f) * c + beta) / a0;
            highShelf.b1 = -2.0f * B * ((B - 1.0f) + (B + 1.0f) * c) / a0;
            highShelf.b2 = B * ((B + 1.0f) + (B - 1.0f) * c - beta) / a0;
            highShelf.a1 = 2.0f * ((B - 1.0f) - (B + 1.0f) * c) / a0;
            highShelf.a2 = ((B + 1.0f) - (B - 1.0f) * c - beta) / a0;
        }

        heatBias = 0.4f * h;
        heatOffset = std::tanh (0.4f * h);
        heatDrive = 12.0f * h + 1.0f;
        heatTrim = 1.0f / (5.0f * h + 1.0f);
    }

    ceiling = s.clipCeilingDb > -100.0f ? std::pow (10.0f, 0.05f * s.clipCeilingDb) : 0.0f;
    volume = s.outputVolDb > -60.0f ? std::pow (10.0f, 0.05f * s.outputVolDb) : 0.0f;
    safeCeiling = std::max (ceiling, 0.000001f);
}

namespace
{
// Two channels' values of one stage side by side: lane 0 is the first channel, lane 1 the
// second. Each lane runs the scalar arithmetic of Biquad::process, operation for operation,
// so the two lanes give bit for bit what each channel gives on its own.
#if defined(__SSE2__) || defined(_M_X64)
struct Lanes { __m128 v; };
inline Lanes lanes (float x, float y) noexcept { return { _mm_unpacklo_ps (_mm_set_ss (x), _mm_set_ss (y)) }; }
inline Lanes splat (float c) noexcept           { return { _mm_set1_ps (c) }; }
inline Lanes operator+ (Lanes p, Lanes q) noexcept { return { _mm_add_ps (p.v, q.v) }; }
inline Lanes operator- (Lanes p, Lanes q) noexcept { return { _mm_sub_ps (p.v, q.v) }; }
inline Lanes operator* (Lanes p, Lanes q) noexcept { return { _mm_mul_ps (p.v, q.v) }; }
inline float first (Lanes p) noexcept  { return _mm_cvtss_f32 (p.v); }
inline float second (Lanes p) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (p.v, p.v, 1)); }
#else
struct Lanes { float x, y; };
inline Lanes lanes (float x, float y) noexcept { return { x, y }; }
inline Lanes splat (float c) noexcept           { return { c, c }; }
inline Lanes operator+ (Lanes p, Lanes q) noexcept { return { p.x + q.x, p.y + q.y }; }
inline Lanes operator- (Lanes p, Lanes q) noexcept { return { p.x - q.x, p.y - q.y }; }
inline Lanes operator* (Lanes p, Lanes q) noexcept { return { p.x * q.x, p.y * q.y }; }
inline float first (Lanes v) noexcept  { return v.x; }
inline float second (Lanes v) noexcept { return v.y; }
#endif

// One biquad stage of both channels, its state held in lanes for the length of a call.
struct PairBiquad
{
    PairBiquad (const EffectsChain::Biquad& f, float* stateA, float* stateB) noexcept
        : b0 (splat (f.b0)), b1 (splat (f.b1)), b2 (splat (f.b2)), a1 (splat (f.a1)), a2 (splat (f.a2)),
          z0 (lanes (stateA[0], stateB[0])), z1 (lanes (stateA[1], stateB[1])), za (stateA), zb (stateB)
    {
    }

    ~PairBiquad()
    {
        za[0] = first (z0);
        za[1] = first (z1);
        zb[0] = second (z0);
        zb[1] = second (z1);
    }

    PairBiquad (const PairBiquad&) = delete;
    PairBiquad& operator= (const PairBiquad&) = delete;

    Lanes process (Lanes x) noexcept
    {
        const Lanes y = b0 * x + z0;
        z0 = b1 * x - a1 * y + z1;
        z1 = b2 * x - a2 * y;
        return y;
    }

    const Lanes b0, b1, b2, a1, a2;
    Lanes z0, z1;
    float* const za;
    float* const zb;
};

struct PairStages
{
    PairBiquad lowCut, lowShelf, highShelf, highCut;
};

// The active stages of both channels one after the other on each sample, in place.
template <bool lowCutOn, bool heatOn, bool highCutOn>
void runChained (PairStages& st, float* a, float* b, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        Lanes x = lanes (a[j], b[j]);

        if constexpr (lowCutOn)
            x = st.lowCut.process (x);

        if constexpr (heatOn)
            x = st.highShelf.process (st.lowShelf.process (x));

        if constexpr (highCutOn)
            x = st.highCut.process (x);

        a[j] = first (x);
        b[j] = second (x);
    }
}

// The stages before the saturator on n samples of fa/fb, and in the same loop the high cut
// on n samples of ha/hb (a stretch already saturated): the recursions do not depend on each
// other, so each one's latency hides behind the others'.
template <bool lowCutOn>
void runOverlapped (PairStages& st, float* fa, float* fb, float* ha, float* hb, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        Lanes x = lanes (fa[j], fb[j]);

        if constexpr (lowCutOn)
            x = st.lowCut.process (x);

        x = st.highShelf.process (st.lowShelf.process (x));
        const Lanes h = st.highCut.process (lanes (ha[j], hb[j]));

        fa[j] = first (x);
        fb[j] = second (x);
        ha[j] = first (h);
        hb[j] = second (h);
    }
}

} // namespace

void EffectsChain::processWetPair (int chA, int chB, float* a, float* b, int n) noexcept
{
    auto& sa = states[(size_t) chA];
    auto& sb = states[(size_t) chB];
    // The states go back to the channels when the stages go out of scope.
    PairStages st { { lowCut, sa.lowCut, sb.lowCut }, { lowShelf, sa.lowShelf, sb.lowShelf },
                    { highShelf, sa.highShelf, sb.highShelf }, { highCut, sa.highCut, sb.highCut } };

    if (! heatActive)
    {
        // Nothing non-linear between the filters: every active stage in one pass.
        if (lowCutActive && highCutActive)
            runChained<true, false, true> (st, a, b, n);
        else if (lowCutActive)
            runChained<true, false, false> (st, a, b, n);
        else if (highCutActive)
            runChained<false, false, true> (st, a, b, n);
        return;
    }

    if (! highCutActive)
    {
        if (lowCutActive)
            runChained<true, true, false> (st, a, b, n);
        else
            runChained<false, true, false> (st, a, b, n);
        saturateStretch (a, n);
        saturateStretch (b, n);
        return;
    }

    // The saturator sits between the shelves and the high cut. In stretches of kStretch
    // samples: the front stages of a stretch run in one loop with the high cut of the stretch
    // before it, then the stretch is saturated; the last stretch's high cut runs alone.
    constexpr int kStretch = 32;
    int previous = 0, previousLength = 0;

    for (int start = 0; start < n; start += kStretch)
    {
        const int len = std::min (kStretch, n - start);

        if (previousLength == 0)
        {
            if (lowCutActive)
                runChained<true, true, false> (st, a + start, b + start, len);
            else
                runChained<false, true, false> (st, a + start, b + start, len);
        }
        else
        {
            // A stretch is never longer than the one before it; the rest of that one's high cut follows.
            if (lowCutActive)
                runOverlapped<true> (st, a + start, b + start, a + previous, b + previous, len);
            else
                runOverlapped<false> (st, a + start, b + start, a + previous, b + previous, len);
            runChained<false, false, true> (st, a + previous + len, b + previous + len, previousLength - len);
        }

        saturateStretch (a + start, len);
        saturateStretch (b + start, len);
        previous = start;
        previousLength = len;
    }

    runChained<false, false, true> (st, a + previous, b + previous, previousLength);
}

} // namespace TS
