#pragma once

// Pixel probes and synthetic clicks for the editor's tests (message thread).

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace TS::test
{

/** The pixel that contains the point p. */
inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

inline void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const juce::String& where)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << where;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << where;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << where;
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << where;
}

/** The largest channel difference between the colour and the pixel in the area closest to it:
    0 when the area holds that exact colour somewhere (text strokes, for instance). */
inline int closestPixelDistance (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int best = 256;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int d = juce::jmax (std::abs (c.getRed() - colour.getRed()), std::abs (c.getGreen() - colour.getGreen()),
                                      std::abs (c.getBlue() - colour.getBlue()), std::abs (c.getAlpha() - colour.getAlpha()));
            best = juce::jmin (best, d);
        }
    return best;
}

/** Puts a component on the desktop as its own shown window. A bare X server without a window
    manager lacks atoms that JUCE's window code reads (WM_STATE), and the harmless errors that
    causes would end a test program through Xlib's default handler: they are ignored here. */
inline void showOnDesktop (juce::Component& window)
{
   #if JUCE_LINUX
    static const bool ignoring = [] {
        juce::Desktop::getInstance().getDisplays(); // opens the display, which loads libX11
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (ignoring);
   #endif

    window.addToDesktop (0);
    window.setVisible (true);
}

/** A left click in the middle of a component that sits in an on-screen window, delivered
    through the window's peer as the windowing system would. */
inline void clickOnScreen (juce::Component& target)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr) << "the component is not on screen";

    const auto pos = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 1000; // far enough apart that two clicks are never a double click
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    const auto pressure = juce::MouseInputSource::defaultPressure;
    const auto orientation = juce::MouseInputSource::defaultOrientation;

    peer->handleMouseEvent (source, pos, juce::ModifierKeys(), pressure, orientation, time);
    peer->handleMouseEvent (source, pos, juce::ModifierKeys::leftButtonModifier, pressure, orientation, time + 1);
    peer->handleMouseEvent (source, pos, juce::ModifierKeys(), pressure, orientation, time + 60);
}

/** Writes an image as PNG (for looking at a screen); returns false when it cannot. */
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace TS::test

namespace juce
{
/** Readable rectangles and points in test failure messages. */
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os) { *os << r.toString(); }
template <typename T>
void PrintTo (const Point<T>& p, std::ostream* os) { *os << p.toString(); }
} // namespace juce
