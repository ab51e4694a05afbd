/*
 * Checks a granular audio effect in several ways: against a slow per-sample model written here,
 * against figures and random draws worked out from the seed, and through properties such as
 * bounds, repeatability and allocation. The model and the effect start from the same seed and must
 * draw random numbers in the same order, so their grains can be compared one for one. Most tests
 * prepare a fresh effect, push whole signals through it in chosen chunk sizes, then inspect either
 * the output or the grain slots left behind. Preparing is what resets state between runs, while
 * successive renders on one object carry on from where the last one stopped.
 */
#include "support/AllocationCounter.h"
#include "support/BlockRender.h"
#include "support/TestSignals.h"
#include "engine/granular/Cloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace TS;

namespace
{
// Has to equal the seed the effect starts from after prepare. With any other value the model and
// the expected draws would pick different sources, rates and delays, and the comparisons would
// fail.
constexpr juce::int64 kCloudSeed = 1856074213;

// The case tables pass these by position: size in milliseconds, density in percent, bias from -100
// to 100, pitch in semitones, spread in percent. Values are stored unclamped, so a test can hand
// over out-of-range settings on purpose.
CloudSettings cloud (float size = 100.0f, float density = 50.0f, float bias = 0.0f, float pitch = 0.0f, float spread = 20.0f)
{
    CloudSettings s;
    s.granSize = size;
    s.granDensity = density;
    s.granBias = bias;
    s.granPitch = pitch;
    s.granSpread = spread;
    return s;
}

// The algorithm written out sample by sample, straight from its description: ring indices
// taken modulo L, every grain visited in slot order for every sample.
struct CloudReference
{
    struct Grain
    {
        bool active = false, fromIn2 = false;
        // Age counts samples sounded so far; the slot is released when it reaches length.
        int age = 0, length = 16;
        // Delay is the distance behind the write position in samples, and may be fractional. The
        // three osc values hold a running cosine that shapes the window without calling cos per
        // sample.
        double rate = 1, delay = 2, oscCoef = 2, oscCurrent = 1, oscPrevious = 1;
    };

    // The ring holds one second plus one block plus 8 spare samples, for example 512 + 48000 + 8 =
    // 48520 at 48 kHz. One second covers the worst case: up to 500 ms of spread on top of the 500
    // ms that a 500 ms grain at double speed has to catch up.
    CloudReference (int channels, int maxBlock, double sampleRate)
        : L (maxBlock + (int) std::ceil (sampleRate * 1000.0 / 1000.0) + 8),
          h1 ((size_t) channels, std::vector<float> ((size_t) L, 0.0f)),
          h2 ((size_t) channels, std::vector<float> ((size_t) L, 0.0f))
    {
    }

    // Figures are worked out once per call, so the settings hold for the whole signal. History,
    // grains, counter and generator persist between calls.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& in1, const juce::AudioBuffer<float>& in2,
                                     int outChannels, double fs, const CloudSettings& s)
    {
        const int numSamples = in1.getNumSamples();
        juce::AudioBuffer<float> out (outChannels, numSamples);
        out.clear();
        // Output channels past this count keep the zeros from the clear above.
        const int C = std::min ({ outChannels, (int) h1.size(), 8 });

        // Grain length in samples, for example 100 ms at 48 kHz gives 4800. At very low rates the
        // 16-sample floor applies: 20 ms at 500 Hz is 10 samples and becomes 16.
        int G = (int) std::lround (juce::jlimit (20.0, 500.0, (double) s.granSize) * fs / 1000);
        if (G < 16)
            G = 16;
        // Density is the average number of overlapping grains, from 1 at 0 % to 8 at 100 %. At 50
        // % it is the square root of 8, about 2.83, so 4800-sample grains start every 1697.06
        // samples.
        const double dens = std::pow (8.0, juce::jlimit (0.0, 1.0, s.granDensity / 100.0));
        const double I = std::max (G / dens, 1.0);
        // Gain falls with the square root of half the overlap, and the inner max stops it rising
        // above 1. Overlap 8 gives 0.5; overlap 1 or 2 gives 1.
        const float norm = (float) (1 / std::sqrt (std::max (dens * 0.5, 1.0)));
        const double spreadSamples = juce::jlimit (0.0, 1.0, s.granSpread / 100.0) * 500 * fs / 1000;
        // Chance of reading in1: bias -100 gives 1, 0 gives 0.5, and 100 gives 0.
        const double p1 = juce::jlimit (0.0, 1.0, 0.5 - juce::jlimit (-100.0, 100.0, (double) s.granBias) / 200);
        const double semis = juce::jlimit (0.0, 12.0, (double) s.granPitch);

        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < C; ++c)
            {
                // A source with fewer channels repeats its last one, so mono feeds every rendered
                // channel. Each source needs at least one channel, or the index would be -1.
                h1[(size_t) c][(size_t) writeIndex] = in1.getSample (std::min (c, in1.getNumChannels() - 1), i);
                h2[(size_t) c][(size_t) writeIndex] = in2.getSample (std::min (c, in2.getNumChannels() - 1), i);
            }

