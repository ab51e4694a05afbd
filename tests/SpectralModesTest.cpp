/*
 * Feeds seeded noise through five two-input spectral modes and compares them with slow reference
 * models, then pins the details a reference match could miss: coefficients, bin maps, resets,
 * clamps, allocations and latency. Mode objects are used in a fixed order: prepare, then update
 * with resolution or settings, then process per channel. A small lambda hides the differing
 * process signatures, so one template can drive them all with uneven chunk sizes. The last tests
 * go through the whole processor and check the reported delay and independence from the host block
 * size.
 */
#include "SpectralReference.h"
#include "engine/spectral/BinInterleave.h"
#include "engine/spectral/FftVocoder.h"
#include "engine/spectral/FrequencySplice.h"
#include "engine/spectral/PhaseSwap.h"
#include "engine/spectral/SpectralGate.h"
#include "core/ModeTable.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace TS;
using namespace TS::test;

namespace
{
// Frame rates below follow from this: a 4096-point window hops 1024 samples, so it runs 48000 /
// 1024 = 46.875 frames per second.
constexpr double kRate = 48000.0;

// Uniform samples within plus or minus amplitude. The sequence depends only on the seed, so a
// failure repeats exactly and different seeds give unrelated signals.
std::vector<float> noise (int n, juce::int64 seed, float amplitude = 0.5f)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
    return v;
}

// Largest absolute difference over the length both vectors share. Extra samples in the longer one
// are not compared.
float maxDiff (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    float worst = 0.0f;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

// A mode under test: its process for one channel over a chunk.
using ProcessFn = std::function<void (int ch, const float* a, const float* b, float* out, int n)>;

// Runs both channels through `process` in chunks cycling through `chunks`.
std::vector<float> runChunked (const ProcessFn& process, int ch, const std::vector<float>& a, const std::vector<float>& b,
                               std::initializer_list<int> chunks)
{
    std::vector<float> out (a.size());
    std::vector<int> sizes (chunks);
    // Two counters run together: start moves through the signal while i picks the next chunk size,
    // wrapping round the list until the input is used up.
    for (size_t start = 0, i = 0; start < a.size(); ++i)
    {
        // The last chunk is cut to what remains, so no call reads or writes past the buffers. The
        // mode must carry its ring positions over from call to call, since most chunk edges fall
        // inside a hop.
        const int len = (int) std::min (a.size() - start, (size_t) sizes[i % sizes.size()]);
        process (ch, a.data() + start, b.data() + start, out.data() + start, len);
        start += (size_t) len;
    }
    return out;
}

// Steps the model one sample at a time. Both the reference and the frame are taken by reference
// because they keep state between samples and, for models with envelopes, between channels' runs;
// calling this twice for one channel would continue from the old state.
template <typename Frame>
std::vector<float> runReference (ReferenceFrames& reference, Frame& frame, int ch, const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> out (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = reference.step (ch, a[i], b[i], frame);
    return out;
}

// Two channels of noise through the mode and through the reference, in one block and in
// uneven chunks; the per-channel state must not leak between channels.
template <typename Frame>
void expectMatchesReference (const ProcessFn& process, int order, Frame frame, float tolerance)
{
    // Six windows give the overlap-add time to fill and settle. The extra 999 makes the length odd
    // while the hop is even, so the run also ends in the middle of a hop: order 3 gives 6 * 8 +
    // 999 = 1047 samples.
    const int length = 6 * (1 << order) + 999;
    // All four signals have their own seed, and the levels of the second input differ per channel.
    // Swapped inputs or state shared between channels therefore change the output instead of
    // cancelling out.
    const std::vector<float> in1[2] = { noise (length, 11), noise (length, 12) };
    const std::vector<float> in2[2] = { noise (length, 13, 0.3f), noise (length, 14, 0.7f) };
    ReferenceFrames reference (order, 2);
    std::vector<float> expected[2];

    // The frame was passed by value, so each call of this template starts from the model state the
    // caller built, and one frame object then serves both channels in turn.
    for (int ch = 0; ch < 2; ++ch)
        expected[ch] = runReference (reference, frame, ch, in1[ch], in2[ch]);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        // The same mode object handles channel 0 to the end and then channel 1. Anything left over
        // from channel 0 in shared state would show up as a mismatch on channel 1.
        const auto out = runChunked (process, ch, in1[ch], in2[ch], { 1, 64, 7, 512, 3, 129 });
        EXPECT_LT (maxDiff (out, expected[ch]), tolerance);
        // Guards against an empty pass: two silent outputs would agree perfectly, so the expected
        // signal must be audible.
        EXPECT_GT (*std::max_element (expected[ch].begin(), expected[ch].end()), 0.01f);
    }
}
} // namespace

