// The two step modulators: the host clock, modulator 1 driving the levels sample by
// sample, the re-entry gate and modulator 2 driving one dial per block.

#include "core/ModeTable.h"
#include "core/SmoothedStep.h"
#include "core/StepModulators.h"
#include "engine/LevelRamp.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace TS;
using namespace TS::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** A transport that the test moves by hand: position in quarter notes, tempo, time
    signature, playing flag. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    double bpm = 120.0, ppq = 0.0;
    int numerator = 4, denominator = 4;
    bool playing = true;
};

/** The processor with both buses and a transport; blocks advance the play head by
    their length while it plays. */
struct ClockedRig
{
    ClockedRig()
    {
        rig.processor.setPlayHead (&head);
        rig.set ("mode", (float) modeIndexForName ("Add")); // no latency, so the dry paths are not delayed
        rig.set ("clipCeilingDb", 0.0f);
    }

    void setSteps (int modulator, const float (&v)[16])
    {
        for (int i = 0; i < 16; ++i)
            rig.processor.setStepValue (modulator, i, v[i]);
    }

    /** Renders numSamples of constant Audio 1 = a and Audio 2 = b; returns channel 0. */
    std::vector<float> render (int numSamples, float a = 0.2f, float b = -0.3f)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> io (4, kBlock);
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples; start += kBlock)
        {
            const int n = std::min (kBlock, numSamples - start);
            io.setSize (4, n, false, false, true);
            for (int ch = 0; ch < 4; ++ch)
                juce::FloatVectorOperations::fill (io.getWritePointer (ch), ch < 2 ? a : b, n);

            rig.processor.processBlock (io, midi);
            out.insert (out.end(), io.getReadPointer (0), io.getReadPointer (0) + n);

            if (head.playing)
                head.ppq += n * head.bpm / 60.0 / kRate;
        }

        return out;
    }

    ProcessorRig rig { kRate, kBlock };
    TestPlayHead head;
};

float clipped (float x) { return std::tanh (x); } // ceiling 0 dB, volume 0 dB

// Step k is +1 (dry Audio 2) when k is a multiple of 3, else -1 (dry Audio 1): a period
// that does not divide 16, so a clock off by a step shows.
constexpr float kPattern[16] = { 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1 };
} // namespace

//==============================================================================
TEST (StepModulators, CycleLengthInBarsAndQuarterNotes)
{
    struct Row { int bars, divider, numerator, denominator; double bars_, quarters; };
    const Row rows[] = {
        { 0, 0, 4, 4, 1.0, 4.0 },
        { 6, 3, 4, 4, 2.0, 8.0 },    // 8 bars / 4
        { 0, 0, 6, 8, 1.0, 3.0 },
        { 8, 7, 3, 4, 2.0, 6.0 },    // 16 bars / 8 in 3/4
        { 9, 0, 4, 4, 1.0, 4.0 },    // an index beyond the list counts as 1 bar
        { 0, -3, 4, 4, 1.0, 4.0 },   // divider at least 1
        { 0, 0, 0, 4, 1.0, 0.0 },    // no usable time signature: no cycle
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "bars " << r.bars << " div " << r.divider << " " << r.numerator << "/" << r.denominator);
        EXPECT_DOUBLE_EQ (cycleLength (r.bars, r.divider), r.bars_);
        EXPECT_DOUBLE_EQ (cycleQuarters (r.bars, r.divider, r.numerator, r.denominator), r.quarters);
    }
}

