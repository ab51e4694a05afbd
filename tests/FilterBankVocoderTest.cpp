// The filter-bank vocoders: band design against a double-precision derivation, the HF
// gain ramp, every band loop against the literal reference at several band counts (one
// channel and channel pairs, outputs and envelopes), the two AVX2 loops against each
// other and the plain one call by call, block-size independence, the cache keys and what each one resets, state shared by
// Classic and Distorted, allocation-free blocks, and bounded output at the extremes.

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"
#include "engine/spectral/FilterBankReference.h"
#include "engine/spectral/FilterBankVocoder.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace TS;
using namespace TS::test;

namespace
{
using Kernel = FilterBankVocoder::Kernel;

// Defaults give 5 ms attack, 50 ms release, a flat HF response and half drive. Fields outside the
// vocoder group keep their EngineSettings defaults, so a test varies only what it passes here.
EngineSettings vocoderSettings (float attackMs = 5.0f, float releaseMs = 50.0f, float hfDb = 0.0f, float drive = 0.5f)
{
    EngineSettings s;
    s.vocoder.attackMs = attackMs;
    s.vocoder.releaseMs = releaseMs;
    s.vocoder.hfEmphasisDb = hfDb;
    s.vocoder.drive = drive;
    return s;
}

enum class Mode { classic, distorted };

// Runs one channel through either implementation in the given block sizes.
template <typename Vocoder>
std::vector<float> render (Vocoder& v, Mode mode, int ch, const juce::AudioBuffer<float>& mod,
                           const juce::AudioBuffer<float>& car, const std::vector<int>& blocks,
                           const EngineSettings& s, int offset = 0)
{
    // The output length is the sum of the block sizes, so { 64, 64 } and { 128 } give vectors of
    // equal size that can be compared directly.
    int total = 0;
    for (int b : blocks)
        total += b;

    std::vector<float> out ((size_t) total);
    int pos = 0;

    for (int b : blocks)
    {
        // The offset moves only the reading position, while the output always starts at index 0. A
        // second call with offset 512 therefore carries on the signal where a first 512-sample
        // call ended, and the vocoder's own state carries on with it.
        const float* m = mod.getReadPointer (ch, offset + pos);
        const float* c = car.getReadPointer (ch, offset + pos);

        // Only Distorted takes the settings with each block. Classic works from what update() was
        // given, so callers must have configured the vocoder before rendering.
        if (mode == Mode::classic)
            v.processClassic (ch, m, c, out.data() + pos, b);
        else
            v.processDistorted (ch, m, c, out.data() + pos, b, s);

        pos += b;
    }

    return out;
}

float maxDiff (const std::vector<float>& a, const std::vector<float>& b)
{
    // Only the common prefix is compared, and an empty vector gives 0. Callers must make the
    // lengths agree themselves, which they do by using block lists with equal sums.
    float d = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

float peak (const std::vector<float>& a)
{
    // An empty vector yields 0, the same as pure silence.
    float p = 0.0f;
    for (float x : a)
        p = std::max (p, std::abs (x));
    return p;
}

bool kernelAvailable (Kernel k)
{
    // Asks a throwaway vocoder for the kernel and reads back which one became active. A differing
    // answer means the request was not honoured, and a test would then be exercising another loop.
    FilterBankVocoder v;
    v.setKernel (k);
    return v.getActiveKernel() == k;
}

struct DenormalGuard
{
    // Holds the JUCE guard as a member, so flush-to-zero lasts as long as a DenormalGuard does and
    // the previous floating-point mode returns when it is destroyed. Tests must therefore give it
    // a name; an unnamed temporary would end at once.
    juce::ScopedNoDenormals noDenormals;
};
} // namespace

// ---------------------------------------------------------------------------------------
// Band layout

TEST (FilterBankDesign, BandEdgesAndCoefficientsMatchADoublePrecisionDerivation)
{
    struct Case { int bands; double rate; int index; };

    for (auto c : { Case { 1, 48000.0, 0 },     Case { 2, 48000.0, 0 },     Case { 2, 48000.0, 1 },
                    Case { 8, 44100.0, 3 },     Case { 37, 96000.0, 36 },   Case { 128, 22050.0, 64 },
                    Case { 1024, 44100.0, 0 },  Case { 1024, 44100.0, 1 },  Case { 1024, 44100.0, 1023 },
                    Case { 1024, 48000.0, 511 }, Case { 1024, 192000.0, 900 } })
    {
        SCOPED_TRACE (testing::Message() << c.bands << " bands, " << c.rate << " Hz, band " << c.index);

        // Band edges are spaced evenly in log frequency from 20 Hz to Nyquist. At 48 kHz the ratio
        // is 24000 / 20 = 1200, so two bands meet at 20 * sqrt(1200), about 692.8 Hz, and the
        // lower band centres on sqrt(20 * 692.8), about 117.7 Hz.
        const double base = c.rate * 0.5 / 20.0;
        const double lo = 20.0 * std::pow (base, (double) c.index / c.bands);
        const double hi = 20.0 * std::pow (base, (double) (c.index + 1) / c.bands);
        const double fc = std::sqrt (lo * hi);
        const double w0 = 2.0 * juce::MathConstants<double>::pi * fc / c.rate;
        // The width is floored at 1 Hz before dividing, so Q cannot exceed the centre frequency in
        // hertz. Without the floor, the 0.14 Hz band at the bottom of a 1024-band bank would get a
        // Q of about 146 instead of about 20.
        const double q = fc / std::max (1.0, hi - lo);
        const double alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;

        const auto edges = filterBankBandEdges (c.index, c.bands, (float) c.rate);
        // The tolerance is relative because the tested edges run from 20 Hz to 48 kHz, where one
        // absolute limit would be too loose at the bottom or too tight at the top.
        EXPECT_NEAR (edges.lo, lo, lo * 2e-5);
        EXPECT_NEAR (edges.hi, hi, hi * 2e-5);

        FilterBankVocoder v;
        v.prepare (2, 512, c.rate);
        v.update (c.bands, 2, c.rate, vocoderSettings());
        const auto& band = v.getBand (c.index);

        // This is the band-pass form whose gain at the centre is Q: b0 equals Q * alpha / a0, and
        // the response at fc is b0 * a0 / alpha. Multiplying by invQ brings the peak back to 1.
        const double b0 = std::sin (w0) / 2.0 / a0;
        EXPECT_NEAR (band.b0, b0, b0 * 1e-3);
        EXPECT_EQ (band.b1, 0.0f);
        // Exact equality is intended. With b1 zero and b2 the exact negative of b0, the numerator
        // collapses to b0 * (x[n] - x[n-2]), so a loop can take one input difference and a single
        // coefficient.
        EXPECT_EQ (band.b2, -band.b0);
        EXPECT_NEAR (band.a1, -2.0 * std::cos (w0) / a0, 1e-5);
        EXPECT_NEAR (band.a2, (1.0 - alpha) / a0, 1e-5);
        EXPECT_NEAR (band.invQ, 1.0 / q, 1e-3 / q);
    }
}

TEST (FilterBankDesign, SingleBandSpansTwentyHertzToNyquistAndNarrowBandsFloorTheirWidth)
{
    // Index 0 of one band puts the exponents at 0 and 1. The lower edge is then exactly 20 Hz,
    // while the upper one goes through a single-precision power and needs the small tolerance.
    const auto whole = filterBankBandEdges (0, 1, 48000.0f);
    EXPECT_FLOAT_EQ (whole.lo, 20.0f);
    EXPECT_NEAR (whole.hi, 24000.0f, 0.05f);

    // At 44.1 kHz and 1024 bands the lowest band is about 0.14 Hz wide: Q equals fc.
    const auto low = filterBankBandEdges (0, 1024, 44100.0f);
    // Confirms that the 1 Hz floor is in play; with a wider band the next check would not measure
    // it. With the floor active Q is fc / 1, here about 20.07.
    ASSERT_LT (low.hi - low.lo, 1.0f);
    EXPECT_NEAR (1.0f / designFilterBankBand (low, 44100.0f).invQ, std::sqrt (low.lo * low.hi), 1e-3f);

    // Adjacent bands share their edge, so the bank tiles the whole range.
    for (int i = 0; i + 1 < 37; ++i)
        EXPECT_EQ (filterBankBandEdges (i, 37, 48000.0f).hi, filterBankBandEdges (i + 1, 37, 48000.0f).lo);
}

TEST (FilterBankDesign, BandCountIsClampedToOneThrough1024)
{
    struct Case { int requested; int used; };

    for (auto c : { Case { -5, 1 }, Case { 0, 1 }, Case { 1, 1 }, Case { 37, 37 }, Case { 1024, 1024 }, Case { 4096, 1024 } })
    {
        // A fresh vocoder per case means the reported count comes from this request alone and not
        // from a layout set by an earlier one.
        FilterBankVocoder v;
        v.prepare (1, 64, 48000.0);
        v.update (c.requested, 1, 48000.0, vocoderSettings());
        EXPECT_EQ (v.getNumBands(), c.used) << c.requested;
    }
}

TEST (FilterBankDesign, HfGainRampsLinearlyFromOneToTheEmphasis)
{
    // The expected gain is 1 + (G - 1) * index / (bands - 1), linear in amplitude and not in
    // decibels. For 5 bands at +6 dB, G is about 1.995, so band 2 gets 1 + 0.995 * 0.5, about
    // 1.498; a ramp in decibels would give 1.413. A single band has no ramp and stays at 1.
    struct Case { int bands; float db; int index; float expected; };
    const float up12 = std::pow (10.0f, 12.0f / 20.0f);   // about 3.98
    const float down12 = std::pow (10.0f, -12.0f / 20.0f); // about 0.251
    const float up6 = std::pow (10.0f, 6.0f / 20.0f);

    for (auto c : { Case { 1, 12.0f, 0, 1.0f },        Case { 2, 12.0f, 0, 1.0f },      Case { 2, 12.0f, 1, up12 },
                    Case { 1024, 12.0f, 0, 1.0f },     Case { 1024, 12.0f, 1023, up12 }, Case { 1024, -12.0f, 1023, down12 },
                    Case { 5, 6.0f, 2, (up6 - 1.0f) * 0.5f + 1.0f }, Case { 1024, 0.0f, 700, 1.0f },
                    Case { 3, -12.0f, 1, (down12 - 1.0f) * 0.5f + 1.0f } })
    {
        FilterBankVocoder v;
        v.prepare (2, 64, 48000.0);
        v.update (c.bands, 2, 48000.0, vocoderSettings (5.0f, 50.0f, c.db));
        EXPECT_NEAR (v.getBand (c.index).hfGain, c.expected, 1e-5f) << c.bands << " bands, " << c.db << " dB, band " << c.index;
    }

    // Checks the local constants against literal values, so a slip in the decibel conversion above
    // cannot hide by shifting the expectations with it.
    EXPECT_NEAR (up12, 3.98107f, 1e-4f);
    EXPECT_NEAR (down12, 0.251189f, 1e-5f);
}

// ---------------------------------------------------------------------------------------
// Band loops against the reference

struct KernelCase
{
    Kernel kernel;
    // Serves both the skip message and the generated test name, so it must hold only characters
    // GoogleTest allows there: letters, digits and underscores.
    const char* name;
};

// Each TEST_P on this fixture runs once per kernel listed in the instantiation below, with
// GetParam() naming the kernel to force.
class FilterBankKernels : public testing::TestWithParam<KernelCase>
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() keeps the test body from running. Otherwise the body would run
        // whichever kernel was active instead and report the result under the wrong name.
        if (! kernelAvailable (GetParam().kernel))
            GTEST_SKIP() << GetParam().name << " is not available on this CPU";
    }
};

