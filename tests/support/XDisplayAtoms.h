#pragma once

namespace TS::test
{

/** On a freshly started X server (a bare Xvfb) no client has yet created the window-manager
    protocol atoms ("WM_PROTOCOLS", ...), and JUCE, which only looks them up, then sets a
    property with atom 0 on its first window and the X error ends the process. This creates
    them through a connection of its own, kept open for the life of the process. Call before JUCE opens its display;
    does nothing without X11 or a DISPLAY. */
void createWindowManagerAtoms();

} // namespace TS::test