            // Counting comes before the test, and at most one grain starts per sample.
            spawnCounter += 1;
            if (spawnCounter >= I)
            {
                // The remainder is kept so that fractional intervals do not drift. The cap matters
                // only for the huge starting value: it leaves the counter at the interval, so the
                // next sample spawns as well and leaves 1.
                spawnCounter = std::min (I, spawnCounter - I);

                // The lowest free slot is taken. If all slots are busy the spawn is dropped and
                // nothing is drawn from the generator, so later grains keep their place in the
                // sequence.
                for (auto& g : grains)
                {
                    if (g.active)
                        continue;

                    g.active = true;
                    // Draw order is source, rate, delay, and must not change. nextFloat stays
                    // below 1, so a chance of 1 can never choose in2, while a chance of 0 always
                    // does.
                    g.fromIn2 = p1 <= random.nextFloat();
                    g.age = 0;
                    g.length = G;
                    // Uniform in semitones, not in ratio: 12 semitones gives rates from 0.5 up to
                    // 2.
                    g.rate = std::pow (2.0, (2 * (double) random.nextFloat() - 1) * semis / 12);
                    const double r = random.nextDouble();
                    // A fast grain closes in on the write position, so it starts (rate - 1) * G
                    // further back and ends no closer than 2 samples. A slow grain falls behind,
                    // so the upper limit leaves room for that growth inside the ring. At rate 2
                    // and G = 24000 the delay starts at 24002 or more and shrinks by 1 per sample.
                    g.delay = std::min (L - (g.rate < 1 ? (1 - g.rate) * G : 0) - 4,
                                        (g.rate > 1 ? (g.rate - 1) * G : 0) + 2 + r * spreadSamples);
                    // Seeds the recurrence with the cosine one step before zero, equal to one step
                    // after it, and with cos 0 = 1. The window therefore opens at exactly 0.
                    g.oscPrevious = std::cos (2 * juce::MathConstants<double>::pi / G);
                    g.oscCurrent = 1;
                    g.oscCoef = 2 * std::cos (2 * juce::MathConstants<double>::pi / G);
                    break;
                }
            }

            for (auto& g : grains)
            {
                if (! g.active)
                    continue;

                const double e = g.oscCurrent;
                // Uses cos((n+1)w) = 2 cos(w) cos(nw) - cos((n-1)w). The old value has to be saved
                // in e first, since both the window and the next step need it.
                g.oscCurrent = e * g.oscCoef - g.oscPrevious;
                g.oscPrevious = e;
                const double window = 0.5 - 0.5 * e;
                // The whole part picks the newer of two neighbouring samples and the fraction
                // blends towards the one before it. A delay of 2.25 takes 0.75 of the sample 2
                // back and 0.25 of the sample 3 back.
                const int H = (int) g.delay;
                const double f = g.delay - H;
                // Adding L first keeps the operand of % from going negative when the read position
                // lies before the start of the ring.
                const int a = (L + writeIndex - H) % L;
                const int b = (L + writeIndex - H - 1) % L;
                auto& hist = g.fromIn2 ? h2 : h1;

                for (int c = 0; c < C; ++c)
                    out.getWritePointer (c)[i] += ((1 - f) * hist[(size_t) c][(size_t) a] + f * hist[(size_t) c][(size_t) b]) * window;

                g.age += 1;
                // Rate 1 holds the delay still; rate 2 shortens it by 1 per sample and rate 0.5
                // lengthens it by 0.5.
                g.delay += 1 - g.rate;
                if (g.age >= g.length)
                    g.active = false;
            }

