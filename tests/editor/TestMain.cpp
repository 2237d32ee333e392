#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace
{
#if JUCE_LINUX
    // JUCE looks up the window manager's atoms without creating them and then sets window
    // properties with whatever it found; on a bare X server (Xvfb, no window manager) that is
    // atom 0, and Xlib's default handler ends the process on the error. A connection of our own
    // creates the atoms before JUCE opens its display and stays open while the tests run, so
    // that the server keeps them, and a menu or an alert box can open as it does on a desktop.
    struct WindowManagerAtoms
    {
        void* xlib = nullptr;
        void* display = nullptr;

        ~WindowManagerAtoms()
        {
            using CloseDisplay = int (*) (void*);
            if (display != nullptr)
                if (auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay")))
                    closeDisplay (display);
        }
    };

    void createWindowManagerAtoms (WindowManagerAtoms& atoms)
    {
        auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xlib == nullptr)
            return;
        atoms.xlib = xlib;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));
        auto sync = reinterpret_cast<Sync> (dlsym (xlib, "XSync"));
        if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
            return;

        auto* display = openDisplay (nullptr);
        if (display == nullptr)
            return;

        for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                                 "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            internAtom (display, name, 0);
        sync (display, 0);
        atoms.display = display;

        // The tests run side by side on one X server, and JUCE asks about windows of the whole
        // screen (a drop, an alert): one that another test program has just closed answers with
        // an error, which Xlib's default handler turns into the end of this program. JUCE in a
        // desktop program ignores such errors, and a host does; so does this program.
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
            setErrorHandler ([] (void*, void*) { return 0; });
    }
#endif
} // namespace

// Widgets need JUCE's message manager on the test's main thread, as in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
#if JUCE_LINUX
    WindowManagerAtoms atoms;
    createWindowManagerAtoms (atoms);
#endif
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
