// The standalone application's file players, driven block by block through the
// processor as the standalone wrapper creates it: single-file playback against a
// sample-by-sample reference, the blend through the same engine path as the plug-in,
// padding and looping, the modulator clock from the play position, loads while
// playing, the never-waiting lock, and no allocation once prepared.

#include "support/AllocationCounter.h"
#include "support/StandaloneRig.h"
#include "support/TestSignals.h"
#include "core/ModeTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TS;
using namespace TS::test;

namespace
{
/** A file whose every sample tells its position: channel 0 rises from 1/(n+1) to
    n/(n+1), channel 1 is its negative. The peak of a stretch is its last sample. */
juce::AudioBuffer<float> ramp (int numSamples, int channels = 2, float scale = 1.0f)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    // Counting from i + 1 keeps every sample away from zero at a non-zero scale, so an exact 0 in
    // the output can only be silence from the player.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, (ch == 0 ? scale : -scale) * (float) (i + 1) / (float) (numSamples + 1));
    return b;
}

/** The single-file rule sample by sample: output channel c is file channel
    min(c, channels - 1) at the position; at the end the player wraps or stops at 0. */
struct ReferencePlayer
{
    // Held by reference, so the buffer has to outlive the player.
    const juce::AudioBuffer<float>& file;
    int state;
    bool loop;
    int position = 0;

    void block (juce::AudioBuffer<float>& out)
    {
        // Samples after a stop are skipped, not written, and stay at this zero.
        out.clear();
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            if (state == 0)
                continue;

            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                out.setSample (ch, i, file.getSample (juce::jmin (ch, file.getNumChannels() - 1), position));

            // The state changes on the very sample that ends the file, so the rest of the same
            // block is already silent. 1000 samples in blocks of 512 end at index 487 of the
            // second block, with the position back at 0.
            if (++position == file.getNumSamples())
            {
                position = 0;
                if (! loop)
                    state = 0;
            }
        }
    }
};

// The input level the blend should report for one block: positions wrap at the cycle, and those at
// or beyond the file's own length count as silence.
float peakOver (const juce::AudioBuffer<float>& file, int length, int start, int numSamples, int cycle)
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const int p = (start + i) % cycle;
        if (p < length)
            for (int ch = 0; ch < file.getNumChannels(); ++ch)
                peak = juce::jmax (peak, std::abs (file.getSample (ch, p)));
    }
    return peak;
}

// Compares exactly, over all channels, so even a faint residue fails.
bool isSilent (const juce::AudioBuffer<float>& b)
{
    return b.getMagnitude (0, b.getNumSamples()) == 0.0f;
}
} // namespace

