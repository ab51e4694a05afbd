#pragma once

// Helpers for editor tests on a real (Xvfb) display: finding widgets by component ID,
// clicking them through the window's peer, ticking the 30 Hz timers by hand, and reading
// pixels of a rendered component.

#include "ui/PluginEditor.h"
#include "TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace TS::test
{

/** The first descendant of root (depth first) with this component ID, or nullptr. */
inline juce::Component* findById (juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;

        if (auto* found = findById (*child, id))
            return found;
    }

    return nullptr;
}

template <typename WidgetType>
WidgetType& widget (juce::Component& root, const juce::String& id)
{
    auto* w = dynamic_cast<WidgetType*> (findById (root, id));

    if (w == nullptr)
        throw std::runtime_error (("no widget with ID " + id).toStdString());

    return *w;
}

/** Lets the window system catch up (mapping, expose events); also runs due timers. */
inline void pumpMessages (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Xvfb runs without a window manager, so some of the window-manager atoms JUCE looks up do
    not exist and X reports errors for them. A JUCE application ignores X errors; a test
    program has Xlib's default handler, which ends the process. Ignore them here as well. */
inline void ignoreXErrors()
{
   #if JUCE_LINUX
    static const bool installed = []
    {
        juce::Desktop::getInstance().getDisplays(); // opens the display, which loads libX11

        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });

        return true;
    }();
    juce::ignoreUnused (installed);
   #endif
}

/** Puts a component on the desktop as its own window, shown. The window sits beyond the right
    edge of the screen: clicks here go through its peer, and tests that click through the X server
    run side by side on the same display, so no window of ours may cover theirs.
    On Windows a click reaches a window only where WindowFromPoint finds it, which is nowhere
    off the screen: there the window sits on the screen's left, in front of every other
    window, low enough for a menu to open above what it is opened from, and the test
    programs that show windows take turns (tests/CMakeLists.txt gives them one resource lock). */
inline void showOnDesktop (juce::Component& window)
{
    ignoreXErrors();
   #if JUCE_WINDOWS
    window.setTopLeftPosition (0, 120);
    window.setAlwaysOnTop (true);
   #else
    window.setTopLeftPosition (6000, 40);
   #endif
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
   #if JUCE_WINDOWS
    // Made the foreground window, as a clicked one is: a popup menu stays open only while
    // one of the program's windows has the focus.
    window.toFront (true);
   #endif
    pumpMessages (100);
   #if ! JUCE_WINDOWS
    EXPECT_FALSE (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).intersects (window.getScreenBounds()))
        << "test window on screen";
   #endif
}

/** A left click at the centre of target, delivered through its window's peer like a real mouse. */
inline void click (juce::Component& target)
{
    auto& top = *target.getTopLevelComponent();
    auto* peer = top.getPeer();
    ASSERT_NE (peer, nullptr) << "the component is not in a window";

    // Peer positions are the top-level component's own coordinates (desktop scale 1 under Xvfb).
    const auto position = top.getLocalPoint (&target, target.getLocalBounds().toFloat().getCentre());

    // Clicks a second apart so that no two of them make a double click.
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 1000;

    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (mouse, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent (mouse, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            time + 10);
    peer->handleMouseEvent (mouse, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, time + 60);
}

/** One 30 Hz tick of the editor's timer and, while it runs, of the page's status timer. */
inline void tick (TessaronPluginEditor& editor, int count = 1)
{
    for (int i = 0; i < count; ++i)
    {
        editor.timerCallback();

        auto& page = editor.getBlendPage();
        if (page.isTimerRunning())
            page.timerCallback();
    }
}

inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** Largest per-channel difference between two colours (alpha ignored). */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

/** Distance from wanted to the closest pixel inside area. */
inline int closestPixelDistance (const juce::Image& image, juce::Rectangle<int> area, juce::Colour wanted)
{
    int best = 256;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmin (best, colourDistance (image.getPixelAt (x, y), wanted));

    return best;
}

/** Writes a PNG into the tests' temporary folder; returns the file. */
inline juce::File writePng (const juce::Image& image, const juce::String& name)
{
    const juce::File dir (TESSARON_TEST_TMP);
    TS::test::createFolder (dir);
    auto file = dir.getChildFile (name);
    file.deleteFile();

    juce::PNGImageFormat png;
    juce::FileOutputStream out (file);
    if (out.openedOk())
        png.writeImageToStream (image, out);

    return file;
}

} // namespace TS::test
