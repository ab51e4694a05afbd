// Filter-bank vocoders: real-time factor of the whole processBlock for "Classic Vocoder"
// (mode row 0) and "Distorted Vocoder" (row 2) at every resolution (48 kHz, stereo,
// 512-sample blocks); the worst single 64-sample block; and the band loop on its own,
// vector kernels against the plain reference, with the speed-up measured in the same run.

#include "BenchSupport.h"
#include "core/ModeTable.h"
#include "engine/spectral/FilterBankReference.h"
#include "engine/spectral/FilterBankVocoder.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

using namespace TS;
using namespace TS::bench;

namespace
{
// CPU time of this thread: unlike the wall clock it leaves out time the thread spent
// preempted, which on a shared machine is most of what sets the wall-clock maximum.
double threadCpuMicroseconds()
{
   #ifdef CLOCK_THREAD_CPUTIME_ID
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
   #else
    return 0.0; // no per-thread clock here: worst_cpu_us stays 0
   #endif
}

int bandsFor (int resolution) { return std::min (1 << std::clamp (resolution, 0, 12), 1024); }

std::string label (int modeRow, int resolution)
{
    if (modeRow != 0 && modeRow != 2)
        return std::string (kModeTable[modeRow].name) + " (control)";

    return std::string (kModeTable[modeRow].name) + ", " + std::to_string (bandsFor (resolution)) + " bands";
}

// Whole processBlock, 512-sample blocks.
void vocoderMode (benchmark::State& state)
{
    const int modeRow = (int) state.range (0), resolution = (int) state.range (1);
    ProcessorBench b;
    b.set ({ { "mode", (float) modeRow }, { "resolution", (float) resolution } });

    for (auto _ : state)
        b.processOneBlock();

    reportRealTimeFactor (state, b.blockSize, b.sampleRate);
    state.SetLabel (label (modeRow, resolution));
}

// Whole processBlock, 64-sample blocks, each block timed on its own with the steady
// clock (worst_us, and as a fraction of the block's 1333 us) and with the thread's CPU
// clock (worst_cpu_us). ProcessorBench::set re-prepares, and the vocoder rebuilds its
// bank in prepare, so no timed block reconfigures; the first 32 blocks after it (caches
// still cold) are left out.
void vocoderWorstBlock64 (benchmark::State& state)
{
    constexpr int block = 64;
    constexpr int skipped = 32;
    const int modeRow = (int) state.range (0), resolution = (int) state.range (1);

    ProcessorBench b (block);
    b.set ({ { "mode", (float) modeRow }, { "resolution", (float) resolution } });

    for (int i = 0; i < skipped; ++i)
        b.processOneBlock();

    double worst = 0.0, worstCpu = 0.0;
    std::vector<float> times;
    times.reserve (1 << 22);

    for (auto _ : state)
    {
        const double cpuStart = threadCpuMicroseconds();
        const auto start = std::chrono::steady_clock::now();
        b.processOneBlock();
        const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        worstCpu = std::max (worstCpu, threadCpuMicroseconds() - cpuStart);
        worst = std::max (worst, us);
        if (times.size() < times.capacity())
            times.push_back ((float) us);
    }

    const double blockUs = 1.0e6 * block / b.sampleRate;
    std::sort (times.begin(), times.end());
    const double p999 = times.empty() ? 0.0 : times[(size_t) ((double) (times.size() - 1) * 0.999)];

    reportRealTimeFactor (state, block, b.sampleRate);
    state.counters["worst_us"] = worst;
    state.counters["worst_of_block"] = worst / blockUs;
    state.counters["p999_us"] = p999;
    state.counters["worst_cpu_us"] = worstCpu;
    state.SetLabel (label (modeRow, resolution));
}

// The band loop alone: Classic over two channels of one 512-sample block.
struct BandLoopRig
{
    explicit BandLoopRig (int bands)
        : mod (2, kBlockSize), car (2, kBlockSize), out (2, kBlockSize)
    {
        juce::Random random (99);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlockSize; ++i)
            {
                mod.setSample (ch, i, random.nextFloat() - 0.5f);
                car.setSample (ch, i, random.nextFloat() - 0.5f);
            }