            // Applied once to the finished sum of all grains, which keeps the output within -1 to
            // 1 however loud the input is.
            for (int c = 0; c < C; ++c)
                out.setSample (c, i, std::tanh (out.getSample (c, i) * norm));

            writeIndex = (writeIndex + 1) % L;
        }

        return out;
    }

    int L;
    std::vector<std::vector<float>> h1, h2;
    int writeIndex = 0;
    // Far above any interval, so a grain starts on the very first sample.
    double spawnCounter = 1e9;
    Grain grains[24];
    juce::Random random { kCloudSeed };
};

// Runs the real algorithm over the whole signal in chunks that cycle through `chunks`.
juce::AudioBuffer<float> renderCloud (Cloud& cl, const juce::AudioBuffer<float>& in1, const juce::AudioBuffer<float>& in2,
                                      int outChannels, double fs, const CloudSettings& s, const std::vector<int>& chunks)
{
    return test::renderInBlocks (cl, in1, in2, outChannels, fs, s, chunks);
}

juce::AudioBuffer<float> constant (int channels, int numSamples, float value)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, numSamples);
    return b;
}

// Compares bytes instead of values, so even a 0.0 against a -0.0 counts as a difference.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Against the sample-by-sample reference: settings x format x channel layout x chunking.

struct CloudReferenceCase
{
    const char* name;
    CloudSettings settings;
    double sampleRate;
    int maxBlock;
    // The prepared channel count is kept apart from the channel counts of the buffers so that
    // mismatched layouts can be tested.
    int prepared, in1Channels, in2Channels, outChannels;
    // Block lengths, used in rotation; every one stays within maxBlock.
    std::vector<int> chunks;
    double seconds;
};

// GoogleTest finds this through argument-dependent lookup, so it has to live in the namespace of
// the type. Failures then show the case name instead of raw bytes.
void PrintTo (const CloudReferenceCase& c, std::ostream* os) { *os << c.name; }

class CloudMatchesReference : public ::testing::TestWithParam<CloudReferenceCase> {};

TEST_P (CloudMatchesReference, SameOutput)
{
    const auto& p = GetParam();
    const int numSamples = (int) (p.sampleRate * p.seconds);
    // The two sources are deliberately unlike each other, so a grain reading the wrong one shows
    // up as a large difference.
    const auto in1 = test::makeNoise (p.in1Channels, numSamples, 12, 0.7f);
    const auto in2 = test::makeSine (p.in2Channels, numSamples, 330.0, p.sampleRate, 0.6f);

    Cloud cl;
    cl.prepare (p.prepared, p.maxBlock, p.sampleRate);
    // The effect renders at most eight channels, so the model gets no more than that.
    CloudReference ref (std::min (p.prepared, 8), p.maxBlock, p.sampleRate);
    ASSERT_EQ (cl.getHistoryLength(), ref.L);

    const auto got = renderCloud (cl, in1, in2, p.outChannels, p.sampleRate, p.settings, p.chunks);
    // The model takes the signal in one call while the effect gets it in chunks, so agreement also
    // shows that the chunking has no audible influence.
    const auto want = ref.render (in1, in2, p.outChannels, p.sampleRate, p.settings);

    EXPECT_LE (test::maxAbsDifference (got, want), 1.0e-6f) << p.name;
    // Guards against a pass in which both sides are merely silent.
    EXPECT_GT (got.getMagnitude (0, numSamples), 0.05f) << p.name;
}

