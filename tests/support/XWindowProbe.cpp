/*
 * Finds a window on the X display by its title, reads its size and pixels, and sends it clicks and
 * close requests. findWindow yields the window id that the other methods take, or 0 when nothing
 * matches. They all share the connection opened in the constructor, so it must have succeeded
 * before they are called.
 */
#include "support/XWindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace TS::test
{

namespace
{
Display* dpy (void* d) { return static_cast<Display*> (d); }

// Xlib's default handler ends the process on an error, for example when a window vanishes between
// being listed and queried. With this one the failed call just reports failure to its caller. The
// handler applies to the whole process.
int ignoreErrors (Display*, XErrorEvent*) { return 0; }

bool titleMatches (Display* d, Window w, const std::string& title)
{
    // The raw bytes of WM_NAME: JUCE sets it as UTF8_STRING, which XFetchName refuses.
    XTextProperty property {};
    if (XGetWMName (d, w, &property) == 0 || property.value == nullptr)
        return false;

    const std::string name (reinterpret_cast<const char*> (property.value), property.nitems);
    XFree (property.value);
    return name == title;
}

long ownerPid (Display* d, Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;

    // Xlib hands back format 32 items as longs, even where a long has 64 bits, hence the cast
    // below. A window without the property yields 0 and so never matches a requested pid.
    if (XGetWindowProperty (d, w, XInternAtom (d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                            &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        pid = *reinterpret_cast<long*> (data);

    if (data != nullptr)
        XFree (data);
    return pid;
}

// Depth-first search of the tree below parent, since a window manager may wrap a program's window
// in a frame of its own. Starting at depth 2 it checks three levels under the root. A pid of 0
// accepts any owner.
Window search (Display* d, Window parent, const std::string& title, long pid, int depth)
{
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, parent, &root, &parentOut, &children, &count) == 0)
        return 0;

    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes (d, children[i], &a) != 0 && a.map_state == IsViewable
            && titleMatches (d, children[i], title) && (pid == 0 || ownerPid (d, children[i]) == pid))
            found = children[i];
        else if (depth > 0)
            found = search (d, children[i], title, pid, depth - 1);
    }

    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

XWindowProbe::XWindowProbe()
{
    display = XOpenDisplay (nullptr);
    XSetErrorHandler (ignoreErrors);

    // A window manager interns these; without one (plain Xvfb) a program started later
    // finds no WM_PROTOCOLS atom and cannot recognise a close request.
    if (display != nullptr)
        for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW" })
            XInternAtom (dpy (display), name, False);
}

XWindowProbe::~XWindowProbe()
{
    if (display != nullptr)
        XCloseDisplay (dpy (display));
}

unsigned long XWindowProbe::findWindow (const std::string& title, long pid)
{
    auto* d = dpy (display);
    return search (d, DefaultRootWindow (d), title, pid, 2);
}

void XWindowProbe::getSize (unsigned long window, int& width, int& height)
{
    XWindowAttributes a {};
    width = height = 0;
    if (XGetWindowAttributes (dpy (display), (Window) window, &a) != 0)
    {
        width = a.width;
        height = a.height;
    }
}

WindowPixels XWindowProbe::capture (unsigned long window)
{
    WindowPixels result;
    auto* d = dpy (display);
    XSync (d, False);

    int w = 0, h = 0;
    getSize (window, w, h);
    if (w <= 0 || h <= 0)
        return result;

    // The server refuses this unless the window is viewable and lies wholly on the screen; the
    // result then stays empty.
    XImage* image = XGetImage (d, (Window) window, 0, 0, (unsigned int) w, (unsigned int) h, AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;

    result.width = w;
    result.height = h;
    result.argb.resize ((std::size_t) (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const unsigned long p = XGetPixel (image, x, y);
            // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
            // 0x336699 becomes 0xff336699.
            const auto r = (std::uint32_t) ((p & image->red_mask) >> 16);
            const auto g = (std::uint32_t) ((p & image->green_mask) >> 8);
            const auto b = (std::uint32_t) (p & image->blue_mask);
            result.argb[(std::size_t) (y * w + x)] = 0xff000000u | (r << 16) | (g << 8) | b;
        }

    XDestroyImage (image);
    return result;
}

void XWindowProbe::click (unsigned long window, int x, int y)
{
    auto* d = dpy (display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest works in root coordinates: (10, 20) in a window at (100, 50) becomes (110, 70).
    XTranslateCoordinates (d, (Window) window, DefaultRootWindow (d), x, y, &rootX, &rootY, &child);

    XTestFakeMotionEvent (d, -1, rootX, rootY, CurrentTime);
    XSync (d, False);
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XSync (d, False);
    // The last argument is a delay in milliseconds, so the button stays down for about 50 ms.
    XTestFakeButtonEvent (d, 1, False, 50);
    XSync (d, False);
}

// Sends the message a window manager sends for its close button. The program itself decides how to
// respond; the window is not destroyed from here.
void XWindowProbe::requestClose (unsigned long window)
{
    auto* d = dpy (display);
    XEvent e;
    std::memset (&e, 0, sizeof (e));
    e.xclient.type = ClientMessage;
    e.xclient.window = (Window) window;
    e.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent (d, (Window) window, False, NoEventMask, &e);
    XSync (d, False);
}

} // namespace TS::test
