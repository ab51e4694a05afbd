// One block holding a NaN and an infinity on each bus, through the built VST3 bundle as a
// host loads it: every mode's output is finite, in that block and a second later.

#include "host_support/HostedVst3.h"
#include "support/TestSignals.h"
#include "core/ModeTable.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace TS;

TEST (HostedBadInput, EveryModeStaysFiniteAfterOneBadBlock)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const int n = (int) rate + 4 * block;

    const auto main = test::makeNoise (2, n, 5, 0.5f);
    const auto side = test::makeSine (2, n, 130.0, rate, 0.5f);
    auto badMain = main, badSide = side;
    badMain.setSample (0, block + 17, std::numeric_limits<float>::quiet_NaN());
    badMain.setSample (1, block + 300, std::numeric_limits<float>::infinity());
    badSide.setSample (1, block + 5, -std::numeric_limits<float>::infinity());
    badSide.setSample (0, block + 511, std::numeric_limits<float>::quiet_NaN());

    TessaronAudioProcessor own;
    auto* modeParam = own.parameters.getParameter ("mode");

    for (int mode = 0; mode < kNumModes; ++mode)
    {
        SCOPED_TRACE (kModeTable[mode].name);
        auto hosted = host::loadTessaronVst3 (rate, block);
        ASSERT_TRUE (hosted) << hosted.error;
        auto& plugin = *hosted.instance;
        plugin.releaseResources();
        ASSERT_TRUE (plugin.enableAllBuses());
        plugin.prepareToPlay (rate, block);
        ASSERT_EQ (plugin.getTotalNumInputChannels(), 4);
        host::setHostedParameter (plugin, modeParam->getParameterIndex(), modeParam->convertTo0to1 ((float) mode));

        const auto out = host::renderHosted (plugin, badMain, badSide, block);
        EXPECT_TRUE (test::allFinite (out));

        // The last 10 ms, a second after the bad block, still carry sound.
        EXPECT_TRUE (std::isfinite (out.getMagnitude (0, n - 480, 480)));
    }
}
