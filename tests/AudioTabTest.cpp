// The standalone audio tab on a real (Xvfb) window: the sorted samples-folder list and
// its wrapping arrows, files chosen in the dialog continuing the list, files that
// cannot be decoded, the Play/Stop callbacks and the layout by strips.

#include "support/EditorTestSupport.h"
#include "support/TestFolders.h"
#include "standalone/AudioTabComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TS;
using namespace TS::test;

namespace
{
// Fills every channel with one constant value at 48 kHz. The ASSERT inside returns from this
// helper alone, so a caller carries on after a failed write. The writer is a local, and destroying
// it on return finishes the WAV header, so the file is complete once the call ends.
void writeWav (const juce::File& file, int length, int channels, float value, int bits = 24)
{
    TS::test::createFolder (file.getParentDirectory());
    // A juce::FileOutputStream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, length);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned int) channels, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (b, 0, length);
}

/** A tab in its own window over a temporary data folder whose "samples" holds
    alpha (100 samples), Bravo (200) and charlie (300), plus files it must ignore. */
struct TabRig
{
    TabRig()
    {
        // A fresh Uuid per rig keeps tests from seeing each other's files.
        root = juce::File (TESSARON_TEST_TMP).getChildFile ("tab-" + juce::Uuid().toString());
        samples = root.getChildFile ("samples");
        // Written out of alphabetical order and each with its own length, so a load can be
        // recognised by its sample count alone.
        writeWav (samples.getChildFile ("Bravo.wav"), 200, 2, 0.2f);
        writeWav (samples.getChildFile ("alpha.wav"), 100, 1, 0.1f);
        writeWav (samples.getChildFile ("charlie.wav"), 300, 2, 0.3f);
        writeWav (samples.getChildFile ("nested/delta.wav"), 400, 2, 0.4f);
        samples.getChildFile ("notes.txt").replaceWithText ("not audio");

        formats.registerBasicFormats();
        tab = std::make_unique<AudioTabComponent> (formats);
        // The tab is given the parent folder, not "samples" itself; it finds that subfolder on its
        // own.
        tab->setSampleDirectory (root);
        tab->setStandalone (true);
        tab->setSize (720, 602);
        tab->onFileLoaded = [this] (const juce::AudioBuffer<float>& b, double rate)
        {
            // Each load is logged as "length@rate", so alpha appears as "100@48000".
            loads.add (juce::String (b.getNumSamples()) + "@" + juce::String (rate));
            // Reset on every load, so the flag describes the latest buffer only.
            loadedFinite = true;
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    loadedFinite = loadedFinite && std::isfinite (b.getSample (ch, i));
        };
        tab->onPlay = [this] { calls.add ("play"); };
        tab->onStop = [this] { calls.add ("stop"); };
        showOnDesktop (*tab);
    }

    ~TabRig()
    {
        // The tab goes before the folder is deleted and before the members are destroyed. Its
        // callbacks write to loads and calls, which are declared after it and would otherwise be
        // destroyed first.
        tab = nullptr;
        root.deleteRecursively();
    }

    // The label shows the file name without its extension after a load, but also error messages
    // and the plugin-mode text, so tests read all three through here.
    juce::String name() { return tab->getNameLabel().getText(); }

    juce::File root, samples;
    juce::AudioFormatManager formats;
    std::unique_ptr<AudioTabComponent> tab;
    juce::StringArray loads, calls;
    bool loadedFinite = true;
};
} // namespace

TEST (AudioTab, FolderListIsSortedIgnoringCaseAndTheArrowsWrap)
{
    TabRig rig;

    click (rig.tab->getNextButton());               // from no file: the first entry
    EXPECT_EQ (rig.name(), "alpha");
    ASSERT_EQ (rig.tab->getFileList().size(), 3);   // no subfolders, no other files
    // Plain character order would put "Bravo" first, since 'B' (66) sorts below 'a' (97); index 1
    // shows that case is ignored.
    EXPECT_EQ (juce::File (rig.tab->getFileList()[1]).getFileName(), "Bravo.wav");
    EXPECT_EQ (rig.loads.joinIntoString (","), "100@48000");
    EXPECT_EQ (rig.tab->getWaveform().hasWaveform(), true);

    click (rig.tab->getPrevButton());               // "<" from the first wraps to the last
    EXPECT_EQ (rig.name(), "charlie");
    EXPECT_EQ (rig.tab->getCurrentIndex(), 2);
    click (rig.tab->getPrevButton());
    EXPECT_EQ (rig.name(), "Bravo");
    click (rig.tab->getNextButton());
    click (rig.tab->getNextButton());               // ">" on the last wraps to the first
    EXPECT_EQ (rig.name(), "alpha");
    // One entry per click, in click order: alpha, charlie, Bravo, charlie, alpha. A click that
    // loaded twice would show up here.
    EXPECT_EQ (rig.loads.joinIntoString (","), "100@48000,300@48000,200@48000,300@48000,100@48000");
}

