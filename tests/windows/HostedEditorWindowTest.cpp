// The plug-in's editor as a Windows host shows it: the VST3 module loaded through JUCE's
// VST3PluginFormat opens its editor as a native child window inside the host's window, and
// what it shows is the editor painted in the project's theme, following a project restored
// while it is open. The pixels are read back from the host window (the module's child
// windows included) and saved as PNGs beside the test's other files. The module's window
// follows the host's resizes, and the editor opens and closes again and again while audio
// runs, with nothing on the audio thread allocating (the module's code, JUCE's VST3 wrapper
// included).

#include "core/PluginProcessor.h"
#include "host_support/HostedVst3.h"
#include "support/AllocationCounter.h"
#include "support/EditorTestSupport.h"
#include "windows/ScreenGrab.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <windows.h>

// The allocation counter's malloc family (support/AllocationCounter.cpp, linked with --wrap).
extern "C"
{
void* __wrap_malloc (std::size_t);
void* __wrap_calloc (std::size_t, std::size_t);
void* __wrap_realloc (void*, std::size_t);
void* __wrap__aligned_malloc (std::size_t, std::size_t);
}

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

struct WindowSearch
{
    HINSTANCE module;
    HWND found = nullptr;
};

BOOL CALLBACK findModuleWindow (HWND hwnd, LPARAM param)
{
    auto& search = *reinterpret_cast<WindowSearch*> (param);

    if (reinterpret_cast<HINSTANCE> (GetWindowLongPtrW (hwnd, GWLP_HINSTANCE)) != search.module)
        return TRUE;

    search.found = hwnd;
    return FALSE;
}

HMODULE tessaronModule() { return GetModuleHandleW (L"Tessaron.vst3"); }

/** The VST3 module's own window inside the host's (the first the module created there). */
HWND pluginWindow (juce::Component& hostWindow)
{
    WindowSearch search { reinterpret_cast<HINSTANCE> (tessaronModule()) };
    EnumChildWindows ((HWND) hostWindow.getWindowHandle(), findModuleWindow, reinterpret_cast<LPARAM> (&search));
    return search.found;
}

juce::Rectangle<int> clientSize (HWND hwnd)
{
    RECT r {};
    if (hwnd == nullptr || ! GetClientRect (hwnd, &r))
        return {};
    return { (int) (r.right - r.left), (int) (r.bottom - r.top) };
}

/** The module links its own C++ runtime, whose allocations reach the C library through the
    module's import table, out of the test program's --wrap. Points the module's malloc
    family imports at the counter's; returns how many imports it redirected. */
int countModuleAllocations (HMODULE module)
{
    auto* base = reinterpret_cast<BYTE*> (module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + reinterpret_cast<const IMAGE_DOS_HEADER*> (base)->e_lfanew);
    const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    if (imports.VirtualAddress == 0)
        return 0;

    struct Redirect
    {
        const char* name;
        void* to;
    };

    const Redirect redirects[] = { { "malloc", reinterpret_cast<void*> (&__wrap_malloc) },
                                   { "calloc", reinterpret_cast<void*> (&__wrap_calloc) },
                                   { "realloc", reinterpret_cast<void*> (&__wrap_realloc) },
                                   { "_aligned_malloc", reinterpret_cast<void*> (&__wrap__aligned_malloc) } };
    int redirected = 0;

    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + imports.VirtualAddress); dll->Name != 0; ++dll)
    {
        if (dll->OriginalFirstThunk == 0)
            continue;

        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*> (base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*> (base + dll->FirstThunk);

        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            if (IMAGE_SNAP_BY_ORDINAL (names->u1.Ordinal))
                continue;

            const auto* name = reinterpret_cast<const char*> (reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData)->Name);

            for (const auto& r : redirects)
            {
                if (std::strcmp (name, r.name) != 0)
                    continue;

                DWORD protection = 0;
                VirtualProtect (&slots->u1.Function, sizeof (slots->u1.Function), PAGE_READWRITE, &protection);
                slots->u1.Function = reinterpret_cast<ULONG_PTR> (r.to);
                VirtualProtect (&slots->u1.Function, sizeof (slots->u1.Function), protection, &protection);
                ++redirected;
            }
        }
    }

    return redirected;
}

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

