// Amplitude Modulation and Frequency Modulation against references written straight
// from their formulas (FM's reference indexes a plain, ever-growing history by absolute
// time instead of a ring), the FM delay identity, its excursion figures, and the
// latency the processor reports for FM measured on an impulse.

#include "support/TestSignals.h"
#include "core/ModeTable.h"
#include "engine/AmplitudeModulation.h"
#include "engine/FrequencyModulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace TS;

namespace
{
std::vector<float> noise (int n, juce::int64 seed, float amplitude = 0.5f)
{
    const auto b = test::makeNoise (1, n, seed, amplitude);
    return { b.getReadPointer (0), b.getReadPointer (0) + n };
}

AmSettings am (float depth, float dcOffset, float lfoRate)
{
    AmSettings s;
    s.depth = depth;
    s.dcOffset = dcOffset;
    s.lfoRate = lfoRate;
    return s;
}

struct FmCase
{
    const char* name;
    FmSettings fm;
    WarpSettings warp;
    double sampleRate = 48000.0;
    bool silentModulator = false;
};

FmCase fmCase (const char* name, float depth, float feedback, float window, float drive, float smoothing,
               double rate = 48000.0, bool silentModulator = false)
{
    FmCase c { name, {}, {}, rate, silentModulator };
    c.fm.depth = depth;
    c.fm.feedback = feedback;
    c.warp.window = window;
    c.warp.drive = drive;
    c.warp.smoothing = smoothing;
    return c;
}

// AM from its formula: out = ((sin (phase) + in1) x d + c) x in2, phase += w, with the
// phase wrapped once it passes a full turn.
std::vector<float> referenceAm (const std::vector<float>& in1, const std::vector<float>& in2, float fs,
                                const AmSettings& s, float& phase)
{
    const float w = s.lfoRate > 0.0f ? s.lfoRate * 6.2831855f / fs : 0.0f;
    std::vector<float> out (in1.size());

    for (size_t i = 0; i < in1.size(); ++i)
    {
        const float lfo = w > 0.0f ? std::sin (phase) : 0.0f;
        out[i] = ((lfo + in1[i]) * (s.depth / 100.0f) + s.dcOffset / 100.0f) * in2[i];
        phase += w;
        if (phase >= 6.2831855f)
            phase -= 6.2831855f;
    }

    return out;
}

// FM from its formula over an unbounded history: the sample written at time t sits at
// ring slot t mod 2048, the read point is m + (write index - 1 - 1024) wrapped into the
// ring, and the slot read maps back to the latest time that owns it.
std::vector<float> referenceFm (const std::vector<float>& in1, const std::vector<float>& in2, const FmCase& c)
{
    const float fs = (float) c.sampleRate;
    const float win = c.warp.window < 1.0f ? 1.0f : std::min (c.warp.window, 50.0f);
    const float maxDev = std::min (fs * win * 0.001f * 0.5f, 1022.0f);
    const float dev = c.fm.depth / 100.0f * maxDev;
    const float fb = c.fm.feedback / 100.0f;
    const float dr = std::clamp (c.warp.drive / 100.0f, 0.0f, 2.0f);
    const float sm = std::clamp (c.warp.smoothing / 100.0f, 0.0f, 1.0f) * 0.99f;
    const float keep = 1.0f - sm;

    const auto history = [&in2] (long t) { return t >= 0 ? in2[(size_t) t] : 0.0f; };

    std::vector<float> out (in1.size());
    float smoothed = 0.0f, feedback = 0.0f;

    for (long t = 0; t < (long) in1.size(); ++t)
    {
        float m = (dr * in1[(size_t) t] + fb * feedback) * dev * keep + sm * smoothed;
        smoothed = m;
        m = std::clamp (m, -maxDev, maxDev);

        const long slot = t % 2048, writeIndex = (t + 1) % 2048;
        float p = m + (float) (writeIndex - 1 - 1024);
        while (p < 0.0f) p += 2048.0f;
        while (p >= 2048.0f) p -= 2048.0f;

        const long k = (long) std::floor (p);
        const float f = p - (float) k;
        const long tk = t - ((slot - k + 2048) % 2048);
        EXPECT_LT (tk, t) << "the read point must stay behind the newest sample";
        EXPECT_GT (tk, t - 2048) << "the read point must stay inside the line";

        const float y = (1.0f - f) * history (tk) + f * history (tk + 1);
        feedback = std::tanh (y);
        out[(size_t) t] = y;
    }

    return out;
}

float maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

const std::vector<std::pair<const char*, std::vector<int>>> kChunkings {
    { "two calls of 64", { 64 } },
    { "sample by sample", { 1 } },
    { "uneven", { 1, 7, 300, 13, 64, 2047, 511 } },
};

// Runs one processor over two channels in every chunking (channels interleaved) and in
// place on in2, expecting each to equal the single call bit for bit.
template <typename Make, typename Process>
void expectChunkingIndependent (Make make, Process process, const std::vector<float> (&in1)[2],
                                const std::vector<float> (&in2)[2], const std::vector<float> (&whole)[2])
{
    const int n = (int) in1[0].size();

    for (const auto& [name, lengths] : kChunkings)
    {
        SCOPED_TRACE (name);
        auto p = make();
        std::vector<float> out[2] { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };

        for (int start = 0, k = 0; start < n; ++k)
        {
            const int len = std::min (lengths[(size_t) k % lengths.size()], n - start);
            for (int ch = 0; ch < 2; ++ch)
                process (p, ch, in1[ch].data() + start, in2[ch].data() + start, out[ch].data() + start, len);
            start += len;
        }

        EXPECT_EQ (out[0], whole[0]);
        EXPECT_EQ (out[1], whole[1]);
    }

    SCOPED_TRACE ("in place on in2");
    auto p = make();
    auto io = in2[1];
    process (p, 1, in1[1].data(), io.data(), io.data(), n);
    EXPECT_EQ (io, whole[1]);
}
} // namespace

