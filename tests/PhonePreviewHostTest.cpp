// The phone preview through the real host path: the built VST3 bundle loaded with JUCE's
// VST3PluginFormat while TS_PREVIEW_IPHONE is set, its editor embedded the way a DAW
// embeds it. The plug-in's native window is read and clicked through the X server only;
// what it should show comes from the same editor rendered in this process.

#include "host_support/HostedEditorWindow.h"
#include "host_support/HostedVst3.h"
#include "support/EditorTestSupport.h"
#include "support/PixelProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace TS;
using namespace TS::test;
using TS::host::HostedEditorWindow;

namespace
{
/** Share of the pixels of area (default: all of expected) that differ by more than a little. */
double differingShare (const juce::Image& seen, const juce::Image& expected, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = expected.getBounds();
    if (! seen.getBounds().contains (area))
        return 1.0;

    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += colourDistance (seen.getPixelAt (x, y), expected.getPixelAt (x, y)) > 24 ? 1 : 0;
    return (double) differing / (double) (area.getWidth() * area.getHeight());
}

/** The phone preview as this process draws it, for a theme and a view; a theme button
    text other than the one the theme gives, when asked. */
juce::Image expectedPicture (int themeIndex, int view, const char* themeButtonText = nullptr)
{
    TessaronAudioProcessor processor;
    processor.themeIndex = themeIndex;
    TessaronPluginEditor editor (processor);   // TS_PREVIEW_IPHONE is set by the fixture
    editor.stopTimer();
    editor.getPhoneLayout().setView (view);
    if (themeButtonText != nullptr)
        if (auto* b = buttonWithText (editor.getPhoneLayout(), themeIndex == 1 ? "Light" : "Dark"))
            b->setButtonText (themeButtonText);
    return snapshot (editor);
}

// Design points of the top bar (the bar inside the 8-unit margin, reduced by 10 and 8):
// "MOD" is the rightmost 60, "BLEND" the 60 before it, then a gap of 8 and the 54-wide
// theme button; the mode combo is 170 wide after the 24-wide "<" and a gap of 2.
const juce::Point<int> modButton (752, 28), blendButton (692, 28), themeButton (627, 28);
const juce::Rectangle<int> themeButtonArea (600, 16, 54, 24), comboArea (44, 16, 170, 24);

struct PhonePreviewHost : ::testing::Test
{
   #if JUCE_WINDOWS
    PhonePreviewHost() { _putenv_s ("TS_PREVIEW_IPHONE", "1"); }
   #else
    PhonePreviewHost() { setenv ("TS_PREVIEW_IPHONE", "1", 1); }
   #endif

    ~PhonePreviewHost() override
    {
        window = nullptr;
        hosted = {};
       #if JUCE_WINDOWS
        _putenv_s ("TS_PREVIEW_IPHONE", "");
       #else
        unsetenv ("TS_PREVIEW_IPHONE");
       #endif
    }

    /** Runs the message loop until the plug-in's window shows expected (or five seconds
        pass); returns the share of pixels that still differ. */
    double waitFor (const juce::Image& expected)
    {
        double share = 1.0;
        HostedEditorWindow::pumpUntil ([&] { return (share = differingShare (window->grab(), expected)) < 0.01; }, 5000);
        return share;
    }

    /** Clicks a design point of the plug-in's window (well apart from the last click, so
        no two make a double click), then waits for expected. */
    double clickAndWaitFor (juce::Point<int> at, const juce::Image& expected)
    {
        HostedEditorWindow::pumpFor (600);
        EXPECT_TRUE (window->click (at.x, at.y)) << "the click did not reach the plug-in's window";
        return waitFor (expected);
    }

    /** The hosted plug-in's theme, as it saves it for the host. */
    int savedTheme()
    {
        juce::MemoryBlock block;
        hosted.instance->getStateInformation (block);
        juce::MemoryBlock inner;
        if (auto outer = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
            if (auto* component = outer->getChildByName ("IComponent"))
                inner.fromBase64Encoding (component->getAllSubText());
        if (auto doc = juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize()))
            if (auto* prefs = doc->getChildByName ("UIPrefs"))
                return prefs->getIntAttribute ("theme", -1);
        return -1;
    }

    host::HostedVst3 hosted;
    std::unique_ptr<HostedEditorWindow> window;
};
} // namespace

TEST_F (PhonePreviewHost, OpensAt800By360AndItsButtonsWork)
{
    // The hosted window's pixels and clicks go through X11 (host_support/XWindowAccess.h).
    if (! host::x11::displayAvailable())
        GTEST_SKIP() << "no X display";

    hosted = host::loadTessaronVst3 (48000.0, 512);
    ASSERT_TRUE (hosted) << hosted.error;
    window = std::make_unique<HostedEditorWindow> (*hosted.instance);
    ASSERT_TRUE (window->isOpen());
    ASSERT_NE (window->pluginWindow(), 0u) << "no X display, or the plug-in never attached its window";

    // The plug-in asks for 800 x 360. JUCE 7.0.5's VST3 wrapper then checks that against the
    // fixed aspect ratio in float: 360 x 2.2222223f rounds up to 801, one column of
    // background that the layout (scaled by min(h / 360, w / 800) = 1) leaves.
    const auto size = window->pluginWindowSize();
    EXPECT_EQ (size.getHeight(), 360);
    EXPECT_GE (size.getWidth(), 800);
    EXPECT_LE (size.getWidth(), 801);

    // The plug-in opens in its light theme, on the BLEND view.
    const auto lightBlend = expectedPicture (0, 0);
    EXPECT_LT (waitFor (lightBlend), 0.01) << "the hosted window does not show the phone layout "
                                            << window->saveGrab ("hosted-phone-open");

    // "MOD" twice switches once: the second press leaves the MOD view as it was.
    const auto lightMod = expectedPicture (0, 1);
    EXPECT_GT (differingShare (window->grab(), lightMod), 0.05) << "the two views must look different";
    EXPECT_LT (clickAndWaitFor (modButton, lightMod), 0.01) << "MOD";
    EXPECT_LT (clickAndWaitFor (modButton, lightMod), 0.01) << "MOD again " << window->saveGrab ("hosted-phone-mod-light");
    EXPECT_LT (clickAndWaitFor (blendButton, lightBlend), 0.01) << "BLEND";

    // The theme button switches the plug-in's theme, and the button's text follows:
    // "Dark" while light, then "Light", pixel for pixel as drawn here.
    EXPECT_EQ (savedTheme(), 0);
    const auto darkBlend = expectedPicture (1, 0);
    EXPECT_LT (clickAndWaitFor (themeButton, darkBlend), 0.01) << "theme to dark";
    EXPECT_EQ (savedTheme(), 1);

    const auto seen = window->grab();
    window->saveGrab ("hosted-phone-blend-dark");
    EXPECT_LT (differingShare (seen, darkBlend, themeButtonArea), 0.02) << "the theme button should read Light";
    EXPECT_GT (differingShare (seen, expectedPicture (1, 0, "Dark"), themeButtonArea), 0.05)
        << "the theme button still reads Dark";
    // Every control takes the new colours, the mode combo's text too.
    EXPECT_LT (differingShare (seen, darkBlend, comboArea), 0.02) << "the mode combo keeps the light theme's text colour";

    EXPECT_LT (clickAndWaitFor (themeButton, lightBlend), 0.01) << "theme back to light";
    EXPECT_EQ (savedTheme(), 0);
}
