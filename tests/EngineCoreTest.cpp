// The engine core and output stage: level ramps, the soft clip and volume figures,
// the filter bypass thresholds, routing, chunking of long blocks, and the math operators.

#include "support/TestSignals.h"
#include "core/ModeTable.h"
#include "engine/BlendEngine.h"
#include "engine/EffectsChain.h"
#include "engine/FastTanh.h"
#include "engine/MathModes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TS;
using namespace TS::test;

namespace
{
// Checks the signal path from the mode table to the soft clip against figures worked out
// independently, mostly in double precision. Small parts come first (table, level ramp, fastTanh,
// filters, clip), then the whole engine through runEngine, then the math operators and their
// shaping. Where two routes must give the same samples, such as block against single-sample
// processing or short against long chunks, the comparison is exact; elsewhere the tolerance covers
// float rounding. Engine tests call prepare after choosing the levels, since the first levels
// after a prepare apply at once and later changes are ramped.
constexpr double kRate = 48000.0;

// Decibels to linear gain: -0.3 dB gives 10^-0.015, about 0.966, the ceiling C used in most of the
// output checks.
float ceilingGain (float db) { return std::pow (10.0f, 0.05f * db); }

/** The engine driven directly with separate main and sidechain buffers. */
juce::AudioBuffer<float> runEngine (BlendEngine& engine, int algorithm, const EngineSettings& s,
                                    const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& side,
                                    int direction = 0)
{
    juce::AudioBuffer<float> out (2, main.getNumSamples());
    out.clear();
    // Direction 0 feeds main then side, 1 swaps them, and 2 gives main to both inputs. Main and
    // side are also passed on unswapped, because the dry levels mix those two whatever the
    // direction.
    const auto& in1 = direction == 1 ? side : main;
    const auto& in2 = direction == 0 ? side : main;
    engine.process (algorithm, in1, in2, main, side, out, kRate, s);
    return out;
}

EngineSettings settingsFor (int modeIndex)
{
    // Only the operator is set and the rest keeps its defaults. The algorithm is not part of the
    // settings and goes to runEngine separately.
    EngineSettings s;
    s.math.op = mathOpForMode (modeIndex);
    return s;
}
} // namespace

TEST (ModeTable, AlgorithmsOperatorsAndFallback)
{
    struct Case { int mode; int algorithm; int op; };
    // Modes 25, -1 and 1000 must give the same pair as mode 1, so an index outside the table still
    // yields a usable algorithm.
    for (auto c : { Case { 0, 3, 1 }, Case { 1, 1, 1 }, Case { 9, 4, 1 }, Case { 14, 4, 4 }, Case { 21, 4, 6 },
                    Case { 24, 17, 1 }, Case { 25, 1, 1 }, Case { -1, 1, 1 }, Case { 1000, 1, 1 } })
    {
        EXPECT_EQ (algorithmForMode (c.mode), c.algorithm) << c.mode;
        EXPECT_EQ (mathOpForMode (c.mode), c.op) << c.mode;
    }

    int weights = 0;
    for (auto& row : kModeTable)
        weights += row.randomWeight;
    // The total is pinned, so a change to one row's weight has to be balanced in another or made
    // here as well.
    EXPECT_EQ (weights, 50);
}

TEST (ModeTable, DialSlots)
{
    EXPECT_STREQ (dialSlot (4, 1, 2).paramId, "mathDCOffset");              // Ring Modulation: DC Offset, no Balance
    EXPECT_STREQ (dialSlot (4, 1, 0).paramId, "mathTilt");
    // These are the same three operators for which the shaping reference below applies tame; the
    // others must not offer a dial that does nothing.
    for (int op : { 3, 6, 8 })
        EXPECT_STREQ (dialSlot (4, op, 4).label, "Tame") << op;
    for (int op : { 2, 4, 5, 7, 9 })
        EXPECT_TRUE (dialSlot (4, op, 4).isEmpty()) << op;
    EXPECT_TRUE (dialSlot (1, 1, 4).isEmpty());                              // FFT Vocoder has no fifth dial
    EXPECT_STREQ (dialSlot (5, 1, 1).paramId, dialSlot (6, 1, 1).paramId);   // Duck and Follow share dials
    EXPECT_TRUE (dialSlot (18, 1, 0).isEmpty());
    // Slots run from 0 to 4. An index on either side of that range gives an empty slot.
    EXPECT_TRUE (dialSlot (3, 1, 5).isEmpty());
    EXPECT_TRUE (dialSlot (3, 1, -1).isEmpty());
}

