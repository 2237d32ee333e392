#pragma once

#include <memory>
#include <string>

// A user at the X display, for the host tests that drive a plug-in's window: clicks and a file
// dropped from a file manager, sent to the plug-in's own X window as the X server would deliver
// them. Events go to that window, not through the shared pointer, so tests side by side on one
// display cannot take each other's clicks. Xlib is opened at run time, as JUCE does, and kept
// out of the JUCE headers, whose names it would clash with.
namespace blyx::host
{
    // Before JUCE's first Xlib call: the plug-in's copy of JUCE opens a display connection of its
    // own in this process, so Xlib must know about threads; and without a window manager a
    // plug-in's window raises harmless errors (BadAtom, for a window-manager property) that
    // Xlib's default handler would end the program on. JUCE installs a forgiving handler only
    // inside a JUCEApplication, so a host without one sets its own, shared with the plug-in.
    void prepareXlibForTwoToolkits();

    class XUser
    {
    public:
        // None when there is no X display to open.
        static std::unique_ptr<XUser> open();
        ~XUser();

        // The window at the bottom of the first-child chain under `window`: the plug-in's own
        // window inside the host's embedding one. 0 when `window` has no child yet.
        unsigned long innermostChild (unsigned long window) const;

        // The first point of the area, row by row, whose 3 x 3 neighbourhood on screen is all of
        // pixels (0xRRGGBB) that `matches` takes: the inside of a drawn shape, not its rim.
        bool findInside (unsigned long window, int left, int top, int width, int height, bool (*matches) (unsigned int rgb), int& x, int& y) const;

        // A left-button press and release at a point of the window, `time` in milliseconds.
        void click (unsigned long window, int x, int y, unsigned long time) const;

        // A file manager's drag of one file over a point of the window (XDND, text/uri-list),
        // then the drop. The target asks for the data after the drop; `serve` answers it.
        void dragFileOver (unsigned long window, int x, int y, const std::string& uri);
        void drop (unsigned long window);
        void serve();

    private:
        struct Impl;
        explicit XUser (std::unique_ptr<Impl>);
        std::unique_ptr<Impl> impl;
    };
} // namespace blyx::host
