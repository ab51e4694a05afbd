// The phone preview through the real host path: the built VST3 bundle loaded with JUCE's
// VST3PluginFormat while TS_PREVIEW_IPHONE is set, its editor opened by the host and
// shown on the display. The plug-in's native window is read and clicked through the X
// server only; what it should show comes from the same editor rendered in this process.

#include "host_support/HostedVst3.h"
#include "support/EditorTestSupport.h"
#include "support/PixelProbe.h"
#include "support/XWindowProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace TS;
using namespace TS::test;

namespace
{
/** Share of pixels that differ by more than a little between the hosted window's picture
    and an image of the same size. */
double differingShare (const WindowPixels& seen, const juce::Image& expected)
{
    if (seen.width < expected.getWidth() || seen.height < expected.getHeight())
        return 1.0;

    int differing = 0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            differing += colourDistance (juce::Colour (seen.at (x, y)), expected.getPixelAt (x, y)) > 24 ? 1 : 0;
    return (double) differing / (double) (expected.getWidth() * expected.getHeight());
}

/** The phone preview as this process draws it, for a theme and a view. */
juce::Image expectedPicture (int themeIndex, int view)
{
    TessaronAudioProcessor processor;
    processor.themeIndex = themeIndex;
    TessaronPluginEditor editor (processor);   // TS_PREVIEW_IPHONE is set by the fixture
    editor.stopTimer();
    editor.getPhoneLayout().setView (view);
    return snapshot (editor);
}

// Design points of the top bar's buttons (the bar inside the 8-unit margin, reduced by 10
// and 8): "MOD" is the rightmost 60, "BLEND" the 60 before it, then a gap of 8 and the
// 54-wide theme button.
constexpr int barY = 28;
const juce::Point<int> modButton (752, barY), blendButton (692, barY), themeButton (627, barY);

struct PhonePreviewHost : ::testing::Test
{
    PhonePreviewHost()
    {
        setenv ("TS_PREVIEW_IPHONE", "1", 1);
        ignoreXErrors();
    }

    ~PhonePreviewHost() override
    {
        editor = nullptr;
        hosted = {};
        unsetenv ("TS_PREVIEW_IPHONE");
    }

    /** Clicks a design point of the plug-in's window, then waits until the window shows
        expected (or five seconds pass); returns the share of pixels that still differ. */
    double clickAndWaitFor (juce::Point<int> at, const juce::Image& expected)
    {
        // Clicks well apart, so that no two make a double click.
        juce::Thread::sleep (600);
        x.click (window, at.x, at.y);
        return waitFor (expected);
    }

    /** The hosted window's picture, also written to the tests' temporary folder. */
    juce::Image captureAs (const juce::String& name)
    {
        const auto seen = x.capture (window);
        juce::Image image (juce::Image::RGB, juce::jmax (1, seen.width), juce::jmax (1, seen.height), true);
        for (int yy = 0; yy < seen.height; ++yy)
            for (int xx = 0; xx < seen.width; ++xx)
                image.setPixelAt (xx, yy, juce::Colour (seen.at (xx, yy)));
        writePng (image, name + ".png");
        return image;
    }

