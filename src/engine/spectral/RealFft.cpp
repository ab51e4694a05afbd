#include "RealFft.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
 #include <malloc.h> // _aligned_malloc: neither MSVC's nor mingw's C library has aligned_alloc
#endif

#if TESSARON_HAVE_FFTW
 #include <fftw3.h>
 #include <mutex>
#endif

#include <juce_core/juce_core.h>

namespace TS
{

void AlignedFloats::Free::operator() (float* p) const noexcept
{
   #if defined(_WIN32)
    _aligned_free (p);
   #else
    std::free (p);
   #endif
}

void AlignedFloats::allocate (std::size_t n)
{
    constexpr std::size_t alignment = 64;
    const std::size_t bytes = std::max<std::size_t> (alignment, (n * sizeof (float) + alignment - 1) / alignment * alignment);
   #if defined(_WIN32)
    auto* p = static_cast<float*> (_aligned_malloc (bytes, alignment));
   #else
    auto* p = static_cast<float*> (std::aligned_alloc (alignment, bytes));
   #endif

    if (p == nullptr)
        throw std::bad_alloc();

    std::memset (p, 0, bytes);
    storage.reset (p);
    count = n;
}

#if TESSARON_HAVE_FFTW

namespace
{
constexpr int kMaxOrder = 16;

struct PlanPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

// FFTW's planner is not thread-safe, so every plan of the process is made under one
// lock and kept for the life of the process. Plans are made once per order; executing
// a plan on new arrays is thread-safe, so all instances of an order share it.
std::mutex& planLock()
{
    static std::mutex m;
    return m;
}

PlanPair plans[kMaxOrder + 1];

// Caller holds planLock().
const PlanPair& plansFor (int order)
{
    auto& pair = plans[order];

    if (pair.forward == nullptr)
    {
        const int n = 1 << order;
        AlignedFloats scratch;
        scratch.allocate ((std::size_t) (2 * n));
        auto* complex = reinterpret_cast<fftwf_complex*> (scratch.data());

        // Estimated plans: measured planning would stall for up to a second per size,
        // for transforms only about a third faster. No buffering: FFTW's buffered solvers
        // (which it picks for in-place inverses of 128 points and up) allocate their
        // buffers on every execution, on the audio thread.
        constexpr unsigned flags = FFTW_ESTIMATE | FFTW_NO_BUFFERING;
        pair.forward = fftwf_plan_dft_r2c_1d (n, scratch.data(), complex, flags);
        pair.inverse = fftwf_plan_dft_c2r_1d (n, complex, scratch.data(), flags);
        jassert (pair.forward != nullptr && pair.inverse != nullptr);
    }

    return pair;
}
} // namespace

RealFft::RealFft (int orderToUse) : order (std::clamp (orderToUse, 1, kMaxOrder)), size (1 << order)
{
    const std::lock_guard<std::mutex> lock (planLock());
    const auto& pair = plansFor (order);
    forwardPlan = pair.forward;
    inversePlan = pair.inverse;
    rawScale = 1.0f / (float) size;
}

RealFft::~RealFft() = default;

void RealFft::forward (float* data) const noexcept
{
    jassert (fftwf_alignment_of (data) == 0);
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), data, reinterpret_cast<fftwf_complex*> (data));
}

void RealFft::inverseRaw (float* data) const noexcept
{
    jassert (fftwf_alignment_of (data) == 0);
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (data), data);
}

void RealFft::inverse (float* data) const noexcept
{
    inverseRaw (data);
    for (int i = 0; i < size; ++i)
        data[i] *= rawScale;
}

void RealFft::preparePlans (int minOrder, int maxOrder)
{
    const std::lock_guard<std::mutex> lock (planLock());

    for (int o = std::max (1, minOrder); o <= std::min (kMaxOrder, maxOrder); ++o)
        plansFor (o);
}

#else // juce::dsp::FFT

RealFft::RealFft (int orderToUse)
    : order (std::clamp (orderToUse, 1, 16)), size (1 << order), fft (std::make_unique<juce::dsp::FFT> (order))
{
}

RealFft::~RealFft() = default;

void RealFft::forward (float* data) const noexcept
{
    fft->performRealOnlyForwardTransform (data, true);
}

void RealFft::inverseRaw (float* data) const noexcept
{
    fft->performRealOnlyInverseTransform (data);
}

void RealFft::inverse (float* data) const noexcept
{
    fft->performRealOnlyInverseTransform (data);
}

void RealFft::preparePlans (int, int) {}

#endif

} // namespace TS