        fast.prepare (2, kBlockSize, kSampleRate);
        fast.update (bands, 2, kSampleRate, settings);
        reference.prepare (2);
        reference.update (bands, 2, kSampleRate, settings);
    }

    void runFast()
    {
        const float* m[2] { mod.getReadPointer (0), mod.getReadPointer (1) };
        const float* c[2] { car.getReadPointer (0), car.getReadPointer (1) };
        float* o[2] { out.getWritePointer (0), out.getWritePointer (1) };
        fast.processClassicPair (0, m, c, o, kBlockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    void runReference()
    {
        for (int ch = 0; ch < 2; ++ch)
            reference.processClassic (ch, mod.getReadPointer (ch), car.getReadPointer (ch), out.getWritePointer (ch), kBlockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    EngineSettings settings;
    juce::AudioBuffer<float> mod, car, out;
    FilterBankVocoder fast;
    FilterBankReference reference;
};

// impl 0: the plain reference (array of band records, every sample walks every band);
// impl 1: the plain twin of the vector kernels; impl 2: the AVX2 kernel (hand-scheduled
// where the build has it); impl 3: the AVX2 kernel in intrinsics. 1 to 3 run both
// channels in one pass.
void vocoderBandLoop (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int impl = (int) state.range (0), bands = (int) state.range (1);
    BandLoopRig rig (bands);

    if (impl > 0)
    {
        using Kernel = FilterBankVocoder::Kernel;
        const Kernel wanted = impl == 1 ? Kernel::scalar : impl == 2 ? Kernel::avx2 : Kernel::avx2Intrinsics;
        rig.fast.setKernel (wanted);
        if (rig.fast.getActiveKernel() != wanted)
        {
            state.SkipWithError ("AVX2 is not available on this CPU");
            return;
        }
    }

    // The reference timed in this same run, so the ratio compares like with like.
    double referenceSeconds = 0.0;
    if (impl > 0)
    {
        constexpr int referenceBlocks = 40;
        for (int i = 0; i < 4; ++i)
            rig.runReference();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < referenceBlocks; ++i)
            rig.runReference();
        referenceSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / referenceBlocks;
    }

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (impl == 0)
            rig.runReference();
        else
            rig.runFast();
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count()
                           / (double) std::max<benchmark::IterationCount> (1, state.iterations());

    reportRealTimeFactor (state, kBlockSize, kSampleRate);
    if (impl > 0)
        state.counters["speedup"] = referenceSeconds / seconds;

    static const char* const names[] { "plain reference", "plain twin", "AVX2", "AVX2 intrinsics" };
    state.SetLabel (std::string (names[impl]) + ", " + std::to_string (bands) + " bands");
}

// A block that changes the band count: the bank is rebuilt (coefficients for every band,
// states zeroed) before the band loop runs. Alternates between the given count and half
// of it, timing update() alone.
void vocoderReconfigure (benchmark::State& state)
{
    const int bands = (int) state.range (0);
    FilterBankVocoder v;
    v.prepare (2, kBlockSize, kSampleRate);
    EngineSettings s;
    int i = 0;

    for (auto _ : state)
    {
        v.update ((i++ & 1) != 0 ? bands : std::max (1, bands / 2), 2, kSampleRate, s);
        benchmark::DoNotOptimize (v.getBand (0));
    }

    state.SetLabel (std::to_string (bands) + " bands and " + std::to_string (std::max (1, bands / 2)) + " in turn");
}

void vocoderArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "mode", "resolution" });
    for (int modeRow : { 0, 2 })
        for (int r = 0; r <= 12; ++r)
            b->Args ({ modeRow, r });
}
} // namespace

BENCHMARK (vocoderMode)->Apply (vocoderArgs);
// Control row for the worst block: mode row 14 ("Min", a per-sample math mode) costs
// almost nothing, so its maximum shows what the machine alone adds to any block.
BENCHMARK (vocoderWorstBlock64)->Apply (vocoderArgs)->Args ({ 14, 0 });
BENCHMARK (vocoderReconfigure)->Arg (64)->Arg (1024)->Unit (benchmark::kMicrosecond);
BENCHMARK (vocoderBandLoop)->ArgNames ({ "impl", "bands" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 37, 1024 } });
