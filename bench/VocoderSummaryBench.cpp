// The filter-bank vocoders before and after the two-channel kernels, in one run: the
// whole processBlock of "Classic Vocoder" and "Distorted Vocoder" at 32, 256 and 1024
// bands with today's band loop and with the earlier one ("before"), the band loops on
// their own at 1024 bands (today's also in the shorter calls it used to make), and the
// arithmetic floor this core sets for them, measured
// here from independent FMA chains. Every case runs once per round, the rounds
// interleaved, so that load from other processes spreads over all cases alike; the
// table gives the median and the minimum over the rounds.
//
//   taskset -c N tessaron-bench --benchmark_filter=vocoderSummary
//
// The table is printed to stdout; the benchmark's counters repeat the headline ratios.

#include "BenchSupport.h"
#include "FilterBankKernelBefore.h"
#include "engine/spectral/FilterBankBands.h"
#include "engine/spectral/FilterBankKernel.h"
#include "engine/spectral/FilterBankReference.h"
#include "engine/spectral/FilterBankVocoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace TS;
using namespace TS::bench;

namespace
{
constexpr int kBands = 1024;
constexpr int kChannels = 2;

// Floating-point operations per band and sample of each loop (a multiply-add counts 2):
// today's loop: two filters of two multiply-adds (8), envelope subtract and
// multiply-add (3), gain multiply and accumulating multiply-add (3).
// The earlier loop: two filters of a multiply and three multiply-adds (14), envelope
// (3), three multiplies and an add, or two and a multiply-add (4).
constexpr double kFlopsNow = 14.0;
constexpr double kFlopsBefore = 21.0;

double seconds (std::chrono::steady_clock::duration d) { return std::chrono::duration<double> (d).count(); }

// FLOPs per second of independent multiply-add chains: twelve 8-lane chains in
// registers, enough to cover the latency of both FMA pipes (written in assembly, as
// compilers turn such a loop into loads and stores).
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
double fmaFlopsPerSecond (long iterations)
{
    const float factors[2] { 0.999f, 0.001f };
    long n = iterations;
    const auto start = std::chrono::steady_clock::now();

    #define TS_FMA(r) "vfmadd231ps %%ymm15, %%ymm14, %%ymm" #r "\n\t"
    __asm__ volatile (
        "vbroadcastss (%[f]), %%ymm14\n\t"
        "vbroadcastss 4(%[f]), %%ymm15\n\t"
        "vxorps %%ymm0, %%ymm0, %%ymm0\n\t"  "vxorps %%ymm1, %%ymm1, %%ymm1\n\t"
        "vxorps %%ymm2, %%ymm2, %%ymm2\n\t"  "vxorps %%ymm3, %%ymm3, %%ymm3\n\t"
        "vxorps %%ymm4, %%ymm4, %%ymm4\n\t"  "vxorps %%ymm5, %%ymm5, %%ymm5\n\t"
        "vxorps %%ymm6, %%ymm6, %%ymm6\n\t"  "vxorps %%ymm7, %%ymm7, %%ymm7\n\t"
        "vxorps %%ymm8, %%ymm8, %%ymm8\n\t"  "vxorps %%ymm9, %%ymm9, %%ymm9\n\t"
        "vxorps %%ymm10, %%ymm10, %%ymm10\n\t" "vxorps %%ymm11, %%ymm11, %%ymm11\n\t"
        ".p2align 5\n\t"
        "1:\n\t"
        TS_FMA (0) TS_FMA (1) TS_FMA (2) TS_FMA (3) TS_FMA (4) TS_FMA (5)
        TS_FMA (6) TS_FMA (7) TS_FMA (8) TS_FMA (9) TS_FMA (10) TS_FMA (11)
        "dec %[n]\n\t"
        "jnz 1b\n\t"
        "vzeroupper\n\t"
        : [n] "+r" (n)
        : [f] "r" (factors)
        : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
          "xmm10", "xmm11", "xmm14", "xmm15");
    #undef TS_FMA

    const double t = seconds (std::chrono::steady_clock::now() - start);
    return (double) iterations * 12.0 * 16.0 / t;
}
#else
double fmaFlopsPerSecond (long) { return 0.0; }
#endif

// The band table and two channels of state in the kernels' layout, for timing the
// kernels without the vocoder around them.
struct KernelRig
{
    KernelRig()
    {
        const float fs = (float) kSampleRate;
        const EngineSettings settings;
        const auto& v = settings.vocoder;
        for (int i = 0; i < kBands; ++i)
        {
            const auto band = designFilterBankBand (filterBankBandEdges (i, kBands, fs), fs);
            const float hf = filterBankHfGain (i, kBands, v.hfEmphasisDb);
            k->b0[i] = band.b0;
            k->b2[i] = band.b2;
            k->a1[i] = band.a1;
            k->a2[i] = band.a2;
            k->hfGain[i] = hf;
            k->invQ[i] = band.invQ;
            k->distortedGain[i] = std::abs (band.b0) * band.b0 * hf;
            k->classicGain[i] = k->distortedGain[i] * band.invQ;
        }

        const float attack = 1.0f - std::exp (-1.0f / (fs * v.attackMs * 0.001f));
        const float release = 1.0f - std::exp (-1.0f / (fs * v.releaseMs * 0.001f));
        std::uint32_t ab, rb, mask = 0x7fffffffu;
        std::memcpy (&ab, &attack, 4);
        std::memcpy (&rb, &release, 4);
        const std::uint32_t x = ab ^ rb;
        for (int l = 0; l < kFilterBankLaneWidth; ++l)
        {
            std::memcpy (&e->absMask[l], &mask, 4);
            std::memcpy (&e->attackXorRelease[l], &x, 4);
            e->release[l] = release;
        }

        juce::Random random (7);
        for (auto& column : input)
            for (auto& s : column)
                s = random.nextFloat() - 0.5f;

        pair.coefficients = k.get();
        pair.gain = k->classicGain;
        pair.envelope = e.get();
        pair.attackCoef = attack;
        pair.releaseCoef = release;
        pair.numLanes = kBands;
        for (int c = 0; c < 2; ++c)
        {
            pair.state[c] = &s[c];
            pair.carrierDelta[c] = deltas[2 * c].data();
            pair.modulatorDelta[c] = deltas[2 * c + 1].data();
            pair.partialSums[c] = partial[c].data();
            pair.sum[c] = sums[c].data();
        }
        for (auto& st : s)
            std::memset (&st, 0, sizeof st);
    }