TEST (StepModulators, HostClockFollowsThePositionAndFreezesOtherwise)
{
    HostPosition playing;
    playing.isPlaying = true;
    playing.ppqPosition = 9.0;

    auto c = hostClock (playing, 4.0, kRate, 0.7);
    EXPECT_DOUBLE_EQ (c.phase, 0.25);
    EXPECT_DOUBLE_EQ (c.phaseIncrement, 120.0 / 60.0 / kRate / 4.0);

    struct Row { const char* what; HostPosition p; double quarters, rate; };
    auto stopped = playing;   stopped.isPlaying = false;
    auto noPosition = playing; noPosition.ppqPosition = -1.0;
    auto noTempo = playing;   noTempo.bpm = 0.0;
    auto nanPos = playing;    nanPos.ppqPosition = std::nan ("");
    auto infTempo = playing;  infTempo.bpm = INFINITY;
    const Row frozen[] = {
        { "stopped", stopped, 4.0, kRate },        { "no position", noPosition, 4.0, kRate },
        { "no tempo", noTempo, 4.0, kRate },       { "no cycle", playing, 0.0, kRate },
        { "no rate", playing, 4.0, 0.0 },          { "NaN position", nanPos, 4.0, kRate },
        { "infinite tempo", infTempo, 4.0, kRate },
    };

    for (const auto& r : frozen)
    {
        SCOPED_TRACE (r.what);
        c = hostClock (r.p, r.quarters, r.rate, 0.7);
        EXPECT_EQ (c.phase, 0.7);
        EXPECT_EQ (c.phaseIncrement, 0.0);
    }

    EXPECT_FALSE (readHostPosition (nullptr).isPlaying);
    EXPECT_EQ (readHostPosition (nullptr).ppqPosition, -1.0);
}

TEST (StepModulators, StandaloneCycleAndClock)
{
    EXPECT_EQ (sequencerCycleSamples (false, 0, 0, 96000), 0);
    EXPECT_EQ (sequencerCycleSamples (true, 0, 0, 96000), 24000);    // one of four bars
    EXPECT_EQ (sequencerCycleSamples (true, 6, 2, 100), 67);         // 8 / 3 x 25 = 66.67
    EXPECT_EQ (sequencerCycleSamples (true, 0, 1, 10), 1);           // 1.25 rounds to 1
    EXPECT_EQ (sequencerCycleSamples (true, 0, 3, 10), 1);           // 0.625 rounds to 1
    EXPECT_EQ (sequencerCycleSamples (true, 2, 0, 2), 2);            // 1.5 rounds away from zero

    const auto c = standaloneClock (30000, 24000);
    EXPECT_DOUBLE_EQ (c.phase, 0.25);
    EXPECT_DOUBLE_EQ (c.phaseIncrement, 1.0 / 24000.0);
    EXPECT_EQ (standaloneClock (30000, 0).phaseIncrement, 0.0);
}

TEST (StepModulators, SmoothedStepAtAndAroundStepBoundaries)
{
    float steps[16];
    for (int i = 0; i < 16; ++i)
        steps[i] = (float) i / 16.0f;

    // Straight from the formula: value = current - s (1 - f) (current - previous).
    const auto reference = [&] (double p, float s)
    {
        const double position = (p - std::floor (p)) * 16.0;
        const int k = std::clamp ((int) position, 0, 15);
        const double f = position - k;
        const double cur = steps[k], prev = steps[(k + 15) % 16];
        return (float) (cur - s * (1.0 - f) * (cur - prev));
    };

    for (double p : { 0.0, 0.03, 0.0625, 0.0624999, 0.5, 0.99999, 1.25, 7.5, -0.25 })
        for (float s : { 0.0f, 0.5f, 1.0f })
            EXPECT_NEAR (smoothedStep (steps, p, s), reference (p, s), 1e-6f) << "p " << p << " s " << s;

    // Smoothing 1: just below a boundary nearly the current step, just above the
    // previous step's value starts the next glide.
    EXPECT_NEAR (smoothedStep (steps, 3.0 / 16.0 - 1e-9, 1.0f), steps[2], 1e-6f);
    EXPECT_NEAR (smoothedStep (steps, 3.0 / 16.0 + 1e-9, 1.0f), steps[2], 1e-6f);
    EXPECT_FLOAT_EQ (smoothedStep (steps, 3.0 / 16.0, 0.0f), steps[3]);
    // Step 15 precedes step 0.
    EXPECT_FLOAT_EQ (smoothedStep (steps, 0.0, 1.0f), steps[15]);
    // A phase that is not a number reads as phase 0.
    EXPECT_FLOAT_EQ (smoothedStep (steps, std::nan (""), 0.0f), steps[0]);
    EXPECT_FLOAT_EQ (smoothedStep (steps, INFINITY, 0.0f), steps[0]);
}

