#pragma once

#include <juce_events/juce_events.h>

namespace TS
{

/** In the standalone application, a termination request (SIGTERM, as sent by a session
    manager, `kill` or a service stop) quits through the application's normal path, so
    the window closes and the audio settings are saved, instead of ending the process
    mid-write. The signal handler only sets a flag; a 10 Hz message-thread timer acts on
    it. Does nothing outside a standalone application or where there are no POSIX
    signals. Message thread. */
class TerminationWatch : private juce::Timer
{
public:
    TerminationWatch();
    ~TerminationWatch() override;

private:
    void timerCallback() override;

    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (TerminationWatch)
};

} // namespace TS
