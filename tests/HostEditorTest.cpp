// The editor through a real host path: the built VST3 bundle loaded with JUCE's
// VST3PluginFormat, its editor embedded in a top-level window on the X display, sized by
// the host, and checked on the pixels of the plug-in's own X window.

#include "host_support/HostedEditorWindow.h"
#include "host_support/HostedVst3.h"

#include <gtest/gtest.h>

namespace
{
using TS::host::HostedEditorWindow;

class HostEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! TS::host::x11::displayAvailable())
            GTEST_SKIP() << "no X display";

        hosted = TS::host::loadTessaronVst3 (48000.0, 512);
        ASSERT_TRUE (hosted) << hosted.error;
        hosted.instance->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (hosted)
            hosted.instance->releaseResources();
    }

    TS::host::HostedVst3 hosted;
};

TEST_F (HostEditor, OpensInAWindowAndFollowsTheHostsResize)
{
    HostedEditorWindow window (*hosted.instance);
    ASSERT_TRUE (window.isOpen());
    ASSERT_NE (window.pluginWindow(), 0u) << "the plug-in never attached its X window";

    const auto opened = window.pluginWindowSize();
    EXPECT_EQ (opened, window.getEditor()->getLocalBounds());

    // The generic editor paints its look-and-feel's window background.
    EXPECT_TRUE (window.waitForPixel (opened.getWidth() / 2, opened.getHeight() - 2, juce::Colour (0xff323e44)))
        << window.pixel (opened.getWidth() / 2, opened.getHeight() - 2).toDisplayString (true);

    const auto resized = window.hostResize (opened.getWidth() + 80, opened.getHeight() + 60);
    EXPECT_EQ (resized, juce::Rectangle<int> (opened.getWidth() + 80, opened.getHeight() + 60));
    EXPECT_EQ (window.pluginWindowSize(), resized);

    const auto image = window.grab();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), resized);
    EXPECT_TRUE (window.waitForPixel (resized.getWidth() - 3, resized.getHeight() - 3, juce::Colour (0xff323e44)));
}

TEST_F (HostEditor, PointerEventsThroughTheServerReachThePluginsWidgets)
{
    HostedEditorWindow window (*hosted.instance);
    ASSERT_NE (window.pluginWindow(), 0u);

    // The generic editor's first row is the Morph slider (default 50 %); a click near the
    // right end of its track jumps it there.
    auto* morph = TS::host::pluginParameters (*hosted.instance)[0];
    ASSERT_EQ (morph->getName (32), "Morph");
    ASSERT_NEAR (morph->getValue(), 0.5f, 1.0e-4f);

    ASSERT_TRUE (window.click (262, 20));
    EXPECT_TRUE (HostedEditorWindow::pumpUntil ([&] { return morph->getValue() > 0.8f; }))
        << morph->getValue() << " " << window.saveGrab ("generic-click");
}

} // namespace