TEST (AudioTab, PrevFromNoFileLoadsTheLast)
{
    TabRig rig;
    click (rig.tab->getPrevButton());
    EXPECT_EQ (rig.name(), "charlie");
}

TEST (AudioTab, ChosenFileContinuesTheListFromItsPosition)
{
    TabRig rig;
    rig.tab->loadChosenFile (rig.samples.getChildFile ("Bravo.wav"));
    EXPECT_EQ (rig.tab->getCurrentIndex(), 1);
    EXPECT_EQ (rig.name(), "Bravo");
    click (rig.tab->getNextButton());
    EXPECT_EQ (rig.name(), "charlie");

    // A file from elsewhere leaves the list position unset: ">" starts at the top.
    const auto outside = rig.root.getChildFile ("elsewhere/echo.wav");
    writeWav (outside, 50, 2, 0.5f);
    rig.tab->loadChosenFile (outside);
    // From charlie at index 2, ">" would also wrap to alpha, so this -1 is what tells an unset
    // position from a kept one.
    EXPECT_EQ (rig.tab->getCurrentIndex(), -1);
    EXPECT_EQ (rig.name(), "echo");
    EXPECT_EQ (rig.tab->getBuffer().getNumSamples(), 50);
    click (rig.tab->getNextButton());
    EXPECT_EQ (rig.name(), "alpha");
}

// "bravo" fails on case and "Bravo.wav" on the extension. A failed lookup returns false without
// calling onFileLoaded.
TEST (AudioTab, LoadByNameIsExactAndCaseSensitive)
{
    TabRig rig;
    EXPECT_FALSE (rig.tab->loadByName ("bravo"));
    EXPECT_FALSE (rig.tab->loadByName ("Bravo.wav"));
    EXPECT_TRUE (rig.loads.isEmpty());
    EXPECT_TRUE (rig.tab->loadByName ("Bravo"));
    EXPECT_EQ (rig.tab->getCurrentIndex(), 1);
    EXPECT_EQ (rig.loads.joinIntoString (","), "200@48000");
}

TEST (AudioTab, UndecodableFileChangesNothingButSaysWhy)
{
    TabRig rig;
    // Written after the rig has already set the sample directory, so reaching it with ">" depends
    // on the folder being listed later than that. It sorts after charlie, as the last entry.
    rig.samples.getChildFile ("zulu.wav").replaceWithText ("RIFF, but not really");
    rig.tab->loadByName ("charlie");
    // Drops charlie's entry so that the emptiness check below covers the failed load alone.
    rig.loads.clear();

    click (rig.tab->getNextButton());
    EXPECT_EQ (rig.name(), "Could not load zulu.wav: not a readable audio file");
    EXPECT_TRUE (rig.loads.isEmpty());
    EXPECT_EQ (rig.tab->getBuffer().getNumSamples(), 300);   // charlie stays loaded

    // The position advances to zulu although its load failed; if it stayed on charlie, every ">"
    // would try zulu again and never get past it.
    click (rig.tab->getNextButton());                         // and ">" moves past it
    EXPECT_EQ (rig.name(), "alpha");

    rig.tab->loadChosenFile (rig.root.getChildFile ("gone.wav"));
    EXPECT_EQ (rig.name(), "Could not load gone.wav: file not found");
    // 100 samples is alpha, loaded by the click above: a missing file leaves the buffer alone just
    // as an undecodable one does.
    EXPECT_EQ (rig.tab->getBuffer().getNumSamples(), 100);
}

TEST (AudioTab, NonFiniteSamplesReachNobody)
{
    TabRig rig;
    const auto file = rig.root.getChildFile ("nan.wav");
    // 24-bit integer samples cannot represent NaN, so this file is written with 32 bits. All 64
    // samples of both channels are NaN.
    writeWav (file, 64, 2, std::numeric_limits<float>::quiet_NaN(), 32);
    rig.tab->loadChosenFile (file);
    // loadedFinite starts out true, so the check below means something only once a load has really
    // reached the callback.
    ASSERT_EQ (rig.loads.size(), 1);
    EXPECT_TRUE (rig.loadedFinite);
}

TEST (AudioTab, NoSamplesFolderMeansTheArrowsDoNothing)
{
    TabRig rig;
    rig.tab->setSampleDirectory (rig.root.getChildFile ("missing"));
    // A marker text: a load or an error message would overwrite it, so finding it unchanged shows
    // that the arrows did not even report a failure.
    rig.tab->getNameLabel().setText ("kept", juce::dontSendNotification);
    click (rig.tab->getNextButton());
    click (rig.tab->getPrevButton());
    EXPECT_EQ (rig.name(), "kept");
    EXPECT_TRUE (rig.loads.isEmpty());
}

