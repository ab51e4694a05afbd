// The Windows build against the Linux build on the same inputs. LinuxReference.cmake has
// run the Linux renderer first (natively, outside Wine): every mode rendered from the demo
// loops, with its latency. Here the Windows renderer renders the same and the outputs are
// compared sample by sample.

#include "core/ModeTable.h"
#include "support/TestFolders.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TS;
using namespace TS::test;

namespace
{
juce::File parityFolder() { return juce::File (TESSARON_PARITY_DIR); }


struct Render
{
    juce::AudioBuffer<float> audio;
    int latency = -1;
    juce::String log;
};

// "... latency N compensated ..." in the renderer's report.
int latencyFrom (const juce::String& report)
{
    const auto after = report.fromFirstOccurrenceOf ("latency ", false, false);
    return after.isEmpty() ? -1 : after.getIntValue();
}

Render renderWindows (int mode)
{
    const auto dir = parityFolder();
    const auto out = dir.getChildFile ("windows").getChildFile ("mode" + juce::String (mode) + ".wav");
    TS::test::createFolder (out.getParentDirectory());
    out.deleteFile();

    const auto r = runRenderer ({ "--audio1", dir.getChildFile ("inputs/Full_Drums_120.wav").getFullPathName(),
                                  "--audio2", dir.getChildFile ("inputs/Chord Sequence C Minor_120.wav").getFullPathName(),
                                  "--set", "mode=" + juce::String (mode), "--out", out.getFullPathName() });
    Render result;
    result.log = r.output;
    if (r.exitCode == 0)
    {
        result.audio = readWav (out);
        result.latency = latencyFrom (r.output);
    }
    return result;
}

Render linuxRender (int mode)
{
    const auto dir = parityFolder().getChildFile ("linux");
    Render result;
    result.audio = readWav (dir.getChildFile ("mode" + juce::String (mode) + ".wav"));
    result.log = dir.getChildFile ("mode" + juce::String (mode) + ".txt").loadFileAsString();
    result.latency = latencyFrom (result.log);
    return result;
}

// The largest difference between the two renders, and how many samples differ at all.
struct Difference
{
    float largest = 0.0f;
    int samplesDiffering = 0;
};

Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference d;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (ch, i), y = b.getSample (ch, i);
            if (x != y)
            {
                ++d.samplesDiffering;
                d.largest = std::max (d.largest, std::abs (x - y));
            }
        }
    return d;
}
} // namespace

class LinuxParity : public testing::TestWithParam<int>
{
};

// Every mode at its defaults on the demo loops: same length, same latency, and the same
// samples within 1e-5 (-100 dB below full scale; docs/windows.md lists which modes come out
// bit-identical and by how much the others differ).
TEST_P (LinuxParity, RendersEveryModeLikeTheLinuxBuild)
{
    const int mode = GetParam();
    const auto linux = linuxRender (mode);
    ASSERT_GT (linux.audio.getNumSamples(), 0) << "no Linux reference for mode " << mode;

    const auto windows = renderWindows (mode);
    ASSERT_GT (windows.audio.getNumSamples(), 0) << windows.log;
    ASSERT_EQ (windows.audio.getNumChannels(), linux.audio.getNumChannels());
    ASSERT_EQ (windows.audio.getNumSamples(), linux.audio.getNumSamples());
    EXPECT_EQ (windows.latency, linux.latency) << windows.log << "\n" << linux.log;
    ASSERT_GE (windows.latency, 0) << windows.log;

    const auto d = compare (windows.audio, linux.audio);
    std::cout << "mode " << mode << " \"" << kModeTable[mode].name << "\": latency " << windows.latency << ", "
              << d.samplesDiffering << " of " << windows.audio.getNumSamples() * windows.audio.getNumChannels()
              << " samples differ, largest difference " << d.largest << "\n";

    if (kModeTable[mode].algorithm == algoProbabilistic)
    {
        // Its generator is seeded randomly with every instance, so no two runs agree sample
        // for sample, not even on one platform; over the whole loop each channel's level does.
        for (int ch = 0; ch < windows.audio.getNumChannels(); ++ch)
        {
            const auto w = windows.audio.getRMSLevel (ch, 0, windows.audio.getNumSamples());
            const auto l = linux.audio.getRMSLevel (ch, 0, linux.audio.getNumSamples());
            ASSERT_GT (l, 0.0f);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (w), juce::Decibels::gainToDecibels (l), 0.5) << "channel " << ch;
        }
        return;
    }

    EXPECT_LE (d.largest, 1.0e-5f) << kModeTable[mode].name;
}

INSTANTIATE_TEST_SUITE_P (AllModes, LinuxParity, testing::Range (0, kNumModes));