//==============================================================================
TEST (StandaloneProcessor, DeclaresOnlyItsOutputBus)
{
    // The files take the place of the input buses, so the standalone form has none, while a
    // directly constructed processor keeps its two.
    auto standalone = makeStandaloneProcessor();
    EXPECT_EQ (standalone->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (standalone->getBusCount (true), 0);
    EXPECT_EQ (standalone->getBusCount (false), 1);
    EXPECT_EQ (standalone->getTotalNumOutputChannels(), 2);

    TessaronAudioProcessor plugin;
    EXPECT_EQ (plugin.getBusCount (true), 2);
}

//==============================================================================
struct SingleCase
{
    const char* name;
    int state;         // 2 Audio 1 alone, 3 Audio 2 alone
    // Length in samples of the file under test; the other slot gets one three times as long.
    int length;
    int channels;
    bool loop;
    int blockSize;
    int blocks;
};

class SingleFile : public testing::TestWithParam<SingleCase> {};

TEST_P (SingleFile, PlaysSegmentWiseLikeTheReference)
{
    const auto c = GetParam();
    StandaloneRig rig (48000.0, c.blockSize);
    const auto file = ramp (c.length, c.channels);
    const int slot = c.state == 2 ? 0 : 1;

    // The other slot holds a longer ramp at half level, so playing the wrong slot, mixing both or
    // ending at the longer file's length would all show up.
    rig.processor->loadSourceBuffer (slot, file, 48000.0);
    rig.processor->loadSourceBuffer (1 - slot, ramp (3 * c.length, 2, 0.5f), 48000.0);
    rig.processor->setLoopEnabled (c.loop);
    rig.processor->setStandaloneTransport (c.state);

    ReferencePlayer reference { file, c.state, c.loop };
    juce::AudioBuffer<float> expected (2, c.blockSize);

    for (int b = 0; b < c.blocks; ++b)
    {
        const auto& out = rig.block();
        reference.block (expected);
        // Zero tolerance: a file played alone must reach the output bit for bit, without gain,
        // fade or engine processing.
        EXPECT_EQ (maxAbsDifference (out, expected), 0.0f) << c.name << ", block " << b;
        EXPECT_EQ (rig.processor->getStandaloneTransport(), reference.state) << c.name << ", block " << b;
        EXPECT_EQ (rig.processor->getPlayPosition(), reference.position) << c.name << ", block " << b;

        // Levels are compared only while the file still plays after the block; the block in which
        // it stops is left out.
        if (reference.state != 0)
        {
            const float peak = expected.getMagnitude (0, c.blockSize);
            EXPECT_EQ (slot == 0 ? rig.processor->inputLevel1.load() : rig.processor->inputLevel2.load(), peak);
            EXPECT_EQ (slot == 0 ? rig.processor->inputLevel2.load() : rig.processor->inputLevel1.load(), 0.0f);
        }
    }
}

// The 100-sample file wraps five times in its first block and leaves the position at 12. The
// 1024-sample file ends with its second block, so the state must be 0 there and not one block
// later. Seven blocks of 333 make 2331 samples, two wraps at uneven offsets.
INSTANTIATE_TEST_SUITE_P (Cases, SingleFile, testing::Values (
    // 0..511, then 512..999 and silence, stopped.
    SingleCase { "1000 samples, no loop", 2, 1000, 2, false, 512, 3 },
    // 0..511, then 512..999 and 0..23.
    SingleCase { "1000 samples, loop", 2, 1000, 2, true, 512, 4 },
    SingleCase { "mono file on both outputs", 3, 1000, 1, true, 512, 3 },
    SingleCase { "file shorter than a block wraps within it", 2, 100, 2, true, 512, 3 },
    SingleCase { "end on a block boundary", 3, 1024, 2, false, 512, 3 },
    SingleCase { "odd device block", 2, 1000, 2, true, 333, 7 }));

TEST (StandaloneProcessor, AThousandSampleFileInBlocksOf512)
{
    const auto file = ramp (1000);

    // Checks literal indices, independently of ReferencePlayer. The second block starts at file
    // sample 512, so the file's last sample falls at index 1000 - 512 - 1 = 487, index 488 is the
    // first after the end, and index 511 is sample 23 of the next pass.
    for (bool loop : { false, true })
    {
        StandaloneRig rig;
        rig.processor->loadSourceBuffer (0, file, 48000.0);
        rig.processor->setLoopEnabled (loop);
        rig.processor->setStandaloneTransport (2);
        rig.block();
        const auto& second = rig.block();

        EXPECT_EQ (second.getSample (0, 0), file.getSample (0, 512));
        EXPECT_EQ (second.getSample (0, 487), file.getSample (0, 999));
        EXPECT_EQ (second.getSample (0, 488), loop ? file.getSample (0, 0) : 0.0f);
        EXPECT_EQ (second.getSample (1, 511), loop ? file.getSample (1, 23) : 0.0f);
        EXPECT_EQ (rig.processor->getStandaloneTransport(), loop ? 2 : 0);
    }
}

TEST (StandaloneProcessor, StoppedOrEmptyGivesSilenceOverTheDeviceBuffer)
{
    StandaloneRig rig;
    EXPECT_TRUE (isSilent (rig.block()));
    EXPECT_EQ (rig.processor->outputLevel.load(), 0.0f);

    // An empty slot gives silence but does not cancel the request: the state stays at 3.
    rig.processor->setStandaloneTransport (3);   // Audio 2 not loaded
    EXPECT_TRUE (isSilent (rig.block()));
    EXPECT_EQ (rig.processor->getStandaloneTransport(), 3);
}

TEST (StandaloneProcessor, NonFiniteSamplesInAFileReadAsZero)
{
    StandaloneRig rig;
    auto file = ramp (512);
    // NaN and both infinities are spread over the two channels, each at its own index, so every
    // replacement is checked separately.
    file.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    file.setSample (1, 10, std::numeric_limits<float>::infinity());
    file.setSample (0, 20, -std::numeric_limits<float>::infinity());

    rig.processor->loadSourceBuffer (0, file, 48000.0);
    rig.processor->setStandaloneTransport (2);
    const auto& out = rig.block();

    ASSERT_TRUE (allFinite (out));
    EXPECT_EQ (out.getSample (0, 3), 0.0f);
    EXPECT_EQ (out.getSample (1, 10), 0.0f);
    EXPECT_EQ (out.getSample (0, 20), 0.0f);
    // The neighbour of a replaced sample must be untouched.
    EXPECT_EQ (out.getSample (0, 4), file.getSample (0, 4));
}

//==============================================================================
TEST (StandaloneProcessor, BlendWaitsForBothFilesThenStartsFromZero)
{
    StandaloneRig rig;
    const auto audio1 = ramp (4096), audio2 = ramp (4096, 2, 0.5f);
    rig.processor->loadSourceBuffer (0, audio1, 48000.0);
    rig.processor->setStandaloneTransport (1);

    // With one file missing the blend stays requested but does not advance, otherwise the first
    // file would be under way when the second arrives.
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_TRUE (isSilent (rig.block())) << "block " << b;
        EXPECT_EQ (rig.processor->getStandaloneTransport(), 1);
        EXPECT_EQ (rig.processor->getPlayPosition(), 0);
    }

    // Loading the second file is enough to start; the transport is not set again. Each level
    // equals sample 511 of its ramp, which shows that both files began at 0.
    rig.processor->loadSourceBuffer (1, audio2, 48000.0);
    const auto& out = rig.block();
    EXPECT_FALSE (isSilent (out));
    EXPECT_EQ (rig.processor->inputLevel1.load(), audio1.getSample (0, 511));
    EXPECT_EQ (rig.processor->inputLevel2.load(), audio2.getSample (0, 511));
    EXPECT_EQ (rig.processor->getPlayPosition(), 512);
}

