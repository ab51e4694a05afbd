// Non-finite and extreme input on either bus: bad samples read as zeros everywhere
// downstream, and no mode keeps a huge or non-finite value in its state.

#include "support/TestSignals.h"
#include "core/ModeTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TS;
using namespace TS::test;

namespace
{
constexpr int kBlock = 512;

struct BadSample
{
    int channel, index;
    float value;
};

// Chosen positions: both channels, the block edges and the middle, every kind of bad value.
const BadSample kBadSamples[] = {
    { 0, 0, std::numeric_limits<float>::quiet_NaN() },
    { 1, 7, std::numeric_limits<float>::infinity() },
    { 0, 255, -std::numeric_limits<float>::infinity() },
    { 1, 256, -std::numeric_limits<float>::quiet_NaN() },
    { 0, 511, std::numeric_limits<float>::infinity() },
};

/** Writes the bad samples (or zeros) into the given block of a signal. */
void spoil (juce::AudioBuffer<float>& b, int block, bool withZeros)
{
    for (const auto& s : kBadSamples)
        b.setSample (s.channel, block * kBlock + s.index, withZeros ? 0.0f : s.value);
}

juce::String modeName (int mode) { return kModeTable[mode].name; }

double rmsDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);

    return 10.0 * std::log10 (sum / (b.getNumChannels() * length) + 1e-30);
}
} // namespace

class BadInput : public testing::TestWithParam<int> {};

TEST_P (BadInput, NonFiniteSamplesOnEitherBusActExactlyAsZeros)
{
    const int mode = GetParam();
    const int numSamples = kBlock * 24;

    for (int bus : { 0, 1 })
    {
        auto main = makeNoise (2, numSamples, 11, 0.5f);
        auto side = makeNoise (2, numSamples, 12, 0.5f);
        auto zeroedMain = main, zeroedSide = side;

        auto& spoiled = bus == 0 ? main : side;
        auto& zeroed = bus == 0 ? zeroedMain : zeroedSide;
        spoil (spoiled, 2, false);
        spoil (zeroed, 2, true);

        ProcessorRig bad, good;
        for (auto* rig : { &bad, &good })
        {
            rig->set ("mode", (float) mode);
            rig->set ("morph", 35.0f);   // dry Audio 1 and the blend both reach the output
            // Probabilistic's coin is seeded afresh in every instance; at full bias towards
            // Audio 2 its choice is certain, so two instances can be compared.
            rig->set ("probBias", 100.0f);
            rig->prepare();
        }

        const auto badOut = bad.render (main, side);
        const auto goodOut = good.render (zeroedMain, zeroedSide);

        ASSERT_TRUE (allFinite (badOut)) << modeName (mode) << ", bad samples on bus " << bus;
        EXPECT_EQ (maxAbsDifference (badOut, goodOut), 0.0f) << modeName (mode) << ", bad samples on bus " << bus;
    }
}

TEST_P (BadInput, HugeFiniteInputNeverLeavesNonFiniteStateAndIsForgotten)
{
    const int mode = GetParam();
    const double rate = 48000.0;
    const int numSamples = (int) rate * 10;
    const auto main = makeSine (2, numSamples, 220.0, rate, 0.5f);
    const auto side = makeNoise (2, numSamples, 21, 0.5f);

    ProcessorRig fresh;
    fresh.set ("mode", (float) mode);
    fresh.prepare();
    const auto freshOut = fresh.render (main, side);

    // One block of alternating huge samples on both buses, in opposite polarity.
    for (float huge : { 1.0e30f, 3.0e38f })
    {
        auto hugeMain = main, hugeSide = side;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = kBlock; i < 2 * kBlock; ++i)
            {
                const float sign = (i & 1) ? 1.0f : -1.0f;
                hugeMain.setSample (ch, i, sign * huge);
                hugeSide.setSample (ch, i, -sign * huge);
            }

        ProcessorRig rig;
        rig.set ("mode", (float) mode);
        rig.prepare();
        const auto hugeOut = rig.render (hugeMain, hugeSide);

        ASSERT_TRUE (allFinite (hugeOut)) << modeName (mode) << " after " << huge;

        // The last half second, after at most 9.5 s of ordinary audio.
        const int window = (int) rate / 2;
        EXPECT_NEAR (rmsDb (hugeOut, numSamples - window, window), rmsDb (freshOut, numSamples - window, window), 1.0)
            << modeName (mode) << " after " << huge;
    }
}

INSTANTIATE_TEST_SUITE_P (AllModes, BadInput, testing::Range (0, kNumModes),
                          [] (const testing::TestParamInfo<int>& info)
                          {
                              return juce::String (kModeTable[info.param].name)
                                  .retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                                  .toStdString();
                          });

TEST (BadInputPassThrough, WithoutSidechainNonFiniteSamplesPassAsZeros)
{
    ProcessorRig rig;
    auto main = makeNoise (2, kBlock * 4, 31, 0.9f);
    auto zeroed = main;
    spoil (main, 1, false);
    spoil (zeroed, 1, true);

    juce::AudioBuffer<float> noSidechain;
    const auto out = rig.render (main, noSidechain);
    EXPECT_EQ (maxAbsDifference (out, zeroed), 0.0f);
    EXPECT_TRUE (allFinite (out));
}

TEST (BadInputLevels, PublishedPeaksIgnoreNonFiniteSamples)
{
    ProcessorRig rig;
    juce::AudioBuffer<float> main (2, kBlock), side (2, kBlock);
    main.clear();
    side.clear();
    main.setSample (0, 3, 0.25f);
    side.setSample (1, 9, -0.5f);
    spoil (main, 0, false);
    spoil (side, 0, false);

    rig.render (main, side);
    EXPECT_FLOAT_EQ (rig.processor.inputLevel1.load(), 0.25f);
    EXPECT_FLOAT_EQ (rig.processor.inputLevel2.load(), 0.5f);
    EXPECT_TRUE (std::isfinite (rig.processor.outputLevel.load()));
}

TEST (BadInputLevels, LargeFiniteSamplesPassUnclamped)
{
    ProcessorRig rig;
    juce::AudioBuffer<float> main (2, kBlock);
    main.clear();
    main.setSample (0, 10, 3.0e38f);
    juce::AudioBuffer<float> noSidechain;
    const auto out = rig.render (main, noSidechain);
    EXPECT_EQ (out.getSample (0, 10), 3.0e38f);
    EXPECT_FLOAT_EQ (rig.processor.inputLevel1.load(), 3.0e38f);
}