TEST (AudioTab, PlayNeedsAFileThenPlayStopCallsBack)
{
    TabRig rig;
    // With no file loaded the click must leave the callbacks, the playing state and the button
    // text untouched.
    click (rig.tab->getPlayButton());
    EXPECT_TRUE (rig.calls.isEmpty());
    EXPECT_FALSE (rig.tab->isPlaying());
    EXPECT_EQ (rig.tab->getPlayButton().getButtonText(), "Play");

    rig.tab->loadByName ("alpha");
    click (rig.tab->getPlayButton());
    EXPECT_EQ (rig.tab->getPlayButton().getButtonText(), "Stop");
    // The same button stops playback, so the second click calls onStop rather than onPlay again.
    click (rig.tab->getPlayButton());
    EXPECT_EQ (rig.tab->getPlayButton().getButtonText(), "Play");
    EXPECT_EQ (rig.calls.joinIntoString (","), "play,stop");
}

TEST (AudioTab, PluginModeHidesTheButtons)
{
    TabRig rig;
    rig.tab->setStandalone (false);
    EXPECT_FALSE (rig.tab->getPlayButton().isVisible());
    EXPECT_FALSE (rig.tab->getNextButton().isVisible());
    EXPECT_EQ (rig.name(), "Live input from host track");
    rig.tab->setStandalone (true);
    EXPECT_TRUE (rig.tab->getLoadButton().isVisible());
    // No file was loaded in this rig, so going back to standalone clears the host-track text and
    // leaves the label empty.
    EXPECT_EQ (rig.name(), "");
}

TEST (AudioTab, DefaultSampleDirectoryIsTheProductDataFolder)
{
    const auto dir = AudioTabComponent::defaultSampleDirectory();
    EXPECT_EQ (dir.getFileName(), "Tessaron");
   #if JUCE_LINUX
    EXPECT_EQ (dir.getParentDirectory().getFullPathName(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share").getFullPathName());
   #endif
}

//==============================================================================
struct TabLayoutCase
{
    int width, height;
    // Expected bounds as x, y, width, height in the tab's own coordinates.
    juce::Rectangle<int> play, load, prev, next, label, waveform;
};

class AudioTabLayout : public testing::TestWithParam<TabLayoutCase> {};

TEST_P (AudioTabLayout, StripsOffTheInnerArea)
{
    const auto c = GetParam();
    juce::AudioFormatManager formats;
    AudioTabComponent tab (formats);
    // setSize() runs resized() synchronously, so the bounds can be read at once, without a window
    // or any files.
    tab.setSize (c.width, c.height);

    EXPECT_EQ (tab.getPlayButton().getBounds(), c.play);
    EXPECT_EQ (tab.getLoadButton().getBounds(), c.load);
    EXPECT_EQ (tab.getPrevButton().getBounds(), c.prev);
    EXPECT_EQ (tab.getNextButton().getBounds(), c.next);
    EXPECT_EQ (tab.getNameLabel().getBounds(), c.label);
    EXPECT_EQ (tab.getWaveform().getBounds(), c.waveform);
}

// All cases share a 16-pixel margin, a button row of up to 36 and a 10-pixel gap above the
// waveform. At 720 x 602 the row ends at 52, the waveform starts at 62 and is 602 - 16 - 62 = 524
// high. Load ends at 184, then come 8 pixels, "<" at 192, 4 pixels, ">" at 226, 8 pixels, and the
// label from 264 to 704. At height 50 only 50 - 32 = 18 remain for the row.
INSTANTIATE_TEST_SUITE_P (Sizes, AudioTabLayout, testing::Values (
    // The standalone editor's tab page.
    TabLayoutCase { 720, 602, { 16, 16, 80, 36 }, { 104, 16, 80, 36 }, { 192, 16, 30, 36 }, { 226, 16, 30, 36 },
                    { 264, 16, 440, 36 }, { 16, 62, 688, 524 } },
    // Inner width 168: Play, gap, Load and nothing left for the arrows and the label.
    TabLayoutCase { 200, 300, { 16, 16, 80, 36 }, { 104, 16, 80, 36 }, { 184, 16, 0, 36 }, { 184, 16, 0, 36 },
                    { 184, 16, 0, 36 }, { 16, 62, 168, 222 } },
    // Shorter than the row: the row takes what there is, the waveform nothing.
    TabLayoutCase { 300, 50, { 16, 16, 80, 18 }, { 104, 16, 80, 18 }, { 192, 16, 30, 18 }, { 226, 16, 30, 18 },
                    { 264, 16, 20, 18 }, { 16, 34, 268, 0 } }));
