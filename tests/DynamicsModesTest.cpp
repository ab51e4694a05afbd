// Sidechain Duck and Amplitude Follow against a double-precision reference written
// straight from the envelope and gain formulas, plus the figures and edge cases of the
// two gain laws.

#include "support/TestSignals.h"
#include "engine/SidechainDuck.h"
#include "engine/AmplitudeFollow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace TS;

namespace
{
enum class Law { duck, follow };

const char* lawName (Law law) { return law == Law::duck ? "Sidechain Duck" : "Amplitude Follow"; }

DynamicsSettings dynamics (float attack, float release, float threshold, float depth)
{
    DynamicsSettings s;
    s.attack = attack;
    s.release = release;
    s.threshold = threshold;
    s.depth = depth;
    return s;
}

std::vector<float> reference (Law law, const std::vector<float>& in1, const std::vector<float>& in2,
                              double fs, const DynamicsSettings& s)
{
    const double a = 1.0 - std::exp (-1.0 / (fs * s.attack * 0.001));
    const double r = 1.0 - std::exp (-1.0 / (fs * s.release * 0.001));
    const double t = s.threshold / 100.0, d = s.depth / 100.0;
    const double span = std::max (1.0 - t, 0.01);

    std::vector<float> out (in1.size());
    double e = 0.0;

    for (size_t i = 0; i < in1.size(); ++i)
    {
        const double x = std::abs ((double) in1[i]);
        e += (x - e) * (x > e ? a : r);

        if (law == Law::duck)
        {
            const double g = std::clamp ((std::min (4.0 * e, 1.0) - t) / span, 0.0, 1.0);
            out[i] = (float) ((1.0 - g * d) * in2[i]);
        }
        else
        {
            const double g = std::clamp ((e - t) / span, 0.0, 1.0);
            out[i] = (float) ((g * d + (1.0 - d)) * in2[i]);
        }
    }

    return out;
}

// One instance per law, so the per-channel envelopes are the real ones under test.
struct Dynamics
{
    explicit Dynamics (Law l, int channels = 2, double rate = 48000.0) : law (l), fs (rate)
    {
        duck.prepare (channels, 4096, fs);
        follow.prepare (channels, 4096, fs);
    }

    void process (int ch, const float* in1, const float* in2, float* out, int n, const DynamicsSettings& s)
    {
        if (law == Law::duck)
            duck.process (ch, in1, in2, out, n, fs, s);
        else
            follow.process (ch, in1, in2, out, n, fs, s);
    }

    Law law;
    double fs;
    SidechainDuck duck;
    AmplitudeFollow follow;
};

std::vector<float> channelOf (const juce::AudioBuffer<float>& b, int ch)
{
    return { b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples() };
}

// Noise under a slow swell from silence to full scale, so the envelope visits every
// region of the gain laws (closed, ramping, capped) and both coefficients.
std::vector<float> swellingNoise (int n, juce::int64 seed, float period)
{
    auto v = channelOf (test::makeNoise (1, n, seed, 1.0f), 0);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] *= 0.5f * (1.0f - std::cos (6.2831853f * (float) i / period));
    return v;
}

// Chunk lengths of each way of cutting a run into calls; 0 means one call for everything.
const std::vector<std::pair<const char*, std::vector<int>>> kChunkings {
    { "two calls of 64", { 64 } },
    { "sample by sample", { 1 } },
    { "uneven", { 1, 7, 300, 13, 64, 511 } },
};

struct ReferenceCase
{
    Law law;
    DynamicsSettings settings;
    double sampleRate;
};

const ReferenceCase kReferenceCases[] {
    { Law::duck,   dynamics (0.5f, 5.0f, 0.0f, 100.0f),   48000.0 },
    { Law::duck,   dynamics (10.0f, 200.0f, 30.0f, 70.0f), 44100.0 },
    { Law::duck,   dynamics (50.0f, 500.0f, 90.0f, 100.0f), 96000.0 },
    { Law::duck,   dynamics (2.0f, 50.0f, 100.0f, 100.0f), 48000.0 },
    { Law::follow, dynamics (0.5f, 5.0f, 0.0f, 100.0f),   48000.0 },
    { Law::follow, dynamics (10.0f, 200.0f, 30.0f, 70.0f), 44100.0 },
    { Law::follow, dynamics (50.0f, 500.0f, 90.0f, 100.0f), 96000.0 },
    { Law::follow, dynamics (2.0f, 50.0f, 20.0f, 40.0f),  48000.0 },
};
} // namespace

