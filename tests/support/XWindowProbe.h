#pragma once

// A small X11 client for testing another program's windows on the test display: find a
// top-level window by its title, read its pixels (XGetImage, as a screenshot would),
// click into it (XTest) and ask it to close (WM_DELETE_WINDOW). No X types leak into
// this header, so it mixes with JUCE's.

#include <cstdint>
#include <string>
#include <vector>

namespace TS::test
{

struct WindowPixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;   // row by row, 0xAARRGGBB

    std::uint32_t at (int x, int y) const { return argb[(std::size_t) (y * width + x)]; }
};

class XWindowProbe
{
public:
    /** Opens $DISPLAY and interns the window-manager atoms a close request needs. */
    XWindowProbe();
    ~XWindowProbe();

    bool isOpen() const noexcept { return display != nullptr; }

    /** The id of a mapped top-level window titled title and, when pid is not 0, owned
        by that process (its _NET_WM_PID); 0 for none. */
    unsigned long findWindow (const std::string& title, long pid = 0);

    /** Size of the window, or 0 x 0. */
    void getSize (unsigned long window, int& width, int& height);

    WindowPixels capture (unsigned long window);

    /** A left click at (x, y) in the window's coordinates. */
    void click (unsigned long window, int x, int y);

    /** Sends WM_DELETE_WINDOW, as a window manager's close button does. */
    void requestClose (unsigned long window);

private:
    void* display = nullptr;
};

} // namespace TS::test