TEST (LevelRamp, FirstUseIsDirectThenLinearOver128Samples)
{
    LevelRamp ramp;
    float fx = 1.0f, s1 = 0.0f, s2 = 0.0f;
    ramp.next (fx, s1, s2);
    EXPECT_EQ (fx, 1.0f);                      // no ramp from zero after prepare

    // A jump from 1 to 0: the first sample plays the start value, then 1 - n/128 steps.
    for (int j = 0; j < 130; ++j)
    {
        // next takes the targets in and writes the ramped values back through the same references,
        // so the targets must be filled in again before every call.
        fx = 0.0f; s1 = 1.0f; s2 = 0.0f;
        ramp.next (fx, s1, s2);
        // At j = 0 the old level is still heard, at j = 64 both values are 0.5, and from 128 on
        // the target is held. Two extra steps check that the ramp stops there.
        const float a = j < 128 ? (float) j / 128.0f : 1.0f;
        EXPECT_NEAR (fx, 1.0f - a, 1e-6f) << j;
        EXPECT_NEAR (s1, a, 1e-6f) << j;
    }

    // Changes of 0.001 or less keep the old target.
    fx = 0.0009f; s1 = 1.0f; s2 = 0.0f;
    ramp.next (fx, s1, s2);
    EXPECT_EQ (fx, 0.0f);
}

TEST (FastTanh, WithinAFewUnitsInTheLastPlaceOfStdTanh)
{
    float worst = 0.0f;
    for (double x = -12.0; x <= 12.0; x += 0.000731)
    {
        const float xf = (float) x, expected = std::tanh (xf);
        // The gap from the expected value to the next float above it, so the error is counted in
        // last-place units at any size. Aiming nextafter at 2 keeps the gap above zero even where
        // tanh has rounded to 1.
        const float ulp = std::nextafter (std::abs (expected), 2.0f) - std::abs (expected);
        worst = std::max (worst, std::abs (fastTanh (xf) - expected) / ulp);
        // Odd symmetry is required bit for bit, so the curve itself cannot add a DC offset to a
        // symmetric signal.
        ASSERT_EQ (fastTanh (-xf), -fastTanh (xf)) << x;
    }
    EXPECT_LE (worst, 3.0f);

    // Tiny arguments need a relative tolerance, as an absolute one would accept 0 for 1e-30. The
    // last two values lie on either side of 0.625, so a jump there would show.
    for (float x : { 1e-30f, -3e-8f, 1e-4f, 0.6249f, 0.6251f })
        EXPECT_NEAR (fastTanh (x), std::tanh (x), 3e-7f * std::abs (std::tanh (x))) << x;
    // The square of 1e30 overflows a float, so this also shows that large arguments end at exactly
    // 1 and not at infinity or NaN.
    for (float x : { 10.0f, 100.0f, 1e30f })
    {
        EXPECT_EQ (fastTanh (x), 1.0f) << x;
        EXPECT_EQ (fastTanh (-x), -1.0f) << x;
    }
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
}

TEST (EffectsChain, BlockAndSampleProcessingAgree)
{
    EffectsChain a, b;
    a.prepare (1);
    b.prepare (1);
    OutputSettings s;
    s.fxLowCut = 300.0f;
    s.heat = 130.0f;
    s.fxHiCut = 5000.0f;
    a.setup (s, kRate);
    b.setup (s, kRate);

    auto block = makeNoise (1, 777, 5, 0.9f);
    const auto input = block;
    // 777 samples make seven pieces of 100 and one of 77. The filter memory has to carry over each
    // border for the result to equal the sample-by-sample run.
    for (int start = 0; start < 777; start += 100)
        a.processWetBlock (0, block.getWritePointer (0, start), std::min (100, 777 - start));

    for (int i = 0; i < 777; ++i)
        ASSERT_EQ (block.getSample (0, i), b.processWet (0, input.getSample (0, i))) << i;
}