//==============================================================================
TEST (AmplitudeModulation, MatchesReferenceOnNoiseInAnyChunking)
{
    constexpr int n = 20000;
    const AmSettings cases[] { am (100, 50, 0), am (0, 50, 5), am (70, 0, 5), am (37, 20, 20), am (100, 100, 0.1f) };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& s : cases)
        {
            SCOPED_TRACE ("depth " + std::to_string (s.depth) + " dc " + std::to_string (s.dcOffset) + " rate "
                          + std::to_string (s.lfoRate) + " Hz at " + std::to_string ((int) rate));

            const std::vector<float> in1[2] { noise (n, 1), noise (n, 2) };
            const std::vector<float> in2[2] { noise (n, 3), noise (n, 4) };
            std::vector<float> whole[2];

            const auto make = [rate] { auto p = std::make_unique<AmplitudeModulation>(); p->prepare (2, 4096, rate); return p; };
            const auto process = [rate, &s] (auto& p, int ch, const float* a, const float* b, float* o, int len)
            { p->process (ch, a, b, o, len, rate, s); };

            auto p = make();
            for (int ch = 0; ch < 2; ++ch)
            {
                whole[ch].resize (n);
                process (p, ch, in1[ch].data(), in2[ch].data(), whole[ch].data(), n);
                float phase = 0.0f;
                EXPECT_LT (maxDifference (whole[ch], referenceAm (in1[ch], in2[ch], (float) rate, s, phase)), 1.0e-6f);
                EXPECT_NEAR (p->getPhase (ch), phase, 1.0e-6f);
            }

            expectChunkingIndependent (make, process, in1, in2, whole);
        }
}

TEST (AmplitudeModulation, EdgeCases)
{
    constexpr int n = 9600;
    const auto in1 = noise (n, 7), in2 = noise (n, 8);
    const std::vector<float> silence (n, 0.0f), ones (n, 1.0f);

    struct Case
    {
        const char* name;
        AmSettings settings;
        const std::vector<float>& modulator;
        const std::vector<float>& carrier;
        std::function<float (int)> expected;
        float tolerance;
    };

    const Case cases[] {
        { "defaults: (in1 + 0.5) x in2", am (100, 50, 0), in1, in2,
          [&] (int i) { return (in1[(size_t) i] + 0.5f) * in2[(size_t) i]; }, 0.0f },
        { "depth 0: DC offset x in2 whatever in1 and the LFO do", am (0, 50, 5), in1, in2,
          [&] (int i) { return 0.5f * in2[(size_t) i]; }, 0.0f },
        { "depth 0, DC offset 0: silence", am (0, 0, 20), in1, in2, [] (int) { return 0.0f; }, 0.0f },
        // 5 Hz at 48 kHz: w = 0.000654 rad per sample, one period in 9600 samples; with
        // in1 silent the LFO alone is a tremolo of in2 around the DC offset. (The phase is
        // accumulated in single precision, so it drifts by a few 1e-4 rad over the period.)
        { "5 Hz tremolo with silent in1", am (100, 50, 5), silence, ones,
          [] (int i) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 9600.0) + 0.5f; }, 1.0e-3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AmplitudeModulation a;
        a.prepare (1, n, 48000.0);
        std::vector<float> out (n);
        a.process (0, c.modulator.data(), c.carrier.data(), out.data(), n, 48000.0, c.settings);

        for (int i = 0; i < n; ++i)
        {
            if (c.tolerance == 0.0f)
                ASSERT_EQ (out[(size_t) i], c.expected (i)) << "sample " << i;
            else
                ASSERT_NEAR (out[(size_t) i], c.expected (i), c.tolerance) << "sample " << i;
        }
    }

    // w itself, and the phase after one whole period back at the start.
    AmplitudeModulation a;
    a.prepare (1, n, 48000.0);
    std::vector<float> out (n);
    a.process (0, silence.data(), ones.data(), out.data(), 1, 48000.0, am (100, 0, 5));
    EXPECT_NEAR (a.getPhase (0), 0.000654f, 1.0e-6f);
    a.process (0, silence.data(), ones.data(), out.data(), n - 1, 48000.0, am (100, 0, 5));
    EXPECT_NEAR (std::remainder (a.getPhase (0), 6.2831855f), 0.0f, 1.0e-3f);
}