TEST_P (FilterBankKernels, MatchTheReferenceAtEveryBandCountInBothModes)
{
    DenormalGuard guard;
    constexpr int length = 1500;
    const auto mod = makeNoise (2, length, 11, 0.3f);
    const auto car = makeNoise (2, length, 12, 0.3f);
    // The sizes add up to the 1500 samples the reference renders in one go, and must keep doing so
    // because maxDiff() looks only at the common prefix. The last block is longer than the 512
    // passed to prepare(), so that case is covered too.
    const std::vector<int> blocks { 300, 1, 511, 64, 624 };

    // Input gain keeps Distorted out of saturation, where a comparison would show nothing.
    struct Case { int bands; EngineSettings s; float gain; };
    // An AVX2 register holds eight floats, so 1, 3 and 37 bands leave the last one partly filled
    // while 8, 16, 24 and 1024 fill theirs exactly. Attack, release, emphasis and drive vary along
    // with the counts.
    const std::vector<Case> cases { { 1, vocoderSettings(), 1.0f },
                                    { 3, vocoderSettings (0.5f, 5.0f, 12.0f, 1.0f), 1.0f },
                                    { 8, vocoderSettings (50.0f, 500.0f, -12.0f, 0.0f), 1.0f },
                                    { 16, vocoderSettings (2.0f, 80.0f, 6.0f, 0.4f), 1.0f },
                                    { 24, vocoderSettings(), 1.0f },
                                    { 37, vocoderSettings (1.0f, 20.0f, 3.5f, 0.25f), 1.0f },
                                    { 1024, vocoderSettings (5.0f, 50.0f, 12.0f, 0.0f), 0.05f },
                                    { 1024, vocoderSettings (0.5f, 500.0f, -12.0f, 0.2f), 0.05f } };

    for (const auto& c : cases)
        for (auto mode : { Mode::classic, Mode::distorted })
        {
            SCOPED_TRACE (testing::Message() << c.bands << " bands, " << (mode == Mode::classic ? "Classic" : "Distorted"));

            FilterBankVocoder fast;
            fast.setKernel (GetParam().kernel);
            fast.prepare (2, 512, 48000.0);
            fast.update (c.bands, 2, 48000.0, c.s);

            FilterBankReference ref;
            ref.prepare (2);
            ref.update (c.bands, 2, 48000.0, c.s);

            // applyGain() works in place, so each case scales its own copies; scaling the shared
            // noise would compound the gains from case to case.
            juce::AudioBuffer<float> m (mod), k (car);
            m.applyGain (c.gain);
            k.applyGain (c.gain);

            for (int ch = 0; ch < 2; ++ch)
            {
                // The reference takes the signal as one block and the kernel takes it in uneven
                // ones, so an error in carrying state across a block boundary shows up here as
                // well.
                const auto expected = render (ref, mode, ch, m, k, { length }, c.s);
                const auto actual = render (fast, mode, ch, m, k, blocks, c.s);
                // Meaningful only where the output is neither silent nor saturated.
                ASSERT_GT (peak (expected), 1e-5f);
                if (mode == Mode::distorted)
                {
                    ASSERT_LT (peak (expected), 0.999f);
                }

                // The limit follows the signal level: a peak of 0.05 allows a difference of 5e-6.
                // A fixed limit would grow meaningless for the quiet cases.
                EXPECT_LE (maxDiff (actual, expected), 1e-4f * peak (expected)) << "channel " << ch;
            }
        }
}

