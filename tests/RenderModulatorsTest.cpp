// The command-line renderer's transport, step patterns and saved states: the modulators
// run offline from bar 1 at the given tempo and time signature, a saved state renders the
// same audio again, and bad values are refused with nothing written.

#include "support/RenderTool.h"
#include "support/TestFolders.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TS;
using namespace TS::test;

namespace
{
constexpr double kRate = 48000.0;

// Creates the folder on each call, so no test depends on another having run first.
juce::File tempFolder()
{
    auto dir = juce::File (TESSARON_TEST_TMP).getChildFile ("render-modulators");
    TS::test::createFolder (dir);
    return dir;
}

// Joins the values in the form --steps1 and --steps2 take. The array reference fixes the length at
// 16, so a pattern of another size does not compile. The text has to carry each float exactly,
// since the saved-state test compares the steps with ==.
juce::String stepList (const float (&v)[16])
{
    juce::StringArray items;
    for (float x : v)
        items.add (juce::String (x));
    return items.joinIntoString (",");
}

// +1 (dry Audio 2) on every third step, else -1 (dry Audio 1): a shift by a step shows.
constexpr float kPattern[16] = { 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1 };
// The two levels differ in both sign and size, so a wrong source can't pass for the right one.
constexpr float kAudio1 = 0.2f, kAudio2 = -0.3f;

/** Constant Audio 1 and Audio 2, 2.5 s long, so each step's level shows as a value.
    Each test writes its own pair (CTest runs the tests side by side). */
struct DcInputs
{
    explicit DcInputs (const juce::String& name)
        : a1 (tempFolder().getChildFile (name + "-dc1.wav")), a2 (tempFolder().getChildFile (name + "-dc2.wav"))
    {
        // 2.5 s is 120000 samples. At the default 0.125 s per step the 16 steps take 2 s, so the
        // render also covers the pattern starting again.
        juce::AudioBuffer<float> b (2, (int) (2.5 * kRate));
        b.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), kAudio1, b.getNumSamples());
        writeWav (a1, b, kRate);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), kAudio2, b.getNumSamples());
        writeWav (a2, b, kRate);
    }

    // Returns only the input and output flags, in a new array each time, so callers can append
    // their own flags without affecting the next run.
    juce::StringArray args (const juce::File& out) const
    {
        return { "--audio1", a1.getFullPathName(), "--audio2", a2.getFullPathName(), "--out", out.getFullPathName() };
    }

    juce::File a1, a2;
};

/** Modulator 1 switching between the dry signals: the Add mode has no latency and the
    0 dB ceiling keeps the clip simple. */
const juce::StringArray kSwitchingPattern { "--mode", "Add", "--set", "clipCeilingDb=0", "--set", "seqEnabled=1",
                                            "--set", "smoothing=0", "--steps1", stepList (kPattern) };
} // namespace

TEST (RenderModulators, StepsFollowTheTempoAndTimeSignatureFromBarOne)
{
    const DcInputs in ("steps");
    const auto out = tempFolder().getChildFile ("steps.wav");

    // stepSeconds is the cycle's length in quarter notes, divided by 16 steps and multiplied by
    // the seconds per quarter note. For 4/4 at 120 BPM that is 4 / 16 * 0.5 = 0.125. In the last
    // row seqBars=1 stands for two bars: 6 quarter notes of 3/4 at 90 BPM give 0.25 s.
    struct Row { juce::StringArray transport; double stepSeconds; };
    const Row rows[] = {
        { {}, 0.125 },                                                     // 120 BPM, 4/4, 1 bar
        { { "--bpm", "60" }, 0.25 },
        { { "--time-signature", "6/8" }, 3.0 / 16.0 * 0.5 },              // 3 quarter notes per cycle
        { { "--bpm", "90", "--time-signature", "3/4", "--set", "seqBars=1" }, 6.0 / 16.0 * 60.0 / 90.0 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.transport.joinIntoString (" "));
        // Without this, the file from the row before could be read as this row's result.
        out.deleteFile();
        auto args = in.args (out);
        args.addArray (kSwitchingPattern);
        args.addArray (r.transport);
        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto audio = readWav (out);
        ASSERT_EQ (audio.getNumSamples(), (int) (2.5 * kRate));
        const double stepSamples = r.stepSeconds * kRate;
        int checked = 0;

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double stepPos = i / stepSamples;
            // Samples since the last step boundary. With 6000-sample steps, sample 6100 is 100
            // into step 1 and is skipped, while sample 6200 is checked. The two samples left out
            // at the end keep rounding from placing a sample in the wrong step.
            const double into = (stepPos - std::floor (stepPos)) * stepSamples;
            if (into < 130.0 || into > stepSamples - 2.0)   // the 128-sample level ramp after each boundary
                continue;

            // The pattern repeats after 16 steps: sample 100000 at 6000 per step is in step 16,
            // which is step 0 again.
            const int k = (int) std::floor (stepPos) % 16;
            // With the ceiling at 0 dB the clip is a plain tanh, so the output is about -0.291 for
            // Audio 2 and 0.197 for Audio 1.
            const float expected = std::tanh (kPattern[k] > 0 ? kAudio2 : kAudio1);
            ASSERT_NEAR (audio.getSample (0, i), expected, 1e-5f) << "sample " << i << " step " << k;
            ++checked;
        }
        // Guards against a loop that skips nearly everything and so passes. Even the shortest
        // step, 4500 samples, leaves about 97% to check.
        EXPECT_GT (checked, audio.getNumSamples() / 2);
    }
}

