#pragma once

#include <juce_core/juce_core.h>

namespace TS::snapshot
{

/** Sets an environment variable for this process (and the children it starts). */
void setEnvironmentVariable (const char* name, const char* value);

/** Makes X protocol errors non-fatal for this process, as JUCE does only inside a
    JUCEApplication: without it the first harmless error (a property of a window manager
    that Xvfb does not run) ends a tool that opens windows. Call before JUCE's first window. */
void installLenientXErrorHandler();

/** On X11 systems without a DISPLAY: a private Xvfb server for the life of this object, with
    DISPLAY pointing at it. Anywhere else (a DISPLAY is set, or no X11) it does nothing. */
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();

    bool ok() const noexcept { return problem.isEmpty(); }
    const juce::String& error() const noexcept { return problem; }

private:
    juce::ChildProcess server;
    bool started = false;
    juce::String problem;
};

} // namespace TS::snapshot