TEST (EffectsChain, BypassThresholds)
{
    struct Case { float lowCut, highCut; double rate; bool lowActive, highActive; };
    // The low cut switches on somewhere between 21 and 21.5 Hz, and the high cut switches off
    // between 19998 and 19999 Hz. Each filter decides on its own, as the mixed rows show.
    const Case cases[] = {
        { 20.0f, 8000.0f, 48000.0, false, true },   // fresh instance: only the high cut filters
        { 21.0f, 20000.0f, 48000.0, false, false },
        { 21.5f, 19998.0f, 48000.0, true, true },
        { 2000.0f, 19999.0f, 48000.0, true, false },
        { 5.0f, 30000.0f, 44100.0, false, false },  // clamped into range, both bypass
    };

    for (const auto& c : cases)
    {
        EffectsChain fx;
        fx.prepare (1);
        OutputSettings s;
        s.fxLowCut = c.lowCut;
        s.fxHiCut = c.highCut;
        fx.setup (s, c.rate);
        EXPECT_EQ (fx.isLowCutActive(), c.lowActive) << c.lowCut;
        EXPECT_EQ (fx.isHighCutActive(), c.highActive) << c.highCut;
        EXPECT_FALSE (fx.isHeatActive());

        // Only with both filters off and no heat can the output equal the input exactly, so the
        // other rows check the flags alone.
        if (! c.lowActive && ! c.highActive)
        {
            for (float x : { 0.3f, -0.7f, 1.5f })
                EXPECT_EQ (fx.processWet (0, x), x);   // a true bypass
        }
    }
}

namespace
{
// Straight from the formulas, in double precision.
struct RefBiquad
{
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    // Transposed direct form II, with coefficients already divided by a0. z1 must be updated
    // before z2 because it needs the old z2. The five-value initialisers leave both states at 0.
    double run (double x) { const double y = b0 * x + z1; z1 = b1 * x - a1 * y + z2; z2 = b2 * x - a2 * y; return y; }
};

RefBiquad refLowPass (double fc, double fs)
{
    // al is sin (w) / 2Q with Q = 1 / sqrt (2), the Butterworth response, and k divides every
    // coefficient by a0. The low-pass has gain 1 at DC; in the high-pass below the b terms add up
    // to 0, which blocks DC.
    const double w = 2 * M_PI * fc / fs, c = std::cos (w), al = std::sin (w) / std::sqrt (2.0), k = 1 / (1 + al);
    return { (1 - c) / 2 * k, (1 - c) * k, (1 - c) / 2 * k, -2 * c * k, (1 - al) * k };
}

RefBiquad refHighPass (double fc, double fs)
{
    const double w = 2 * M_PI * fc / fs, c = std::cos (w), al = std::sin (w) / std::sqrt (2.0), k = 1 / (1 + al);
    return { (1 + c) / 2 * k, -(1 + c) * k, (1 + c) / 2 * k, -2 * c * k, (1 - al) * k };
}

RefBiquad refShelf (bool low, double fc, double gainDb, double fs)
{
    // A is the square root of the linear gain, hence the 40: 6 dB gives about 1.41, and the shelf
    // reaches A squared, about 2. At 0 dB A is 1, numerator and denominator become equal, and the
    // shelf passes the signal unchanged.
    const double A = std::pow (10.0, gainDb / 40), w = 2 * M_PI * fc / fs, c = std::cos (w);
    const double beta = 2 * std::sqrt (A) * std::sin (w) / std::sqrt (2.0);
    if (low)
    {
        const double a0 = (A + 1) + (A - 1) * c + beta;
        return { A * ((A + 1) - (A - 1) * c + beta) / a0, 2 * A * ((A - 1) - (A + 1) * c) / a0,
                 A * ((A + 1) - (A - 1) * c - beta) / a0, -2 * ((A - 1) + (A + 1) * c) / a0,
                 ((A + 1) + (A - 1) * c - beta) / a0 };
    }
    const double a0 = (A + 1) - (A - 1) * c + beta;
    return { A * ((A + 1) + (A - 1) * c + beta) / a0, -2 * A * ((A - 1) + (A + 1) * c) / a0,
             A * ((A + 1) + (A - 1) * c - beta) / a0, 2 * ((A - 1) - (A + 1) * c) / a0,
             ((A + 1) - (A - 1) * c - beta) / a0 };
}
} // namespace