    // One 512-sample block of both channels through a pair kernel, in calls of chunk samples.
    void runPair (void (*kernel) (const FilterBankPairArgs&) noexcept, int chunk = kFilterBankChunk)
    {
        for (int offset = 0; offset < kBlockSize; offset += chunk)
        {
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < chunk; ++i)
                {
                    const int n = offset + i;
                    deltas[(size_t) c].v[i] = input[(size_t) c][(size_t) n] - (n >= 2 ? input[(size_t) c][(size_t) n - 2] : 0.0f);
                }
            pair.numSamples = chunk;
            kernel (pair);
        }
        benchmark::DoNotOptimize (sums[0].data());
    }

    // One 512-sample block of both channels through the earlier one-channel kernel.
    void runBefore()
    {
        for (int c = 0; c < 2; ++c)
        {
            FilterBankKernelArgs args;
            args.coefficients = k.get();
            args.state = &s[c];
            args.numLanes = kBands;
            args.attackCoef = pair.attackCoef;
            args.releaseCoef = pair.releaseCoef;
            args.normalise = true;
            args.carrier = history.data();
            args.modulator = history.data() + kFilterBankChannelKernelChunk + 2;
            args.scratch = partial[0].data();
            args.sum = sums[0].data();

            for (int offset = 0; offset < kBlockSize; offset += kFilterBankChannelKernelChunk)
            {
                std::copy (input[(size_t) 2 * c].begin() + offset, input[(size_t) 2 * c].begin() + offset + kFilterBankChannelKernelChunk,
                           history.begin() + 2);
                std::copy (input[(size_t) 2 * c + 1].begin() + offset, input[(size_t) 2 * c + 1].begin() + offset + kFilterBankChannelKernelChunk,
                           history.begin() + kFilterBankChannelKernelChunk + 4);
                args.numSamples = kFilterBankChannelKernelChunk;
                filterBankSumAvx2Before (args);
            }
        }
        benchmark::DoNotOptimize (sums[0].data());
    }

