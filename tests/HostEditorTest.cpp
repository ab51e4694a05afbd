// The editor through a real host path: the built VST3 bundle loaded with JUCE's
// VST3PluginFormat, its editor embedded in a top-level window on the X display, sized by
// the host, and checked on the pixels of the plug-in's own X window.

#include "host_support/HostedEditorWindow.h"
#include "host_support/HostedState.h"
#include "host_support/HostedVst3Fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using TS::host::HostedEditorWindow;

// The two schemes' colours the probes look for.
const juce::Colour lightBackground (0xffffffff), lightPanel (0xffffffff), lightPanelBorder (0xffa8b8d4);
// Background and panel are both white in the light scheme, so there only the outline colour shows
// where a panel begins. The dark scheme's two colours differ, so its probes can tell panel from
// margin.
const juce::Colour darkBackground (0xff323e44), darkPanel (0xff202036);

// One pixel that must reach a colour. The coordinates are pixels of the plug-in's window, so a
// layout position has to be doubled by hand when the window is at scale 2. The text serves just
// the failure message.
struct Probe
{
    int x, y;
    juce::Colour colour;
    const char* where;
};

class HostEditor : public TS::host::HostedVst3Test
{
protected:
    /** Waits for every probe's colour; reports the ones that never got there. */
    static void expectPixels (const HostedEditorWindow& window, std::initializer_list<Probe> probes, const char* name)
    {
        // A failed probe does not end the loop: every mismatch gets its own message, and the
        // window image is saved once at the end instead of once per probe.
        bool allMatched = true;

        for (const auto& p : probes)
        {
            // Waits for the colour instead of reading once, since painting follows a resize or
            // state change with a delay. The colour printed on failure is read again after the
            // wait.
            const bool matched = window.waitForPixel (p.x, p.y, p.colour, 2000);
            allMatched = allMatched && matched;
            EXPECT_TRUE (matched) << p.where << " at (" << p.x << ", " << p.y << "): expected "
                                  << p.colour.toDisplayString (false) << ", got "
                                  << window.pixel (p.x, p.y).toDisplayString (false);
        }

        if (! allMatched)
            ADD_FAILURE() << "window image: " << window.saveGrab (name);
    }

    /** Replaces the theme in the plug-in's current state, as a host restoring a project does. */
    void restoreTheme (int theme)
    {
        // Starts from the plug-in's complete current document and changes one attribute, so a
        // difference seen afterwards comes from the theme. The ASSERTs here leave this helper but
        // not the calling test, which goes on to its next probes.
        auto doc = TS::host::pluginDocument (*hosted.instance);
        ASSERT_NE (doc, nullptr);
        auto* prefs = doc->getChildByName ("UIPrefs");
        ASSERT_NE (prefs, nullptr);
        prefs->setAttribute ("theme", theme);
        TS::host::restorePluginDocument (*hosted.instance, *doc);
    }

};

// Layout at 720 x 572 (design units): the panels' column starts at x = 23; BLEND spans
// y 70..187, MODULATOR y 320..520, the status strip y 528..558; outlines are 1 unit wide.
TEST_F (HostEditor, OpensAtItsDesignSizeAndScalesWithTheHostsWindow)
{
    HostedEditorWindow window (*hosted.instance);
    ASSERT_TRUE (window.isOpen());
    ASSERT_NE (window.pluginWindow(), 0u) << "the plug-in never attached its X window";
    EXPECT_EQ (window.pluginWindowSize(), juce::Rectangle<int> (720, 572));

    // Neighbouring pixels pin each edge: 22 is margin, 23 outline and 24 panel, so a layout
    // shifted by one pixel fails. The strip's range ends before 558, which makes 557 its bottom
    // outline row.
    expectPixels (window,
                  { { 23, 128, lightPanelBorder, "BLEND left outline" },
                    { 22, 128, lightBackground, "margin left of BLEND" },
                    { 24, 128, lightPanel, "inside BLEND" },
                    { 360, 320, lightPanelBorder, "MODULATOR top outline" },
                    { 360, 557, lightPanelBorder, "status strip bottom outline" },
                    { 360, 560, lightBackground, "bottom margin" } },
                  "host-1x");

    // The host doubles the window: the plug-in follows and draws its layout at scale 2.
    const auto resized = window.hostResize (1440, 1144);
    EXPECT_EQ (resized, juce::Rectangle<int> (1440, 1144));
    EXPECT_EQ (window.pluginWindowSize(), juce::Rectangle<int> (1440, 1144));

    // Each design unit now covers two pixels: the outline at x = 23 fills 46 and 47, and the
    // strip's row 557 fills 1114 and 1115. The pixels on either side, 45 and 48, must already be
    // white.
    expectPixels (window,
                  { { 46, 256, lightPanelBorder, "BLEND left outline, left pixel" },
                    { 47, 256, lightPanelBorder, "BLEND left outline, right pixel" },
                    { 45, 256, lightBackground, "margin left of BLEND" },
                    { 48, 256, lightPanel, "inside BLEND" },
                    { 720, 640, lightPanelBorder, "MODULATOR top outline" },
                    { 720, 641, lightPanelBorder, "MODULATOR top outline" },
                    { 720, 1114, lightPanelBorder, "status strip bottom outline" },
                    { 720, 1115, lightPanelBorder, "status strip bottom outline" },
                    { 720, 1117, lightBackground, "bottom margin" } },
                  "host-2x");
}