TEST (StandaloneProcessor, ShorterFileIsPaddedWithSilenceEveryCycle)
{
    StandaloneRig rig;
    const auto audio1 = ramp (48000), audio2 = ramp (24000);
    rig.processor->loadSourceBuffer (0, audio1, 48000.0);
    rig.processor->loadSourceBuffer (1, audio2, 48000.0);
    // Loop is left at its default, and the test needs it on: the state must still be 1 after two
    // full cycles.
    rig.processor->setStandaloneTransport (1);

    int start = 0, silentBlocks = 0;
    // 187 + 4 = 191 blocks, or 97792 samples, which passes the end of the second cycle at 96000.
    for (int b = 0; b < 2 * 48000 / 512 + 4; ++b)
    {
        rig.block();
        EXPECT_EQ (rig.processor->inputLevel1.load(), peakOver (audio1, 48000, start, 512, 48000)) << "block " << b;
        // The cycle is the longer file's 48000 for both slots: Audio 2 stays silent from 24000 on
        // and does not loop by itself.
        EXPECT_EQ (rig.processor->inputLevel2.load(), peakOver (audio2, 24000, start, 512, 48000)) << "block " << b;
        silentBlocks += rig.processor->inputLevel2.load() == 0.0f ? 1 : 0;
        // Blocks do not divide the cycle evenly. The block starting at 47616 plays 384 samples,
        // wraps and takes 128 more, so the next one starts at 128.
        start = (start + 512) % 48000;
        EXPECT_EQ (rig.processor->getPlayPosition(), start);
    }
    // 24000..47999 holds 46 whole blocks of each cycle (one more straddles each edge).
    EXPECT_GE (silentBlocks, 2 * 46);
    EXPECT_EQ (rig.processor->getStandaloneTransport(), 1);
}

