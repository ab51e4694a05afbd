/*
 * Swaps in a SIGTERM handler for the object's lifetime and turns the signal into an ordinary quit
 * request, using a flag that the timer polls.
 */
#include "TerminationWatch.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <signal.h>
 #define TESSARON_POSIX_SIGNALS 1
#else
 #define TESSARON_POSIX_SIGNALS 0
#endif

namespace TS
{

#if TESSARON_POSIX_SIGNALS
namespace
{
// The one kind of plain variable a handler may portably write; file-wide, because a handler
// receives no object.
volatile sig_atomic_t terminationRequested = 0;
struct sigaction previousAction {};

extern "C" void onTerminationSignal (int)
{
    terminationRequested = 1;
}
} // namespace
#endif

TerminationWatch::TerminationWatch()
{
   #if TESSARON_POSIX_SIGNALS
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return;

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    installed = sigaction (SIGTERM, &action, &previousAction) == 0;

    if (installed)
        startTimerHz (10);
   #endif
}

TerminationWatch::~TerminationWatch()
{
   #if TESSARON_POSIX_SIGNALS
    if (installed)
        sigaction (SIGTERM, &previousAction, nullptr);
   #endif
}

void TerminationWatch::timerCallback()
{
   #if TESSARON_POSIX_SIGNALS
    if (terminationRequested != 0)
    {
        // Cleared before asking, so one signal makes one request and a later signal can make
        // another.
        terminationRequested = 0;
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
   #endif
}

} // namespace TS