//==============================================================================
TEST (FftVocoder, MatchesReferenceOnNoise)
{
    struct Case { int resolution; float attack, release, hf; };
    // Resolution 0 lies below the supported range and runs as order 3. The rows also cover attack
    // slower than release and HF emphasis of both signs.
    const Case cases[] = { { 0, 5, 50, 0 }, { 5, 0.5f, 500, 12 }, { 9, 20, 5, -12 }, { 12, 5, 50, 6 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resolution);
        // The reference takes an already valid order, so the clamp is done here by hand. The raw
        // value still goes to update, which has to reach the same size by itself.
        const int order = std::clamp (c.resolution, 3, 12);
        EngineSettings s;
        s.vocoder = { c.resolution, c.attack, c.release, c.hf, 0.5f };
        FftVocoder v;
        v.prepare (2, 512, kRate);
        v.update (c.resolution, 2, kRate, s);
        EXPECT_EQ (v.getFrames().getSize(), 1 << order);

        expectMatchesReference ([&] (int ch, const float* a, const float* b, float* o, int n) { v.process (ch, a, b, o, n); },
                                order, ReferenceVocoder (order, 2, kRate, c.attack, c.release, c.hf), 2e-4f);
    }
}

// Envelope coefficients are per frame: the frame rate is fs / hop.
TEST (FftVocoder, EnvelopeCoefficientsCountFrames)
{
    struct Case { int resolution; double rate; float attackMs, releaseMs; double attack, release; };
    // Expected values are 1 - exp(-1 / (frame rate * time in seconds)). Resolution 10 means 1024
    // points and hop 256, so at 96 kHz there are 375 frames per second. Resolution 0 runs as 8
    // points with hop 2, hence 24000 at 48 kHz.
    const Case cases[] = {
        { 12, 48000.0, 5.0f, 50.0f, 1.0 - std::exp (-1.0 / (46.875 * 0.005)), 1.0 - std::exp (-1.0 / 2.34375) },
        { 0, 48000.0, 5.0f, 50.0f, 1.0 - std::exp (-1.0 / (24000.0 * 0.005)), 1.0 - std::exp (-1.0 / (24000.0 * 0.05)) },
        { 3, 44100.0, 0.5f, 500.0f, 1.0 - std::exp (-1.0 / (22050.0 * 0.0005)), 1.0 - std::exp (-1.0 / (22050.0 * 0.5)) },
        { 10, 96000.0, 50.0f, 5.0f, 1.0 - std::exp (-1.0 / (375.0 * 0.05)), 1.0 - std::exp (-1.0 / (375.0 * 0.005)) },
    };

    for (const auto& c : cases)
    {
        EngineSettings s;
        s.vocoder.attackMs = c.attackMs;
        s.vocoder.releaseMs = c.releaseMs;
        FftVocoder v;
        v.prepare (2, 512, c.rate);
        v.update (c.resolution, 2, c.rate, s);
        EXPECT_NEAR (v.getAttackCoefficient(), c.attack, 1e-6) << c.resolution;
        EXPECT_NEAR (v.getReleaseCoefficient(), c.release, 1e-6) << c.resolution;
    }

    // Untouched settings pin the default release as well: 0.347 is 1 - exp(-1 / 2.34375), which
    // corresponds to 50 ms at 46.875 frames per second. Changing that default breaks this check.
    EngineSettings s;
    FftVocoder v;
    v.prepare (1, 512, 48000.0);
    v.update (12, 1, 48000.0, s);
    EXPECT_NEAR (v.getReleaseCoefficient(), 0.347, 0.001);
}

// With in1 silent after a loud stretch, every bin envelope falls by the release
// coefficient once per frame; with in2 silent the output is silent.
TEST (FftVocoder, SilentModulatorDecaysAtReleaseRatePerFrame)
{
    EngineSettings s;
    FftVocoder v;
    v.prepare (1, 512, kRate);
    v.update (8, 1, kRate, s);
    // Resolution 8 gives 256 points and a hop of 64, so the 1024 and 256 sample calls below both
    // end on a hop boundary.
    const int hop = v.getFrames().getHop();
    auto loud = noise (1024, 5);
    auto carrier = noise (4096, 6);
    std::vector<float> out (4096), silence (4096, 0.0f);

    v.process (0, loud.data(), carrier.data(), out.data(), 1024);
    v.process (0, silence.data(), carrier.data(), out.data(), 256);   // rings now hold only silence

    // DC, an ordinary bin and the Nyquist bin of the 256-point transform, as the two end bins are
    // the easiest to treat wrongly.
    for (int k : { 0, 17, 128 })
    {
        // Read again on each pass, because the process call below moves all bins on by one frame,
        // not just the bin being checked.
        const float before = v.getBinEnvelope (0, k);
        ASSERT_GT (before, 0.0f);
        // Exactly one hop of input triggers exactly one frame. With zero magnitude as the target,
        // one smoothing step leaves the old envelope times (1 - release).
        v.process (0, silence.data(), carrier.data(), out.data(), hop);
        EXPECT_NEAR (v.getBinEnvelope (0, k), before * (1.0f - v.getReleaseCoefficient()), 1e-6f * before) << k;
    }

    // The first call flushes the old carrier out of the ring and the overlap-add tail. Only the
    // second call's output is checked, where exact zero can be demanded.
    v.process (0, loud.data(), silence.data(), out.data(), 1024);
    v.process (0, loud.data(), silence.data(), out.data(), 1024);
    EXPECT_EQ (*std::max_element (out.begin(), out.begin() + 1024), 0.0f);
    EXPECT_EQ (*std::min_element (out.begin(), out.begin() + 1024), 0.0f);
}