TEST (StandaloneProcessor, BlendWithoutLoopStopsAfterTheLongerFile)
{
    StandaloneRig rig;
    rig.processor->loadSourceBuffer (0, ramp (1000), 48000.0);
    rig.processor->loadSourceBuffer (1, ramp (600), 48000.0);
    rig.processor->setLoopEnabled (false);
    rig.processor->setStandaloneTransport (1);

    rig.block();
    EXPECT_EQ (rig.processor->getPlayPosition(), 512);
    rig.block();
    // Unlike a single file, the blend does not stop in the block that reaches the end: the
    // position rests at 1000 with the state still 1, and the following block is silent, sets the
    // state to 0 and rewinds.
    EXPECT_EQ (rig.processor->getPlayPosition(), 1000);
    EXPECT_EQ (rig.processor->getStandaloneTransport(), 1);
    EXPECT_TRUE (isSilent (rig.block()));
    EXPECT_EQ (rig.processor->getStandaloneTransport(), 0);
    EXPECT_EQ (rig.processor->getPlayPosition(), 0);
}

//==============================================================================
struct PathCase
{
    // Looked up by name through modeIndexForName, so the cases do not depend on the order of the
    // mode table.
    const char* mode;
    int direction;
    float morph;
};

class SameEnginePath : public testing::TestWithParam<PathCase> {};

// The blend is the plug-in's engine path with the files in place of the buses.
TEST_P (SameEnginePath, BlendEqualsThePluginFedTheSameAudio)
{
    const auto c = GetParam();
    constexpr int blocks = 24, n = 512 * blocks;
    const auto audio1 = makeNoise (2, n, 7, 0.6f);
    const auto audio2 = makeSine (2, n, 220.0, 48000.0, 0.7f);

    ProcessorRig plugin (48000.0, 512);
    StandaloneRig standalone (48000.0, 512);
    // Both processors get the same three values before they are prepared, so their engines start
    // from the same settings.
    for (auto* id : { "mode", "direction", "morph" })
    {
        const float v = juce::String (id) == "mode" ? (float) modeIndexForName (c.mode)
                                                    : (juce::String (id) == "direction" ? (float) c.direction : c.morph);
        plugin.set (id, v);
        standalone.set (id, v);
    }
    plugin.prepare();
    standalone.processor->prepareToPlay (48000.0, 512);

    const auto expected = plugin.render (audio1, audio2);

    standalone.processor->loadSourceBuffer (0, audio1, 48000.0);
    standalone.processor->loadSourceBuffer (1, audio2, 48000.0);
    standalone.processor->setStandaloneTransport (1);
    juce::AudioBuffer<float> got (2, n);
    // Each block is copied out before the next is rendered, to compare the whole run at once.
    for (int b = 0; b < blocks; ++b)
    {
        const auto& out = standalone.block();
        for (int ch = 0; ch < 2; ++ch)
            got.copyFrom (ch, b * 512, out, ch, 0, 512);
    }

    // Two silent outputs would also match, so the expected signal must first be audible.
    ASSERT_GT (expected.getMagnitude (0, n), 0.01f) << c.mode;
    EXPECT_LE (maxAbsDifference (got, expected), 1.0e-6f) << c.mode << ", direction " << c.direction;
}

INSTANTIATE_TEST_SUITE_P (Modes, SameEnginePath, testing::Values (
    PathCase { "Ring Modulation (RM)", 0, 50.0f },
    PathCase { "FFT Vocoder", 1, 40.0f },
    PathCase { "Sidechain Duck", 2, 60.0f },
    PathCase { "Frequency Splice", 0, 25.0f }));

//==============================================================================
struct CycleCase
{
    // 0 leaves Audio 1 unloaded.
    int audio1Length;
    // 0 or 1; the second modulator's parameters carry the suffix "2".
    int modulator;
    bool enabled;
    // A choice index, not a number of bars: 0 is 1 bar, 3 is 4 bars and 8 is 16 bars.
    int bars;
    // Also a choice index: 0 leaves the cycle whole, 1 halves it and 7 divides it by 8.
    int divider;
    int expected;
};

class CycleLength : public testing::TestWithParam<CycleCase> {};