// Each entry lists name, settings, rate, maximum block, channels prepared, in1, in2 and out, then
// chunks and seconds. The runs last several grain lengths, so slots are reused.
INSTANTIATE_TEST_SUITE_P (Cloud, CloudMatchesReference, ::testing::Values (
    CloudReferenceCase { "defaults", cloud(), 48000.0, 512, 2, 2, 2, 2, { 512 }, 3.0 },
    CloudReferenceCase { "heaviest", cloud (100, 100, 0, 12, 20), 48000.0, 512, 2, 2, 2, 2, { 512, 1, 77, 300 }, 2.0 },
    CloudReferenceCase { "longest reach", cloud (500, 100, 0, 12, 100), 48000.0, 512, 2, 2, 2, 2, { 512 }, 4.0 },
    CloudReferenceCase { "longest reach, blocks of one", cloud (500, 100, 30, 12, 100), 44100.0, 1, 2, 2, 2, 2, { 1 }, 3.0 },
    CloudReferenceCase { "short grains, in2 only", cloud (20, 0, 100, 5, 60), 96000.0, 480, 2, 2, 2, 2, { 480, 13 }, 1.5 },
    CloudReferenceCase { "in1 only, end to end", cloud (250, 0, -100, 0, 0), 22050.0, 64, 2, 2, 2, 2, { 64, 64, 5 }, 3.0 },
    CloudReferenceCase { "mono everything", cloud (80, 70, 10, 7.5f, 50), 48000.0, 128, 1, 1, 1, 1, { 128, 3 }, 2.0 },
    CloudReferenceCase { "mono inputs, stereo out", cloud (60, 40, -20, 3, 30), 48000.0, 512, 2, 1, 1, 2, { 500 }, 2.0 },
    CloudReferenceCase { "stereo prepared, mono out", cloud (60, 40, -20, 3, 30), 48000.0, 512, 2, 2, 2, 1, { 512 }, 2.0 },
    CloudReferenceCase { "grain raised to 16 samples", cloud (20, 100, 0, 12, 100), 500.0, 16, 2, 2, 2, 2, { 16, 5 }, 20.0 },
    CloudReferenceCase { "ten channels, eight rendered", cloud (100, 100, 0, 12, 50), 48000.0, 256, 10, 10, 1, 10, { 256 }, 1.0 }));

// ---------------------------------------------------------------------------------------------
// Figures and draws that follow from the seed.

struct CloudFigureCase
{
    double sampleRate;
    CloudSettings settings;
    int grainLength;
    double density, interval, norm, spreadSamples, p1, semis;
};