// One long call per channel against the reference, then every chunking (with the two
// channels interleaved, and once in place on in2) bit-identical to the single call.
TEST (DynamicsModes, MatchReferenceOnNoiseInAnyChunking)
{
    constexpr int n = 6000;

    for (const auto& c : kReferenceCases)
    {
        SCOPED_TRACE (std::string (lawName (c.law)) + " attack " + std::to_string (c.settings.attack)
                      + " release " + std::to_string (c.settings.release) + " threshold "
                      + std::to_string (c.settings.threshold) + " depth " + std::to_string (c.settings.depth)
                      + " at " + std::to_string ((int) c.sampleRate));

        const std::vector<float> in1[2] { swellingNoise (n, 11, 2000.0f), swellingNoise (n, 12, 3100.0f) };
        const std::vector<float> in2[2] { channelOf (test::makeNoise (1, n, 21), 0), channelOf (test::makeNoise (1, n, 22), 0) };

        std::vector<float> whole[2];
        {
            Dynamics d (c.law, 2, c.sampleRate);
            for (int ch = 0; ch < 2; ++ch)
            {
                whole[ch].resize (n);
                d.process (ch, in1[ch].data(), in2[ch].data(), whole[ch].data(), n, c.settings);

                const auto expected = reference (c.law, in1[ch], in2[ch], c.sampleRate, c.settings);
                float worst = 0.0f;
                for (int i = 0; i < n; ++i)
                    worst = std::max (worst, std::abs (whole[ch][(size_t) i] - expected[(size_t) i]));
                EXPECT_LT (worst, 1.0e-5f) << "channel " << ch;
            }
        }

        for (const auto& [name, lengths] : kChunkings)
        {
            SCOPED_TRACE (name);
            Dynamics d (c.law, 2, c.sampleRate);
            std::vector<float> out[2] { std::vector<float> (n), std::vector<float> (n) };

            for (int start = 0, k = 0; start < n; ++k)
            {
                const int len = std::min (lengths[(size_t) k % lengths.size()], n - start);
                for (int ch = 0; ch < 2; ++ch)
                    d.process (ch, in1[ch].data() + start, in2[ch].data() + start, out[ch].data() + start, len, c.settings);
                start += len;
            }

            EXPECT_EQ (out[0], whole[0]);
            EXPECT_EQ (out[1], whole[1]);
        }

        {
            SCOPED_TRACE ("in place on in2");
            Dynamics d (c.law, 2, c.sampleRate);
            auto io = in2[1];
            d.process (1, in1[1].data(), io.data(), io.data(), n, c.settings);
            EXPECT_EQ (io, whole[1]);
        }
    }
}

// A full-scale step into a cleared envelope at 48 kHz, attack 0.5 ms: a = 0.0408, so the
// envelope is 0.0408 after one sample and 1 - 1/e (about 0.63) after 24; with release
// 500 ms it then falls by r = 0.0000417 of itself per sample. Amplitude Follow at
// threshold 0 and depth 100 with in2 = 1 outputs the envelope itself.
TEST (DynamicsModes, EnvelopeFiguresOfAFullScaleStep)
{
    Dynamics d (Law::follow, 1);
    const auto s = dynamics (0.5f, 500.0f, 0.0f, 100.0f);
    std::vector<float> in1 (48000, 1.0f), in2 (48001, 1.0f), out (48001);
    in1.push_back (0.0f);

    d.process (0, in1.data(), in2.data(), out.data(), (int) out.size(), s);

    EXPECT_NEAR (out[0], 0.0408f, 5.0e-5f);
    EXPECT_NEAR (out[23], 0.63f, 0.005f);
    EXPECT_NEAR (out[23], 1.0f - std::exp (-1.0f), 1.0e-5f);

    const float held = out[47999], fallen = out[48000];
    EXPECT_NEAR ((held - fallen) / held, 0.0000417f, 3.0e-7f);
    EXPECT_FLOAT_EQ (d.follow.getEnvelope (0), fallen);

    // Sidechain Duck sees the same envelope through its own law: 1 - min (4e, 1).
    Dynamics duck (Law::duck, 1);
    duck.process (0, in1.data(), in2.data(), out.data(), 1, s);
    EXPECT_NEAR (out[0], 1.0f - 4.0f * 0.0408f, 2.0e-4f);
}

struct EdgeCase
{
    const char* name;
    Law law;
    DynamicsSettings settings;
    std::function<float (int)> in1;                 // sample i of in1
    int from, to;                                   // samples checked: from <= i < to (0 = to the end)
    std::function<float (int, float)> expected;     // expected out[i] for in2[i]
    float tolerance;                                // 0 = exact
};