TEST_P (FilterBankKernels, TwoBlocksOf64EqualOneOf128AndAnySplitEqualsTheWhole)
{
    DenormalGuard guard;
    const auto mod = makeNoise (1, 700, 21);
    const auto car = makeNoise (1, 700, 22);
    const auto s = vocoderSettings (3.0f, 40.0f, 4.0f, 0.8f);

    // Both lists must have the same sum, because the vectors are compared with == and a length
    // mismatch counts as a failure. For example, 37 + 37 + 54 = 128 and 255 + 2 + 257 + 186 = 700.
    struct Case { std::vector<int> whole, split; };

    for (int bands : { 1, 37, 1024 })
        for (auto mode : { Mode::classic, Mode::distorted })
            for (const auto& c : { Case { { 128 }, { 64, 64 } }, Case { { 128 }, { 1, 127 } },
                                   Case { { 128 }, { 37, 37, 54 } }, Case { { 700 }, { 255, 2, 257, 186 } } })
            {
                // Builds a new vocoder per run, so both runs start from zero state and differ only
                // in where the blocks end.
                auto run = [&] (const std::vector<int>& blocks)
                {
                    FilterBankVocoder v;
                    v.setKernel (GetParam().kernel);
                    v.prepare (1, 700, 48000.0);
                    v.update (bands, 1, 48000.0, s);
                    return render (v, mode, 0, mod, car, blocks, s);
                };

                // Exact equality holds the kernel to the same arithmetic for a sample wherever it
                // falls in a block. A separate tail loop that rounded differently would fail here
                // even with an inaudible error.
                EXPECT_EQ (run (c.whole), run (c.split)) << bands << " bands, first block " << c.split.front();
            }
}