TEST (HostedEditorWindow, TheModulesWindowFollowsTheHostsResize)
{
    auto hosted = host::loadTessaronVst3 (48000.0, 512);
    ASSERT_TRUE (hosted) << hosted.error.toStdString();

    std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (720, 572));

    HostWindow window;
    window.setSize (720, 572);
    window.addAndMakeVisible (*editor);
    showOnDesktop (window);

    const auto plugin = pluginWindow (window);
    ASSERT_NE (plugin, nullptr) << "the module made no window inside the host's";
    EXPECT_EQ (clientSize (plugin), juce::Rectangle<int> (720, 572));

    // The host doubles its window, as a user dragging its frame does; the module hears of it
    // through IPlugView::onSize.
    window.setSize (1440, 1144);
    editor->setSize (1440, 1144);

    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while (clientSize (plugin) != juce::Rectangle<int> (1440, 1144) && juce::Time::getMillisecondCounter() < end)
        pumpMessages (20);

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (1440, 1144)) << "the host's editor kept another size";
    EXPECT_EQ (clientSize (plugin), juce::Rectangle<int> (1440, 1144)) << "the module's window did not follow";

    // Shown again for Wine's sake (see above): the layout drawn at scale 2, the BLEND
    // panel's 1-unit left outline (x = 23 at 720 x 572) two pixels wide. The pixels are read
    // from the screen, which shows the window's upper left part only.
    window.setVisible (false);
    pumpMessages (200);
    window.setVisible (true);
    const auto doubled = grabEditor (window, "hosted-editor-2x.png");
    for (const auto& [x, colour] : { std::pair { 45, lightScheme.background }, std::pair { 46, lightScheme.panelBorder },
                                     std::pair { 47, lightScheme.panelBorder }, std::pair { 48, lightScheme.panel } })
        EXPECT_LE (colourDistance (doubled.getPixelAt (x, 256), colour), 8) << "x = " << x << " of the doubled BLEND outline";

    window.removeChildComponent (editor.get());
    editor.reset();
}

TEST (HostedEditorWindow, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    auto hosted = host::loadTessaronVst3 (48000.0, 512);
    ASSERT_TRUE (hosted) << hosted.error.toStdString();
    ASSERT_GT (countModuleAllocations (tessaronModule()), 0) << "the module imports no malloc";
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 512);
    // Both input buses ("Input" and "Sidechain") enabled, so the wrapper sets up both in every block.
    ASSERT_EQ (plugin.getTotalNumInputChannels(), 4);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::atomic<std::size_t> allocations { 0 };
    std::atomic<std::size_t> countedBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        juce::Random random (7);

        const auto run = [&]
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

            plugin.processBlock (buffer, midi);

            for (int ch = 0; ch < plugin.getTotalNumOutputChannels(); ++ch)
                if (! std::isfinite (buffer.getMagnitude (ch, 0, buffer.getNumSamples())))
                    finite = false;

            ++blocks;
        };

        // The first blocks settle the host's and the plug-in's lazily made state.
        for (int i = 0; i < 8; ++i)
            run();

        ScopedAllocationCounter counter;

        while (! stop.load())
        {
            run();
            ++countedBlocks;
            allocations = counter.count();
            Sleep (2);
        }
    });

    int attached = 0;

    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

        if (editor == nullptr)
        {
            ADD_FAILURE() << "no editor in round " << round;
            break;
        }

        HostWindow window;
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        showOnDesktop (window);

        if (pluginWindow (window) != nullptr)
            ++attached;

        // Long enough for a few 30 Hz ticks (meters, status) to run against live audio.
        pumpMessages (round % 10 == 0 ? 120 : 25);

        window.removeChildComponent (editor.get());
        editor.reset();
    }

    stop = true;
    audio.join();
    plugin.releaseResources();

    EXPECT_EQ (attached, 50);
    EXPECT_EQ (plugin.getActiveEditor(), nullptr);
    EXPECT_GT (blocks.load(), 58);
    EXPECT_TRUE (finite.load());
    // Nothing allocates on the audio thread, the module's JUCE VST3 wrapper included: the
    // build compiles it against a copy of juce_VST3Common.h that no longer copies each
    // enabled input bus's channel mapping (a std::vector) in every block
    // (cmake/PatchJuceVst3Wrapper.cmake).
    if (ScopedAllocationCounter::isAvailable())
    {
        EXPECT_EQ (allocations.load(), 0u)
            << "allocations on the audio thread in " << countedBlocks.load() << " blocks";
    }
}
