// Short-time spectrum modes: real-time factor of the whole processBlock at 48 kHz
// stereo, 512-sample blocks, for every resolution; the worst single 64-sample block;
// and the real-only transform engines side by side.

#include "BenchSupport.h"
#include "engine/spectral/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <ctime>

using namespace TS;
using namespace TS::bench;

namespace
{
// Rows of the mode table: FFT Vocoder, Frequency Splice, Spectral Gate, Phase Swap, Bin Interleave.
constexpr int kSpectralModes[] = { 1, 3, 4, 5, 6 };

void spectralModeArgs (benchmark::internal::Benchmark* b)
{
    for (int mode : kSpectralModes)
        for (int resolution = 0; resolution <= 12; ++resolution)
            b->Args ({ mode, resolution });
}

// Average cost at 512-sample blocks.
void spectralMode (benchmark::State& state)
{
    ProcessorBench b;
    b.set ({ { "mode", (float) state.range (0) }, { "resolution", (float) state.range (1) } });

    for (auto _ : state)
        b.processOneBlock();

    reportRealTimeFactor (state, b.blockSize, b.sampleRate);
    state.SetLabel (kModeTable[state.range (0)].name);
}

// Worst single block at 64-sample blocks, where a whole frame's transforms land in one
// callback. The resolution is set (and the frames rebuilt) in prepareToPlay, before the
// timed loop, so every timed block is a steady-state block.
void spectralModeWorstBlock64 (benchmark::State& state)
{
    ProcessorBench b (64);
    b.set ({ { "mode", (float) state.range (0) }, { "resolution", (float) state.range (1) } });
    double worstMicros = 0.0, worstCpuMicros = 0.0;

    // Wall time (steady clock) is what the host sees, preemption by other processes
    // included; the thread's CPU time leaves preemption out.
    const auto threadCpuMicros = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
    };

    for (auto _ : state)
    {
        const double cpuStart = threadCpuMicros();
        const auto start = std::chrono::steady_clock::now();
        b.processOneBlock();
        const auto end = std::chrono::steady_clock::now();
        worstCpuMicros = std::max (worstCpuMicros, threadCpuMicros() - cpuStart);
        worstMicros = std::max (worstMicros, std::chrono::duration<double, std::micro> (end - start).count());
    }

    reportRealTimeFactor (state, b.blockSize, b.sampleRate);
    state.counters["worst_us"] = worstMicros;
    state.counters["worst_cpu_us"] = worstCpuMicros;
    state.counters["worst_pct"] = 100.0 * worstMicros / (1.0e6 * 64.0 / b.sampleRate);
    state.SetLabel (kModeTable[state.range (0)].name);
}

// One forward and one inverse real transform of size 2^order on the engine in use.
void realFftPair (benchmark::State& state)
{
    const int order = (int) state.range (0);
    RealFft fft (order);
    AlignedFloats data;
    data.allocate ((size_t) (2 << order));
    juce::Random random (7);

    for (int i = 0; i < (1 << order); ++i)
        data[(size_t) i] = random.nextFloat() - 0.5f;

    // The scaled inverse gives the input back, so the data stays bounded.
    for (auto _ : state)
    {
        fft.forward (data.data());
        fft.inverse (data.data());
        benchmark::DoNotOptimize (data.data());
    }

    state.SetLabel (RealFft::usesFftw() ? "FFTW" : "juce::dsp::FFT");
}

// The same pair on juce::dsp::FFT, the baseline.
void juceFftPair (benchmark::State& state)
{
    const int order = (int) state.range (0);
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order));
    juce::Random random (7);

    for (int i = 0; i < (1 << order); ++i)
        data[(size_t) i] = random.nextFloat() - 0.5f;

    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
    }
}
} // namespace

BENCHMARK (spectralMode)->Apply (spectralModeArgs);
// Row 14 (Min) is the plain baseline: the processor's own cost per 64-sample block.
// On a shared machine a single run's worst block is mostly other processes' preemption;
// the minimum over repetitions of each run's worst block is what the code itself costs
// (a deterministic slow block shows up in every repetition).
BENCHMARK (spectralModeWorstBlock64)
    ->Args ({ 14, 0 })
    ->Apply (spectralModeArgs)
    ->Repetitions (5)
    ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); })
    ->ReportAggregatesOnly (true);