    double waitFor (const juce::Image& expected, int timeoutMs = 5000)
    {
        double share = 1.0;
        for (int waited = 0; waited <= timeoutMs; waited += 50)
        {
            host::pumpMessagesUntil ([] { return false; }, 50);
            share = differingShare (x.capture (window), expected);
            if (share < 0.01)
                break;
        }
        return share;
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
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    XWindowProbe x;
    unsigned long window = 0;
};
} // namespace

TEST_F (PhonePreviewHost, OpensAt800By360AndItsButtonsWork)
{
    ASSERT_TRUE (x.isOpen()) << "no X display";
    hosted = host::loadTessaronVst3 (48000.0, 512);
    ASSERT_TRUE (hosted) << hosted.error;

    editor.reset (hosted.instance->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 360);

    // On the screen (XGetImage reads only what is there), without a title bar.
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    window = (unsigned long) (juce::pointer_sized_uint) editor->getWindowHandle();
    ASSERT_NE (window, 0u);

    // The window takes the size the plug-in accepts for it. JUCE 7.0.5's VST3 wrapper checks
    // the host's 800 x 360 against the fixed aspect ratio in float: 360 x 2.2222223f rounds up
    // to 801, one column of background the layout (scaled by min(h / 360, w / 800) = 1) leaves.
    int width = 0, height = 0;
    host::pumpMessagesUntil ([&] { x.getSize (window, width, height); return width >= 800; });
    EXPECT_GE (width, 800);
    EXPECT_LE (width, 801);
    EXPECT_EQ (height, 360);

    // The plug-in opens in its light theme, on the BLEND view.
    const auto lightBlend = expectedPicture (0, 0);
    EXPECT_LT (waitFor (lightBlend), 0.01) << "the hosted window does not show the phone layout";

    // "MOD" twice switches once: the second press leaves the MOD view as it was.
    const auto lightMod = expectedPicture (0, 1);
    EXPECT_GT (differingShare (x.capture (window), lightMod), 0.05) << "the two views must look different";
    EXPECT_LT (clickAndWaitFor (modButton, lightMod), 0.01) << "MOD";
    EXPECT_LT (clickAndWaitFor (modButton, lightMod), 0.01) << "MOD again";
    captureAs ("hosted-phone-mod-light");
    EXPECT_LT (clickAndWaitFor (blendButton, lightBlend), 0.01) << "BLEND";

    // The theme button switches the plug-in's theme; its text follows ("Dark" while light,
    // then "Light"), pixel for pixel as drawn here.
    EXPECT_EQ (savedTheme(), 0);
    const auto darkBlend = expectedPicture (1, 0);
    EXPECT_LT (clickAndWaitFor (themeButton, darkBlend), 0.01) << "theme to dark";
    EXPECT_EQ (savedTheme(), 1);

    const auto seen = captureAs ("hosted-phone-blend-dark");
    const auto areaShare = [&] (const juce::Image& full, juce::Rectangle<int> area)
    {
        int differing = 0;
        for (int yy = area.getY(); yy < area.getBottom(); ++yy)
            for (int xx = area.getX(); xx < area.getRight(); ++xx)
                differing += colourDistance (seen.getPixelAt (xx, yy), full.getPixelAt (xx, yy)) > 24 ? 1 : 0;
        return (double) differing / (double) (area.getWidth() * area.getHeight());
    };
    const juce::Rectangle<int> buttonArea (600, 16, 54, 24), comboArea (44, 16, 170, 24);
    const auto buttonShare = [&] (const juce::Image& full) { return areaShare (full, buttonArea); };

    // Every control takes the new colours, the mode combo's text too.
    EXPECT_LT (areaShare (darkBlend, comboArea), 0.02) << "the mode combo keeps the light theme's text colour";

    // The dark picture here has "Light" on the button; the same button with "Dark" on it,
    // in the dark colours, is what a text that failed to follow would look like.
    juce::Image darkWithStaleText = darkBlend.createCopy();
    {
        TessaronAudioProcessor processor;
        processor.themeIndex = 1;
        TessaronPluginEditor reference (processor);
        reference.stopTimer();
        if (auto* b = buttonWithText (reference.getPhoneLayout(), "Light"))
            b->setButtonText ("Dark");
        darkWithStaleText = snapshot (reference);
    }
    EXPECT_LT (buttonShare (darkBlend), 0.02) << "the theme button should read Light";
    EXPECT_GT (buttonShare (darkWithStaleText), 0.05) << "the theme button still reads Dark";

    EXPECT_LT (clickAndWaitFor (themeButton, lightBlend), 0.01) << "theme back to light";
    EXPECT_EQ (savedTheme(), 0);

    editor->removeFromDesktop();
}
