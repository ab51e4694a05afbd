// The settings view's "Manual:" link: the page it opens exists and explains what the editor
// shows, every panel and every one of the 25 modes.

#include "core/ModeTable.h"
#include "ui/SettingsViewComponent.h"

#include <gtest/gtest.h>

TEST (Manual, TheLinkOpensAPageThatExplainsEveryPanelAndMode)
{
    const juce::URL url (TS::SettingsViewComponent::manualUrl());

    if (! url.isLocalFile())
        GTEST_SKIP() << "the manual is on the web in this build: " << url.toString (false);

    const auto file = url.getLocalFile();
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto text = file.loadFileAsString();

    for (const char* panel : { "BLEND", "LEVELS", "TONE", "MIX", "MODULATOR", "SETTINGS AND INFO", "status strip" })
        EXPECT_TRUE (text.contains (panel)) << panel;

    for (int row = 0; row < TS::kNumModes; ++row)
        EXPECT_TRUE (text.contains (juce::String ("#### ") + TS::kModeTable[row].name)
                     || text.contains (juce::String ("| ") + TS::kModeTable[row].name + " |"))
            << "no section or table row for " << TS::kModeTable[row].name;
}