// Renders with modulator 2 off, on with all steps at 0, and on with all steps at -1. The third
// render must differ, which proves that the modulator reaches the dial; otherwise the exact match
// of the first two would say nothing.
TEST (RenderModulators, ModulatorTwoAtZeroLeavesTheDialAlone)
{
    const DcInputs in ("mod2");
    const auto dir = tempFolder();
    // Dial 4 of Sidechain Duck: "scDepth", at 100 by default.
    const juce::StringArray base { "--mode", "Sidechain Duck", "--set", "seqEnabled2=1", "--set", "mod2Target=3" };
    const juce::String zeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    const juce::String ones = "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1";

    juce::AudioBuffer<float> outputs[3];
    // These follow the base flags, which already switch modulator 2 on, so the first entry needs
    // the later --set to win.
    const juce::StringArray extras[] = { { "--set", "seqEnabled2=0" }, { "--steps2", zeros }, { "--steps2", ones } };

    for (int i = 0; i < 3; ++i)
    {
        const auto out = dir.getChildFile ("mod2-" + juce::String (i) + ".wav");
        auto args = in.args (out);
        args.addArray (base);
        args.addArray (extras[i]);
        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        outputs[i] = readWav (out);
    }

    EXPECT_EQ (maxAbsDifference (outputs[0], outputs[1]), 0.0f);
    EXPECT_GT (maxAbsDifference (outputs[0], outputs[2]), 1e-3f);
}

