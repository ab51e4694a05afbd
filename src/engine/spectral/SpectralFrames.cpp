/*
 * Computes bin magnitudes and builds the buffers, windows and transform that the framing templates
 * run on. configure() has to succeed before samples are processed, and it rebuilds everything as
 * soon as one key differs. The three spectrum buffers are shared by all channels, so channels of
 * one instance must run one after another.
 */
#include "SpectralFrames.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TS_SPECTRAL_SSE 1
#else
 #define TS_SPECTRAL_SSE 0
#endif

namespace TS
{

void spectralMagnitudesScalar (const float* z, float* magnitudes, int numBins) noexcept
{
    for (int k = 0; k < numBins; ++k)
        magnitudes[k] = std::sqrt (z[2 * k] * z[2 * k] + z[2 * k + 1] * z[2 * k + 1]);
}

void spectralMagnitudes (const float* z, float* magnitudes, int numBins) noexcept
{
   #if TS_SPECTRAL_SSE
    int k = 0;

    for (; k + 4 <= numBins; k += 4)
    {
        const __m128 lo = _mm_loadu_ps (z + 2 * k);       // re0 im0 re1 im1
        const __m128 hi = _mm_loadu_ps (z + 2 * k + 4);   // re2 im2 re3 im3
        const __m128 re = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (magnitudes + k, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im))));
    }

    // The plain loop finishes the 0 to 3 bins left over after the groups of four.
    spectralMagnitudesScalar (z + 2 * k, magnitudes + k, numBins - k);
   #else
    spectralMagnitudesScalar (z, magnitudes, numBins);
   #endif
}

bool SpectralFrames::configure (int order, int numChannels, double sampleRate)
{
    // Clamped before the comparison, so an out-of-range request repeated every block matches its
    // cached key and does not rebuild.
    numChannels = std::max (0, numChannels);
    order = std::clamp (order, 1, 16);

    if (order == cachedOrder && numChannels == cachedChannelCount && sampleRate == cachedSampleRate)
        return false;

    cachedOrder = order;
    cachedChannelCount = numChannels;
    cachedSampleRate = sampleRate;
    size = 1 << cachedOrder;
    // At N = 2 the quarter is 0, and a zero hop would keep process() looping on empty runs.
    hop = std::max (1, size / 4);

    // The old transform goes before the new one is made.
    fft.reset();
    fft = std::make_unique<RealFft> (cachedOrder);

    window.resize ((size_t) size);
    synthesisWindow.resize ((size_t) size);
    const double twoPi = 2.0 * 3.14159265358979323846;

    for (int i = 0; i < size; ++i)
    {
        // 0.4082483 is half of sqrt(2/3). Squared Hann windows a quarter frame apart sum to about
        // 1.5, so windowing twice overlap-adds to about unity gain.
        window[(size_t) i] = (float) ((1.0 - std::cos (twoPi * i / (double) (size - 1))) * 0.4082483);
        synthesisWindow[(size_t) i] = window[(size_t) i] * fft->rawInverseScale();
    }

    for (auto* s : { &spectrumA, &spectrumB, &spectrumOut })
        s->allocate ((size_t) (2 * size));

    // Fresh channel records also put writePos and hopCounter back to 0, in step with the cleared
    // rings.
    channels.assign ((size_t) numChannels, SpectralFrameChannel {});

    for (auto& c : channels)
    {
        c.ringA.assign ((size_t) size, 0.0f);
        c.ringB.assign ((size_t) size, 0.0f);
        c.accumulator.assign ((size_t) size, 0.0f);
    }

    return true;
}

} // namespace TS