//==============================================================================
// Modulator 1 switches between dry Audio 1 (step -1) and dry Audio 2 (step +1) at
// the step boundaries the host's tempo and time signature give.
TEST (StepModulators, ModulatorOneFollowsTheHostSampleBySample)
{
    struct Row { const char* what; int numerator, denominator, bars, divider; double bpm, quarters; int cycles; };
    const Row rows[] = {
        { "4/4, 1 bar, 120 BPM: steps of 0.125 s", 4, 4, 0, 0, 120.0, 4.0, 2 },
        { "4/4, 8 bars / 4", 4, 4, 6, 3, 120.0, 8.0, 1 },
        { "6/8, 1 bar", 6, 8, 0, 0, 120.0, 3.0, 2 },
        { "4/4, 1 bar, 93 BPM", 4, 4, 0, 0, 93.0, 4.0, 1 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        ClockedRig t;
        t.head.numerator = r.numerator;
        t.head.denominator = r.denominator;
        t.head.bpm = r.bpm;
        t.rig.set ("seqEnabled", 1.0f);
        t.rig.set ("seqBars", (float) r.bars);
        t.rig.set ("seqDiv", (float) r.divider);
        t.rig.set ("smoothing", 0.0f);
        t.setSteps (0, kPattern);

        const double stepSamples = r.quarters / 16.0 * 60.0 / r.bpm * kRate;
        if (r.quarters == 4.0 && r.bpm == 120.0)
        {
            EXPECT_DOUBLE_EQ (stepSamples, 0.125 * kRate);
        }

        const int total = (int) (stepSamples * 16.0 * r.cycles);
        const auto out = t.render (total);

        int checked = 0;
        for (int i = 0; i < total; ++i)
        {
            const double stepPos = i / stepSamples;
            const double intoStep = (stepPos - std::floor (stepPos)) * stepSamples;
            // Skip the 128-sample level ramp after each boundary and a margin before it.
            if (intoStep < LevelRamp::kLength + 2 || intoStep > stepSamples - 2)
                continue;

            const int k = (int) std::floor (stepPos) % 16;
            const float expected = kPattern[k] > 0 ? clipped (-0.3f) : clipped (0.2f);
            ASSERT_NEAR (out[(size_t) i], expected, 1e-5f) << "sample " << i << " step " << k;
            ++checked;
        }
        EXPECT_GT (checked, total / 2);
        EXPECT_FLOAT_EQ (t.rig.processor.morphGate.load(), 1.0f);
    }
}

TEST (StepModulators, PublishedPhaseIsThePositionWithinTheCycle)
{
    ClockedRig t;
    t.head.numerator = 6;
    t.head.denominator = 8;
    t.rig.set ("seqBars2", 1.0f);   // modulator 2: 2 bars of 6/8 = 6 quarter notes
    t.head.ppq = 7.5;
    t.render (kBlock);
    EXPECT_DOUBLE_EQ (t.rig.processor.mod1Phase.load(), 0.5);   // 7.5 / 3
    EXPECT_DOUBLE_EQ (t.rig.processor.mod2Phase.load(), 0.25);  // 7.5 / 6

    // Without a sidechain the block passes through and the clock stands still.
    t.head.ppq = 8.0;
    const auto silentSide = juce::AudioBuffer<float>();
    t.rig.render (makeNoise (2, kBlock, 1), silentSide);
    EXPECT_DOUBLE_EQ (t.rig.processor.mod1Phase.load(), 0.5);
}

TEST (StepModulators, StoppedHostFreezesThePattern)
{
    ClockedRig t;
    t.rig.set ("seqEnabled", 1.0f);
    t.rig.set ("smoothing", 0.0f);
    t.setSteps (0, kPattern);

    // Play into the middle of step 3 (+1: dry Audio 2), then stop.
    const int stepSamples = 6000;
    t.render (3 * stepSamples + stepSamples / 2);
    t.head.playing = false;
    const double frozen = t.rig.processor.mod1Phase.load();
    const auto out = t.render (4 * stepSamples);

    EXPECT_EQ (t.rig.processor.mod1Phase.load(), frozen);
    EXPECT_FLOAT_EQ (t.rig.processor.morphGate.load(), 1.0f);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], clipped (-0.3f), 1e-5f) << i;

    // Playing again picks up the host's position (here: step 4, dry Audio 1).
    t.head.playing = true;
    t.head.ppq = 4.0 / 16.0 * 4.5;
    const auto resumed = t.render (2048);
    EXPECT_NEAR (resumed.back(), clipped (0.2f), 1e-5f);
}