BENCHMARK (realFftPair)->DenseRange (3, 12);
BENCHMARK (juceFftPair)->DenseRange (3, 12);

#include "engine/spectral/FftVocoder.h"
#include "engine/spectral/FrequencySplice.h"
#include "engine/spectral/SpectralGate.h"
#include "engine/spectral/PhaseSwap.h"
#include "engine/spectral/BinInterleave.h"
#include "engine/spectral/SpectralFrames.h"

namespace
{
// One hop of one channel straight on the algorithm objects (no processor around them),
// at resolution state.range (0): exactly one frame per iteration.
template <typename Run>
void oneHop (benchmark::State& state, Run&& run, int hop)
{
    std::vector<float> a ((size_t) hop), b ((size_t) hop), out ((size_t) hop);
    juce::Random random (3);

    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = random.nextFloat() - 0.5f;
        b[i] = random.nextFloat() - 0.5f;
    }

    for (auto _ : state)
    {
        run (a.data(), b.data(), out.data(), hop);
        benchmark::DoNotOptimize (out.data());
    }
}

void hopFftVocoder (benchmark::State& state)
{
    FftVocoder v;
    EngineSettings s;
    v.prepare (1, 4096, 48000.0);
    v.update ((int) state.range (0), 1, 48000.0, s);
    oneHop (state, [&] (const float* a, const float* b, float* o, int n) { v.process (0, a, b, o, n); }, v.getFrames().getHop());
}

void hopPhaseSwap (benchmark::State& state)
{
    PhaseSwap p;
    PhaseSwapSettings s;
    s.psTilt = 50.0f;
    p.prepare (1, 4096, 48000.0);
    p.update ((int) state.range (0), 1, 48000.0);
    oneHop (state, [&] (const float* a, const float* b, float* o, int n) { p.process (0, a, b, o, n, s); }, p.getFrames().getHop());
}

void hopSpectralGate (benchmark::State& state)
{
    SpectralGate g;
    SpectralGateSettings s;
    g.prepare (1, 4096, 48000.0);
    g.update ((int) state.range (0), 1, 48000.0);
    oneHop (state, [&] (const float* a, const float* b, float* o, int n) { g.process (0, a, b, o, n, s); }, g.getFrames().getHop());
}

void hopBinInterleave (benchmark::State& state)
{
    BinInterleave bi;
    BinInterleaveSettings s;
    bi.prepare (1, 4096, 48000.0);
    bi.update ((int) state.range (0), 1, 48000.0);
    oneHop (state, [&] (const float* a, const float* b, float* o, int n) { bi.process (0, a, b, o, n, s); }, bi.getFrames().getHop());
}

void hopFrequencySplice (benchmark::State& state)
{
    FrequencySplice f;
    SpliceSettings s;
    s.fsLFORate = 1.0f;
    f.prepare (1, 4096, 48000.0);
    f.update (1, 48000.0, s);
    oneHop (state, [&] (const float* a, const float* b, float* o, int n) { f.process (0, a, b, o, n, s); }, f.getFrames().getHop());
}
} // namespace

BENCHMARK (hopFftVocoder)->Arg (3)->Arg (8)->Arg (12);
BENCHMARK (hopSpectralGate)->Arg (3)->Arg (8)->Arg (12);
BENCHMARK (hopPhaseSwap)->Arg (3)->Arg (8)->Arg (12);
BENCHMARK (hopBinInterleave)->Arg (3)->Arg (8)->Arg (12);
BENCHMARK (hopFrequencySplice)->Arg (11);

namespace
{
// What a resolution change costs the block it lands in (the frames are rebuilt on the
// audio thread, allocating): stereo frames switched between 2048 and 4096 points.
void reconfigureOnResolutionChange (benchmark::State& state)
{
    SpectralFrames frames;
    frames.configure (11, 2, 48000.0);
    int order = 11;

    for (auto _ : state)
    {
        order = order == 11 ? 12 : 11;
        benchmark::DoNotOptimize (frames.configure (order, 2, 48000.0));
    }
}
} // namespace

BENCHMARK (reconfigureOnResolutionChange)->Unit (benchmark::kMicrosecond);
