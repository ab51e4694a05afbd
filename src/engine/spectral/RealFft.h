#pragma once

#include <cstddef>
#include <memory>

#if ! TESSARON_HAVE_FFTW
 #include <juce_dsp/juce_dsp.h>
#endif

namespace TS
{

/** Zeroed float storage aligned to 64 bytes, the alignment RealFft's plans are made for. */
class AlignedFloats
{
public:
    /** Replaces the storage with `count` zeroed floats (allocates; not for the steady-state audio path). */
    void allocate (std::size_t count);

    float* data() noexcept                          { return storage.get(); }
    const float* data() const noexcept              { return storage.get(); }
    std::size_t size() const noexcept               { return count; }
    float& operator[] (std::size_t i) noexcept       { return storage[i]; }
    float operator[] (std::size_t i) const noexcept  { return storage[i]; }

private:
    struct Free { void operator() (float* p) const noexcept; };
    std::unique_ptr<float[], Free> storage;
    std::size_t count = 0;
};

/** Real-only FFT of size N = 2^order with the layout and inverse scaling of
    juce::dsp::FFT's real-only transforms. Runs on FFTW single precision when the build
    has it (TESSARON_HAVE_FFTW), else on juce::dsp::FFT.

    Buffers passed in must hold 2N floats and come from AlignedFloats (the FFTW plans are
    made for 64-byte aligned, in-place arrays). Transforms are thread-safe on distinct
    buffers and never allocate or lock. */
class RealFft
{
public:
    /** Builds the transform (allocates; takes the process-wide plan lock on the first use
        of an order). Order 1..16. Message thread, or the audio thread while reconfiguring. */
    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getOrder() const noexcept   { return order; }
    int getSize() const noexcept    { return size; }

    /** In place: N real samples in data[0..N) become bins 0..N/2 as interleaved
        (re, im) pairs in data[0..N+2). Floats from N+2 on are left unspecified. */
    void forward (float* data) const noexcept;

    /** In place: bins 0..N/2 in data[0..N+2) become N real samples in data[0..N),
        scaled by 1/N as juce::dsp::FFT does. The imaginary parts of the DC and Nyquist
        bins are ignored; the rest of the buffer is left unspecified. */
    void inverse (float* data) const noexcept;

    /** inverse() without its final scaling: the result times rawInverseScale() equals
        inverse(). Lets callers fold the 1/N into a window they apply anyway. */
    void inverseRaw (float* data) const noexcept;

    /** Factor that turns inverseRaw()'s result into inverse()'s (1/N or 1). */
    float rawInverseScale() const noexcept   { return rawScale; }

    /** True when the transforms run on FFTW. */
    static constexpr bool usesFftw() noexcept
    {
       #if TESSARON_HAVE_FFTW
        return true;
       #else
        return false;
       #endif
    }

    /** Plans every order in minOrder..maxOrder once per process, so that building a
        RealFft later (e.g. on a resolution change) does no planning. Message thread;
        allocates and locks. */
    static void preparePlans (int minOrder, int maxOrder);

private:
    int order = 0, size = 0;
    float rawScale = 1.0f;

   #if TESSARON_HAVE_FFTW
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
   #else
    std::unique_ptr<juce::dsp::FFT> fft;
   #endif
};

} // namespace TS