TEST (StepModulators, AllStepsAtMinusOneGiveDryAudioOneWhateverMorphSays)
{
    ClockedRig t;
    t.rig.set ("mode", (float) modeIndexForName ("FFT Vocoder"));
    t.rig.set ("clipCeilingDb", -0.3f);
    t.rig.set ("morph", 80.0f);     // the macro sets FX 40 %, Signal 2 60 %
    t.rig.set ("seqEnabled", 1.0f);
    t.rig.set ("smoothing", 0.0f);
    float minus[16];
    std::fill (std::begin (minus), std::end (minus), -1.0f);
    t.setSteps (0, minus);

    const auto a = makeNoise (2, 8 * kBlock, 7), b = makeNoise (2, 8 * kBlock, 8);
    juce::AudioBuffer<float> io (4, kBlock);
    juce::MidiBuffer midi;
    const float ceiling = std::pow (10.0f, 0.05f * -0.3f);
    float worst = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            io.copyFrom (ch, 0, a, ch, block * kBlock, kBlock);
            io.copyFrom (ch + 2, 0, b, ch, block * kBlock, kBlock);
        }
        t.rig.processor.processBlock (io, midi);
        t.head.ppq += kBlock * 2.0 / kRate;

        // The dry paths carry the algorithm's latency once it is known.
        const int delay = t.rig.processor.getReportedLatency();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
            {
                const int src = block * kBlock + i - delay;
                const float dry = src >= 0 ? a.getSample (ch, src) : 0.0f;
                worst = std::max (worst, std::abs (io.getSample (ch, i) - std::tanh (dry / ceiling) * ceiling));
            }
    }

    EXPECT_LT (worst, 1e-5f);
}

