#include "XDisplayAtoms.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace TS::test
{

void createWindowManagerAtoms()
{
   #if JUCE_LINUX || JUCE_BSD
    // libX11 is loaded at run time, as JUCE does, so the tests need no link-time X11.
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);

    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

    if (openDisplay != nullptr && internAtom != nullptr)
    {
        if (void* display = openDisplay (nullptr))
        {
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                      "WM_STATE", "_NET_WM_PING" })
                internAtom (display, name, 0); // only_if_exists = False: create it
        }
    }

    // The connection and the library stay open until the process ends: a server started
    // without -noreset forgets its atoms when its last client disconnects.
   #endif
}

} // namespace TS::test
