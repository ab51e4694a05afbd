// Real-time rules for every mode: no heap allocation in processBlock once prepared
// (parameters unchanged), finite and bounded output at extreme settings, silence in
// giving silence out.

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"
#include "core/ModeTable.h"
#include "core/ParameterLayout.h"

#include <gtest/gtest.h>

using namespace TS;
using namespace TS::test;

namespace
{
// Holds the buffers for processBlock, all sized in the constructor, so that a test can build it
// first and then count allocations over the run calls alone.
struct BlockRunner
{
    BlockRunner (TessaronAudioProcessor& p, int blockSize)
        : processor (p), io (4, blockSize), input (makeNoise (4, blockSize * 16, 99, 0.9f)), block (blockSize) {}

    /** One processBlock on the next slice of noise (or silence); touches no heap itself. */
    void run (bool silent = false)
    {
        for (int ch = 0; ch < 4; ++ch)
        {
            if (silent)
                io.clear (ch, 0, block);
            else
                io.copyFrom (ch, 0, input, ch, position, block);
        }
        // The noise is exactly 16 blocks long, so a slice never runs past its end: with blocks of
        // 64, position goes from 960 to 1024 and wraps to 0.
        position = (position + block) % input.getNumSamples();
        processor.processBlock (io, midi);
    }

    // Held by reference, so the rig that owns the processor must outlive the runner.
    TessaronAudioProcessor& processor;
    juce::AudioBuffer<float> io, input;
    juce::MidiBuffer midi;
    int block, position = 0;
};

// Moves the listed parameters to one end of their ranges, apart from the four skipped below, which
// the caller sets itself.
void setAll (ProcessorRig& rig, bool toMaximum)
{
    for (auto* id : kParameterIds)
    {
        const juce::String name (id);
        if (name == "mode" || name == "morph" || name == "outputVolDb" || name == "clipCeilingDb")
            continue;
        const auto range = rig.processor.parameters.getParameterRange (id);
        rig.set (id, toMaximum ? range.end : range.start);
    }
}
} // namespace

class EveryMode : public testing::TestWithParam<int> {};

TEST_P (EveryMode, ProcessBlockAllocatesNothingOncePrepared)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    for (int blockSize : { 64, 512 })
    {
        ProcessorRig rig (48000.0, blockSize);
        rig.set ("mode", (float) GetParam());
        rig.set ("morph", 30.0f);
        rig.prepare();

        BlockRunner runner (rig.processor, blockSize);
        // These blocks run before the counter exists, so what the first calls allocate is not
        // counted, nor are the runner's own buffers.
        for (int i = 0; i < 4; ++i)
            runner.run();

        ScopedAllocationCounter counter;
        for (int i = 0; i < 64; ++i)
            runner.run();
        EXPECT_EQ (counter.count(), 0u) << kModeTable[GetParam()].name << " at block size " << blockSize;
    }
}

TEST_P (EveryMode, ExtremeSettingsGiveFiniteBoundedOutput)
{
    for (bool toMaximum : { false, true })
    {
        ProcessorRig rig (44100.0, 256);
        setAll (rig, toMaximum);
        rig.set ("mode", (float) GetParam());
        rig.set ("morph", 50.0f);
        rig.set ("outputVolDb", 6.0f);
        rig.set ("clipCeilingDb", 0.0f);
        rig.prepare();

        auto loud = makeNoise (2, 44100, 3, 1.0f);
        // Only the first 2000 of 44100 samples are raised, about 45 ms, so the rest of the render
        // shows whether the mode recovers from the overload.
        loud.applyGain (0, 0, 2000, 40.0f);          // far beyond full scale
        const auto out = rig.render (loud, makeNoise (2, 44100, 4, 1.0f));

        // Asserted before the level check, because a magnitude taken over NaN samples means
        // nothing.
        ASSERT_TRUE (allFinite (out)) << kModeTable[GetParam()].name << (toMaximum ? " at maxima" : " at minima");
        // 6 dB is a gain of about 1.995, so the limit sits just above full scale raised by the
        // output volume.
        EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), 2.0f) << kModeTable[GetParam()].name;
    }
}

TEST_P (EveryMode, SilenceInGivesSilenceOut)
{
    ProcessorRig rig (48000.0, 512);
    rig.set ("mode", (float) GetParam());
    rig.set ("heat", 120.0f);
    rig.prepare();

    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto out = rig.render (silence, silence);
    EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 1e-6f) << kModeTable[GetParam()].name;
}

// Range leaves out kNumModes itself, so each parameter is a valid index into kModeTable.
INSTANTIATE_TEST_SUITE_P (AllModes, EveryMode, testing::Range (0, kNumModes),
                          [] (const testing::TestParamInfo<int>& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, and they must be unique. "Sidechain Duck" becomes
                              // "SidechainDuck"; two modes that differ only in digits or
                              // punctuation would clash.
                              auto name = juce::String (kModeTable[info.param].name).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
                              return name.toStdString();
                          });

TEST (PassThrough, WithoutSidechainOutputEqualsMainInputExactly)
{
    ProcessorRig rig (48000.0, 300);
    rig.set ("mode", 21.0f);
    const auto main = makeNoise (2, 3000, 8, 0.9f);
    // A default-constructed buffer has no channels and no samples, unlike a sidechain that is
    // present but silent.
    juce::AudioBuffer<float> noSidechain;
    const auto out = rig.render (main, noSidechain);
    EXPECT_EQ (maxAbsDifference (out, main), 0.0f);
    EXPECT_FALSE (rig.processor.sidechainActive.load());
}
