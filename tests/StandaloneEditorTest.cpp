// The standalone layout of the editor on a real (Xvfb) window: size and limits, the
// Play / Loop strip and the three tabs, the demo loops loaded at start, the wiring of
// the tabs and buttons to the file players, the transport display of the timer, the
// notice while no audio device runs, and pictures of every tab at 1x and 2x.

#include "support/EditorTestSupport.h"
#include "support/TestFolders.h"
#include "support/StandaloneRig.h"

#include <gtest/gtest.h>

using namespace TS;
using namespace TS::test;

namespace
{
void writeWav (const juce::File& file, int length, float value)
{
    TS::test::createFolder (file.getParentDirectory());
    juce::AudioBuffer<float> b (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, value * std::sin ((float) i * 0.01f * (float) (ch + 1)));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (b, 0, length);
}

/** A standalone processor and its editor in a window, over a temporary data folder
    holding the two demo loops (48000 and 24000 samples). */
struct StandaloneEditorFixture : ::testing::Test
{
    StandaloneEditorFixture()
    {
        dataFolder = juce::File (TESSARON_TEST_TMP).getChildFile ("standalone-" + juce::Uuid().toString());
        writeWav (dataFolder.getChildFile ("samples/Full_Drums_120.wav"), 48000, 0.8f);
        writeWav (dataFolder.getChildFile ("samples/Chord Sequence C Minor_120.wav"), 24000, 0.5f);
        AudioTabComponent::overrideDefaultSampleDirectory (dataFolder);

        editor = std::make_unique<TessaronPluginEditor> (processor());
        editor->stopTimer();   // the tests tick the timer by hand
        showOnDesktop (*editor);
    }

    ~StandaloneEditorFixture() override
    {
        editor = nullptr;
        AudioTabComponent::overrideDefaultSampleDirectory ({});
        dataFolder.deleteRecursively();
    }

    TessaronAudioProcessor& processor() { return *rig.processor; }
    StandaloneLayout& layout() { return *editor->getStandaloneLayout(); }
    AudioTabComponent& tab (int slot) { return layout().getAudioTab (slot); }

    /** Processes n device blocks of the given size. */
    void play (int blocks, int blockSize)
    {
        for (int i = 0; i < blocks; ++i)
            rig.block (blockSize);
    }

    StandaloneRig rig { 48000.0, 512 };
    juce::File dataFolder;
    std::unique_ptr<TessaronPluginEditor> editor;
};
} // namespace

TEST_F (StandaloneEditorFixture, OpensAt720By638WithItsLimitsAndCornerResizer)
{
    EXPECT_EQ (editor->getLayout(), TessaronPluginEditor::Layout::standalone);
    ASSERT_NE (editor->getStandaloneLayout(), nullptr);
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 638);
    EXPECT_NE (editor->resizableCorner, nullptr);

    auto* c = editor->getConstrainer();
    EXPECT_EQ (c->getMinimumWidth(), 540);
    EXPECT_EQ (c->getMinimumHeight(), 478);
    EXPECT_EQ (c->getMaximumWidth(), 1800);
    EXPECT_EQ (c->getMaximumHeight(), 1595);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 720.0 / 638.0);

    auto& tabs = layout().getTabs();
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Blend", "Audio 1", "Audio 2" }));
    EXPECT_EQ (tabs.getTabContentComponent (0), &editor->getBlendPage());
    EXPECT_EQ (tabs.getBounds(), juce::Rectangle<int> (0, 36, 720, 602));
    EXPECT_EQ (layout().getPlayButton().getBounds(), juce::Rectangle<int> (8, 4, 70, 28));
    EXPECT_EQ (layout().getLoopButton().getBounds(), juce::Rectangle<int> (86, 4, 60, 28));
    EXPECT_EQ (layout().getPlayButton().getButtonText(), "Play");
    EXPECT_TRUE (layout().getLoopButton().getToggleState());
    EXPECT_FALSE (findById (*editor, "trackLabel")->isVisible());
    // The page fills the tab's content area at its own design size.
    EXPECT_EQ (editor->getBlendPage().getWidth(), 720);
    EXPECT_EQ (editor->getBlendPage().getHeight(), 572);
}

TEST_F (StandaloneEditorFixture, DemoLoopsAreLoadedIntoTheirTabsAndThePlayers)
{
    EXPECT_EQ (tab (0).getNameLabel().getText(), "Full_Drums_120");
    EXPECT_EQ (tab (1).getNameLabel().getText(), "Chord Sequence C Minor_120");
    EXPECT_EQ (processor().getSourceLength (0), 48000);
    EXPECT_EQ (processor().getSourceLength (1), 24000);
    EXPECT_TRUE (tab (0).getPlayButton().isVisible());
}

