#include "core/ModeTable.h"
#include "support/ScriptedDraws.h"
#include "support/SeedSystemRandom.h"
#include "ui/blend/RandomBlendDraws.h"
#include "ui/blend/StepPatternGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace TS;
using TS::test::intDraw;
using TS::test::ScriptedDraws;
using TS::test::seedSystemRandom;

namespace
{
constexpr int kWalk = 0, kPattern = 1, kAccent = 2, kPulse = 3, kCurve = 4;

std::set<int> stepsAtLeast (const std::array<float, 16>& s, float magnitude)
{
    std::set<int> result;
    for (int i = 0; i < 16; ++i)
        if (std::abs (s[(size_t) i]) >= magnitude)
            result.insert (i);
    return result;
}

void expectSteps (const std::array<float, 16>& actual, const std::array<float, 16>& expected)
{
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6f) << "step " << i;
}
} // namespace

TEST (StepPatterns, PulsesAreSpreadEvenlyOverTheSixteenSteps)
{
    const std::map<int, std::set<int>> expected {
        { 4, { 0, 4, 8, 12 } },
        { 5, { 0, 3, 6, 9, 12 } },
        { 6, { 0, 2, 5, 8, 10, 13 } },
        { 7, { 0, 2, 4, 6, 9, 11, 13 } },
    };

    for (const auto& [count, positions] : expected)
    {
        SCOPED_TRACE (count);
        // Generator, pulse count; every later draw is 0.5 (tails of 3 steps decaying by 0.575).
        ScriptedDraws draws ({ { 'i', intDraw (kPulse, 5) }, { 'i', intDraw (count - 4, 4) } });
        const auto pattern = generateStepPattern (draws);

        EXPECT_EQ (pattern.generator, kPulse);
        EXPECT_EQ (stepsAtLeast (pattern.steps, 0.8f), positions);
    }
}

TEST (StepPatterns, AccentOffsetFollowsTheQuarterDraw)
{
    const std::map<int, int> offsetForQ { { 0, 1 }, { 14, 1 }, { 15, 2 }, { 29, 2 }, { 30, 3 }, { 44, 3 }, { 45, 0 }, { 99, 0 } };

    for (const auto& [q, offset] : offsetForQ)
    {
        SCOPED_TRACE ("q = " + std::to_string (q));
        ScriptedDraws draws ({ { 'i', intDraw (kAccent, 5) }, { 'i', 0.75 }, { 'i', intDraw (q, 100) } });
        const auto pattern = generateStepPattern (draws);

        EXPECT_EQ (stepsAtLeast (pattern.steps, 0.7f),
                   (std::set<int> { offset, offset + 4, offset + 8, offset + 12 }));
    }
}

