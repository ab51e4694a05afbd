// The dry signals of the mix are delayed by the current algorithm's latency, so that
// once the host shifts the output back by the reported latency, dry Audio 1, dry Audio 2
// and the wet signal all line up with the rest of the session.

#include "support/TestSignals.h"
#include "support/AllocationCounter.h"
#include "core/ModeTable.h"
#include "engine/BlendEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace TS;

namespace
{
const float kCeiling = std::pow (10.0f, -0.3f / 20.0f);

float softClip (float x) { return std::tanh (x / kCeiling) * kCeiling; }

EngineSettings drySettings (float sig1Level, float sig2Level)
{
    EngineSettings s;
    s.output.fxLevel = 0.0f;
    s.output.sig1Level = sig1Level;
    s.output.sig2Level = sig2Level;
    return s;
}

// Views of numSamples samples from start of a buffer, without allocating.
struct View
{
    View (juce::AudioBuffer<float>& b, int start, int numSamples)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            ptrs[ch] = b.getWritePointer (ch, start);
        buffer.setDataToReferTo (ptrs, b.getNumChannels(), numSamples);
    }

    float* ptrs[2] {};
    juce::AudioBuffer<float> buffer;
};
} // namespace

// Morph 0 plays dry Audio 1 only: in every mode, the output advanced by the latency the
// processor reports equals the soft-clipped Audio 1 with no offset, and the reported
// latency's worth of samples before it is the silence of the cleared delay.
TEST (DryAlignment, MorphZeroIsAlignedDryAudio1InEveryMode)
{
    constexpr int n = 16384;
    const auto main = test::makeNoise (2, n, 101);
    const auto side = test::makeNoise (2, n, 102);

    for (const float resolution : { 7.0f, 12.0f })
        for (int mode = 0; mode < kNumModes; ++mode)
        {
            SCOPED_TRACE (std::string (kModeTable[mode].name) + ", resolution " + std::to_string ((int) resolution));

            test::ProcessorRig rig;
            rig.set ("mode", (float) mode);
            rig.set ("resolution", resolution);
            rig.set ("morph", 0.0f);

            const auto out = rig.render (main, side);
            const int latency = rig.processor.getLatencySamples();
            EXPECT_EQ (latency, latencyForAlgorithm (kModeTable[mode].algorithm, (int) resolution));
            ASSERT_LT (latency, n);

            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < latency; ++i)
                    worst = std::max (worst, std::abs (out.getSample (ch, i)));

                for (int i = 0; i + latency < n; ++i)
                    worst = std::max (worst, std::abs (out.getSample (ch, i + latency) - softClip (main.getSample (ch, i))));
            }

            EXPECT_LT (worst, 1.0e-6f);
        }
}

// The engine reads the delay at each block's latency from history written continuously,
// so switching between modes of different latency plays real past samples of both dry
// signals; blocks of latency 0 read the undelayed copies.
TEST (DryAlignment, LatencyChangesBetweenBlocksReadRealHistory)
{
    struct Block { int algorithm, length; };
    const Block blocks[] {
        { algoMath, 512 }, { algoFrequencyModulation, 300 }, { algoFrequencyModulation, 512 },
        { algoFftVocoder, 512 }, { algoFftVocoder, 100 }, { algoFrequencySplice, 512 }, { algoSidechainDuck, 77 },
        { algoScrub, 512 }, { algoFftVocoder, 512 }, { algoAmplitudeModulation, 512 }, { algoFrequencySplice, 333 },
        { algoFrequencyModulation, 512 }, { algoMath, 512 }, { algoFftVocoder, 1 }, { algoFftVocoder, 512 },
    };

    int total = 0;
    for (const auto& b : blocks)
        total += b.length;

    const auto main = test::makeNoise (2, total, 201);
    const auto side = test::makeNoise (2, total, 202);

    const std::pair<float, float> levels[] { { 100.0f, 0.0f }, { 0.0f, 100.0f }, { 60.0f, 40.0f } };

    for (const auto& [sig1, sig2] : levels)
    {
        SCOPED_TRACE ("Signal 1 " + std::to_string ((int) sig1) + ", Signal 2 " + std::to_string ((int) sig2));
        auto s = drySettings (sig1, sig2);
        s.vocoder.resolution = 12;

        BlendEngine engine;
        engine.prepare (2, 512, 48000.0, s);

        auto mainCopy = main, sideCopy = side;
        juce::AudioBuffer<float> out (2, total);
        out.clear();

        const float s1 = sig1 / 100.0f, s2 = sig2 / 100.0f;
        int start = 0;

        for (const auto& b : blocks)
        {
            View in1 (mainCopy, start, b.length), in2 (sideCopy, start, b.length), o (out, start, b.length);
            engine.process (b.algorithm, in1.buffer, in2.buffer, in1.buffer, in2.buffer, o.buffer, 48000.0, s);

            const int latency = latencyForAlgorithm (b.algorithm, s.vocoder.resolution);
            float worst = 0.0f;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = start; i < start + b.length; ++i)
                {
                    const int t = i - latency;
                    const float a1 = t >= 0 ? main.getSample (ch, t) : 0.0f;
                    const float a2 = t >= 0 ? side.getSample (ch, t) : 0.0f;
                    worst = std::max (worst, std::abs (out.getSample (ch, i) - softClip (s1 * a1 + s2 * a2)));
                }

            EXPECT_LT (worst, 1.0e-6f) << "block at " << start << ", algorithm " << b.algorithm << ", latency " << latency;
            start += b.length;
        }
    }
}

// Steady-state blocks of the dynamics and modulation modes, and switches between modes
// of different latency, allocate nothing.
TEST (DryAlignment, SteadyStateBlocksAllocateNothing)
{
    if (! test::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    auto s = EngineSettings {};
    s.output.sig1Level = 30.0f;
    s.output.sig2Level = 20.0f;
    s.am.lfoRate = 5.0f;
    s.fm.feedback = 50.0f;

    BlendEngine engine;
    engine.prepare (2, 512, 48000.0, s);
    auto main = test::makeNoise (2, 512, 301), side = test::makeNoise (2, 512, 302);
    juce::AudioBuffer<float> out (2, 512);

    const int sequence[] { algoSidechainDuck, algoAmplitudeFollow, algoAmplitudeModulation, algoFrequencyModulation,
                           algoSidechainDuck, algoFrequencyModulation, algoAmplitudeModulation, algoFrequencyModulation };

    for (const int algorithm : sequence)
        engine.process (algorithm, main, side, main, side, out, 48000.0, s);

    for (const int algorithm : sequence)
    {
        SCOPED_TRACE ("algorithm " + std::to_string (algorithm));
        test::ScopedAllocationCounter counter;
        for (int block = 0; block < 4; ++block)
            engine.process (algorithm, main, side, main, side, out, 48000.0, s);
        EXPECT_EQ (counter.count(), 0u);
    }

    test::ScopedAllocationCounter counter;
    for (const int algorithm : sequence)
        engine.process (algorithm, main, side, main, side, out, 48000.0, s);
    EXPECT_EQ (counter.count(), 0u) << "switching latency between blocks";
}