// One render saves its state. That file is then checked in a processor directly, rendered again
// with flags before and after it, and finally used to make a second state without audio.
TEST (RenderModulators, SavedStateRendersTheSameAgain)
{
    const DcInputs in ("state");
    const auto dir = tempFolder();
    const auto state = dir.getChildFile ("project.tsstate");
    const auto a = dir.getChildFile ("state-a.wav");
    // A file left by an earlier run would make the existence check below pass without a save.
    state.deleteFile();

    // Mixed signs and sizes, with 0.3 having no exact binary form, so lost precision or swapped
    // steps would show in the exact comparisons.
    const float pattern2[16] = { 0.5f, -0.25f, 1, 0, -1, 0.125f, 0, 0, 0.75f, 0, 0, -0.5f, 0, 0, 0, 0.3f };
    auto args = in.args (a);
    args.addArray (kSwitchingPattern);
    args.addArray ({ "--set", "seqEnabled2=1", "--set", "smoothing=25", "--steps2", stepList (pattern2),
                     "--save-state", state.getFullPathName() });
    auto result = runRenderer (args);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    ASSERT_TRUE (state.existsAsFile());

    // The file holds exactly the bytes the processor gives a host, steps included.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (state.loadFileAsData (bytes));
    {
        TessaronAudioProcessor p;
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        juce::MemoryBlock again;
        p.getStateInformation (again);
        // Loading and saving again must give identical bytes, so the state can't hold anything
        // that changes from one save to the next.
        EXPECT_EQ (again, bytes);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (p.getStepValue (0, i), kPattern[i]);
            EXPECT_EQ (p.getStepValue (1, i), pattern2[i]);
        }
        EXPECT_EQ (p.parameters.getRawParameterValue ("smoothing")->load(), 25.0f);
    }
    const auto reference = readWav (a);

    // The rows fix the order of flags: they apply from left to right, and --state replaces
    // whatever came before it.
    struct Row { const char* what; juce::StringArray args; bool sameAsSaved; };
    const Row rows[] = {
        { "the state alone", { "--state", state.getFullPathName() }, true },
        { "a flag before the state is replaced by it", { "--steps1", "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1",
                                                         "--state", state.getFullPathName() }, true },
        { "a flag after the state overrides it", { "--state", state.getFullPathName(),
                                                   "--steps1", "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1" }, false },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const auto out = dir.getChildFile ("state-b.wav");
        out.deleteFile();
        auto rowArgs = in.args (out);
        rowArgs.addArray (r.args);
        result = runRenderer (rowArgs);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto audio = readWav (out);

        // The override case needs no gap after step boundaries, because the level stays the same
        // from step to step.
        if (r.sameAsSaved)
        {
            EXPECT_EQ (maxAbsDifference (audio, reference), 0.0f);
        }
        else
        {
            // Every step at -1: dry Audio 1 throughout.
            for (int i = 0; i < audio.getNumSamples(); i += 97)
                ASSERT_NEAR (audio.getSample (1, i), std::tanh (kAudio1), 1e-5f) << i;
        }
    }

    // Settings alone, saved without rendering.
    const auto settingsOnly = dir.getChildFile ("settings.tsstate");
    settingsOnly.deleteFile();
    // No audio or output flags are given, and the run must still succeed. The new heat value goes
    // on top of the loaded state, and the checks below want both that value and the first step of
    // pattern2.
    result = runRenderer ({ "--state", state.getFullPathName(), "--set", "heat=40", "--save-state", settingsOnly.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    TessaronAudioProcessor p;
    juce::MemoryBlock saved;
    ASSERT_TRUE (settingsOnly.loadFileAsData (saved));
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (p.parameters.getRawParameterValue ("heat")->load(), 40.0f);
    EXPECT_EQ (p.getStepValue (1, 0), 0.5f);
}

// Each case adds one bad flag to a command that would otherwise work, then expects a failing exit
// code, a single message line and neither output file.
TEST (RenderModulators, BadValuesAreRefusedWithNothingWritten)
{
    const DcInputs in ("bad");
    const auto dir = tempFolder();
    const auto out = dir.getChildFile ("never.wav");
    const auto stateOut = dir.getChildFile ("never.tsstate");
    const auto garbage = dir.getChildFile ("garbage.tsstate");
    // This file has to exist, so that its case fails on the content and not on a missing file as
    // the "absent" case does.
    garbage.replaceWithText ("this is not a saved state");
    out.deleteFile();
    stateOut.deleteFile();

    const juce::String fifteen = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    struct Case { juce::StringArray extra; const char* message; };
    // The messages are matched as substrings, so some are cut short. Step numbers count from 1:
    // the 1.5 at index 2 is step 3. An empty item still counts as a step, so the gap after 13
    // zeros is reported as step 14.
    const Case cases[] = {
        { { "--steps1", fifteen }, "--steps1 needs 16 comma-separated values from -1 to 1, not 15" },
        { { "--steps2", fifteen + ",0,0" }, "--steps2 needs 16 comma-separated values from -1 to 1, not 17" },
        { { "--steps1", "0,0,1.5,0,0,0,0,0,0,0,0,0,0,0,0,0" }, "--steps1 step 3 needs a value from -1 to 1, not \"1.5\"" },
        { { "--steps2", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,up" }, "--steps2 step 16 needs a value from -1 to 1, not \"up\"" },
        { { "--steps1", "0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0" }, "--steps1 step 14 needs a value" },
        { { "--steps1", "nan,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0" }, "--steps1 step 1 needs a value" },
        { { "--bpm", "0" }, "--bpm needs a tempo from 1 to 999 beats per minute, not \"0\"" },
        { { "--bpm", "fast" }, "--bpm needs a tempo" },
        { { "--bpm", "1000" }, "--bpm needs a tempo" },
        { { "--time-signature", "4" }, "--time-signature needs NUMERATOR/DENOMINATOR such as 4/4" },
        { { "--time-signature", "4/0" }, "--time-signature needs NUMERATOR/DENOMINATOR" },
        { { "--time-signature", "4/3" }, "--time-signature needs NUMERATOR/DENOMINATOR" },
        { { "--time-signature", "0/4" }, "--time-signature needs NUMERATOR/DENOMINATOR" },
        { { "--time-signature", "7.5/8" }, "--time-signature needs NUMERATOR/DENOMINATOR" },
        { { "--state", dir.getChildFile ("absent.tsstate").getFullPathName() }, "--state: no such file" },
        { { "--state", garbage.getFullPathName() }, "is not a saved Tessaron state" },
        { { "--save-state", dir.getChildFile ("missing/x.tsstate").getFullPathName() }, "the folder does not exist" },
        { { "--steps1" }, "--steps1 needs a value" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        auto args = in.args (out);
        args.addArray ({ "--save-state", stateOut.getFullPathName() });
        // The extra flags go last, so that the bare --steps1 case ends the command line and has no
        // following word to take as its value.
        args.addArray (c.extra);
        const auto r = runRenderer (args);
        EXPECT_NE (r.exitCode, 0);
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_EQ (messageLines (r.output).size(), 1) << "one line: " << r.output;
        EXPECT_TRUE (messageLines (r.output)[0].startsWith ("tessaron-render: ")) << r.output;
        EXPECT_FALSE (out.exists());
        EXPECT_FALSE (stateOut.exists());
    }
}
