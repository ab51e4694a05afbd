// Projects move between the platforms: a state saved by the Linux build (LinuxReference.cmake,
// run natively first) restores bit-exactly in the Windows build, and the state saved here
// is opened by the Linux build afterwards (LinuxRestore.cmake).

#include "core/PluginProcessor.h"
#include "support/TestFolders.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>

using namespace TS;
using namespace TS::test;

namespace
{
juce::File parityFolder() { return juce::File (TESSARON_PARITY_DIR); }

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

// A project saved on Linux opens identically on Windows: every parameter, both step
// patterns and the theme come back (the Windows build saves the same bytes again), and
// the values set on Linux are there exactly.
TEST (StateParity, LinuxStateRestoresBitExactly)
{
    const auto saved = fileBytes (parityFolder().getChildFile ("linux/linux.state"));
    ASSERT_GT (saved.getSize(), 0u);

    TessaronAudioProcessor processor;
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock again;
    processor.getStateInformation (again);
    EXPECT_EQ (again, saved);

    // The settings LinuxReference.cmake saved, chosen so that none is a default.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("morph")->load(), 37.0f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("mode")->load(), 9.0f);
    EXPECT_EQ (processor.getStepValue (0, 3), 0.125f);
    EXPECT_EQ (processor.getStepValue (1, 15), -0.75f);
}

// The other way: a state saved by the Windows build, which LinuxRestore.cmake opens in the
// Linux build and saves again; the bytes must match.
TEST (StateParity, SavesAStateForTheLinuxBuild)
{
    const auto out = parityFolder().getChildFile ("windows/windows.state");
    TS::test::createFolder (out.getParentDirectory());
    out.deleteFile();
    const auto r = runRenderer ({ "--set", "mode=17", "--set", "morph=62", "--set", "direction=1",
                                  "--set", "clipCeilingDb=-1.5", "--steps1", "1,-1,0.5,0,0,0,0,0,0,0,0,0,0,0,0,0.25",
                                  "--steps2", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,-0.5,1", "--save-state", out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    ASSERT_TRUE (out.existsAsFile());

    // The Windows processor itself restores what its renderer saved.
    const auto saved = fileBytes (out);
    TessaronAudioProcessor processor;
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (processor.parameters.getRawParameterValue ("morph")->load(), 62.0f);
    EXPECT_EQ (processor.getStepValue (1, 14), -0.5f);
}