// Fully scripted runs, computed by hand: they pin the order of the draws as well as the shapes.
TEST (StepPatterns, ScriptedGeneratorsGiveTheirExactShapes)
{
    {
        SCOPED_TRACE ("accent with tails of 4, decay 0.4, negative odd accents");
        ScriptedDraws draws ({ { 'i', intDraw (kAccent, 5) },
                               { 'i', intDraw (0, 2) },      // sign -1
                               { 'i', intDraw (45, 100) },   // offset 0
                               { 'f', 0.1 },                 // tails
                               { 'i', intDraw (2, 3) },      // tail length 4
                               { 'f', 0.0 },                 // decay 0.4
                               { 'f', 0.0 }, { 'f', 0.0 }, { 'f', 0.0 }, { 'f', 0.0 } }); // levels 0.7
        const auto pattern = generateStepPattern (draws);
        expectSteps (pattern.steps, { 0.7f, 0.28f, 0.11f, 0.04f, -0.7f, -0.28f, -0.11f, -0.04f,
                                      0.7f, 0.28f, 0.11f, 0.04f, -0.7f, -0.28f, -0.11f, -0.04f });
        EXPECT_TRUE (draws.consumedExactly()) << "every step is set, so no fill draws follow";
    }
    {
        SCOPED_TRACE ("walk climbing into the clamp");
        std::vector<ScriptedDraws::Draw> script { { 'i', intDraw (kWalk, 5) }, { 'f', 0.75 } }; // start 0.4
        for (int i = 0; i < 16; ++i)
            script.push_back ({ 'f', 0.9 }); // +0.24 per step
        ScriptedDraws draws (script);
        const auto pattern = generateStepPattern (draws);
        expectSteps (pattern.steps, { 0.4f, 0.64f, 0.88f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                      1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });
        EXPECT_TRUE (draws.consumedExactly());
    }
    {
        SCOPED_TRACE ("pattern of 4 repeated as is, negated, reversed, raised");
        ScriptedDraws draws ({ { 'i', intDraw (kPattern, 5) },
                               { 'i', intDraw (0, 2) },                                  // L = 4
                               { 'f', 0.6 }, { 'f', 0.7 }, { 'f', 0.8 }, { 'f', 0.1 },  // motif 0.2 0.4 0.6 -0.8
                               { 'f', 0.0 },                                             // j = 0: e
                               { 'i', intDraw (4, 5) }, { 'f', 0.0 },                    // j = 1: negate
                               { 'i', intDraw (3, 5) }, { 'f', 0.0 },                    // j = 2: reverse
                               { 'i', intDraw (1, 5) }, { 'f', 0.5 } });                 // j = 3: + 0.4
        const auto pattern = generateStepPattern (draws);
        expectSteps (pattern.steps, { 0.2f, 0.4f, 0.6f, -0.8f, -0.2f, -0.4f, -0.6f, 0.8f,
                                      -0.8f, 0.6f, 0.4f, 0.2f, 0.6f, 0.8f, 1.0f, -0.4f });
        EXPECT_TRUE (draws.consumedExactly());
    }
    {
        SCOPED_TRACE ("curve: an arch without noise");
        std::vector<ScriptedDraws::Draw> script { { 'i', intDraw (kCurve, 5) }, { 'i', intDraw (2, 5) }, { 'f', 0.0 } };
        for (int i = 0; i < 16; ++i)
            script.push_back ({ 'f', 0.5 }); // noise 0
        ScriptedDraws draws (script);
        const auto pattern = generateStepPattern (draws);

        std::array<float, 16> arch {};
        for (int i = 0; i < 16; ++i)
        {
            const double x = i / 15.0;
            arch[(size_t) i] = (float) (std::round ((8.0 * x * (1.0 - x) - 1.0) * 100.0) / 100.0);
        }
        expectSteps (pattern.steps, arch);
        EXPECT_TRUE (draws.consumedExactly());
    }
}

TEST (StepPatterns, SeededPatternsStayInRangeOnTwoDecimalsAndUseEveryGenerator)
{
    seedSystemRandom (1234);
    std::set<int> generators;

    for (int n = 0; n < 2000; ++n)
    {
        const auto pattern = generateStepPattern (juce::Random::getSystemRandom());
        generators.insert (pattern.generator);

        for (float v : pattern.steps)
        {
            ASSERT_GE (v, -1.0f);
            ASSERT_LE (v, 1.0f);
            ASSERT_NEAR (v * 100.0f, std::round (v * 100.0f), 1.0e-3f);
        }
    }

    EXPECT_EQ (generators.size(), 5u);
    EXPECT_STREQ (stepGeneratorName (kPulse), "pulse");
    EXPECT_STREQ (stepGeneratorName (5), "");
}

