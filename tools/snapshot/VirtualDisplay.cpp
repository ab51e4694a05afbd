#include "VirtualDisplay.h"

#include <cstdlib>

#if TESSARON_HAVE_X11
 #include <X11/Xlib.h>
#endif

namespace TS::snapshot
{

void setEnvironmentVariable (const char* name, const char* value)
{
   #if JUCE_WINDOWS
    _putenv_s (name, value);
   #else
    setenv (name, value, 1);
   #endif
}

namespace
{
juce::ChildProcess* runningServer = nullptr;

// A fatal error elsewhere (Xlib's own handler ends the process with exit()) still takes
// the private server down with us.
void stopRunningServer()
{
    if (runningServer != nullptr)
        runningServer->kill();
    runningServer = nullptr;
}
} // namespace

void installLenientXErrorHandler()
{
   #if TESSARON_HAVE_X11
    XSetErrorHandler ([] (Display*, XErrorEvent*) -> int { return 0; });
   #endif
}

VirtualDisplay::VirtualDisplay()
{
   #if JUCE_LINUX || JUCE_BSD
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        return;

    // -displayfd makes the server pick a free display number and print it when it is ready.
    const juce::StringArray command { "Xvfb", "-displayfd", "1", "-screen", "0", "3000x2000x24", "-nolisten", "tcp" };

    if (! server.start (command, juce::ChildProcess::wantStdOut))
    {
        problem = "no DISPLAY and Xvfb could not be started (Debian: apt-get install xvfb)";
        return;
    }

    started = true;
    runningServer = &server;
    std::atexit (stopRunningServer);
    juce::String number;
    char c = 0;

    while (server.readProcessOutput (&c, 1) == 1 && c != '\n')
        number += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);

    if (number.trim().isEmpty() || ! number.trim().containsOnly ("0123456789"))
    {
        problem = "Xvfb did not report a display";
        return;
    }

    setEnvironmentVariable ("DISPLAY", (":" + number.trim()).toRawUTF8());
   #endif
}

VirtualDisplay::~VirtualDisplay()
{
    if (started)
        stopRunningServer();
}

} // namespace TS::snapshot