    std::unique_ptr<FilterBankCoefficientLanes> k = std::make_unique<FilterBankCoefficientLanes>();
    std::unique_ptr<FilterBankEnvelopeConstants> e = std::make_unique<FilterBankEnvelopeConstants>();
    std::vector<FilterBankStateLanes> s = std::vector<FilterBankStateLanes> (2);
    std::vector<std::vector<float>> input = std::vector<std::vector<float>> (4, std::vector<float> (kBlockSize));
    struct alignas (32) Rows
    {
        float v[kFilterBankChunk * kFilterBankLaneWidth + 16] {}; // padded off 4 KiB multiples
        float* data() noexcept { return v; }
        float* begin() noexcept { return v; }
    };
    std::vector<Rows> deltas = std::vector<Rows> (4);
    std::vector<Rows> partial = std::vector<Rows> (2);
    std::vector<std::vector<float>> sums = std::vector<std::vector<float>> (2, std::vector<float> (kFilterBankChunk));
    std::vector<float> history = std::vector<float> (2 * (kFilterBankChannelKernelChunk + 2));
    FilterBankPairArgs pair;
};

struct Case
{
    std::string group, name;
    double flopsPerBandSample = 0.0;   // > 0: compared with the floor
    int bands = 0;
    std::function<void()> block;       // one 512-sample stereo block
    std::vector<double> rtf;
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void vocoderSummary (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const bool avx2 = filterBankAvx2Supported();
    const double blockSeconds = kBlockSize / kSampleRate;

    std::vector<std::unique_ptr<ProcessorBench>> processors;
    auto rig = std::make_unique<KernelRig>();
    auto reference = std::make_unique<FilterBankReference>();
    reference->prepare (2);
    reference->update (kBands, 2, kSampleRate, EngineSettings {});
    std::vector<float> refOut (kBlockSize);

    std::vector<Case> cases;

    for (int before = 0; before < (avx2 ? 2 : 1); ++before)
        for (int modeRow : { 0, 2 })
            for (int resolution : { 5, 8, 10 })
            {
                // The earlier loop is installed for the vocoders prepared while it is set.
                FilterBankVocoder::setChannelKernelForNewInstances (before != 0 ? filterBankSumAvx2Before : nullptr);
                processors.push_back (std::make_unique<ProcessorBench>());
                auto* p = processors.back().get();
                p->set ({ { "mode", (float) modeRow }, { "resolution", (float) resolution } });
                FilterBankVocoder::setChannelKernelForNewInstances (nullptr);

                cases.push_back ({ "processBlock", std::string (modeRow == 0 ? "Classic" : "Distorted") + ", "
                                       + std::to_string (1 << resolution) + " bands" + (before != 0 ? ", before" : ""),
                                   0.0, 1 << resolution, [p] { p->processOneBlock(); }, {} });
            }

    KernelRig* r = rig.get();
    if (avx2)
    {
        if (filterBankScheduledAvailable())
            cases.push_back ({ "kernel", "scheduled AVX2 (now)", kFlopsNow, kBands, [r] { r->runPair (filterBankPairAvx2Scheduled); }, {} });
        cases.push_back ({ "kernel", "intrinsics AVX2 (fallback)", kFlopsNow, kBands, [r] { r->runPair (filterBankPairAvx2); }, {} });
        if (filterBankScheduledAvailable())
            cases.push_back ({ "kernel", "scheduled AVX2, 128-sample calls", kFlopsNow, kBands,
                               [r] { r->runPair (filterBankPairAvx2Scheduled, 128); }, {} });
        cases.push_back ({ "kernel", "AVX2 before", kFlopsBefore, kBands, [r] { r->runBefore(); }, {} });
    }
    cases.push_back ({ "kernel", "scalar twin", kFlopsNow, kBands, [r] { r->runPair (filterBankPairScalar); }, {} });
    cases.push_back ({ "kernel", "scalar reference", 0.0, kBands, [&reference, &refOut, r]
                       {
                           for (int c = 0; c < 2; ++c)
                               reference->processClassic (c, r->input[(size_t) 2 * c + 1].data(), r->input[(size_t) 2 * c].data(),
                                                          refOut.data(), kBlockSize);
                           benchmark::DoNotOptimize (refOut.data());
                       }, {} });

    // Warm every case, then interleaved rounds of about 20 ms per case.
    for (auto& c : cases)
        for (int i = 0; i < 8; ++i)
            c.block();

    const int rounds = (int) state.range (0);
    std::vector<double> floorRuns;

    for (auto _ : state)
    {
        for (int round = 0; round < rounds; ++round)
        {
            floorRuns.push_back (fmaFlopsPerSecond (2000000));

            for (auto& c : cases)
            {
                const int blocks = c.name == "scalar reference" ? 2 : (c.group == "kernel" ? 24 : 48);
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < blocks; ++i)
                    c.block();
                c.rtf.push_back (seconds (std::chrono::steady_clock::now() - start) / blocks / blockSeconds);
            }
        }
    }