TEST_P (FilterBankKernels, ChannelPairsMatchTheReferenceInOutputAndEveryEnvelope)
{
    DenormalGuard guard;
    constexpr int length = 2200;
    const auto mod = makeNoise (2, length, 51, 0.3f);
    const auto car = makeNoise (2, length, 52, 0.3f);
    // Uneven blocks, one longer than a kernel call, so calls end at odd sample counts.
    const std::vector<int> blocks { 300, 1, 511, 3, 700, 64, 621 };
    const auto s = vocoderSettings (2.0f, 80.0f, 6.0f, 0.4f);

    // Input gains keep Distorted out of saturation and clear of silence.
    struct Case { int bands; float gain; };
    for (const auto [bands, gain] : { Case { 1, 1.0f }, Case { 8, 0.5f }, Case { 37, 0.2f }, Case { 256, 0.05f },
                                      Case { 1024, 0.02f } })
        for (auto mode : { Mode::classic, Mode::distorted })
        {
            SCOPED_TRACE (testing::Message() << bands << " bands, " << (mode == Mode::classic ? "Classic" : "Distorted"));

            FilterBankVocoder fast;
            fast.setKernel (GetParam().kernel);
            fast.prepare (2, 1024, 48000.0);
            fast.update (bands, 2, 48000.0, s);

            FilterBankReference ref;
            ref.prepare (2);
            ref.update (bands, 2, 48000.0, s);

            juce::AudioBuffer<float> m (mod), k (car), expected (2, length), actual (2, length);
            m.applyGain (gain);
            k.applyGain (gain);

            // The reference handles one channel at a time over the full length, and the vocoder
            // under test then handles both together. Any leak between the channels of a pair
            // therefore appears as a mismatch.
            for (int ch = 0; ch < 2; ++ch)
                mode == Mode::classic
                    ? ref.processClassic (ch, m.getReadPointer (ch), k.getReadPointer (ch), expected.getWritePointer (ch), length)
                    : ref.processDistorted (ch, m.getReadPointer (ch), k.getReadPointer (ch), expected.getWritePointer (ch), length, s);

            int pos = 0;
            for (int b : blocks)
            {
                // The pair call names the first channel, 0, and takes two pointers per signal for
                // channels 0 and 1. The pointers are rebuilt for each block because they must
                // advance with pos.
                const float* in1[] { m.getReadPointer (0, pos), m.getReadPointer (1, pos) };
                const float* in2[] { k.getReadPointer (0, pos), k.getReadPointer (1, pos) };
                float* out[] { actual.getWritePointer (0, pos), actual.getWritePointer (1, pos) };
                mode == Mode::classic ? fast.processClassicPair (0, in1, in2, out, b)
                                      : fast.processDistortedPair (0, in1, in2, out, b, s);
                pos += b;
            }
            // The blocks must cover the whole buffer. A new AudioBuffer's contents are undefined,
            // so a short list would leave a tail of arbitrary values to be compared below.
            ASSERT_EQ (pos, length);

            for (int ch = 0; ch < 2; ++ch)
            {
                const std::vector<float> e (expected.getReadPointer (ch), expected.getReadPointer (ch) + length);
                const std::vector<float> a (actual.getReadPointer (ch), actual.getReadPointer (ch) + length);
                ASSERT_GT (peak (e), 1e-5f);
                if (mode == Mode::distorted)
                {
                    ASSERT_LT (peak (e), 0.999f);
                }
                EXPECT_LE (maxDiff (a, e), 1e-4f * peak (e)) << "channel " << ch;

                // Every band's envelope against its own size: the narrowest bands' near-unit
                // poles turn the rounding differences of the two filter forms into about 1e-3.
                float worst = 0.0f;
                int worstBand = 0;
                for (int band = 0; band < bands; ++band)
                {
                    const float want = ref.getEnvelope (ch, band);
                    // The error is relative to this band's own envelope, so a quiet band is not
                    // hidden by a loud one: 0.002008 against 0.002 counts as 4e-3 and passes the
                    // 5e-3 limit. The 1e-12 floor avoids dividing by zero when the reference
                    // envelope is 0.
                    const float err = std::abs (fast.getEnvelope (ch, band) - want) / std::max (want, 1e-12f);
                    // Keeping only the worst band gives one message per channel instead of up to
                    // 1024, and that message still says where to look.
                    if (err > worst)
                    {
                        worst = err;
                        worstBand = band;
                    }
                }
                EXPECT_LE (worst, 5e-3f) << "channel " << ch << ", band " << worstBand;
            }
        }
}