TEST_F (StandaloneEditorFixture, PlayStripAndTabButtonsDriveTheTransport)
{
    auto& mainPlay = layout().getPlayButton();
    click (mainPlay);
    EXPECT_EQ (processor().getStandaloneTransport(), 1);
    EXPECT_EQ (mainPlay.getButtonText(), "Stop");
    click (mainPlay);
    EXPECT_EQ (processor().getStandaloneTransport(), 0);
    EXPECT_EQ (mainPlay.getButtonText(), "Play");

    // A tab's Play auditions its file; the main Play then blends from the start.
    layout().getTabs().setCurrentTabIndex (1);
    pumpMessages();
    click (tab (0).getPlayButton());
    EXPECT_EQ (processor().getStandaloneTransport(), 2);
    EXPECT_EQ (mainPlay.getButtonText(), "Play");
    play (5, 512);
    EXPECT_EQ (processor().getPlayPosition(), 2560);
    click (mainPlay);
    EXPECT_EQ (processor().getStandaloneTransport(), 1);
    EXPECT_EQ (processor().getPlayPosition(), 0);
    EXPECT_EQ (mainPlay.getButtonText(), "Stop");
    click (tab (0).getPlayButton());   // the tab still says Stop: it stops everything
    EXPECT_EQ (processor().getStandaloneTransport(), 0);

    click (layout().getLoopButton());
    EXPECT_FALSE (processor().isLoopEnabled());
    click (layout().getLoopButton());
    EXPECT_TRUE (processor().isLoopEnabled());
}

struct TransportCase
{
    int state;
    int blocks, blockSize;   // played before the tick
    double audio1, audio2;   // expected playheads
};

class StandaloneTransportDisplay : public StandaloneEditorFixture,
                                   public ::testing::WithParamInterface<TransportCase> {};

TEST_P (StandaloneTransportDisplay, TabPlayheadsFollowThePlayPosition)
{
    const auto c = GetParam();
    processor().setStandaloneTransport (c.state);
    play (c.blocks, c.blockSize);
    tick (*editor);
    EXPECT_DOUBLE_EQ (tab (0).getWaveform().getPlayheadFraction(), c.audio1);
    EXPECT_DOUBLE_EQ (tab (1).getWaveform().getPlayheadFraction(), c.audio2);
    EXPECT_EQ (layout().getPlayButton().getButtonText(), "Play");
}

INSTANTIATE_TEST_SUITE_P (States, StandaloneTransportDisplay, testing::Values (
    TransportCase { 2, 25, 480, 0.25, 0.0 },          // Audio 1 alone at 12000 of 48000
    TransportCase { 3, 25, 480, 0.0, 0.5 },           // Audio 2 alone at 12000 of 24000
    TransportCase { 1, 25, 480, 0.25, 0.25 },         // both: of the longer file
    TransportCase { 0, 25, 480, 0.0, 0.0 }));

struct StepPlayheadCase
{
    const char* what;
    int state;
    bool modulatorOn;
    int barsIndex, divider;   // "seqBars" and "seqDiv" choice indices
    int expectedStep;         // highlighted step after 12000 samples, -1 for none
};

class StandaloneStepPlayhead : public StandaloneEditorFixture,
                               public ::testing::WithParamInterface<StepPlayheadCase> {};

// The step editor's playing step from the play position: one bar is a quarter of the
// 48000-sample Audio 1 file, so 4 bars are one pass through the file.
TEST_P (StandaloneStepPlayhead, FollowsThePlayPosition)
{
    const auto c = GetParam();
    rig.set ("seqEnabled", c.modulatorOn ? 1.0f : 0.0f);
    rig.set ("seqBars", (float) c.barsIndex);
    rig.set ("seqDiv", (float) c.divider);
    processor().setStandaloneTransport (c.state);
    play (25, 480);
    tick (*editor);

    StepSequencerComponent* steps = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* s = dynamic_cast<StepSequencerComponent*> (child))
                steps = s;
            find (*child);
        }
    };
    find (editor->getBlendPage());
    ASSERT_NE (steps, nullptr);
    EXPECT_EQ (steps->getPlayStep(), c.expectedStep) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, StandaloneStepPlayhead, testing::Values (
    StepPlayheadCase { "4 bars: a quarter of the cycle", 1, true, 3, 0, 4 },
    StepPlayheadCase { "4 bars / 2: half of it", 1, true, 3, 1, 8 },
    StepPlayheadCase { "1 bar: the cycle has wrapped to its start", 1, true, 0, 0, 0 },
    StepPlayheadCase { "Audio 1 auditioned alone runs the clock too", 2, true, 3, 0, 4 },
    StepPlayheadCase { "modulator off: no playing step", 1, false, 3, 0, -1 },
    StepPlayheadCase { "stopped: no playing step", 0, true, 3, 0, -1 }));

TEST_F (StandaloneEditorFixture, StoppingClearsThePlayheadsAndTheButton)
{
    click (layout().getPlayButton());
    play (10, 512);
    tick (*editor);
    EXPECT_GT (tab (1).getWaveform().getPlayheadFraction(), 0.0);

    processor().setStandaloneTransport (0);   // e.g. the files ended without looping
    tick (*editor);
    EXPECT_EQ (tab (0).getWaveform().getPlayheadFraction(), 0.0);
    EXPECT_EQ (tab (1).getWaveform().getPlayheadFraction(), 0.0);
    EXPECT_EQ (layout().getPlayButton().getButtonText(), "Play");
}