//==============================================================================
TEST (StepModulators, ReentryGateWaitsForTheNextQuarterOfTheCycle)
{
    // (phase at the block start, dial held, expected gate); modulator running throughout.
    struct Step { double x; bool held; float gate; };
    struct Case { const char* what; std::vector<Step> steps; };
    const Case cases[] = {
        { "released at quarter position 0.8",
          { { 0.10, true, 0.0f }, { 0.15, true, 0.0f }, { 0.20, false, 0.2f }, { 0.225, false, 0.6f },
            { 0.24, false, 0.84f }, { 0.26, false, 1.0f }, { 0.30, false, 1.0f } } },
        { "released at quarter position 0.3",
          { { 0.05, true, 0.0f }, { 0.075, false, 0.0f }, { 0.10, false, 0.0f }, { 0.18, false, 0.0f },
            { 0.1875, false, 0.0f }, { 0.20, false, 0.2f }, { 0.2375, false, 0.8f }, { 0.2525, false, 1.0f } } },
        { "a wrap before the fade-in does not rejoin",
          { { 0.10, true, 0.0f }, { 0.125, false, 0.0f }, { 0.26, false, 0.0f }, { 0.4875, false, 0.8f },
            { 0.51, false, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReentryGate gate;
        for (const auto& s : c.steps)
            EXPECT_NEAR (gate.update (s.x, s.held, true), s.gate, 1e-6f) << "x " << s.x;
        EXPECT_EQ (gate.getState(), ReentryGate::Free);
    }

    // With the transport stopped the gate is open, held or not.
    ReentryGate gate;
    EXPECT_EQ (gate.update (0.1, true, false), 1.0f);
    EXPECT_EQ (gate.update (0.1, false, false), 1.0f);
    EXPECT_EQ (gate.update (0.1, true, true), 0.0f);
}

TEST (StepModulators, ReleasingMorphRampsTheGateThroughTheProcessor)
{
    struct Row { double releaseAt; float firstGate; };
    const Row rows[] = { { 0.8, 0.2f }, { 0.3, 0.0f } };   // quarter notes = quarter position for a 4-quarter cycle

    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "release at " << r.releaseAt);
        ClockedRig t;
        t.rig.set ("seqEnabled", 1.0f);
        t.head.ppq = 0.05;
        t.rig.processor.morphHold = true;
        t.render (4 * kBlock);
        EXPECT_EQ (t.rig.processor.morphGate.load(), 0.0f);

        t.head.ppq = r.releaseAt;
        t.rig.processor.morphHold = false;
        t.render (kBlock);
        EXPECT_NEAR (t.rig.processor.morphGate.load(), r.firstGate, 1e-5f);

        float last = t.rig.processor.morphGate.load();
        while (t.head.ppq < 1.0)
        {
            const double q = t.head.ppq;
            t.render (kBlock);
            const float g = t.rig.processor.morphGate.load();
            const float expected = q < 0.75 ? 0.0f : (float) ((q - 0.75) * 4.0);
            EXPECT_NEAR (g, expected, 1e-5f) << q;
            EXPECT_GE (g, last);
            last = g;
        }

        t.render (kBlock);   // the first block past the quarter boundary
        EXPECT_EQ (t.rig.processor.morphGate.load(), 1.0f);
    }
}

//==============================================================================
TEST (StepModulators, ModulatorTwoDrivesTheCurrentModesDial)
{
    ClockedRig t;
    t.rig.set ("mode", (float) modeIndexForName ("FFT Vocoder"));
    t.rig.set ("seqEnabled2", 1.0f);
    t.rig.set ("mod2Target", 1.0f);   // Dial 2
    t.rig.set ("smoothing2", 0.0f);
    t.rig.set ("vocAttack", 5.0f);    // range 0.5 .. 50
    t.rig.set ("scRelease", 100.0f);  // range 5 .. 500
    const float steps[16] = { 0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    t.setSteps (1, steps);

    struct Row { int step; float vocAttack, scRelease; };
    const Row rows[] = {
        { 0, 5.0f, 100.0f },        // 0 leaves the user's setting exactly
        { 1, 50.0f, 500.0f },       // +1: range end
        { 2, 0.5f, 5.0f },          // -1: range start
        { 3, 27.5f, 300.0f },
        { 4, 2.75f, 52.5f },
        { 5, 16.25f, 200.0f },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "step " << r.step);
        t.rig.set ("mode", (float) modeIndexForName ("FFT Vocoder"));
        t.head.ppq = (r.step + 0.5) * 4.0 / 16.0;
        t.render (kBlock);
        ASSERT_NE (t.rig.processor.getMod2TargetId(), nullptr);
        EXPECT_STREQ (t.rig.processor.getMod2TargetId(), "vocAttack");
        EXPECT_NEAR (t.rig.processor.getMod2Value(), r.vocAttack, 1e-3f);

        // The same slot drives the new mode's dial from the next block on.
        t.rig.set ("mode", (float) modeIndexForName ("Sidechain Duck"));
        t.head.ppq = (r.step + 0.5) * 4.0 / 16.0;
        t.render (kBlock);
        EXPECT_STREQ (t.rig.processor.getMod2TargetId(), "scRelease");
        EXPECT_NEAR (t.rig.processor.getMod2Value(), r.scRelease, 1e-3f);
    }

    // Evaluated once per block at the block's start phase; smoothing 100 % glides from
    // the previous step (at the step's start) to the current one (at its end).
    t.rig.set ("mode", (float) modeIndexForName ("FFT Vocoder"));
    t.rig.set ("smoothing2", 100.0f);
    t.head.ppq = 3.25 * 4.0 / 16.0;   // a quarter into step 3 (previous -1, current 0.5)
    t.render (kBlock);
    EXPECT_NEAR (t.rig.processor.getMod2Value(), 5.0f + (-1.0f + 0.25f * 1.5f) * 4.5f, 1e-4f);

    // "Dial 5" of a four-dial mode drives nothing; nor does a switched-off modulator.
    t.rig.set ("mod2Target", 4.0f);
    t.render (kBlock);
    EXPECT_EQ (t.rig.processor.getMod2TargetId(), nullptr);
    t.rig.set ("mod2Target", 1.0f);
    t.rig.set ("seqEnabled2", 0.0f);
    t.render (kBlock);
    EXPECT_EQ (t.rig.processor.getMod2TargetId(), nullptr);
}

TEST (StepModulators, ModulatedResolutionReachesTheLatencyOneBlockLate)
{
    ClockedRig t;
    t.rig.set ("mode", (float) modeIndexForName ("Spectral Gate"));
    t.rig.set ("resolution", 7.0f);
    t.render (kBlock);
    EXPECT_EQ (t.rig.processor.getReportedLatency(), 128);

    float up[16];
    std::fill (std::begin (up), std::end (up), 1.0f);
    t.setSteps (1, up);
    t.rig.set ("seqEnabled2", 1.0f);
    t.rig.set ("mod2Target", 0.0f);   // Dial 1: resolution

    t.render (kBlock);
    EXPECT_EQ (t.rig.processor.getReportedLatency(), 128);   // this block's target is not known yet
    EXPECT_STREQ (t.rig.processor.getMod2TargetId(), "resolution");
    EXPECT_FLOAT_EQ (t.rig.processor.getMod2Value(), 12.0f);
    t.render (kBlock);
    EXPECT_EQ (t.rig.processor.getReportedLatency(), 4096);
}

TEST (StepModulators, StepValuesThatAreNotFiniteNeverReachTheAudio)
{
    ClockedRig t;
    t.rig.set ("seqEnabled", 1.0f);
    t.rig.set ("seqEnabled2", 1.0f);
    t.rig.set ("mod2Target", 0.0f);
    const float bad[16] = { NAN, INFINITY, -INFINITY, 1e30f, -3e38f, 3e38f, NAN, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    t.setSteps (0, bad);
    t.setSteps (1, bad);

    EXPECT_EQ (t.rig.processor.getStepValue (0, 0), 0.0f);
    EXPECT_EQ (t.rig.processor.getStepValue (0, 1), 0.0f);
    EXPECT_EQ (t.rig.processor.getStepValue (0, 3), 1e30f);   // finite values are kept as given

    for (const char* mode : { "Add", "FFT Vocoder", "Cloud" })
    {
        t.rig.set ("mode", (float) modeIndexForName (mode));
        const auto out = t.render (16 * 6000 / 4);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v)) << mode;
        EXPECT_TRUE (std::isfinite (t.rig.processor.getMod2Value()));
    }
}

TEST (StepModulators, ClockGateAndTargetAllocateNothing)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    ClockedRig t;
    t.rig.set ("seqEnabled", 1.0f);
    t.rig.set ("seqEnabled2", 1.0f);
    t.rig.set ("mod2Target", 1.0f);
    t.setSteps (0, kPattern);
    t.setSteps (1, kPattern);
    t.rig.processor.morphHold = true;
    t.render (4 * kBlock);
    t.rig.processor.morphHold = false;

    juce::AudioBuffer<float> io (4, kBlock);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;

    for (int block = 0; block < 200; ++block)
    {
        io.clear();
        {
            ScopedAllocationCounter counter;
            t.rig.processor.processBlock (io, midi);
            allocations += counter.count();
        }
        t.head.ppq += kBlock * 2.0 / kRate;
    }

    EXPECT_EQ (allocations, 0u);
}