TEST (EffectsChain, FullChainMatchesReference)
{
    for (float heat : { 0.0f, 37.0f, 100.0f, 200.0f })
    {
        EffectsChain fx;
        fx.prepare (2);
        OutputSettings s;
        s.fxLowCut = 150.0f;
        s.fxHiCut = 6000.0f;
        s.heat = heat;
        fx.setup (s, kRate);

        const double h = heat / 100.0;
        auto lc = refHighPass (150, kRate), hc = refLowPass (6000, kRate);
        // The low boost grows with heat up to 6 dB at 100 and then stays there, while the high cut
        // goes on to -6 dB at 200. Heat 37 gives about 2.2 dB and -1.1 dB.
        auto ls = refShelf (true, 250, 6 * std::min (h, 1.0), kRate), hs = refShelf (false, 6000, -3 * h, kRate);
        const auto input = makeNoise (1, 4000, 7, 0.8f);

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            double x = lc.run (input.getSample (0, i));
            // Heat 0 has to skip the stage: with h = 0 the formula would still bend the signal
            // through tanh (x).
            if (h > 0)
            {
                x = hs.run (ls.run (x));
                // The 0.4 h bias makes the curve asymmetric, and subtracting its tanh brings
                // silence back to 0. At heat 100 the drive is 13 and the result is divided by 6.
                // The high cut comes last and so also filters the harmonics made here.
                x = (std::tanh ((12 * h + 1) * x + 0.4 * h) - std::tanh (0.4 * h)) / (5 * h + 1);
            }
            x = hc.run (x);
            // Channel 1 is used although channel 0 never runs, so each prepared channel must hold
            // its own filter state.
            ASSERT_NEAR (fx.processWet (1, input.getSample (0, i)), x, 2e-4) << "heat " << heat << " sample " << i;
        }
    }
}

TEST (OutputStage, ClipCeilingAndVolumeFigures)
{
    struct Case { float ceilingDb, volumeDb, input, expected; };
    const float c03 = ceilingGain (-0.3f);
    // The expected value is tanh (x / C) * C * V. For full scale at -0.3 dB, 1 / 0.966 = 1.035,
    // whose tanh is 0.776, and times C that is 0.7496.
    const Case cases[] = {
        { -0.3f, 0.0f, 1.0f, 0.7496f },                          // full-scale dry sine peak
        { -0.3f, 0.0f, 100.0f, c03 },                            // a loud sum approaches C
        { 0.0f, 0.0f, 1.0f, std::tanh (1.0f) },
        { -12.0f, 0.0f, 0.5f, std::tanh (0.5f / ceilingGain (-12.0f)) * ceilingGain (-12.0f) },
        { -0.3f, -60.0f, 1.0f, 0.0f },                           // bottom of the volume range is silence
        { -0.3f, 6.0f, 1.0f, 0.7496f * ceilingGain (6.0f) },
    };

    for (const auto& c : cases)
    {
        EffectsChain fx;
        fx.prepare (1);
        OutputSettings s;
        s.clipCeilingDb = c.ceilingDb;
        s.outputVolDb = c.volumeDb;
        fx.setup (s, kRate);
        EXPECT_NEAR (fx.clip (c.input), c.expected, 1e-4f) << c.ceilingDb << " / " << c.volumeDb;
        // Volume comes after the clip, so the bound is C times V and not C: at +6 dB peaks may
        // reach about 1.93.
        EXPECT_LE (std::abs (fx.clip (c.input)), fx.getCeiling() * fx.getVolume());   // never beyond C x V
    }

    EffectsChain fx;
    fx.prepare (1);
    OutputSettings s;
    s.outputVolDb = -59.9f;
    fx.setup (s, kRate);
    EXPECT_GT (fx.clip (0.5f), 0.0f);
    // -60 dB would be a gain of 0.001 by the formula, but the end of the range mutes completely;
    // -59.9 must still let a signal through.
    s.outputVolDb = -60.0f;
    fx.setup (s, kRate);
    EXPECT_EQ (fx.clip (0.5f), 0.0f);
}