// The prefix is empty, so the tests are named FilterBankKernels.<test>/Scalar and so on, with the
// suffix taken from KernelCase::name.
INSTANTIATE_TEST_SUITE_P (, FilterBankKernels,
                          testing::Values (KernelCase { Kernel::scalar, "Scalar" },
                                           KernelCase { Kernel::avx2Intrinsics, "Avx2Intrinsics" },
                                           KernelCase { Kernel::avx2, "Avx2" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------------
// The kernels call by call

namespace
{
float bitsToFloat (std::uint32_t bits)
{
    // Copying the bytes is the well-defined way to reinterpret them; reading an integer through a
    // float pointer would break the aliasing rules.
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

/** One kernel call's inputs and outputs, with random filter and envelope state in real
    bands, for running the same call through each kernel. */
struct KernelCall
{
    KernelCall (int numBands, int numSamples, bool distorted, unsigned seed)
    {
        // Equal constructor arguments replay the same random sequence, so several calls built with
        // one seed hold identical data and can differ afterwards only through the kernel that ran.
        // Changing the order of the draws below changes the data for all of them alike.
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        // Lanes beyond numBands keep zero coefficients and zero gain, so the padding in the last
        // vector adds nothing to the sums.
        std::memset (coefficients.get(), 0, sizeof (FilterBankCoefficientLanes));
        for (int i = 0; i < numBands; ++i)
        {
            // Real band designs keep the filters stable, so the random starting state rings down
            // instead of growing during the call.
            const auto band = designFilterBankBand (filterBankBandEdges (i, numBands, 48000.0f), 48000.0f);
            coefficients->b0[i] = band.b0;
            coefficients->a1[i] = band.a1;
            coefficients->a2[i] = band.a2;
            // The factor adds a small tilt from band to band, from 1 at band 0 to 2.023 at band
            // 1023. The Classic gain is the same value times invQ, so both modes run the same loop
            // and differ only in the gain row chosen below.
            coefficients->distortedGain[i] = band.b0 * band.b0 * (1.0f + 0.001f * (float) i);
            coefficients->classicGain[i] = coefficients->distortedGain[i] * band.invQ;
        }

        const float attack = 0.01f, release = 0.0005f;
        std::uint32_t ab, rb;
        std::memcpy (&ab, &attack, sizeof ab);
        std::memcpy (&rb, &release, sizeof rb);
        for (int l = 0; l < kFilterBankLaneWidth; ++l)
        {
            // ANDing with this pattern clears the sign bit, which gives the absolute value. Read
            // as a float it is a NaN, so it is fit only for bitwise use and never for arithmetic.
            envelope->absMask[l] = bitsToFloat (0x7fffffffu);
            // Storing attack XOR release allows a branch-free choice: (mask & (a ^ r)) ^ r gives
            // the attack where the compare mask is all ones and the release where it is zero. It
            // works on bit patterns, which is why the floats were copied to integers first.
            envelope->attackXorRelease[l] = bitsToFloat (ab ^ rb);
            envelope->release[l] = release;
        }

        for (auto& st : states)
        {
            // Clears padding bytes and unused lanes too. The test later compares whole state
            // structs with memcmp, which would otherwise trip over bytes no kernel wrote.
            std::memset (&st, 0, sizeof st);
            for (int i = 0; i < numBands; ++i)
            {
                st.carrierY1[i] = 50.0f * uniform (random);
                st.carrierY2[i] = 50.0f * uniform (random);
                st.modulatorY1[i] = 50.0f * uniform (random);
                st.modulatorY2[i] = 50.0f * uniform (random);
                // Shifts the uniform value from -1..1 to 0..60, because an envelope built from
                // absolute values is not negative. The filter states above may take either sign.
                st.envelope[i] = 30.0f * (1.0f + uniform (random));
            }
        }

        // Fills one value per sample in each row; the rest stay at zero from the array
        // initialiser. numSamples must not exceed kFilterBankChunk, the longest call the rows are
        // sized for.
        for (auto& row : deltas)
            for (int n = 0; n < numSamples; ++n)
                row.v[n] = 0.5f * uniform (random);

        // The arguments only borrow pointers into buffers this object owns. The vectors must not
        // be resized after this point, and the object must outlive the kernel call.
        args.coefficients = coefficients.get();
        args.gain = distorted ? coefficients->distortedGain : coefficients->classicGain;
        args.envelope = envelope.get();
        args.attackCoef = attack;
        args.releaseCoef = release;
        // Rounds the band count up to whole vectors. With a lane width of 8, 1 band becomes 8
        // lanes, 37 become 40 and 1024 stay 1024.
        args.numLanes = (numBands + kFilterBankLaneWidth - 1) / kFilterBankLaneWidth * kFilterBankLaneWidth;
        args.numSamples = numSamples;
        for (int c = 0; c < 2; ++c)
        {
            args.state[c] = &states[(size_t) c];
            // The four rows alternate: 0 and 2 are the carriers of channels 0 and 1, while 1 and 3
            // are their modulators.
            args.carrierDelta[c] = deltas[(size_t) (2 * c)].data();
            args.modulatorDelta[c] = deltas[(size_t) (2 * c + 1)].data();
            args.partialSums[c] = partialSums[(size_t) c].data();
            args.sum[c] = sums[(size_t) c].data();
        }
    }

    // The kernels' rows are 32-byte aligned.
    struct alignas (32) Row
    {
        // Sized for a full vector per sample, although the delta and sum rows use one float per
        // sample. Since Row is over-aligned, std::vector relies on C++17 aligned allocation to
        // place it correctly.
        float v[kFilterBankChunk * kFilterBankLaneWidth] {};
        float* data() noexcept { return v; }
        float* begin() noexcept { return v; }
    };

    std::unique_ptr<FilterBankCoefficientLanes> coefficients = std::make_unique<FilterBankCoefficientLanes>();
    std::unique_ptr<FilterBankEnvelopeConstants> envelope = std::make_unique<FilterBankEnvelopeConstants>();
    std::vector<FilterBankStateLanes> states = std::vector<FilterBankStateLanes> (2);
    std::vector<Row> deltas = std::vector<Row> (4);
    std::vector<Row> partialSums = std::vector<Row> (2);
    std::vector<Row> sums = std::vector<Row> (2);
    FilterBankPairArgs args;
};

/** Largest difference of a and b relative to the largest magnitude in b. */
float relativeDiff (const float* a, const float* b, int n)
{
    // The divisor starts at 1e-30, so an all-zero b does not divide by zero. Small elements are
    // judged against the largest one: an error of 0.1 beside a peak of 50 counts as 2e-3.
    float d = 0.0f, m = 1e-30f;
    for (int i = 0; i < n; ++i)
    {
        d = std::max (d, std::abs (a[i] - b[i]));
        m = std::max (m, std::abs (b[i]));
    }
    return d / m;
}
} // namespace

TEST (FilterBankKernelCalls, Avx2LoopsGiveIdenticalBitsAndMatchThePlainLoopInSumsAndState)
{
    // The kernels are called directly below, without the vocoder's selection in between, so
    // running on without AVX2 and FMA would hit illegal instructions.
    if (! filterBankAvx2Supported())
        GTEST_SKIP() << "AVX2/FMA is not available on this CPU";

    DenormalGuard guard;
    using KernelFn = void (*) (const FilterBankPairArgs&) noexcept;

    for (int bands : { 1, 8, 16, 37, 1024 })
        for (int n : { 1, 2, 3, 64, 127, kFilterBankChunk })
            for (bool distorted : { false, true })
            {
                SCOPED_TRACE (testing::Message() << bands << " bands, " << n << " samples" << (distorted ? ", Distorted" : ""));
                // The three calls share the seed and so start out identical, while each pair of
                // band count and sample count gets its own: 37 bands and 64 samples use 37064.
                const unsigned seed = (unsigned) (bands * 1000 + n);
                KernelCall plain (bands, n, distorted, seed), intrinsics (bands, n, distorted, seed),
                    scheduled (bands, n, distorted, seed);

                const std::pair<KernelCall*, KernelFn> runs[] { { &plain, filterBankPairScalar },
                                                                 { &intrinsics, filterBankPairAvx2 },
                                                                 { &scheduled, filterBankPairAvx2Scheduled } };
                for (const auto& [call, kernel] : runs)
                    kernel (call->args);

                for (int c = 0; c < 2; ++c)
                {
                    const auto& p = plain.states[(size_t) c];
                    const auto& v = intrinsics.states[(size_t) c];
                    const auto& h = scheduled.states[(size_t) c];
                    const int lanes = plain.args.numLanes;

                    // The hand-scheduled loop runs the intrinsics loop's instructions.
                    EXPECT_EQ (std::memcmp (scheduled.sums[(size_t) c].data(), intrinsics.sums[(size_t) c].data(),
                                            sizeof (float) * (size_t) n), 0) << "sums, channel " << c;
                    // Covers the complete state of the channel, including the padded lanes, and is
                    // stricter than comparing floats because it also tells +0 from -0.
                    EXPECT_EQ (std::memcmp (&h, &v, sizeof h), 0) << "state, channel " << c;

                    // The plain loop rounds the products the vector loops fuse; from a random
                    // start the lowest bands' near-unit poles let that grow to about 1e-3 over
                    // a whole call, while a wrong lane, channel or sample is off by far more.
                    EXPECT_LE (relativeDiff (v.envelope, p.envelope, lanes), 5e-3f) << "envelopes, channel " << c;
                    EXPECT_LE (relativeDiff (v.carrierY1, p.carrierY1, lanes), 5e-3f) << "carrier, channel " << c;
                    EXPECT_LE (relativeDiff (v.carrierY2, p.carrierY2, lanes), 5e-3f) << "carrier, channel " << c;
                    EXPECT_LE (relativeDiff (v.modulatorY1, p.modulatorY1, lanes), 5e-3f) << "modulator, channel " << c;
                    EXPECT_LE (relativeDiff (v.modulatorY2, p.modulatorY2, lanes), 5e-3f) << "modulator, channel " << c;
                    EXPECT_LE (relativeDiff (intrinsics.sums[(size_t) c].data(), plain.sums[(size_t) c].data(), n), 5e-3f)
                        << "sums, channel " << c;
                }
            }
}

TEST (FilterBankVocoder, Avx2IsChosenAutomaticallyWhereTheCpuHasIt)
{
    FilterBankVocoder v;
    // No setKernel() or prepare() comes first, so this reads the choice made at construction.
    EXPECT_EQ (v.getActiveKernel(), filterBankAvx2Supported() ? Kernel::avx2 : Kernel::scalar);
}

TEST (FilterBankVocoder, OutputMayAliasEitherInput)
{
    DenormalGuard guard;
    const auto mod = makeNoise (1, 400, 31);
    const auto car = makeNoise (1, 400, 32);
    const auto s = vocoderSettings();

    auto fresh = [&]
    {
        auto v = std::make_unique<FilterBankVocoder>();
        v->prepare (1, 400, 48000.0);
        v->update (37, 1, 48000.0, s);
        return v;
    };

    // The temporary unique_ptr lives until the end of the full expression, so the dereferenced
    // vocoder is valid throughout render().
    const auto expected = render (*fresh(), Mode::classic, 0, mod, car, { 400 }, s);

    for (bool aliasModulator : { true, false })
    {
        // The call overwrites one of its inputs, so each pass needs copies to leave the shared
        // noise intact for the next.
        juce::AudioBuffer<float> m (mod), c (car);
        auto v = fresh();
        // The output shares memory with one input. The exact match below holds only if input
        // samples, including any needed later as filter history, are read before the output
        // replaces them.
        float* io = aliasModulator ? m.getWritePointer (0) : c.getWritePointer (0);
        v->processClassic (0, m.getReadPointer (0), c.getReadPointer (0), io, 400);
        EXPECT_EQ (std::vector<float> (io, io + 400), expected) << (aliasModulator ? "in1" : "in2");
    }
}

// ---------------------------------------------------------------------------------------
// Cache keys, resets and shared state

TEST (FilterBankVocoder, LayoutChangesResetAllStateButEnvelopeAndEmphasisChangesKeepIt)
{
    DenormalGuard guard;
    const auto mod = makeNoise (2, 1024, 41);
    const auto car = makeNoise (2, 1024, 42);
    const auto before = vocoderSettings (5.0f, 50.0f, 0.0f);

    struct Case
    {
        const char* what;
        int bands, channels;
        double rate;
        EngineSettings after;
        bool resets;
    };

    // The starting layout is 32 bands, two channels and 48 kHz. Each row changes one thing, except
    // the last, which repeats the same settings to show that a redundant update leaves the state
    // alone.
    for (const auto& c : { Case { "band count", 64, 2, 48000.0, before, true },
                           Case { "channel count", 32, 1, 48000.0, before, true },
                           Case { "sample rate", 32, 2, 44100.0, before, true },
                           Case { "attack", 32, 2, 48000.0, vocoderSettings (20.0f, 50.0f, 0.0f), false },
                           Case { "release", 32, 2, 48000.0, vocoderSettings (5.0f, 300.0f, 0.0f), false },
                           Case { "HF emphasis", 32, 2, 48000.0, vocoderSettings (5.0f, 50.0f, 9.0f), false },
                           Case { "nothing", 32, 2, 48000.0, before, false } })
    {
        SCOPED_TRACE (c.what);

        FilterBankVocoder v;
        v.prepare (2, 512, 48000.0);
        v.update (32, 2, 48000.0, before);
        FilterBankReference ref;
        ref.prepare (2);
        ref.update (32, 2, 48000.0, before);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The output is discarded; the point is to leave non-zero filter and envelope state in
            // both implementations before the settings change.
            render (v, Mode::classic, ch, mod, car, { 512 }, before);
            render (ref, Mode::classic, ch, mod, car, { 512 }, before);
        }

        v.update (c.bands, c.channels, c.rate, c.after);
        ref.update (c.bands, c.channels, c.rate, c.after);

        FilterBankVocoder fresh;
        // The comparison with this instance is bit for bit, so both must run the same kernel;
        // different loops round differently.
        fresh.setKernel (v.getActiveKernel());
        fresh.prepare (2, 512, c.rate);
        fresh.update (c.bands, c.channels, c.rate, c.after);

        // All three renders use samples 512 to 1023. The first and third continue from the
        // warm-up, while the second knows only the new settings and starts from zero.
        const auto next = render (v, Mode::classic, 0, mod, car, { 512 }, c.after, 512);
        const auto fromZero = render (fresh, Mode::classic, 0, mod, car, { 512 }, c.after, 512);
        const auto expected = render (ref, Mode::classic, 0, mod, car, { 512 }, c.after, 512);

        if (c.resets)
        {
            EXPECT_EQ (next, fromZero);
        }
        else
        {
            // Kept state must make a visible difference from a zero start. Without this check, an
            // update that wrongly reset both implementations would still pass the comparison with
            // the reference.
            EXPECT_GT (maxDiff (next, fromZero), 1e-3f);
        }

        // The limit is an absolute 2e-5 up to a peak of 1 and scales with the peak above that.
        EXPECT_LE (maxDiff (next, expected), 2e-5f * std::max (1.0f, peak (expected)));
    }
}

TEST (FilterBankVocoder, EnvelopeCoefficientsFollowTheTimes)
{
    FilterBankVocoder v;
    v.prepare (1, 64, 48000.0);

    struct Case { float attackMs, releaseMs; };
    for (auto c : { Case { 5.0f, 50.0f }, Case { 0.5f, 5.0f }, Case { 50.0f, 500.0f } })
    {
        // The same vocoder serves all three cases, so each update has to notice the changed times
        // and recompute.
        v.update (8, 1, 48000.0, vocoderSettings (c.attackMs, c.releaseMs));
        // There are 48 samples per millisecond, so 5 ms is 240 samples and the coefficient is 1 -
        // exp(-1/240), about 0.00416. A one-pole follower with it covers about 63% of a step in
        // the attack time.
        EXPECT_NEAR (v.getAttackCoefficient(), 1.0 - std::exp (-1.0 / (48.0 * c.attackMs)), 1e-6);
        EXPECT_NEAR (v.getReleaseCoefficient(), 1.0 - std::exp (-1.0 / (48.0 * c.releaseMs)), 1e-6);
    }

    // A new rate forgets the cached times, so the same times give new coefficients.
    v.update (8, 1, 96000.0, vocoderSettings (50.0f, 500.0f));
    // Now 50 ms is 4800 samples, giving about 0.000208. A stale 48 kHz coefficient would be about
    // 0.000417, far outside the 1e-6 tolerance.
    EXPECT_NEAR (v.getAttackCoefficient(), 1.0 - std::exp (-1.0 / (96.0 * 50.0)), 1e-6);
}

TEST (FilterBankVocoder, ClassicAndDistortedShareOneStatePerChannel)
{
    DenormalGuard guard;
    const auto mod = makeNoise (2, 1024, 51);
    const auto car = makeNoise (2, 1024, 52);
    const auto s = vocoderSettings (5.0f, 50.0f, 0.0f, 0.6f);

    for (int bands : { 3, 1024 })
    {
        SCOPED_TRACE (testing::Message() << bands << " bands");

        FilterBankVocoder v;
        v.prepare (2, 512, 48000.0);
        v.update (bands, 2, 48000.0, s);
        FilterBankReference ref;
        ref.prepare (2);
        ref.update (bands, 2, 48000.0, s);

        // Classic first, then Distorted carries on from the same filters and envelopes.
        for (int ch = 0; ch < 2; ++ch)
        {
            render (v, Mode::classic, ch, mod, car, { 512 }, s);
            render (ref, Mode::classic, ch, mod, car, { 512 }, s);
        }

        // The highest band must have an envelope by now; otherwise the switch to Distorted would
        // have no state there to inherit.
        const float envelopeBefore = v.getEnvelope (0, bands - 1);
        EXPECT_GT (envelopeBefore, 0.0f);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto switched = render (v, Mode::distorted, ch, mod, car, { 512 }, s, 512);
            const auto expected = render (ref, Mode::distorted, ch, mod, car, { 512 }, s, 512);
            EXPECT_LE (maxDiff (switched, expected), 1e-4f * peak (expected));

            FilterBankVocoder fresh;
            fresh.prepare (2, 512, 48000.0);
            fresh.update (bands, 2, 48000.0, s);
            // A zero-state vocoder given the same samples must sound different, which shows that
            // the switched one really used what Classic left behind.
            EXPECT_GT (maxDiff (switched, render (fresh, Mode::distorted, ch, mod, car, { 512 }, s, 512)), 1e-3f);
        }
    }
}

TEST (FilterBankVocoder, ChannelsKeepSeparateState)
{
    DenormalGuard guard;
    const auto mod = makeNoise (2, 512, 61);
    const auto car = makeNoise (2, 512, 62);
    const auto s = vocoderSettings();

    FilterBankVocoder both, onlyRight;
    for (auto* v : { &both, &onlyRight })
    {
        v->prepare (2, 512, 48000.0);
        v->update (37, 2, 48000.0, s);
    }

    // Only one instance processes channel 0. Channel 1 must still come out bit-identical, which
    // fails if the channels share any filter or envelope state.
    render (both, Mode::classic, 0, mod, car, { 512 }, s);
    EXPECT_EQ (render (both, Mode::classic, 1, mod, car, { 512 }, s),
               render (onlyRight, Mode::classic, 1, mod, car, { 512 }, s));
}

// ---------------------------------------------------------------------------------------
// Real-time behaviour and extremes

TEST (FilterBankVocoder, BlocksAndReconfigurationsAllocateNothing)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is unavailable in this build";

    DenormalGuard guard;
    const auto mod = makeNoise (2, 512, 71);
    const auto car = makeNoise (2, 512, 72);
    std::vector<float> out (512);

    FilterBankVocoder v;
    v.prepare (2, 512, 48000.0);

    // Counting starts after the buffers exist and prepare() has run, since setup may allocate.
    // From here on, even building the settings inside the loop has to stay off the heap.
    ScopedAllocationCounter counter;
    // Repeats the largest layout, shrinks to one band and grows again to 512, so storage that is
    // freed or resized with the band count would be caught.
    for (int bands : { 1024, 1024, 37, 1, 512 })
        for (float hf : { 0.0f, 6.0f })
        {
            const auto blockSettings = vocoderSettings (5.0f, 50.0f, hf);
            v.update (bands, 2, 48000.0, blockSettings);
            for (int ch = 0; ch < 2; ++ch)
            {
                v.processClassic (ch, mod.getReadPointer (ch), car.getReadPointer (ch), out.data(), 512);
                v.processDistorted (ch, mod.getReadPointer (ch), car.getReadPointer (ch), out.data(), 512, blockSettings);
            }
        }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (FilterBankVocoder, OutputStaysFiniteAndBoundedAtExtremeSettings)
{
    DenormalGuard guard;
    constexpr int length = 4096;

    juce::AudioBuffer<float> loud (1, length), square (1, length), silence (1, length);
    const auto noise = makeNoise (1, length, 81, 1.0f);
    loud.copyFrom (0, 0, noise, 0, 0, length);
    // The sign flips every 24 samples, a period of 48 samples, which is 1 kHz at 48 kHz and
    // proportionally lower or higher at other rates.
    for (int i = 0; i < length; ++i)
        square.setSample (0, i, (i / 24) % 2 == 0 ? 1.0f : -1.0f);
    silence.clear();

    struct Case { const char* what; int bands; double rate; EngineSettings s; };

    for (const auto& c : { Case { "fastest envelopes, +12 dB", 1024, 48000.0, vocoderSettings (0.5f, 5.0f, 12.0f, 1.0f) },
                           Case { "slowest envelopes, -12 dB", 1024, 48000.0, vocoderSettings (50.0f, 500.0f, -12.0f, 0.0f) },
                           Case { "one band", 1, 48000.0, vocoderSettings (0.5f, 5.0f, 12.0f, 1.0f) },
                           Case { "1024 bands at 22.05 kHz", 1024, 22050.0, vocoderSettings (0.5f, 5.0f, 12.0f, 1.0f) },
                           Case { "1024 bands at 192 kHz", 1024, 192000.0, vocoderSettings (0.5f, 500.0f, 12.0f, 1.0f) } })
        for (const auto* carrier : { &loud, &square })
            for (const auto* modulator : { &loud, &square, &silence })
            {
                SCOPED_TRACE (testing::Message() << c.what);

                FilterBankVocoder v;
                v.prepare (1, length, c.rate);
                v.update (c.bands, 1, c.rate, c.s);

                const auto classic = render (v, Mode::classic, 0, *modulator, *carrier, { length }, c.s);
                // Runs on the same vocoder right after Classic, so Distorted starts from filters
                // and envelopes already driven by the extreme input.
                const auto distorted = render (v, Mode::distorted, 0, *modulator, *carrier, { length }, c.s);

                for (size_t i = 0; i < classic.size(); ++i)
                {
                    // Distorted needs no such check of its own: a NaN fails the <= 1 comparison
                    // below, and so does an infinity.
                    ASSERT_TRUE (std::isfinite (classic[i]));
                    ASSERT_LT (std::abs (classic[i]), 2000.0f);
                    // tanh reaches 1.0f in single precision beyond |x| of about 9.
                    ASSERT_LE (std::abs (distorted[i]), 1.0f);
                }

                if (modulator == &silence)
                {
                    // Exact zero is expected because the envelopes start at zero in a new vocoder
                    // and a silent modulator never raises them, so the carrier is multiplied by
                    // zero throughout.
                    EXPECT_EQ (peak (classic), 0.0f);
                }
            }
}

TEST (FilterBankVocoder, SilentModulatorLetsTheOutputDecayAtTheReleaseRate)
{
    DenormalGuard guard;
    const auto car = makeNoise (1, 48000, 91);
    auto mod = makeNoise (1, 48000, 92);
    mod.clear (0, 4800, 48000 - 4800); // 100 ms of modulator, then silence

    const auto s = vocoderSettings (5.0f, 50.0f);
    FilterBankVocoder v;
    v.prepare (1, 512, 48000.0);
    v.update (64, 1, 48000.0, s);
    const auto out = render (v, Mode::classic, 0, mod, car, { 48000 }, s);

    // Takes a half-open range of sample positions; at 48 kHz, 4800 samples are 100 ms.
    auto peakIn = [&] (int from, int to)
    { return peak (std::vector<float> (out.begin() + from, out.begin() + to)); };

    // Measures the second half of the modulated stretch, 50 to 100 ms, when the 5 ms attack has
    // long settled. It also proves there is a level to decay from.
    EXPECT_GT (peakIn (2400, 4800), 0.01f);
    // The window covers 400 to 500 ms after the modulator stops. Eight release times leave
    // exp(-8), about 3.4e-4, of the envelope, well under the 1e-2 allowed even though the carrier
    // plays on.
    EXPECT_LT (peakIn (4800 + 19200, 4800 + 24000), peakIn (2400, 4800) * 1e-2f); // 400 ms later: 8 release times
}

TEST (FilterBankVocoder, SilenceBeforeTheFirstUpdateAndOnUnpreparedChannels)
{
    const auto mod = makeNoise (3, 256, 95);
    const auto car = makeNoise (3, 256, 96);
    const auto s = vocoderSettings();

    FilterBankVocoder unprepared;
    EXPECT_EQ (peak (render (unprepared, Mode::classic, 0, mod, car, { 256 }, s)), 0.0f);

    FilterBankVocoder v;
    v.prepare (2, 256, 48000.0);
    // Asks for three channels after preparing only two. Channel 2 therefore has no prepared state
    // and must render silence rather than touch memory beyond it.
    v.update (16, 3, 48000.0, s);
    EXPECT_EQ (peak (render (v, Mode::distorted, 2, mod, car, { 256 }, s)), 0.0f);
    // The control case: channel 1 was prepared, so the larger request must not have silenced it.
    EXPECT_GT (peak (render (v, Mode::distorted, 1, mod, car, { 256 }, s)), 0.0f);
}