TEST_P (CycleLength, OneBarIsAQuarterOfAudio1)
{
    const auto c = GetParam();
    StandaloneRig rig;
    if (c.audio1Length > 0)
        rig.processor->loadSourceBuffer (0, juce::AudioBuffer<float> (1, c.audio1Length), 48000.0);
    // Only the lengths matter here, so the samples are never filled in. Audio 2's 50000 would give
    // a different cycle if it were used in place of Audio 1, or if Audio 1 were missing.
    rig.processor->loadSourceBuffer (1, juce::AudioBuffer<float> (2, 50000), 48000.0);

    const auto suffix = juce::String (c.modulator == 0 ? "" : "2");
    // The joined string is a temporary that lives until the end of the statement, so its raw
    // pointer is valid for this call only and must not be stored.
    rig.set (("seqEnabled" + suffix).toRawUTF8(), c.enabled ? 1.0f : 0.0f);
    rig.set (("seqBars" + suffix).toRawUTF8(), (float) c.bars);
    rig.set (("seqDiv" + suffix).toRawUTF8(), (float) c.divider);
    EXPECT_EQ (rig.processor->getSequencerCycleSamples (c.modulator), c.expected);
}

// A bar of the 192000-sample file is 48000 samples, so 4 bars give 192000 and 16 bars divided by 8
// give 96000. Without Audio 1, or with the modulator off, the cycle is 0.
INSTANTIATE_TEST_SUITE_P (Cases, CycleLength, testing::Values (
    CycleCase { 192000, 0, true, 3, 0, 192000 },
    CycleCase { 192000, 0, true, 3, 1, 96000 },
    CycleCase { 0, 0, true, 3, 0, 0 },
    CycleCase { 192000, 0, false, 3, 0, 0 },
    CycleCase { 192000, 1, true, 8, 7, 96000 },      // 16 bars / 8
    CycleCase { 1001, 1, true, 0, 0, 250 }));        // 250.25 rounds down

TEST (StandaloneProcessor, ModulatorsRunFromThePlayPosition)
{
    StandaloneRig rig;
    rig.processor->loadSourceBuffer (0, ramp (4096), 48000.0);
    rig.processor->loadSourceBuffer (1, ramp (4096), 48000.0);
    rig.set ("seqEnabled", 1.0f);                   // 1 bar = 1024 samples
    rig.set ("seqEnabled2", 1.0f);
    rig.set ("seqBars2", 1.0f);                     // 2 bars = 2048 samples
    rig.processor->setStandaloneTransport (1);

    for (int b = 0; b < 10; ++b)
    {
        // Position at which the block begins. Ten blocks pass the end of the 4096-sample files, so
        // the phases are also checked after the wrap.
        const int start = (512 * b) % 4096;
        rig.block();
        // The published phase belongs to the start of the block, not its end. Block 3 starts at
        // 1536, which is 1.5 cycles of modulator 1 and so phase 0.5, and 0.75 of modulator 2.
        EXPECT_DOUBLE_EQ (rig.processor->mod1Phase.load(), std::fmod (start / 1024.0, 1.0)) << "block " << b;
        EXPECT_DOUBLE_EQ (rig.processor->mod2Phase.load(), std::fmod (start / 2048.0, 1.0)) << "block " << b;
    }

    // Modulator 2 drives the mode's first dial once it has a cycle.
    rig.processor->setStepValue (1, 0, 1.0f);
    // Setting state 1 again would change nothing, so the detour through 0 is what rewinds the
    // position before the next block.
    rig.processor->setStandaloneTransport (0);
    rig.processor->setStandaloneTransport (1);
    rig.block();
    EXPECT_NE (rig.processor->getMod2TargetId(), nullptr);
}

//==============================================================================
TEST (StandaloneProcessor, LoadWhilePlayingRestartsTheNewFileAndKeepsTheState)
{
    StandaloneRig rig;
    const auto first = ramp (4096), second = ramp (2048, 2, 0.25f);
    rig.processor->loadSourceBuffer (0, first, 48000.0);
    rig.processor->setStandaloneTransport (2);
    for (int b = 0; b < 3; ++b)
        rig.block();
    ASSERT_EQ (rig.processor->getPlayPosition(), 1536);

    // The new file is declared at another rate, yet the block below must equal its samples one to
    // one: single playback does not resample in the processor.
    rig.processor->loadSourceBuffer (0, second, 44100.0);
    // The rewind happens in the load itself, before any further block runs.
    EXPECT_EQ (rig.processor->getPlayPosition(), 0);
    const auto& out = rig.block();
    EXPECT_EQ (rig.processor->getStandaloneTransport(), 2);
    EXPECT_EQ (out.getSample (0, 0), second.getSample (0, 0));
    EXPECT_EQ (out.getSample (1, 511), second.getSample (1, 511));
}