    // The floor: the best rate the FMA chains reached (the core undisturbed).
    const double flops = *std::max_element (floorRuns.begin(), floorRuns.end());
    auto floorRtf = [flops] (double flopsPerBandSample, int bands)
    { return flopsPerBandSample * bands * kChannels * kSampleRate / flops; };

    auto find = [&cases] (const std::string& name) -> const Case*
    {
        for (auto& c : cases)
            if (c.name == name)
                return &c;
        return nullptr;
    };

    std::printf ("\nFilter-bank vocoder, 48 kHz stereo, 512-sample blocks, %d interleaved rounds\n", rounds);
    std::printf ("FMA chains: %.1f GFLOP/s (best round), median %.1f\n", flops * 1e-9, median (floorRuns) * 1e-9);
    std::printf ("floor at 1024 bands: %.4f (14 FLOPs per band-sample), %.4f (21 FLOPs)\n",
                 floorRtf (kFlopsNow, kBands), floorRtf (kFlopsBefore, kBands));
    std::printf ("%-14s %-32s %10s %10s %10s\n", "", "case", "rtf median", "rtf min", "ratio");

    for (auto& c : cases)
    {
        const double med = median (c.rtf), lo = *std::min_element (c.rtf.begin(), c.rtf.end());
        std::string ratio;
        char buf[64];

        if (c.flopsPerBandSample > 0.0)
        {
            std::snprintf (buf, sizeof buf, "%.2fx floor", med / floorRtf (c.flopsPerBandSample, c.bands));
            ratio = buf;
        }
        else if (c.group == "processBlock" && c.name.find ("before") == std::string::npos)
        {
            if (auto* b = find (c.name + ", before"))
            {
                std::snprintf (buf, sizeof buf, "%.2fx faster", median (b->rtf) / med);
                ratio = buf;
            }
        }
        else if (c.name == "scalar reference")
        {
            if (auto* now = find ("scheduled AVX2 (now)"))
            {
                std::snprintf (buf, sizeof buf, "%.0fx slower", med / median (now->rtf));
                ratio = buf;
            }
        }

        std::printf ("%-14s %-32s %10.4f %10.4f   %s\n", c.group.c_str(), c.name.c_str(), med, lo, ratio.c_str());
    }
    std::fflush (stdout);

    if (auto* now = find ("scheduled AVX2 (now)"))
        state.counters["kernel_x_floor"] = median (now->rtf) / floorRtf (kFlopsNow, kBands);
    if (auto* now = find ("Classic, 1024 bands"); now != nullptr)
        if (auto* b = find ("Classic, 1024 bands, before"))
            state.counters["classic1024_speedup"] = median (b->rtf) / median (now->rtf);
    if (auto* now = find ("Distorted, 1024 bands"); now != nullptr)
        if (auto* b = find ("Distorted, 1024 bands, before"))
            state.counters["distorted1024_speedup"] = median (b->rtf) / median (now->rtf);
}
} // namespace

BENCHMARK (vocoderSummary)->Arg (40)->Arg (8)->Iterations (1)->Unit (benchmark::kMillisecond);