TEST (FftVocoder, ResolutionClampsToEightThroughFourThousandNinetySix)
{
    // Values outside 3 to 12 must land on the nearest end, so -3 gives 8 and 20 gives 4096. The
    // hop stays a quarter of the size throughout.
    const std::pair<int, int> cases[] = { { -3, 8 }, { 0, 8 }, { 3, 8 }, { 4, 16 }, { 11, 2048 }, { 12, 4096 }, { 20, 4096 } };
    for (auto [resolution, size] : cases)
    {
        EngineSettings s;
        FftVocoder v;
        v.prepare (1, 512, kRate);
        v.update (resolution, 1, kRate, s);
        EXPECT_EQ (v.getFrames().getSize(), size) << resolution;
        EXPECT_EQ (v.getFrames().getHop(), size / 4) << resolution;
    }
}

// Attack, release and HF emphasis alone keep the audio state; a resolution change
// clears it (rings and envelopes) and resets the cached coefficients.
TEST (FftVocoder, CacheKeysResetOnlyWhatTheyOwn)
{
    EngineSettings s;
    FftVocoder v;
    v.prepare (1, 512, kRate);
    v.update (7, 1, kRate, s);
    auto a = noise (2048, 1), b = noise (2048, 2);
    std::vector<float> out (2048);
    v.process (0, a.data(), b.data(), out.data(), 2048);
    const float envelope = v.getBinEnvelope (0, 10);
    ASSERT_GT (envelope, 0.0f);

    s.vocoder.attackMs = 20.0f;
    s.vocoder.releaseMs = 200.0f;
    s.vocoder.hfEmphasisDb = 6.0f;
    // Resolution, channel count and rate are unchanged, so only the derived coefficients may move.
    // No audio runs in between, which is why the envelope can be compared for exact equality.
    v.update (7, 1, kRate, s);
    EXPECT_EQ (v.getBinEnvelope (0, 10), envelope);
    // 6 dB as a linear gain is 10^(6 / 20) = 10^0.3, about 1.995.
    EXPECT_NEAR (v.getHfLinear(), std::pow (10.0, 0.3), 1e-6);
    EXPECT_NEAR (v.getAttackCoefficient(), 1.0 - std::exp (-1.0 / (1500.0 * 0.02)), 1e-6);   // hop 32

    // The new size changes the frame rate from 1500 to 750 per second, so 20 ms must now give
    // about 0.0645 instead of 0.0328. A stale cached coefficient would smooth at the wrong speed.
    v.update (8, 1, kRate, s);
    EXPECT_EQ (v.getBinEnvelope (0, 10), 0.0f);
    // After 2048 samples of noise this slot would hold a nonzero sample if the ring had not been
    // cleared.
    EXPECT_EQ (v.getFrames().getChannel (0).ringA[5], 0.0f);
    EXPECT_NEAR (v.getAttackCoefficient(), 1.0 - std::exp (-1.0 / (750.0 * 0.02)), 1e-6);    // hop 64
    EXPECT_NEAR (v.getHfLinear(), std::pow (10.0, 0.3), 1e-6);
}