TEST (StandaloneProcessor, TransportChangeRestartsFromZero)
{
    StandaloneRig rig;
    const auto file = ramp (4096);
    rig.processor->loadSourceBuffer (0, file, 48000.0);
    rig.processor->loadSourceBuffer (1, file, 48000.0);
    rig.processor->setStandaloneTransport (2);
    rig.block();
    rig.block();

    rig.processor->setStandaloneTransport (2);      // same state: no restart
    EXPECT_EQ (rig.processor->getPlayPosition(), 1024);
    rig.processor->setStandaloneTransport (3);
    // The setter rewinds at once; no block is needed for the new position to show.
    EXPECT_EQ (rig.processor->getPlayPosition(), 0);
    EXPECT_EQ (rig.block().getSample (0, 0), file.getSample (0, 0));
}

TEST (StandaloneProcessor, HeldLockGivesOneSilentBlockAndNoWait)
{
    StandaloneRig rig;
    const auto file = ramp (4096);
    rig.processor->loadSourceBuffer (0, file, 48000.0);
    rig.processor->setStandaloneTransport (2);
    rig.block();
    rig.block();

    {
        // The lock is held by the same thread that renders. A juce::SpinLock is not re-entrant, so
        // a block that waited for it would hang here; it has to try once and give up.
        const juce::SpinLock::ScopedLockType held (rig.processor->getStandaloneSources().getLock());
        EXPECT_TRUE (isSilent (rig.block()));
        // The silent block consumes nothing: position and state stay, and the next block continues
        // at sample 1024 with no part of the file skipped.
        EXPECT_EQ (rig.processor->getPlayPosition(), 1024);
        EXPECT_EQ (rig.processor->getStandaloneTransport(), 2);
    }

    const auto& out = rig.block();
    EXPECT_EQ (out.getSample (0, 0), file.getSample (0, 1024));
}

TEST (StandaloneProcessor, NoAllocationOncePrepared)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    StandaloneRig rig (48000.0, 512);
    rig.processor->loadSourceBuffer (0, makeNoise (2, 48000, 3, 0.5f), 48000.0);
    // A shorter mono file beside a stereo one takes the blend through the channel mapping as well.
    rig.processor->loadSourceBuffer (1, makeNoise (1, 30000, 4, 0.5f), 48000.0);
    rig.set ("seqEnabled", 1.0f);
    rig.set ("seqEnabled2", 1.0f);

    // No warm-up block: prepareToPlay has sized the work buffers for the device.
    ScopedAllocationCounter counter;
    // The counter is already running, so the transport changes are measured along with the blocks.
    // State 1 comes twice to cover returning to the blend after single playback.
    for (int state : { 1, 2, 3, 1 })
    {
        rig.processor->setStandaloneTransport (state);
        for (int b = 0; b < 40; ++b)
            rig.block (b % 3 == 0 ? 256 : 512);   // devices may hand over shorter blocks
    }
    EXPECT_EQ (counter.count(), 0u);
}

// Files keep their own rates: the engine runs at the rate of the file loaded last while
// the device runs at its own, so every mode meets a rate the device was not opened at.
TEST (StandaloneProcessor, FilesAtOtherRatesNeverAllocateInAnyMode)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    StandaloneRig rig (48000.0, 512);
    rig.processor->loadSourceBuffer (0, makeNoise (2, 44100, 5, 0.5f), 44100.0);
    rig.processor->loadSourceBuffer (1, makeNoise (2, 96000, 6, 0.5f), 96000.0);
    rig.processor->setStandaloneTransport (1);

    for (int mode = 0; mode < 25; ++mode)
    {
        // The trace text and the parameter change may allocate, so both come before the counter
        // starts; the engine's own reaction to the new mode falls inside the counted blocks.
        SCOPED_TRACE (kModeTable[(size_t) mode].name);
        rig.set ("mode", (float) mode);

        ScopedAllocationCounter counter;
        for (int b = 0; b < 6; ++b)
            rig.block();
        // Read before the extra block below, which checks only that the output is finite.
        EXPECT_EQ (counter.count(), 0u);

        const auto& out = rig.block();
        EXPECT_TRUE (std::isfinite (out.getMagnitude (0, out.getNumSamples())));
    }
}