// The phase is held per channel, stands still at rate 0 and is not reset by a rate change.
TEST (AmplitudeModulation, LfoPhaseCarriesAcrossRateChanges)
{
    const std::vector<float> silence (3000, 0.0f), ones (3000, 1.0f);
    AmplitudeModulation a;
    a.prepare (2, 4096, 48000.0);
    std::vector<float> out (3000);

    a.process (0, silence.data(), ones.data(), out.data(), 1000, 48000.0, am (100, 0, 5));
    const float held = a.getPhase (0);
    EXPECT_EQ (a.getPhase (1), 0.0f);

    a.process (0, silence.data(), ones.data(), out.data(), 1000, 48000.0, am (100, 0, 0));
    EXPECT_EQ (a.getPhase (0), held);
    EXPECT_EQ (out[999], 0.0f);

    a.process (0, silence.data(), ones.data(), out.data(), 1000, 48000.0, am (100, 0, 12));
    EXPECT_NEAR (out[0], std::sin (held), 1.0e-6f);
}

//==============================================================================
// At rest FM is a pure delay of in2 by exactly 1024 samples: depth 0 whatever the other
// dials, or in1 silent without feedback whatever the depth. The first 1024 samples after
// prepare are silence.
TEST (FrequencyModulation, DelayIdentityAtRest)
{
    constexpr int n = 6000;
    const auto in2 = noise (n, 31), mod = noise (n, 32, 1.0f);
    const std::vector<float> silence (n, 0.0f);

    const FmCase cases[] {
        fmCase ("depth 0", 0, 0, 10, 100, 0),
        fmCase ("depth 0, every other dial at its extreme", 0, 100, 50, 200, 100),
        fmCase ("depth 0 at 96 kHz, short window", 0, 50, 1, 10, 30, 96000.0),
        fmCase ("silent in1, no feedback, full depth", 100, 0, 50, 200, 60, 48000.0, true),
    };

    for (const auto& c : cases)
        for (const int block : { n, 64, 1, 1023, 2049 })
        {
            SCOPED_TRACE (std::string (c.name) + ", blocks of " + std::to_string (block));
            FrequencyModulation fm;
            fm.prepare (1, block, c.sampleRate);
            std::vector<float> out (n, -1.0f);
            const auto& in1 = c.silentModulator ? silence : mod;

            for (int start = 0; start < n; start += block)
                fm.process (0, in1.data() + start, in2.data() + start, out.data() + start, std::min (block, n - start),
                            c.sampleRate, c.fm, c.warp);

            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out[(size_t) i], i < FrequencyModulation::kRestDelay ? 0.0f : in2[(size_t) (i - 1024)]) << "sample " << i;
        }
}

TEST (FrequencyModulation, MatchesReferenceOnNoiseInAnyChunking)
{
    constexpr int n = 12000;

    const FmCase cases[] {
        fmCase ("defaults", 50, 0, 10, 100, 0),
        fmCase ("full depth, 50 ms window (excursion capped at 1022)", 100, 0, 50, 100, 0),
        fmCase ("drive 200 into the clamp", 100, 0, 10, 200, 0),
        fmCase ("feedback 100", 80, 100, 20, 100, 0),
        fmCase ("smoothing 100", 100, 30, 10, 150, 100),
        fmCase ("window below 1 ms, 44.1 kHz", 70, 40, 0.5f, 100, 50, 44100.0),
        fmCase ("feedback 100 with silent in1", 100, 100, 50, 100, 0, 48000.0, true),
        fmCase ("96 kHz, 50 ms window", 100, 60, 50, 120, 20, 96000.0),
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::vector<float> silence (n, 0.0f);
        const std::vector<float> in1[2] { c.silentModulator ? silence : noise (n, 41, 1.0f),
                                          c.silentModulator ? silence : noise (n, 42, 1.0f) };
        const std::vector<float> in2[2] { noise (n, 43), noise (n, 44) };
        std::vector<float> whole[2];

        const auto make = [&c] { auto p = std::make_unique<FrequencyModulation>(); p->prepare (2, 4096, c.sampleRate); return p; };
        const auto process = [&c] (auto& p, int ch, const float* a, const float* b, float* o, int len)
        { p->process (ch, a, b, o, len, c.sampleRate, c.fm, c.warp); };

        auto p = make();
        for (int ch = 0; ch < 2; ++ch)
        {
            whole[ch].resize (n);
            process (p, ch, in1[ch].data(), in2[ch].data(), whole[ch].data(), n);
            EXPECT_LT (maxDifference (whole[ch], referenceFm (in1[ch], in2[ch], c)), 1.0e-6f) << "channel " << ch;
            EXPECT_TRUE (std::all_of (whole[ch].begin(), whole[ch].end(), [] (float y) { return std::abs (y) <= 0.5f + 1.0e-6f; }))
                << "an interpolated read of the line cannot exceed the input";
        }

        expectChunkingIndependent (make, process, in1, in2, whole);
    }
}