//==============================================================================
TEST (FrequencySplice, MatchesReferenceOnNoise)
{
    struct Case { double rate; SpliceSettings s; };
    // The 16 kHz row asks for a 10 kHz crossover, above half the sample rate, so the limit to
    // Nyquist is exercised together with the sweep. Rows with a nonzero last value move the
    // crossover from frame to frame.
    const Case cases[] = {
        { 48000.0, { 1000.0f, 0.0f, 0.0f, 0.0f } },
        { 48000.0, { 1000.0f, 100.0f, 40.0f, 0.0f } },
        { 44100.0, { 5000.0f, 37.0f, -100.0f, 20.0f } },
        { 16000.0, { 10000.0f, 50.0f, 100.0f, 3.3f } },
        { 96000.0, { 100.0f, 0.0f, 0.0f, 7.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, crossover " << c.s.fsCrossover);
        FrequencySplice f;
        f.prepare (2, 512, c.rate);
        f.update (2, c.rate, c.s);
        expectMatchesReference ([&] (int ch, const float* a, const float* b, float* o, int n) { f.process (ch, a, b, o, n, c.s); },
                                11, ReferenceSplice (2, c.rate, c.s.fsCrossover, c.s.fsWidth, c.s.fsTilt, c.s.fsLFORate), 2e-4f);
    }
}

TEST (FrequencySplice, CrossoverBins)
{
    // The bin is hz * 2048 / rate, truncated and kept within 1 to 1024. For example 1000 * 2048 /
    // 48000 = 42.67 gives 42, and 10 Hz at 192 kHz gives 0.11, which is raised to 1.
    struct Case { float hz; double rate; int bin; };
    const Case cases[] = {
        { 1000.0f, 48000.0, 42 },      // bins 0..41 from in1, 42..1024 from in2
        { 8000.0f, 16000.0, 1024 },    // 10 kHz limited to fs/2: every bin but Nyquist from in1
        { 24000.0f, 48000.0, 1024 },
        { 100.0f, 48000.0, 4 },
        { 100.0f, 192000.0, 1 },       // 1.07 truncates to 1
        { 10.0f, 192000.0, 1 },        // below one bin: raised to 1
        { 22050.0f, 44100.0, 1024 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FrequencySplice::crossoverBin (c.hz, c.rate), c.bin) << c.hz << " Hz at " << c.rate;
}

// The hand-off at 48 kHz, 1000 Hz (r = 42): hard at width 0, a band from bin 21 to 63 at 100 %.
TEST (FrequencySplice, HandOffBandAt48k)
{
    struct Case { float width; int lastPureIn1; int firstPureIn2; };
    // The band is centred on bin 42 and its width scales with that bin: 100 % spans 42 bins, 50 %
    // spans 21 (32 to 53), and 0 % leaves no bin between 41 and 42.
    const Case cases[] = { { 0.0f, 41, 42 }, { 100.0f, 21, 63 }, { 50.0f, 32, 53 } };

    // in1 bins all (1, -1), in2 bins all (-3, 2): the in2 weight h of each bin is readable.
    std::vector<float> a (2050), b (2050), o (2050);
    for (int k = 0; k <= 1024; ++k)
    {
        a[(size_t) (2 * k)] = 1.0f;
        a[(size_t) (2 * k + 1)] = -1.0f;
        b[(size_t) (2 * k)] = -3.0f;
        b[(size_t) (2 * k + 1)] = 2.0f;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const int r = FrequencySplice::crossoverBin (1000.0f, kRate);
        ASSERT_EQ (r, 42);
        FrequencySplice::spliceBins (a.data(), b.data(), o.data(), r, c.width, 0.0f);
        const int d = c.firstPureIn2 - c.lastPureIn1;

        for (int k = 0; k <= 1024; ++k)
        {
            // Linear ramp between the two pure regions. At width 50, bin 42 gets h = (42 - 32) /
            // 21 = 0.476, so its real part is 1 - 4h = -0.905 and its imaginary part -1 + 3h =
            // 0.429.
            const float h = k <= c.lastPureIn1 ? 0.0f : (k >= c.firstPureIn2 ? 1.0f : (float) (k - c.lastPureIn1) / (float) d);
            ASSERT_NEAR (o[(size_t) (2 * k)], 1.0f - 4.0f * h, 1e-6f) << "bin " << k;
            ASSERT_NEAR (o[(size_t) (2 * k + 1)], -1.0f + 3.0f * h, 1e-6f) << "bin " << k;
        }
    }

    // Tilt +100 silences DC, keeps bin 512 and doubles the top bin; -100 the other way.
    for (float tilt : { 100.0f, -100.0f })
    {
        // Passing the same spectrum as both inputs makes the crossover irrelevant, so the output
        // shows the tilt gain alone.
        FrequencySplice::spliceBins (a.data(), a.data(), o.data(), 42, 0.0f, tilt);
        EXPECT_NEAR (o[0], tilt > 0 ? 0.0f : 2.0f, 1e-6f);
        EXPECT_NEAR (o[2 * 512], 1.0f, 1e-6f);
        EXPECT_NEAR (o[2 * 1024], tilt > 0 ? 2.0f : 0.0f, 1e-6f);
    }

    // Crossover at Nyquist (10 kHz at 16 kHz): everything but the Nyquist bin from in1.
    FrequencySplice::spliceBins (a.data(), b.data(), o.data(), FrequencySplice::crossoverBin (8000.0f, 16000.0), 0.0f, 0.0f);
    // Bins outside the band must be taken over unchanged, so exact equality holds on both sides of
    // the last hand-off.
    EXPECT_EQ (o[2 * 1023], 1.0f);
    EXPECT_EQ (o[2 * 1024], -3.0f);
}

// fsLFORate 20 at 48 kHz advances each channel's phase by 20 x 2 pi / 93.75 per frame.
TEST (FrequencySplice, SweepPhaseAdvancesPerFrame)
{
    // The transform is fixed at 2048 points with a hop of 512, giving 93.75 frames per second and
    // a step of 1.3404 radians. Three frames reach 4.02, still below one full turn, so wrapping
    // plays no part here.
    SpliceSettings s { 1000.0f, 0.0f, 0.0f, 20.0f };
    FrequencySplice f;
    f.prepare (2, 512, kRate);
    f.update (2, kRate, s);
    auto x = noise (512 * 3, 9);
    std::vector<float> out (x.size());

    f.process (0, x.data(), x.data(), out.data(), 512 * 3, s);
    // Channel 1 runs a single frame after channel 0 ran three. A shared phase would read four
    // steps instead of one.
    f.process (1, x.data(), x.data(), out.data(), 512, s);
    EXPECT_NEAR (f.getLfoPhase (0), 3.0 * 20.0 * 2.0 * juce::MathConstants<double>::pi / 93.75, 1e-4);
    EXPECT_NEAR (f.getLfoPhase (1), 1.3404, 1e-4);

    s.fsLFORate = 0.0f;   // frozen
    // Two more frames pass at rate 0, and the phase must hold its value rather than return to
    // zero.
    f.process (1, x.data(), x.data(), out.data(), 1024, s);
    EXPECT_NEAR (f.getLfoPhase (1), 1.3404, 1e-4);

    f.update (1, kRate, s);   // channel count changed: reconfigured, phases back to 0
    EXPECT_EQ (f.getLfoPhase (0), 0.0f);
}

//==============================================================================
TEST (SpectralGate, MatchesReferenceOnNoise)
{
    struct Case { int resolution; float threshold, tilt; };
    // Threshold 0 in the last row lets all bins through, while the others mix open and closed
    // bins, with tilt of either sign.
    const Case cases[] = { { 3, 25, 0 }, { 6, 50, 100 }, { 10, 10, -60 }, { 12, 75, 30 }, { 11, 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resolution);
        const int order = std::clamp (c.resolution, 3, 12);
        SpectralGateSettings s { c.threshold, c.tilt, c.resolution };
        SpectralGate g;
        g.prepare (2, 512, kRate);
        g.update (c.resolution, 2, kRate);
        // Threshold and tilt arrive with each process call, while update only takes what decides
        // the buffer layout. The reference gets half the window size, the index of its Nyquist
        // bin.
        expectMatchesReference ([&] (int ch, const float* a, const float* b, float* o, int n) { g.process (ch, a, b, o, n, s); },
                                order, ReferenceGate { (1 << order) / 2, c.threshold, c.tilt }, 2e-4f);
    }
}

// Threshold 0 passes every bin: in1 delayed by N, within the window sum's ripple;
// a silent in2 at 25 % closes every bin.
TEST (SpectralGate, ThresholdZeroReproducesIn1DelayedAndSilentIn2Closes)
{
    for (int resolution : { 10, 12 })
    {
        const int size = 1 << resolution;
        const auto a = noise (6 * size, 21), b = noise (6 * size, 22);
        const std::vector<float> silent (a.size(), 0.0f);

        SpectralGate g;
        g.prepare (1, 512, kRate);
        g.update (resolution, 1, kRate);
        std::vector<float> out (a.size());
        g.process (0, a.data(), b.data(), out.data(), (int) a.size(), SpectralGateSettings { 0.0f, 0.0f, resolution });

        float worst = 0.0f;
        // The first window of output is the latency and has no input to match, so comparison
        // starts at size and looks back by the same amount.
        for (size_t i = (size_t) size; i < a.size(); ++i)
            worst = std::max (worst, std::abs (out[i] - a[i - (size_t) size]));
        EXPECT_LT (worst, 0.5f * 4.0f / (float) size) << resolution;   // |in1| <= 0.5, ripple ~ 4 / N

        // Changing the channel count at the same resolution makes the gate start afresh. The check
        // below covers the output from its first sample, so any tail from the previous run would
        // fail it.
        g.update (resolution, 2, kRate);
        g.process (0, a.data(), silent.data(), out.data(), (int) a.size(), SpectralGateSettings { 25.0f, 0.0f, resolution });
        EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f);
        EXPECT_EQ (*std::min_element (out.begin(), out.end()), 0.0f);
    }
}

//==============================================================================
TEST (PhaseSwap, MatchesReferenceOnNoiseWithEitherKernel)
{
    struct Case { int resolution; float amount, tilt; };
    const Case cases[] = { { 3, 100, 0 }, { 5, 50, 0 }, { 9, 30, 100 }, { 12, 100, -40 }, { 12, 0, 0 } };

    // Both kernels must meet the same reference and tolerance, so a change to one of them cannot
    // drift away from the other unnoticed.
    for (auto kernel : { PhaseSwap::Kernel::plain, PhaseSwap::Kernel::avx2 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "resolution " << c.resolution << " kernel " << (int) kernel);
            const int order = std::clamp (c.resolution, 3, 12);
            PhaseSwapSettings s { c.amount, c.tilt, c.resolution };
            PhaseSwap p;
            p.prepare (2, 512, kRate);
            p.setKernel (kernel);
            p.update (c.resolution, 2, kRate);
            expectMatchesReference ([&] (int ch, const float* a, const float* b, float* o, int n) { p.process (ch, a, b, o, n, s); },
                                    order, ReferencePhaseSwap { (1 << order) / 2, c.amount, c.tilt }, 5e-4f);
        }
    }
}

// The branch-free approximations against the library functions, over the whole circle
// and at the awkward points (axes, zero, the negative real axis).
TEST (PhaseSwap, ApproximationsMatchLibraryFunctions)
{
    for (int i = 0; i < 20000; ++i)
    {
        // Covers -4 pi to 4 pi with both ends included, since i / 19999 reaches 1 at the last
        // step. This also tests the range reduction for angles beyond one turn.
        const double angle = -4.0 * juce::MathConstants<double>::pi + 8.0 * juce::MathConstants<double>::pi * i / 19999.0;
        float s, c;
        PhaseSwap::sinCosApprox ((float) angle, s, c);
        // The library is given the same rounded float. Near 4 pi rounding alone can shift the
        // angle by about 4.8e-7, more than the tolerance, so comparing with the double angle would
        // fail for the wrong reason.
        ASSERT_NEAR (s, std::sin ((float) angle), 3e-7f) << angle;
        ASSERT_NEAR (c, std::cos ((float) angle), 3e-7f) << angle;

        // The angle depends only on the ratio of y to x. At radius 1e-20 the squares drop below
        // the normal float range, so a method relying on x * x + y * y would lose accuracy there.
        for (float radius : { 1e-20f, 1.0f, 3e5f })
        {
            const float x = radius * (float) std::cos (angle), y = radius * (float) std::sin (angle);
            ASSERT_NEAR (PhaseSwap::atan2Approx (y, x), std::atan2 (y, x), 6e-7f) << x << ", " << y;
        }
    }

    // Pairs are in (y, x) order, as atan2 takes them: { 0, -1 } is the negative real axis, where
    // the result must be +pi.
    const std::pair<float, float> points[] = { { 0, 1 }, { 1, 0 }, { 0, -1 }, { -1, 0 }, { 2, 2 }, { -3, 3 }, { 0.5f, -0.5f } };
    for (auto [y, x] : points)
        EXPECT_NEAR (PhaseSwap::atan2Approx (y, x), std::atan2 (y, x), 4e-7f) << y << ", " << x;
    EXPECT_EQ (PhaseSwap::atan2Approx (0.0f, 0.0f), 0.0f);
    // The library returns pi for (0, -0), so this point cannot be compared with it as above; the
    // approximation has to give 0 for either sign of zero.
    EXPECT_EQ (PhaseSwap::atan2Approx (0.0f, -0.0f), 0.0f);
}

// Amount 0 gives in1 delayed by N; identical inputs ("1 > 1") give the input back at any amount.
TEST (PhaseSwap, IdentityCases)
{
    struct Case { float amount, tilt; bool sameInputs; };
    const Case cases[] = { { 0.0f, 0.0f, false }, { 0.0f, -100.0f, false }, { 100.0f, 0.0f, true }, { 37.0f, 80.0f, true } };
    const int resolution = 11, size = 2048;

    for (const auto& c : cases)
    {
        const auto a = noise (6 * size, 31), other = noise (6 * size, 32);
        // Both branches are named vectors, so b is bound to one of them without a copy, and with
        // sameInputs the mode receives the very same buffer twice.
        const auto& b = c.sameInputs ? a : other;
        PhaseSwap p;
        p.prepare (1, 512, kRate);
        p.update (resolution, 1, kRate);
        std::vector<float> out (a.size());
        p.process (0, a.data(), b.data(), out.data(), (int) a.size(), PhaseSwapSettings { c.amount, c.tilt, resolution });

        float worst = 0.0f;
        for (size_t i = (size_t) size; i < a.size(); ++i)
            worst = std::max (worst, std::abs (out[i] - a[i - (size_t) size]));
        // Phase handling must add nothing visible beyond the window ripple: 0.5 * 4 / 2048 is
        // about 0.00098.
        EXPECT_LT (worst, 0.5f * 4.0f / (float) size) << c.amount << " " << c.tilt;
    }
}

//==============================================================================
TEST (BinInterleave, MatchesReferenceOnNoise)
{
    struct Case { int resolution; int chunk; float tilt; };
    // Chunk sizes and tilts vary together with the window, including a single-bin chunk in the
    // smallest and largest transforms.
    const Case cases[] = { { 3, 1, 0 }, { 7, 2, 50 }, { 10, 8, -100 }, { 12, 4, 100 }, { 12, 1, 13 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resolution);
        const int order = std::clamp (c.resolution, 3, 12);
        BinInterleaveSettings s { c.chunk, c.tilt, c.resolution };
        BinInterleave bi;
        bi.prepare (2, 512, kRate);
        bi.update (c.resolution, 2, kRate);
        expectMatchesReference ([&] (int ch, const float* a, const float* b, float* o, int n) { bi.process (ch, a, b, o, n, s); },
                                order, ReferenceInterleave { (1 << order) / 2, c.chunk, c.tilt }, 2e-4f);
    }
}

TEST (BinInterleave, GroupsAlternateAndTiltMovesThem)
{
    // Here n is the index of the top bin, not the window size, so k runs from 0 to n inclusive.
    const int n = 1024;
    for (int chunk : { 1, 2, 4, 8 })
        for (int k = 0; k <= n; ++k)
            ASSERT_EQ (BinInterleave::takesIn2 (k, n, chunk, 0.0f), (k / chunk) % 2 == 1) << chunk << " " << k;

    // Tilt +100: x > 0.5 (top quarter) all in2, x <= -0.5 (bottom quarter) all in1;
    // -100 mirrors it: x < -0.5 all in2, x >= 0.5 all in1.
    for (int k = 0; k <= n; ++k)
    {
        // Maps the bins to -1 at DC and +1 at the top. The comparisons are strict on the in2 side
        // only: at k = 256 for tilt +100 and k = 768 for -100 the tie goes to in1.
        const double x = 2.0 * k / n - 1.0;
        if (x > 0.5)
        {
            ASSERT_TRUE (BinInterleave::takesIn2 (k, n, 8, 100.0f)) << k;
        }
        if (x <= -0.5)
        {
            ASSERT_FALSE (BinInterleave::takesIn2 (k, n, 8, 100.0f)) << k;
        }
        if (x < -0.5)
        {
            ASSERT_TRUE (BinInterleave::takesIn2 (k, n, 8, -100.0f)) << k;
        }
        if (x >= 0.5)
        {
            ASSERT_FALSE (BinInterleave::takesIn2 (k, n, 8, -100.0f)) << k;
        }
    }

    EXPECT_EQ (BinInterleave::takesIn2 (9, n, 0, 0.0f), true);     // chunk clamped to 1
    // Without the clamp 9 / 64 would be group 0 and give in1; with 8 it is group 1, so true proves
    // the limit.
    EXPECT_EQ (BinInterleave::takesIn2 (9, n, 64, 0.0f), true);    // chunk clamped to 8
    EXPECT_EQ (BinInterleave::takesIn2 (700, n, 1, 400.0f), BinInterleave::takesIn2 (700, n, 1, 100.0f));
}

//==============================================================================
TEST (SpectralModes, SteadyStateBlocksAllocateNothing)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting unavailable";

    EngineSettings s;
    FftVocoder v;
    FrequencySplice f;
    SpectralGate g;
    PhaseSwap p;
    BinInterleave bi;
    v.prepare (2, 512, kRate);
    f.prepare (2, 512, kRate);
    g.prepare (2, 512, kRate);
    p.prepare (2, 512, kRate);
    bi.prepare (2, 512, kRate);
    v.update (12, 2, kRate, s);
    f.update (2, kRate, s.splice);
    g.update (12, 2, kRate);
    p.update (12, 2, kRate);
    bi.update (12, 2, kRate);
    auto a = noise (512, 1), b = noise (512, 2);
    std::vector<float> out (512);

    // Counting starts only after buffers, modes and the first updates are set up, because those
    // are allowed to allocate.
    ScopedAllocationCounter counter;
    // Twenty blocks of 512 make 10240 samples per channel, ten hops at 4096 points, so the count
    // includes real transform frames and not just ring writes.
    for (int block = 0; block < 20; ++block)
    {
        s.vocoder.attackMs = 1.0f + (float) block;   // coefficient refresh is allocation-free too
        v.update (12, 2, kRate, s);
        f.update (2, kRate, s.splice);
        g.update (12, 2, kRate);
        p.update (12, 2, kRate);
        bi.update (12, 2, kRate);

        for (int ch = 0; ch < 2; ++ch)
        {
            v.process (ch, a.data(), b.data(), out.data(), 512);
            f.process (ch, a.data(), b.data(), out.data(), 512, s.splice);
            g.process (ch, a.data(), b.data(), out.data(), 512, s.spectralGate);
            p.process (ch, a.data(), b.data(), out.data(), 512, s.phaseSwap);
            bi.process (ch, a.data(), b.data(), out.data(), 512, s.binInterleave);
        }
    }
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
// Through the processor: with "1 > 1" every spectral mode passes an impulse on Audio 1
// through unchanged in shape, so the output peak sits at the wet path's delay, which
// must be the latency the processor reports.
TEST (SpectralModes, ReportedLatencyIsTheDelayOfAnImpulse)
{
    // Latency equals the clamped window size, so resolution 0 in mode 1 gives 8. Mode 3 ignores
    // the resolution and stays at 2048.
    struct Case { int mode; int resolution; int latency; };
    const Case cases[] = {
        { 1, 0, 8 }, { 1, 7, 128 }, { 1, 12, 4096 },
        { 3, 0, 2048 }, { 3, 12, 2048 },
        { 4, 3, 8 }, { 4, 9, 512 }, { 4, 12, 4096 },
        { 5, 5, 32 }, { 5, 11, 2048 },
        { 6, 4, 16 }, { 6, 12, 4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << kModeTable[c.mode].name << " resolution " << c.resolution);
        ASSERT_EQ (latencyForAlgorithm (kModeTable[c.mode].algorithm, c.resolution), c.latency);

        ProcessorRig rig (48000.0, 256);
        rig.set ("mode", (float) c.mode);
        rig.set ("resolution", (float) c.resolution);
        rig.set ("direction", 2.0f);
        rig.set ("morph", 50.0f);
        rig.set ("fxHiCut", 20000.0f);
        rig.set ("fxLowCut", 20.0f);
        // At threshold 0 the gate passes all bins, so the impulse survives in that mode too.
        rig.set ("sgThreshold", 0.0f);
        rig.prepare();

        // The odd offset 77 keeps the impulse off the hop grid for all window sizes. Silence of
        // three of the largest windows on either side leaves room for the delayed peak and any
        // stray output.
        const int at = 3 * 4096 + 77;
        juce::AudioBuffer<float> main (2, at + 3 * 4096), side (2, main.getNumSamples());
        main.clear();
        side.clear();
        main.setSample (0, at, 0.5f);
        main.setSample (1, at, 0.5f);

        const auto out = rig.render (main, side);
        // Finds the first sample of greatest magnitude, as only a strictly larger one replaces it.
        int peak = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, peak)))
                peak = i;

        EXPECT_EQ (rig.processor.getLatencySamples(), c.latency);
        EXPECT_EQ (peak - at, c.latency);

        // An impulse, not a smear: nothing else within 1 % of the peak.
        const float height = std::abs (out.getSample (0, peak));
        // Without a minimum height the 1 % comparison below would have nothing meaningful to
        // measure against.
        EXPECT_GT (height, 1e-3f);
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (i != peak)
            {
                ASSERT_LT (std::abs (out.getSample (0, i)), 0.01f * height) << i;
            }
    }
}