TEST (ModulatorLength, ScriptedDrawsGiveTheLengthRules)
{
    struct Case
    {
        const char* what;
        std::vector<ScriptedDraws::Draw> script;
        int bars, divider;
        double smoothing;
    };

    const Case cases[] = {
        { "3/2 bars keeps its divider; smoothing redrawn",
          { { 'f', 0.6 }, { 'f', 0.6 }, { 'f', 0.1 }, { 'f', 0.6 }, { 'f', 0.8 }, { 'd', 0.25 } }, 2, 1, 25.0 },
        { "4/2 is whole, so the divider goes; 4 bars then lose a coin flip",
          { { 'f', 0.6 }, { 'f', 0.6 }, { 'f', 0.6 }, { 'f', 0.1 }, { 'f', 0.6 }, { 'f', 0.4 }, { 'f', 0.1 } }, 0, 0, 100.0 },
        { "4 bars winning the coin flip",
          { { 'f', 0.6 }, { 'f', 0.6 }, { 'f', 0.6 }, { 'f', 0.1 }, { 'f', 0.1 }, { 'f', 0.5 }, { 'f', 0.1 } }, 3, 0, 100.0 },
        { "1/2 bar loses its divider on a coin flip",
          { { 'f', 0.1 }, { 'f', 0.6 }, { 'f', 0.3 }, { 'f', 0.1 } }, 0, 0, 100.0 },
        { "1/3 bar keeps it",
          { { 'f', 0.1 }, { 'f', 0.9 }, { 'f', 0.7 }, { 'f', 0.1 } }, 0, 2, 100.0 },
        { "16 bars are cut to one, with no coin flip",
          { { 'f', 0.9 }, { 'f', 0.9 }, { 'f', 0.9 }, { 'f', 0.9 }, { 'f', 0.9 }, { 'f', 0.9 }, { 'f', 0.9 }, { 'f', 0.9 },
            { 'f', 0.1 }, { 'f', 0.1 } }, 0, 0, 100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptedDraws draws (c.script);
        const auto length = generateLength (draws);
        EXPECT_EQ (length.barsIndex, c.bars);
        EXPECT_EQ (length.dividerIndex, c.divider);
        EXPECT_DOUBLE_EQ (length.smoothing, c.smoothing);
        EXPECT_TRUE (draws.consumedExactly());
    }
}

TEST (ModulatorLength, NeverMoreThanFourBarsOverManyDraws)
{
    seedSystemRandom (99);
    std::set<double> lengths;
    int fullSmoothing = 0;
    constexpr int n = 20000;

    for (int k = 0; k < n; ++k)
    {
        const auto length = generateLength (juce::Random::getSystemRandom());
        const double bars = kBarCounts[length.barsIndex] / (double) (length.dividerIndex + 1);
        ASSERT_LE (bars, 4.0);
        ASSERT_LE (length.dividerIndex, 2);
        ASSERT_GE (length.smoothing, 0.0);
        ASSERT_LE (length.smoothing, 100.0);

        // A divider stays only where it makes the length fractional.
        if (length.dividerIndex > 0)
        {
            ASSERT_NE (bars, std::round (bars));
        }

        lengths.insert (bars);
        fullSmoothing += length.smoothing == 100.0 ? 1 : 0;
    }

    for (double expected : { 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0, 1.5, 2.0, 2.5, 3.0, 4.0 })
        EXPECT_EQ (lengths.count (expected), 1u) << expected << " bars never drawn";
    EXPECT_NEAR (fullSmoothing / (double) n, 0.75, 0.02);
}

TEST (RandomBlend, ModeDrawFollowsTheWeights)
{
    seedSystemRandom (7);
    constexpr int n = 100000;
    int counts[kNumModes] {};

    for (int k = 0; k < n; ++k)
    {
        const int mode = drawRandomMode (juce::Random::getSystemRandom());
        ASSERT_GE (mode, 0);
        ASSERT_LT (mode, kNumModes);
        ++counts[mode];
    }

    for (int mode = 0; mode < kNumModes; ++mode)
    {
        const double expected = kModeTable[mode].randomWeight / 50.0;
        // Four standard deviations of a binomial count.
        const double tolerance = 4.0 * std::sqrt (expected * (1.0 - expected) / n);
        EXPECT_NEAR (counts[mode] / (double) n, expected, tolerance) << kModeTable[mode].name;
    }

    // The walk itself: the first draw lands on the first row, the last one on the last row.
    ScriptedDraws first ({ { 'i', intDraw (0, 50) } }), last ({ { 'i', intDraw (49, 50) } }), fifth ({ { 'i', intDraw (4, 50) } });
    EXPECT_EQ (drawRandomMode (first), 0);
    EXPECT_EQ (drawRandomMode (fifth), 1);
    EXPECT_EQ (drawRandomMode (last), kNumModes - 1);
}

TEST (RandomBlend, DialValuesLandOnTheDialGrid)
{
    struct Case
    {
        double minimum, maximum, interval;
        bool mathDrive;
        double unit, expected;
    };

    const Case cases[] = {
        { 0.0, 100.0, 1.0, false, 0.505, 51.0 },   // 50.5 rounds half away from zero
        { -100.0, 100.0, 1.0, false, 0.0, -100.0 },
        { 0.5, 50.0, 0.0, false, 0.5, 25.25 },      // continuous
        { 0.0, 50.0, 0.1, false, 0.99999, 50.0 },   // never past the end
        { 0.0, 100.0, 1.0, true, 0.5, 13.0 },       // Drive: 0.25 x 50 = 12.5 -> 13
        { 0.0, 100.0, 1.0, true, 0.99, 49.0 },
    };

    for (const auto& c : cases)
    {
        ScriptedDraws draws ({ { 'd', c.unit } });
        EXPECT_NEAR (drawDialValue (draws, c.minimum, c.maximum, c.interval, c.mathDrive), c.expected, 1.0e-9)
            << c.minimum << ".." << c.maximum << " / " << c.interval << " at " << c.unit;
    }

    ScriptedDraws a ({ { 'f', 0.3333 } }), b ({ { 'f', 0.33333334 } }), c ({ { 'f', 0.39 } }), d ({ { 'f', 0.4 } });
    EXPECT_EQ (drawDirection (a), 1);
    EXPECT_EQ (drawDirection (b), 0);
    EXPECT_TRUE (drawModulatorOff (c));
    EXPECT_FALSE (drawModulatorOff (d));
}