TEST (DynamicsModes, EdgeCasesOfTheGainLaws)
{
    const auto noise = test::makeNoise (1, 4096, 5, 1.0f);
    const auto loud = [&noise] (int i) { return noise.getSample (0, i); };
    const auto silent = [] (int) { return 0.0f; };
    const auto fullScale = [] (int) { return 1.0f; };
    const auto passes = [] (int, float x) { return x; };
    const auto mutes = [] (int, float) { return 0.0f; };
    const float a = 1.0f - std::exp (-1.0f / 24.0f);   // attack 0.5 ms at 48 kHz

    const EdgeCase cases[] {
        { "depth 0 duck passes in2", Law::duck, dynamics (0.5f, 5.0f, 0.0f, 0.0f), loud, 0, 0, passes, 0.0f },
        { "depth 0 follow passes in2", Law::follow, dynamics (0.5f, 5.0f, 30.0f, 0.0f), loud, 0, 0, passes, 0.0f },
        { "silent in1: duck passes in2", Law::duck, dynamics (0.5f, 5.0f, 0.0f, 100.0f), silent, 0, 0, passes, 0.0f },
        { "silent in1: follow at depth 100 is silent", Law::follow, dynamics (0.5f, 5.0f, 0.0f, 100.0f), silent, 0, 0, mutes, 0.0f },
        { "silent in1: follow at depth 60 gives 0.4 in2", Law::follow, dynamics (0.5f, 5.0f, 0.0f, 60.0f), silent, 0, 0,
          [] (int, float x) { return 0.4f * x; }, 1.0e-6f },
        { "threshold 100: duck never ducks", Law::duck, dynamics (0.5f, 5.0f, 100.0f, 100.0f), loud, 0, 0, passes, 0.0f },
        { "threshold 100: follow stays shut up to an envelope of 1", Law::follow, dynamics (0.5f, 5.0f, 100.0f, 100.0f),
          fullScale, 0, 0, mutes, 0.0f },
        { "threshold 100: follow opens above 1", Law::follow, dynamics (0.5f, 5.0f, 100.0f, 100.0f),
          [] (int) { return 1.005f; }, 1000, 0, [] (int, float x) { return 0.5f * x; }, 2.0e-4f },
        { "threshold 0, depth 100: duck silences once 4e reaches 1", Law::duck, dynamics (0.5f, 5.0f, 0.0f, 100.0f),
          fullScale, 7, 0, mutes, 0.0f },
        { "duck before 4e reaches 1 still passes some in2", Law::duck, dynamics (0.5f, 5.0f, 0.0f, 100.0f),
          fullScale, 0, 6, [a] (int i, float x) { return (1.0f - 4.0f * (1.0f - std::pow (1.0f - a, (float) (i + 1)))) * x; },
          1.0e-5f },
    };

    const auto in2 = channelOf (test::makeNoise (1, 4096, 6), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Dynamics d (c.law, 1);
        std::vector<float> in1 (in2.size()), out (in2.size());
        for (size_t i = 0; i < in1.size(); ++i)
            in1[i] = c.in1 ((int) i);

        d.process (0, in1.data(), in2.data(), out.data(), (int) out.size(), c.settings);

        for (int i = c.from; i < (c.to > 0 ? c.to : (int) out.size()); ++i)
        {
            const float want = c.expected (i, in2[(size_t) i]);

            if (c.tolerance == 0.0f)
                ASSERT_EQ (out[(size_t) i], want) << "sample " << i;
            else
                ASSERT_NEAR (out[(size_t) i], want, c.tolerance) << "sample " << i;
        }
    }
}

// Each channel keeps its own envelope, and only prepare clears it.
TEST (DynamicsModes, EnvelopesArePerChannelAndClearedOnlyByPrepare)
{
    for (const Law law : { Law::duck, Law::follow })
    {
        SCOPED_TRACE (lawName (law));
        Dynamics d (law, 2);
        const auto s = dynamics (0.5f, 500.0f, 0.0f, 100.0f);
        std::vector<float> ones (256, 1.0f), zeros (256, 0.0f), out (256);

        d.process (0, ones.data(), ones.data(), out.data(), 256, s);
        const float loudEnvelope = law == Law::duck ? d.duck.getEnvelope (0) : d.follow.getEnvelope (0);
        EXPECT_GT (loudEnvelope, 0.99f);
        EXPECT_EQ (law == Law::duck ? d.duck.getEnvelope (1) : d.follow.getEnvelope (1), 0.0f);

        // Channel 1 is untouched by channel 0's loudness.
        d.process (1, zeros.data(), ones.data(), out.data(), 256, s);
        EXPECT_EQ (out[0], law == Law::duck ? 1.0f : 0.0f);

        if (law == Law::duck)
        {
            d.duck.prepare (2, 4096, 48000.0);
            EXPECT_EQ (d.duck.getEnvelope (0), 0.0f);
        }
        else
        {
            d.follow.prepare (2, 4096, 48000.0);
            EXPECT_EQ (d.follow.getEnvelope (0), 0.0f);
        }
    }
}