// The same signal in host blocks of 64, 128, 512 and 1000 samples gives the same output.
TEST (SpectralModes, OutputDoesNotDependOnTheHostBlockSize)
{
    for (int mode : { 1, 3, 4, 5, 6 })
    {
        SCOPED_TRACE (kModeTable[mode].name);
        const auto main = makeNoise (2, 20000, 41), side = makeNoise (2, 20000, 42);
        juce::AudioBuffer<float> reference;

        // The sizes relate differently to the 128-sample hop of a 512-point window: equal to it,
        // half of it, a whole window, and 1000, which is no multiple. The first one becomes the
        // reference.
        for (int block : { 128, 64, 512, 1000 })
        {
            // A new rig for each size keeps state from one run out of the next. It is built for
            // 1024 samples, enough for the largest block.
            ProcessorRig rig (48000.0, 1024);
            rig.set ("mode", (float) mode);
            rig.set ("resolution", 9.0f);
            rig.set ("morph", 50.0f);
            rig.prepare();
            auto out = rig.render (main, side, block);
            ASSERT_TRUE (allFinite (out));

            // The buffer starts without channels, which marks that no reference has been stored
            // yet. Later runs must match it bit for bit, not just closely.
            if (reference.getNumChannels() == 0)
                reference = out;
            else
                EXPECT_EQ (maxAbsDifference (out, reference), 0.0f) << "block " << block;
        }
        // Silent renders would also be identical, so the reference has to contain sound.
        EXPECT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.01f);
    }
}
