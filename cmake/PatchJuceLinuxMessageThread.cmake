# While no host run loop is attached (no editor open, or a host without one), JUCE 7.0.5's
# Linux plug-in wrappers service their messages on a thread of their own, MessageThread in
# juce_audio_plugin_client/utility/juce_LinuxMessageThread.h, which polls the message queue
# and sleeps a millisecond whenever it is empty: a thousand wake-ups a second, about 2 % of a
# core for as long as the plug-in is loaded (bench/HostedEditorBench.cpp, "closed others%").
#
# The patched copy waits in a poll() of its own on the event loop's descriptors and a wake
# pipe instead (at most ten wake-ups a second while nothing happens), and stop() writes to the
# pipe so the wait ends when the thread is asked to exit. It does not wait in JUCE's blocking
# dispatch: that holds the event loop's lock for up to two seconds, and it returns only once
# it has dispatched something, which after stopDispatchLoop() (the thread's destructor)
# nothing can make it do, so releasing the plug-in could hang the host. The VST3 wrapper's
# own include of juce_linux_EventLoopInternal.h (which has no include guard) gives way to the
# one here (cmake/PatchJuceVst3Wrapper.cmake).
#
# The installed JUCE is left alone. At configure time this writes the patched copy into the
# build tree under its module-relative path (replacements checked: each text must be found
# exactly once) and puts that folder first on the include path of the plug-in targets given.
# The LV2 wrapper includes the header as <juce_audio_plugin_client/utility/...>, the VST3
# wrapper as "../utility/...", relative to its own source; the VST3 wrapper is compiled from
# a copy under the same folder (cmake/PatchJuceVst3Wrapper.cmake), so both find the patched
# header. Configuring stops with an error when a replaced text is missing.

include("${CMAKE_CURRENT_LIST_DIR}/JucePatchText.cmake")

function(tessaron_patch_juce_linux_message_thread)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(header_path "juce_audio_plugin_client/utility/juce_LinuxMessageThread.h")
    set(header "${modules}/${header_path}")
    file(READ "${header}" text)
    string(REPLACE "\r" "" text "${text}")
    set(where "${header} (cmake/PatchJuceLinuxMessageThread.cmake)")

    tessaron_juce_replace_once(text
"#if JUCE_LINUX || JUCE_BSD

namespace juce
{"
"#if JUCE_LINUX || JUCE_BSD

#include \"juce_events/native/juce_linux_EventLoopInternal.h\"
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace juce
{"
"${where}")
    tessaron_juce_replace_once(text
"    MessageThread() : Thread (\"JUCE Plugin Message Thread\")
    {
        start();
    }

    ~MessageThread() override
    {
        MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }"
"    MessageThread() : Thread (\"JUCE Plugin Message Thread\")
    {
        if (pipe (wakePipe) == 0)
            for (auto fd : wakePipe)
                fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);

        start();
    }

    ~MessageThread() override
    {
        MessageManager::getInstance()->stopDispatchLoop();
        stop();

        for (auto fd : wakePipe)
            if (fd >= 0)
                close (fd);
    }"
"${where}")
    tessaron_juce_replace_once(text
"    void stop()
    {
        signalThreadShouldExit();
        stopThread (-1);
    }"
"    void stop()
    {
        signalThreadShouldExit();
        // Ends the wait in run(). Not a posted message: once stopDispatchLoop() has run, the
        // message manager drops every message posted to it.
        wake();
        stopThread (-1);
    }"
"${where}")
    tessaron_juce_replace_once(text
"        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);
        }
    }

private:"
"        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                waitForNextEvent();
        }
    }

private:
    void wake()
    {
        const char byte = 0;
        if (wakePipe[1] >= 0)
            ignoreUnused (write (wakePipe[1], &byte, 1));
    }

    // Sleeps until one of the event loop's descriptors (the message queue's, the display's)
    // or the wake pipe is ready. The poll is this thread's own, so JUCE's event loop stays
    // unlocked meanwhile for the threads that register descriptors; the set is read afresh
    // each time, and the time-out bounds how long a descriptor registered during the wait
    // goes unwatched.
    void waitForNextEvent()
    {
        pollFds.clear();
        for (auto fd : LinuxEventLoopInternal::getRegisteredFds())
            pollFds.push_back ({ fd, POLLIN, 0 });
        pollFds.push_back ({ wakePipe[0], POLLIN, 0 });

        if (poll (pollFds.data(), (nfds_t) pollFds.size(), 100) > 0 && pollFds.back().revents != 0)
        {
            char drained[64];
            while (read (wakePipe[0], drained, sizeof (drained)) > 0) {}
        }
    }

    int wakePipe[2] { -1, -1 };
    std::vector<pollfd> pollFds;"
"${where}")

    set(patched_root "${CMAKE_BINARY_DIR}/juce_patched")
    file(WRITE "${patched_root}/${header_path}.new" "${text}")
    file(COPY_FILE "${patched_root}/${header_path}.new" "${patched_root}/${header_path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${patched_root}/${header_path}.new")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")

    foreach(target ${ARGN})
        if(TARGET ${target})
            target_include_directories(${target} BEFORE PRIVATE "${patched_root}")
            # The copy shadows the installed header under the same include name. A compiler
            # cache in direct mode checks only the headers an object was first built with,
            # so without a change to the command line it would hand back an object built
            # against the installed header.
            target_compile_definitions(${target} PRIVATE TESSARON_PATCHED_LINUX_MESSAGE_THREAD=2)
        endif()
    endforeach()
endfunction()