TEST_F (StandaloneEditorFixture, SaysSoWhileNoAudioDeviceRunsThePlayers)
{
    auto& notice = layout().getDeviceNotice();
    tick (*editor, 14);
    EXPECT_FALSE (notice.isVisible());
    tick (*editor);
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getText(), StandaloneLayout::noDeviceText);

    play (1, 512);
    tick (*editor);
    EXPECT_FALSE (notice.isVisible());
}

TEST_F (StandaloneEditorFixture, TabsFollowTheTheme)
{
    auto& tabs = layout().getTabs();
    const auto before = tabs.getTabBackgroundColour (1);
    EXPECT_EQ (before, processor().getCurrentScheme().background);
    editor->getBlendPage().onToggleTheme();   // as the settings view's theme button does
    EXPECT_EQ (tabs.getTabBackgroundColour (1), processor().getCurrentScheme().background);
    EXPECT_NE (tabs.getTabBackgroundColour (1), before);

    // Every tab looks as it does in an editor opened in that theme: nothing keeps a colour
    // of the theme it was built in.
    auto fresh = std::make_unique<TessaronPluginEditor> (processor());
    fresh->stopTimer();
    for (int t = 0; t < 3; ++t)
    {
        tabs.setCurrentTabIndex (t);
        fresh->getStandaloneLayout()->getTabs().setCurrentTabIndex (t);
        const auto switched = snapshot (*editor), opened = snapshot (*fresh);
        int differing = 0;
        for (int y = 0; y < opened.getHeight(); ++y)
            for (int x = 0; x < opened.getWidth(); ++x)
                differing += colourDistance (switched.getPixelAt (x, y), opened.getPixelAt (x, y)) > 24 ? 1 : 0;
        EXPECT_LT (differing, 50) << "tab " << t;
    }
    fresh = nullptr;
}

// Pictures of every tab with the demo loops, in both themes, at the design size and at
// twice it, while the blend plays, in the tests' temporary folder
// (standalone-<tab>-<theme>-<scale>x.png). The probes make sure the tab's content, not a
// blank window, was drawn. (The README's pictures come from tessaron-snapshot.)
TEST (StandaloneScreens, EveryTabInBothThemesAt1xAnd2x)
{
    StandaloneRig rig { 48000.0, 512 };
    AudioTabComponent::overrideDefaultSampleDirectory (juce::File (TESSARON_SAMPLES_DIR).getParentDirectory());
    auto editor = std::make_unique<TessaronPluginEditor> (*rig.processor);
    editor->stopTimer();
    AudioTabComponent::overrideDefaultSampleDirectory ({});
    showOnDesktop (*editor);

    auto& layout = *editor->getStandaloneLayout();
    ASSERT_EQ (layout.getAudioTab (0).getNameLabel().getText(), "Full_Drums_120");
    ASSERT_EQ (layout.getAudioTab (1).getNameLabel().getText(), "Chord Sequence C Minor_120");

    // Playing, a device running: a third into the loops, no device notice.
    rig.processor->parameters.getParameter ("seqEnabled")->setValueNotifyingHost (1.0f);
    layout.getPlayButton().triggerClick();
    pumpMessages (300);   // past the button's flash
    const int blocks = rig.processor->getLongestSourceLength() / 3 / 512;
    for (int b = 0; b < blocks; ++b)
    {
        rig.block();
        if (b % 8 == 0)
            tick (*editor);
    }
    tick (*editor);
    ASSERT_FALSE (layout.getDeviceNotice().isVisible());
    ASSERT_GT (layout.getAudioTab (0).getWaveform().getPlayheadFraction(), 0.3);

    const char* names[] = { "blend", "audio1", "audio2" };
    auto& tabs = layout.getTabs();

    for (int theme = 0; theme < 2; ++theme)
    {
        const auto& scheme = rig.processor->getCurrentScheme();
        for (int scale = 1; scale <= 2; ++scale)
        {
            editor->setSize (720 * scale, 638 * scale);
            for (int t = 0; t < 3; ++t)
            {
                tabs.setCurrentTabIndex (t);
                pumpMessages (20);
                const auto image = snapshot (*editor);
                const auto name = juce::String ("standalone-") + names[t] + (theme == 0 ? "-light-" : "-dark-")
                                  + juce::String (scale) + "x";
                writePng (image, name + ".png");

                EXPECT_EQ (image.getWidth(), 720 * scale);
                // Below the tab bar, the page's background (the scheme's, or the page's own).
                EXPECT_LT (closestPixelDistance (image, { 0, 70 * scale, 720 * scale, 4 }, scheme.background), 8)
                    << names[t];
                if (t > 0)   // the waveform's cyan is on the audio tabs only
                {
                    EXPECT_LT (closestPixelDistance (image, { 16 * scale, 140 * scale, 688 * scale, 400 * scale },
                                                     juce::Colour (0xff00d4ff)), 40) << names[t];
                }
            }
        }
        rig.processor->toggleTheme();
        editor->applyTheme();
    }
    editor = nullptr;
}