TEST (Engine, DryOnlyIsClippedAudio1WhateverTheMode)
{
    const auto main = makeNoise (2, 700, 1, 0.9f), side = makeNoise (2, 700, 2, 0.9f);
    const float C = ceilingGain (-0.3f);

    for (int mode : { 9, 14, 19, 21 })
    {
        BlendEngine engine;
        auto s = settingsFor (mode);
        s.output.fxLevel = 0.0f;
        s.output.sig1Level = 100.0f;
        // 700 samples against a prepared size of 256 take three chunks (256, 256 and 188), so the
        // dry signal is checked across chunk borders too.
        engine.prepare (2, 256, kRate, s);
        const auto out = runEngine (engine, algorithmForMode (mode), s, main, side);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 700; ++i)
                ASSERT_NEAR (out.getSample (ch, i), std::tanh (main.getSample (ch, i) / C) * C, 1e-6f) << mode;
    }
}

TEST (Engine, OneToOneRoutingFeedsAudio1TwiceButSignal2MixesTheSidechain)
{
    const auto main = makeNoise (2, 512, 3), side = makeNoise (2, 512, 4);
    BlendEngine engine;
    auto s = settingsFor (17);                  // Subtract
    engine.prepare (2, 512, kRate, s);

    const auto silent = runEngine (engine, 4, s, main, side, 2);
    EXPECT_EQ (silent.getMagnitude (0, 512), 0.0f); // Audio 1 minus Audio 1

    s.output.sig2Level = 100.0f;
    // Prepared again so that the new signal 2 level holds from the first sample. Without this it
    // would fade in over 128 samples and the comparison would fail at the start.
    engine.prepare (2, 512, kRate, s);
    const auto withSidechain = runEngine (engine, 4, s, main, side, 2);
    const float C = ceilingGain (-0.3f);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (withSidechain.getSample (1, i), std::tanh (side.getSample (1, i) / C) * C, 1e-6f);
}

TEST (Engine, FxLevelDropFadesOver128Samples)
{
    BlendEngine engine;
    auto s = settingsFor (16);                  // Add
    s.output.fxHiCut = 20000.0f;                // no filter, so the wet signal is memoryless
    engine.prepare (2, 512, kRate, s);

    juce::AudioBuffer<float> main (2, 512), side (2, 512);
    main.clear();
    side.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            main.setSample (ch, i, 0.2f);

    const float C = ceilingGain (-0.3f);
    const float wet = 0.65f * std::tanh (0.2f);
    // The first run sets the ramp's starting point at full effect level; only then is the drop to
    // 0 in the next run a change that fades.
    runEngine (engine, 4, s, main, side);

    s.output.fxLevel = 0.0f;
    const auto out = runEngine (engine, 4, s, main, side);

    for (int j = 0; j < 200; ++j)
    {
        // Sample 64 should carry half the wet signal, and from 128 on there is silence. The factor
        // is applied before the clip, so it belongs inside the tanh.
        const float fx = j < 128 ? 1.0f - (float) j / 128.0f : 0.0f;
        ASSERT_NEAR (out.getSample (0, j), std::tanh (fx * wet / C) * C, 1e-6f) << j;
    }
}