TEST_F (HostEditor, HostResizesKeepTheAspectRatioAndTheLimits)
{
    HostedEditorWindow window (*hosted.instance);
    ASSERT_NE (window.pluginWindow(), 0u);

    struct Case
    {
        int width, height;
    };

    // The requests are too wide for the ratio, too tall for it, below the minimum and above the
    // maximum, so the size that results has to differ from the one asked for.
    for (const auto c : { Case { 1800, 1144 }, Case { 900, 900 }, Case { 300, 200 }, Case { 4000, 4000 } })
    {
        const auto got = window.hostResize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " gave " + got.toString());

        EXPECT_EQ (window.pluginWindowSize(), got);
        // The tolerance leaves room for whole-pixel rounding: 576 / 457 is 1.2604 against the
        // ideal 1.2587.
        EXPECT_NEAR ((double) got.getWidth() / got.getHeight(), 720.0 / 572.0, 0.005);
        // The limits are the design size times 0.8 and 2.5: 572 * 0.8 = 457.6, of which the check
        // takes the whole part, and 572 * 2.5 = 1430.
        EXPECT_GE (got.getWidth(), 576);
        EXPECT_GE (got.getHeight(), 457);
        EXPECT_LE (got.getWidth(), 1800);
        EXPECT_LE (got.getHeight(), 1430);
    }
}

TEST_F (HostEditor, ARestoredDarkThemeTurnsTheOpenEditorDark)
{
    HostedEditorWindow window (*hosted.instance);
    ASSERT_NE (window.pluginWindow(), 0u);
    // Proves the light starting state first; without it the dark probes could pass on an editor
    // that had opened dark.
    expectPixels (window, { { 5, 300, lightBackground, "left margin" }, { 23, 128, lightPanelBorder, "BLEND left outline" } },
                  "theme-light");

    restoreTheme (1);

    expectPixels (window,
                  { { 5, 300, darkBackground, "left margin" },
                    { 360, 565, darkBackground, "bottom margin" },
                    { 450, 20, darkPanel, "top bar, between its buttons" },
                    { 27, 400, darkPanel, "MODULATOR, left of the step editor" },
                    { 360, 512, darkPanel, "MODULATOR, below its widgets" },
                    { 28, 543, darkPanel, "status strip, left of its text" } },
                  "theme-dark");

    // Going back shows that the switch works both ways on the same open editor.
    restoreTheme (0);
    expectPixels (window, { { 5, 300, lightBackground, "left margin" }, { 27, 400, lightPanel, "MODULATOR" } },
                  "theme-light-again");
}

TEST_F (HostEditor, ClicksThroughTheServerReachTheEditorAndTheHostHearsOfThem)
{
    HostedEditorWindow window (*hosted.instance);
    ASSERT_NE (window.pluginWindow(), 0u);

    // Parameters are picked by position, so their names are asserted before use; a changed order
    // then fails here and not as a puzzling click result. The starting text matters too, because
    // the first click steps on from it.
    auto parameters = TS::host::pluginParameters (*hosted.instance);
    auto* mode = parameters[1];
    auto* direction = parameters[2];
    ASSERT_EQ (mode->getName (32), "Blend Mode");
    ASSERT_EQ (direction->getName (32), "Direction");
    ASSERT_EQ (mode->getCurrentValueAsText(), "Classic Vocoder");

    // ">" of the top bar at (283..307, 26..50), the direction button at (313..383, 26..50).
    ASSERT_TRUE (window.click (295, 38));
    EXPECT_TRUE (HostedEditorWindow::pumpUntil ([&] { return mode->getCurrentValueAsText() == "FFT Vocoder"; }))
        << mode->getCurrentValueAsText() << " " << window.saveGrab ("click-next");

    // Both clicks hit the centre of their button: (283 + 307) / 2 = 295 and (313 + 383) / 2 = 348,
    // at y = 38.
    ASSERT_TRUE (window.click (348, 38));
    EXPECT_TRUE (HostedEditorWindow::pumpUntil ([&] { return direction->getCurrentValueAsText() == "2 > 1"; }))
        << direction->getCurrentValueAsText() << " " << window.saveGrab ("click-direction");
}

TEST_F (HostEditor, OpeningAndClosingFiftyTimesWhileAudioRuns)
{
    // Shared between the two threads: the test thread sets the stop flag, and the audio thread
    // writes the block count and the finite flag.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        auto& p = *hosted.instance;
        // Processing happens in place, so the buffer needs as many channels as the larger of the
        // input and output sides.
        juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        juce::Random random (7);

        while (! stop.load())
        {
            // Refilled for every block because processing overwrote it. The noise lies between
            // -0.25 and 0.25, and the fixed seed repeats the same sequence in each run.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
                if (! std::isfinite (buffer.getMagnitude (ch, 0, buffer.getNumSamples())))
                    finite = false;

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Counted here and checked after the join. An ASSERT inside the loop could return while the
    // audio thread is still joinable, and destroying such a std::thread terminates the program.
    int attached = 0;

    for (int round = 0; round < 50; ++round)
    {
        // Lives for one round, so its destructor closes the editor before the next round opens
        // another. Rounds 0, 10, 20, 30 and 40 stay open longer than the rest.
        HostedEditorWindow window (*hosted.instance);

        if (window.pluginWindow() != 0)
            ++attached;

        // Long enough for a few 30 Hz ticks (meters, status) to run against live audio.
        HostedEditorWindow::pumpFor (round % 10 == 0 ? 120 : 25);
    }

    // The flag has to be set before the join, or the audio loop would never end. The results are
    // read once the thread is finished.
    stop = true;
    audio.join();

    EXPECT_EQ (attached, 50);
    EXPECT_EQ (hosted.instance->getActiveEditor(), nullptr);
    EXPECT_GT (blocks.load(), 50);
    EXPECT_TRUE (finite.load());
}

} // namespace
