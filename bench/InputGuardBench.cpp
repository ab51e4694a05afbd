// What replacing non-finite input samples by zeros costs: the whole processBlock of the
// math modes (the cheapest, so where the guard weighs most) with the guard on and off, in
// one run, and the guard alone over the four input channels of a block.
// Compare with: --benchmark_filter=Guard --benchmark_repetitions=20
//               --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include "BenchSupport.h"
#include "core/ModeTable.h"
#include "engine/NonFiniteGuard.h"

using namespace TS;
using namespace TS::bench;

namespace
{
void mathModeGuard (benchmark::State& state, bool guarded)
{
    ProcessorBench b;
    b.set ({ { "mode", (float) state.range (0) } });
    b.processor.setInputGuardForBenchmark (guarded);

    for (auto _ : state)
        b.processOneBlock();

    reportRealTimeFactor (state, b.blockSize, b.sampleRate);
    state.SetLabel (kModeTable[state.range (0)].name);
}

void mathModeGuardOn (benchmark::State& state)  { mathModeGuard (state, true); }
void mathModeGuardOff (benchmark::State& state) { mathModeGuard (state, false); }

void inputGuardAlone (benchmark::State& state)
{
    juce::AudioBuffer<float> io (4, kBlockSize);
    juce::Random random (7);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < kBlockSize; ++i)
            io.setSample (ch, i, random.nextFloat() - 0.5f);

    for (auto _ : state)
    {
        int replaced = 0;
        for (int ch = 0; ch < 4; ++ch)
            replaced += zeroNonFinite (io.getWritePointer (ch), kBlockSize);
        benchmark::DoNotOptimize (replaced);
        benchmark::ClobberMemory();
    }

    reportRealTimeFactor (state, kBlockSize, kSampleRate);
}
} // namespace

// The rows whose algorithm is the math family: Ring Modulation and Min .. XOR.
BENCHMARK (mathModeGuardOn)->Arg (9)->DenseRange (14, 21);
BENCHMARK (mathModeGuardOff)->Arg (9)->DenseRange (14, 21);
BENCHMARK (inputGuardAlone);