TEST (Engine, LongBlocksAreProcessedInChunks)
{
    const auto main = makeNoise (2, 1000, 5), side = makeNoise (2, 1000, 6);
    auto s = settingsFor (21);                  // XOR
    // Tilt keeps a running low-pass, so its memory has to survive the chunk borders. The small
    // engine needs 15 chunks of 64 and one of 40, the large one a single pass, and the outputs
    // must be identical.
    s.math.tilt = 40.0f;

    BlendEngine small, large;
    small.prepare (2, 64, kRate, s);
    large.prepare (2, 1024, kRate, s);

    const auto a = runEngine (small, 4, s, main, side);
    const auto b = runEngine (large, 4, s, main, side);
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
}

TEST (MathOperators, SpecialCases)
{
    struct Case { int op; float a, b, k, expected; };
    // XOR works on 16-bit integers cut towards zero: 0.25 becomes 8191, and 8191 ^ -8191 is -2, a
    // tiny negative output. Division keeps b at least 0.001 away from zero and limits the result,
    // so 0.5 / 0.001 = 500 comes out as 1. Of the rows here only Multiply uses k: (0.25 + 0.5) *
    // 0.4 = 0.3.
    const Case cases[] = {
        { opXor, 0.5f, 0.5f, 0, 0.0f },
        { opXor, 1.0f, 0.0f, 0, 1.0f },
        { opXor, -1.0f, 0.0f, 0, -1.0f },               // -1 maps to -32767, not -32768
        { opXor, 2.0f, 0.0f, 0, 1.0f },                 // clamped to 32767
        { opXor, 0.25f, -0.25f, 0, (float) (int16_t) (8191 ^ -8191) / 32767.0f },
        { opDivide, 0.5f, 0.0f, 0, 1.0f },              // b' = +0.001
        { opDivide, -0.0005f, 0.0f, 0, -0.5f },
        { opDivide, 0.0005f, -0.0005f, 0, -0.5f },      // small negative b keeps its sign
        { opDivide, 0.3f, 0.6f, 0, 0.5f },
        { opSignMultiply, 0.4f, 0.0f, 0, 0.4f },        // 0 counts as positive
        { opSignMultiply, 0.4f, -0.1f, 0, -0.4f },
        { opMultiply, 0.5f, 0.4f, 0.25f, 0.3f },        // (k + a) b
        { opSubtract, 0.5f, 0.2f, 0, 0.3f },
        { opMin, 0.5f, -0.2f, 0, -0.2f },
        { opMax, 0.5f, -0.2f, 0, 0.5f },
        { opAbsDifference, -0.5f, 0.2f, 0, 0.7f },
        { opAdd, 0.5f, 0.2f, 0, 0.7f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MathModes::applyOperator (c.op, c.a, c.b, c.k), c.expected, 1e-6f) << "op " << c.op << " a " << c.a << " b " << c.b;
}

TEST (MathModes, ShapingMatchesReference)
{
    // Every operator with tilt, drive, balance, tame, DC offset and rectify, against the formulas.
    const auto x1 = makeNoise (1, 2000, 11, 0.7f), x2 = makeNoise (1, 2000, 12, 0.7f);

    struct Case { int op; float balance, tilt, drive, tame, dc, rectify; };
    // The 0.005 tilt row becomes t = 0.00005, below the 0.0001 limit, so it checks that a tilt
    // this small is ignored.
    const Case cases[] = {
        { 9, 50, 0, 0, 100, 0, 0 }, { 2, 30, 60, 0, 100, 0, 50 }, { 3, 70, -40, 50, 60, 0, 0 },
        { 6, 50, 0, 100, 100, 0, 100 }, { 8, 20, 100, 20, 0, 0, 0 }, { 1, 50, -100, 80, 100, 40, 0 },
        { 4, 50, 0.005f, 0, 100, 0, 0 }, { 5, 90, 25, 10, 100, 0, 25 }, { 7, 50, 0, 0, 100, 0, 0 },
    };

    for (const auto& c : cases)
    {
        MathModes math;
        math.prepare (1);
        // Filled by position, and the order differs from Case: rectify and tame come before drive,
        // and tilt is last.
        MathSettings s { c.op, c.balance, c.rectify, c.tame, c.drive, c.dc, c.tilt };
        std::vector<float> out (2000);
        math.process (0, x1.getReadPointer (0), x2.getReadPointer (0), out.data(), 2000, kRate, s);

        const double r = std::exp (-4398.23 / kRate);
        // Balance 50 gives both inputs a weight of 1. 70 gives 0.6 and 1.4, so the two always add
        // up to 2.
        const double w1 = 2 * (1 - c.balance / 100.0), w2 = 2 * c.balance / 100.0;
        const bool tames = c.op == 3 || c.op == 6 || c.op == 8;
        // Tame lowers the limit d of the final tanh: 60 gives 0.49 and 100 gives 0.15. Dividing by
        // d inside the tanh leaves quiet signals at their level and holds back only loud ones.
        const double d = tames ? 1 - std::clamp (c.tame / 100.0, 0.0, 1.0) * 0.85 : 1.0;
        const double f = c.drive / 100.0, G = std::pow (10.0, 1.5 * f);
        const double T = std::pow (10.0, (c.op == 1 ? -1.0 : -0.5) * f);
        const double t = c.tilt / 100.0;
        double L1 = 0, L2 = 0;

        for (int i = 0; i < 2000; ++i)
        {
            double a = x1.getSample (0, i), b = x2.getSample (0, i);
            L1 = a * (1 - r) + r * L1;
            L2 = b * (1 - r) + r * L2;
            // With L the low part, a - 2L is highs minus lows. At full tilt input 1 becomes twice
            // its highs and input 2, with the opposite sign, twice its lows. L1 and L2 must
            // already include the current sample.
            if (std::abs (t) > 0.0001) { a = a + t * (a - 2 * L1); b = b - t * (b - 2 * L2); }
            a *= w1; b *= w2;
            if (c.drive > 0) { a = std::tanh (G * a); b = std::tanh (G * b); }
            // This is the engine's own operator code, so the loop checks the shaping around it;
            // the operators have their own test above.
            const double y = MathModes::applyOperator (c.op, (float) a, (float) b, c.dc / 100.0f);
            double z = d * std::tanh (y * T / d);
            // A blend of the half-wave rectified signal and the plain one. Positive values pass
            // unchanged, and at 25 percent -0.4 becomes -0.3.
            if (c.rectify > 0) z = c.rectify / 100.0 * std::max (z, 0.0) + (1 - c.rectify / 100.0) * z;
            // XOR quantises its inputs, so a last-bit difference can flip one step of 1/32767.
            ASSERT_NEAR (out[(size_t) i], z, c.op == 6 ? 1e-4 : 2e-5) << "op " << c.op << " sample " << i;
        }
    }
}

TEST (MathModes, AddOfTwoInputsIsTanhOfTheSumAndSubtractOfEqualInputsIsSilence)
{
    const auto x = makeNoise (1, 300, 21, 0.6f), y = makeNoise (1, 300, 22, 0.6f);
    MathModes math;
    math.prepare (1);
    std::vector<float> out (300);

    // Tame is 100 here but has no effect on Add, and with no drive the output gain is 1, so a
    // plain tanh of the sum remains.
    math.process (0, x.getReadPointer (0), y.getReadPointer (0), out.data(), 300, kRate, MathSettings { 9, 50, 0, 100, 0, 0, 0 });
    for (int i = 0; i < 300; ++i)
        ASSERT_NEAR (out[(size_t) i], std::tanh (x.getSample (0, i) + y.getSample (0, i)), 1e-6f);

    // Exact zeros are possible because tilt is 0 and balance 50, so both inputs take the same
    // path. A tilt would push them in opposite directions and leave a remainder.
    math.process (0, x.getReadPointer (0), x.getReadPointer (0), out.data(), 300, kRate, MathSettings { 2, 50, 0, 100, 0, 0, 0 });
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
}