TEST (CloudFigures, TableOfSettings)
{
    // Overlap at 50 % density, since 8 to the power 0.5 is the square root of 8.
    const double rootTwoTwo = std::sqrt (8.0);
    // In the clamped row size 5 becomes 20 ms (882 samples at 44.1 kHz), density 150 becomes 100,
    // bias 300 becomes 100, pitch 20 becomes 12 and spread -10 becomes 0. Spread of 20 % is 100
    // ms, hence 4800, 50 or 10 samples depending on the rate.
    const CloudFigureCase cases[] = {
        { 48000.0, cloud(), 4800, rootTwoTwo, 4800.0 / rootTwoTwo, 1.0 / std::sqrt (rootTwoTwo / 2.0), 4800.0, 0.5, 0.0 },
        { 48000.0, cloud (100, 0), 4800, 1.0, 4800.0, 1.0, 4800.0, 0.5, 0.0 },                       // windows end to end
        { 48000.0, cloud (100, 100), 4800, 8.0, 600.0, 0.5, 4800.0, 0.5, 0.0 },                     // eight overlapping
        { 48000.0, cloud (500, 50, -100, 12, 100), 24000, rootTwoTwo, 24000.0 / rootTwoTwo, 1.0 / std::sqrt (rootTwoTwo / 2.0), 24000.0, 1.0, 12.0 },
        { 44100.0, cloud (5, 150, 300, 20, -10), 882, 8.0, 882.0 / 8.0, 0.5, 0.0, 0.0, 12.0 },       // clamped
        { 500.0, cloud (20, 100), 16, 8.0, 2.0, 0.5, 50.0, 0.5, 0.0 },                               // raised to 16
        { 100.0, cloud (20, 100), 16, 8.0, 2.0, 0.5, 10.0, 0.5, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto f = Cloud::computeBlockFigures (c.sampleRate, c.settings);
        EXPECT_EQ (f.grainLength, c.grainLength) << c.sampleRate;
        EXPECT_NEAR (f.density, c.density, 1e-9);
        EXPECT_NEAR (f.interval, c.interval, 1e-9);
        EXPECT_NEAR (f.norm, c.norm, 1e-6);
        EXPECT_NEAR (f.spreadSamples, c.spreadSamples, 1e-9);
        EXPECT_DOUBLE_EQ (f.p1, c.p1);
        EXPECT_DOUBLE_EQ (f.semis, c.semis);
    }

    // The figures quoted for the defaults at 48 kHz.
    const auto d = Cloud::computeBlockFigures (48000.0, CloudSettings {});
    EXPECT_NEAR (d.density, 2.83, 0.005);
    EXPECT_NEAR (d.interval, 1697.06, 0.01);
    EXPECT_NEAR (d.norm, 0.84, 0.005);
}

TEST (CloudDraws, FirstTwoGrainsFollowTheSeed)
{
    // The armed counter spawns on sample 0 and leaves the counter at the interval, so
    // sample 1 spawns again; each spawn draws source, rate and delay in that order.
    const auto fig = Cloud::computeBlockFigures (48000.0, cloud (100, 50, 0, 12, 20));
    // A second generator with the same seed, advanced in step with the effect's own; the draws
    // below must keep the same order and the same float or double calls.
    juce::Random expected (kCloudSeed);

    Cloud cl;
    cl.prepare (2, 512, 48000.0);
    const auto silence = constant (2, 1, 0.0f);

    for (int slot = 0; slot < 2; ++slot)
    {
        const bool fromIn2 = 0.5 <= expected.nextFloat();
        const double rate = std::pow (2.0, (2.0 * expected.nextFloat() - 1.0) * 12.0 / 12.0);
        const double r = expected.nextDouble();
        // The upper limit on the delay is left out because it cannot bite here: at most about 9602
        // samples are needed from a history of 48520.
        const double delay = (rate > 1.0 ? (rate - 1.0) * 4800 : 0.0) + 2.0 + r * fig.spreadSamples;

        renderCloud (cl, silence, silence, 2, 48000.0, cloud (100, 50, 0, 12, 20), { 1 });
        const auto& g = cl.getGrain (slot);
        EXPECT_TRUE (g.active);
        EXPECT_EQ (g.fromIn2, fromIn2);
        EXPECT_EQ (g.length, 4800);
        EXPECT_DOUBLE_EQ (g.rate, rate);
        EXPECT_NEAR (g.delay, delay + (1.0 - rate), 1e-9);   // advanced by its first sample
        // Shows that the call started exactly one more grain and not two.
        EXPECT_FALSE (cl.getGrain (slot + 1).active);
    }

    // Then one grain every interval: the third appears on the sample where the count,
    // restarted at 1 on sample 1, reaches 1697.06.
    const int third = 1 + (int) std::ceil (fig.interval - 1.0);
    // A fresh instance is run for 1698 samples, indices 0 to 1697, where the count only reaches
    // 1697. The next single sample brings it to 1698, past 1697.06, and fills the third slot.
    Cloud timed;
    timed.prepare (2, 512, 48000.0);
    const auto before = constant (2, third, 0.0f);
    renderCloud (timed, before, before, 2, 48000.0, cloud (100, 50, 0, 12, 20), { 512 });
    EXPECT_FALSE (timed.getGrain (2).active);
    renderCloud (timed, silence, silence, 2, 48000.0, cloud (100, 50, 0, 12, 20), { 1 });
    EXPECT_TRUE (timed.getGrain (2).active);
}

TEST (CloudDraws, RepeatableAfterPrepare)
{
    const auto in1 = test::makeNoise (2, 48000, 3);
    const auto in2 = test::makeNoise (2, 48000, 4);
    const auto s = cloud (150, 90, 20, 9, 70);

    Cloud cl;
    cl.prepare (2, 512, 48000.0);
    const auto first = renderCloud (cl, in1, in2, 2, 48000.0, s, { 512 });
    const auto carriedOn = renderCloud (cl, in1, in2, 2, 48000.0, s, { 512 });
    cl.prepare (2, 512, 48000.0);
    const auto second = renderCloud (cl, in1, in2, 2, 48000.0, s, { 512 });

    EXPECT_TRUE (bitIdentical (first, second));
    // Without a new prepare the state runs on, so the output has to differ. This keeps the
    // equality above from passing for a trivial reason.
    EXPECT_FALSE (bitIdentical (first, carriedOn));
}

// ---------------------------------------------------------------------------------------------
// Behaviour at the dial ends.

TEST (CloudBehaviour, BiasPicksTheSource)
{
    const auto noise = test::makeNoise (2, 48000, 5);
    const auto silence = constant (2, 48000, 0.0f);

    struct Case { float bias; bool in1Heard, in2Heard; } cases[] = { { -100, true, false }, { 100, false, true }, { 0, true, true } };

    for (const auto& c : cases)
    {
        // Both instances draw identical grains because both are freshly prepared; only the input
        // carrying the noise is swapped, so any sound identifies the source that was read.
        Cloud c1, c2;
        c1.prepare (2, 512, 48000.0);
        c2.prepare (2, 512, 48000.0);
        const auto s = cloud (100, 100, c.bias, 4, 30);
        const float fromIn1 = renderCloud (c1, noise, silence, 2, 48000.0, s, { 512 }).getMagnitude (0, 48000);
        const float fromIn2 = renderCloud (c2, silence, noise, 2, 48000.0, s, { 512 }).getMagnitude (0, 48000);
        EXPECT_EQ (fromIn1 > 0.0f, c.in1Heard) << c.bias;
        EXPECT_EQ (fromIn2 > 0.0f, c.in2Heard) << c.bias;
    }
}

TEST (CloudBehaviour, NoSpreadNoPitchReadsTwoSamplesBack)
{
    // An impulse at sample 3000 of in1 reaches the output exactly 2 samples later, once per
    // sounding grain, scaled by each grain's window.
    juce::AudioBuffer<float> in1 (1, 6000);
    in1.clear();
    in1.setSample (0, 3000, 1.0f);
    const auto silence = constant (1, 6000, 0.0f);

    Cloud cl;
    cl.prepare (1, 512, 48000.0);
    // With no spread and no pitch each delay is exactly 2 and never moves, so interpolation adds
    // nothing from the neighbouring sample and the zero checks on both sides can be exact.
    const auto out = renderCloud (cl, in1, silence, 1, 48000.0, cloud (100, 100, -100, 0, 0), { 512 });
    EXPECT_EQ (out.getMagnitude (0, 0, 3002), 0.0f);
    EXPECT_GT (out.getSample (0, 3002), 0.0f);
    EXPECT_EQ (out.getMagnitude (0, 3003, 6000 - 3003), 0.0f);

    for (int slot = 0; slot < Cloud::kMaxGrains; ++slot)
    {
        if (cl.getGrain (slot).active)
        {
            EXPECT_EQ (cl.getGrain (slot).delay, 2.0);
        }
    }
}

TEST (CloudBehaviour, PitchRange)
{
    struct Case { float pitch; double low, high; } cases[] = { { 0, 1.0, 1.0 }, { 12, 0.5, 2.0 }, { 5, std::pow (2.0, -5.0 / 12), std::pow (2.0, 5.0 / 12) } };

    for (const auto& c : cases)
    {
        Cloud cl;
        cl.prepare (2, 512, 48000.0);
        const auto silence = constant (2, 64, 0.0f);
        // Starting values outside the possible rates, so that the first active grain replaces
        // both.
        double lowest = 10, highest = 0;

        // 300 blocks of 64 are 19200 samples, about 160 grains at one per 120 samples. A
        // 960-sample grain spans 15 blocks, so looking once per block misses none of them.
        for (int k = 0; k < 300; ++k)
        {
            renderCloud (cl, silence, silence, 2, 48000.0, cloud (20, 100, 0, c.pitch, 50), { 64 });
            for (int slot = 0; slot < Cloud::kMaxGrains; ++slot)
                if (cl.getGrain (slot).active)
                {
                    lowest = std::min (lowest, cl.getGrain (slot).rate);
                    highest = std::max (highest, cl.getGrain (slot).rate);
                }
        }

        EXPECT_GE (lowest, c.low) << c.pitch;
        EXPECT_LE (highest, c.high) << c.pitch;
        // Random draws only approach the ends of the range, hence the tolerance; the hard limits
        // are checked just above.
        EXPECT_NEAR (lowest, c.low, 0.03) << c.pitch;
        EXPECT_NEAR (highest, c.high, 0.03) << c.pitch;
    }
}

TEST (CloudBehaviour, ReadsStayInsideTheHistory)
{
    // The farthest reaches: octave-up and octave-down grains of 500 ms fully spread, checked
    // after every sample at several formats, including blocks of the maximum size.
    struct Case { double fs; int maxBlock; std::vector<int> chunks; } cases[] = {
        { 48000.0, 512, { 512 } }, { 44100.0, 64, { 64, 1, 63 } }, { 96000.0, 2048, { 2048 } }, { 8000.0, 1, { 1 } },
    };

    for (const auto& c : cases)
    {
        Cloud cl;
        cl.prepare (2, c.maxBlock, c.fs);
        const int L = cl.getHistoryLength();
        // Noise at level 30 drives the output deep into saturation, which makes the limit of 1 a
        // real test.
        const auto noise = test::makeNoise (2, (int) c.fs * 3, 7, 30.0f);
        const auto out = renderCloud (cl, noise, noise, 2, c.fs, cloud (500, 100, 0, 12, 100), c.chunks);
        EXPECT_TRUE (test::allFinite (out));
        EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), 1.0f);

        const auto silence = constant (2, 1, 0.0f);
        for (int k = 0; k < (int) c.fs; k += 1)
        {
            renderCloud (cl, silence, silence, 2, c.fs, cloud (500, 100, 0, 12, 100), { 1 });
            for (int slot = 0; slot < Cloud::kMaxGrains; ++slot)
            {
                const auto& g = cl.getGrain (slot);
                if (! g.active)
                    continue;
                // At least 2 samples back, so a read never touches the sample being written.
                ASSERT_GE (g.delay, 2.0) << c.fs;
                // Interpolation reads one sample beyond the delay. Leaving a whole maximum block
                // free as well means that sample survives even if a full block is written before
                // it is read. At 8 kHz the farthest start is below 8002, against a bound of 8008.
                ASSERT_LT (g.delay + 1.0, (double) (L - c.maxBlock)) << c.fs;
            }
        }
    }
}

