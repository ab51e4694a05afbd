// The plug-in's editor as a Windows host shows it: the VST3 module loaded through JUCE's
// VST3PluginFormat opens its editor as a native child window inside the host's window, and
// what it shows is the editor painted in the project's theme, following a project restored
// while it is open. The pixels are read back from the host window (the module's child
// windows included) and saved as PNGs beside the test's other files.

#include "core/PluginProcessor.h"
#include "host_support/HostedVst3.h"
#include "support/EditorTestSupport.h"
#include "windows/ScreenGrab.h"

#include <gtest/gtest.h>

#include <set>
#include <windows.h>

using namespace TS;
using namespace TS::test;

namespace
{
BOOL CALLBACK countChild (HWND, LPARAM param)
{
    ++*reinterpret_cast<int*> (param);
    return TRUE;
}

struct HostWindow : juce::Component
{
    HostWindow() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

/** How many colours the image has (every other pixel). */
std::size_t colourCount (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return colours.size();
}

/** The editor's area of the host window, once it has had time to paint. */
juce::Image grabEditor (juce::Component& window, const juce::String& pngName)
{
    pumpMessages (1500);
    auto* hwnd = (HWND) window.getWindowHandle();
    const auto image = grabWindow (hwnd, GrabFrom::windowItself);

    // The host window has a title bar: its client area is the editor.
    RECT client {}, outer {};
    GetClientRect (hwnd, &client);
    GetWindowRect (hwnd, &outer);
    POINT origin { 0, 0 };
    ClientToScreen (hwnd, &origin);
    const auto editorArea = juce::Rectangle<int> (origin.x - outer.left, origin.y - outer.top, client.right, client.bottom);
    const auto editor = image.getClippedImage (editorArea);

    const auto png = writePng (editor, pngName);
    std::cout << "window pixels: " << png.getFullPathName() << "\n";
    return editor;
}
} // namespace

TEST (HostedEditorWindow, OpensAsAChildWindowPaintedInTheProjectsTheme)
{
    auto hosted = host::loadTessaronVst3 (48000.0, 512);
    ASSERT_TRUE (hosted) << hosted.error.toStdString();
    ASSERT_TRUE (hosted.instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_GE (editor->getHeight(), 400);

    // The host's window around the editor: opaque, as a host's is (a window JUCE paints
    // as transparent is a layered window, which shows no child windows).
    HostWindow window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    showOnDesktop (window);

    // The module's editor is a window of its own inside the host's.
    int children = 0;
    EnumChildWindows ((HWND) window.getWindowHandle(), countChild, reinterpret_cast<LPARAM> (&children));
    EXPECT_GE (children, 1) << "no child window: the editor is not the module's own";

    // The page's margin, left of the panels, shows the scheme's background.
    const auto light = grabEditor (window, "hosted-editor-light.png");
    EXPECT_LE (colourDistance (light.getPixelAt (5, 300), lightScheme.background), 8)
        << "a new project's editor is painted in the light scheme";
    EXPECT_GT (colourCount (light), 8u) << "the editor looks unpainted";

    // A project saved in the dark theme, restored while the editor is open (JUCE's VST3
    // host keeps the plug-in's own state as the "IComponent" part of its own).
    juce::MemoryBlock darkProject, hostProject;
    {
        TessaronAudioProcessor processor;
        processor.toggleTheme();
        processor.getStateInformation (darkProject);
    }
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (darkProject.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (hostState, hostProject);
    hosted.instance->setStateInformation (hostProject.getData(), (int) hostProject.getSize());

    // JUCE paints a window at the display's vertical blank, which Wine's DXGI does not
    // report (its WaitForVBlank is a stub): under Wine a JUCE window is painted only when the
    // system asks for it, as when it is shown again. On Windows the restore repaints it.
    window.setVisible (false);
    pumpMessages (200);
    window.setVisible (true);

    const auto dark = grabEditor (window, "hosted-editor-dark.png");
    EXPECT_LE (colourDistance (dark.getPixelAt (5, 300), darkScheme.background), 8)
        << "the open editor follows the restored project's dark theme";

    window.removeChildComponent (editor.get());
    editor.reset();
}