// A constant in1 holds the read point at a fixed excursion, so the output is in2 delayed
// by 1024 minus the excursion: half the window at full depth and drive 100, never more
// than 1022 samples, and clamped there when drive 200 asks for twice the depth.
TEST (FrequencyModulation, ExcursionFigures)
{
    struct Case
    {
        const char* name;
        float window, depth, drive, modulator;
        double sampleRate;
        float expectedDelay;
    };

    const Case cases[] {
        { "10 ms window at 48 kHz: 240 samples", 10, 100, 100, 1.0f, 48000.0, 1024.0f - 240.0f },
        { "negative modulation moves the other way", 10, 100, 100, -1.0f, 48000.0, 1024.0f + 240.0f },
        { "50 ms window: 1200 capped to 1022", 50, 100, 100, 1.0f, 48000.0, 2.0f },
        { "50 ms window, negative: capped to 1022", 50, 100, 100, -1.0f, 48000.0, 2046.0f },
        { "window below 1 ms counts as 1 ms", 0.2f, 100, 100, 1.0f, 48000.0, 1000.0f },
        { "drive 200 at full depth is clamped to the excursion", 10, 100, 200, 1.0f, 48000.0, 784.0f },
        { "drive 200 at quarter depth doubles it", 10, 25, 200, 1.0f, 48000.0, 1024.0f - 120.0f },
        { "half depth at 44.1 kHz, 20 ms", 20, 50, 100, 1.0f, 44100.0, 1024.0f - 220.5f },
    };

    constexpr int n = 8192;
    const auto in2 = noise (n, 51);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FmCase settings = fmCase (c.name, c.depth, 0, c.window, c.drive, 0, c.sampleRate);
        FrequencyModulation fm;
        fm.prepare (1, n, c.sampleRate);
        const std::vector<float> in1 (n, c.modulator);
        std::vector<float> out (n);
        fm.process (0, in1.data(), in2.data(), out.data(), n, c.sampleRate, settings.fm, settings.warp);

        const int k = (int) std::floor (c.expectedDelay);
        const float f = c.expectedDelay - (float) k;

        for (int i = 4096; i < n; ++i)
        {
            // Read (expectedDelay) samples behind: between in2[i - k] and in2[i - k - 1].
            const float want = (1.0f - f) * in2[(size_t) (i - k)] + f * in2[(size_t) (i - k - 1)];
            ASSERT_NEAR (out[(size_t) i], want, 2.0e-4f) << "sample " << i;
        }
    }
}

// The processor reports FM's latency from the mode table; an impulse through the wet
// path alone (Morph 50, effects off) at depth 0 comes out exactly that late, and the
// host's shift by the reported latency puts it back in place.
TEST (FrequencyModulation, ReportedLatencyIsTheDelayOfTheWetPath)
{
    const int fmMode = [] {
        for (int m = 0; m < kNumModes; ++m)
            if (kModeTable[m].algorithm == algoFrequencyModulation)
                return m;
        return -1;
    }();
    ASSERT_GE (fmMode, 0);

    test::ProcessorRig rig;
    rig.set ("mode", (float) fmMode);
    rig.set ("morph", 50.0f);
    rig.set ("fmDepth", 0.0f);
    rig.set ("fxLowCut", 20.0f);
    rig.set ("fxHiCut", 20000.0f);

    constexpr int n = 4096, impulseAt = 700;
    juce::AudioBuffer<float> main (2, n), side (2, n);
    main.clear();
    side.clear();
    side.setSample (0, impulseAt, 0.5f);
    side.setSample (1, impulseAt, -0.25f);

    const auto out = rig.render (main, side);
    const int latency = rig.processor.getLatencySamples();
    EXPECT_EQ (latency, 1024);

    const float ceiling = std::pow (10.0f, -0.3f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float x = i == impulseAt + latency ? side.getSample (ch, impulseAt) : 0.0f;
            ASSERT_NEAR (out.getSample (ch, i), std::tanh (x / ceiling) * ceiling, 1.0e-6f) << "channel " << ch << " sample " << i;
        }
}