TEST (CloudBehaviour, BlockSizeIndependent)
{
    const double fs = 48000.0;
    const auto in1 = test::makeNoise (2, 72000, 21);
    const auto in2 = test::makeNoise (2, 72000, 22);
    const auto s = cloud (300, 100, 0, 12, 100);

    Cloud whole;
    whole.prepare (2, 512, fs);
    const auto reference = renderCloud (whole, in1, in2, 2, fs, s, { 512 });

    for (const auto& chunks : std::vector<std::vector<int>> { { 1 }, { 7, 512, 33 }, { 511, 512, 2 }, { 256 } })
    {
        Cloud cl;
        cl.prepare (2, 512, fs);
        // Demands equal bits, not a tolerance, so a change that regroups the sums at block edges
        // would fail here while still passing the comparison with the model.
        EXPECT_TRUE (bitIdentical (renderCloud (cl, in1, in2, 2, fs, s, chunks), reference)) << chunks[0];
    }
}

TEST (CloudBehaviour, HistorySizedFromRateAndBlock)
{
    // A fractional rate rounds up, 22050.5 to 22051, and a maximum block of 0 counts as 1.
    struct Case { double fs; int maxBlock; int length; } cases[] = {
        { 48000.0, 512, 512 + 48000 + 8 }, { 44100.0, 1024, 1024 + 44100 + 8 }, { 22050.5, 1, 1 + 22051 + 8 }, { 11025.0, 0, 1 + 11025 + 8 },
    };
    for (const auto& c : cases)
    {
        Cloud cl;
        cl.prepare (2, c.maxBlock, c.fs);
        EXPECT_EQ (cl.getHistoryLength(), c.length) << c.fs;
    }
}

TEST (CloudBehaviour, MonoInputsFeedEveryChannel)
{
    const auto in1 = test::makeNoise (1, 48000, 41);
    const auto in2 = test::makeNoise (1, 48000, 42);
    Cloud cl;
    cl.prepare (2, 512, 48000.0);
    const auto out = renderCloud (cl, in1, in2, 2, 48000.0, cloud (80, 100, 0, 12, 80), { 512 });

    EXPECT_GT (out.getMagnitude (0, 0, 48000), 0.05f);
    // Source, rate and delay belong to the grain and not to the channel, so mono input has to give
    // identical channels.
    EXPECT_TRUE (std::memcmp (out.getReadPointer (0), out.getReadPointer (1), sizeof (float) * 48000) == 0);
}

TEST (CloudBehaviour, SteadyStateAllocatesNothing)
{
    if (! test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocator owned by the sanitizer";

    const auto in1 = test::makeNoise (2, 512, 51);
    const auto in2 = test::makeNoise (2, 512, 52);
    juce::AudioBuffer<float> out (2, 512);
    Cloud cl;
    cl.prepare (2, 512, 48000.0);

    const juce::dsp::AudioBlock<const float> a (in1.getArrayOfReadPointers(), 2, 512);
    const juce::dsp::AudioBlock<const float> b (in2.getArrayOfReadPointers(), 2, 512);
    juce::dsp::AudioBlock<float> o (out);

    // Declared after the buffers, the blocks and prepare, so that only the processing loop is
    // counted. The 400 blocks cover 204800 samples, which is enough to wrap the history and
    // recycle grain slots many times.
    test::ScopedAllocationCounter counter;
    for (int k = 0; k < 400; ++k)
        cl.process (a, b, o, 512, 48000.0, cloud (500, 100, 0, 12, 100));
    EXPECT_EQ (counter.count(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Through the processor: the mode row reaches this algorithm, and prepareToPlay reseeds it.

TEST (CloudProcessor, RepeatsAfterPrepareToPlay)
{
    test::ProcessorRig rig;
    // Parameters are set once, before the first prepare, and have to survive the second one for
    // the two renders to match.
    rig.set ("mode", 24.0f);
    rig.set ("granDensity", 100.0f);
    rig.set ("granPitch", 12.0f);
    rig.set ("granSpread", 100.0f);
    rig.prepare();

    const auto main = test::makeNoise (2, 48000, 61);
    const auto side = test::makeSine (2, 48000, 440.0, 48000.0);
    const auto first = rig.render (main, side);
    rig.prepare();
    const auto second = rig.render (main, side, 300);

    EXPECT_TRUE (test::allFinite (first));
    EXPECT_GT (first.getMagnitude (0, 48000), 0.1f);
    EXPECT_TRUE (bitIdentical (first, second));
}
