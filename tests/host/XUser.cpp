/*
 * Plays the part of a person at the X display: finds a plug-in's window inside the host's, looks
 * at its pixels, clicks in it and acts as the source of a file drag. It works over its own display
 * connection, through Xlib functions looked up at run time. The window ids callers pass in come
 * from innermostChild, and a drag runs as dragFileOver, then serve, then drop, with serve called
 * repeatedly so the target gets its data. On other platforms open returns null and the rest does
 * nothing.
 */
#include "XUser.h"

#if defined(__linux__) || defined(__FreeBSD__)

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstring>

namespace blyx::host
{
    namespace
    {
        // The few Xlib calls used here, looked up in the libX11 JUCE opens.
        struct Xlib
        {
            // With no library every pointer stays null but complete stays true, so open has to
            // test both.
            Xlib()
            {
                library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
                if (library == nullptr)
                    return;

                load (openDisplay, "XOpenDisplay");
                load (closeDisplay, "XCloseDisplay");
                load (queryTree, "XQueryTree");
                load (free, "XFree");
                load (sendEvent, "XSendEvent");
                load (flush, "XFlush");
                load (internAtom, "XInternAtom");
                load (createSimpleWindow, "XCreateSimpleWindow");
                load (destroyWindow, "XDestroyWindow");
                load (setSelectionOwner, "XSetSelectionOwner");
                load (pending, "XPending");
                load (nextEvent, "XNextEvent");
                load (changeProperty, "XChangeProperty");
                load (translateCoordinates, "XTranslateCoordinates");
                load (defaultRootWindow, "XDefaultRootWindow");
                load (initThreads, "XInitThreads");
                load (setErrorHandler, "XSetErrorHandler");
                load (getImage, "XGetImage");
            }

            // The cast takes its type from the member passed in, so each member's declaration must
            // match the real Xlib signature. One failed lookup leaves complete false for good.
            template <typename Function>
            void load (Function& function, const char* name)
            {
                function = reinterpret_cast<Function> (dlsym (library, name));
                complete = complete && function != nullptr;
            }

            void* library = nullptr;
            bool complete = true;
            Display* (*openDisplay) (const char*) = nullptr;
            int (*closeDisplay) (Display*) = nullptr;
            Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
            int (*free) (void*) = nullptr;
            Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
            int (*flush) (Display*) = nullptr;
            Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
            Window (*createSimpleWindow) (Display*, Window, int, int, unsigned int, unsigned int, unsigned int, unsigned long, unsigned long) = nullptr;
            int (*destroyWindow) (Display*, Window) = nullptr;
            int (*setSelectionOwner) (Display*, Atom, Window, Time) = nullptr;
            int (*pending) (Display*) = nullptr;
            int (*nextEvent) (Display*, XEvent*) = nullptr;
            int (*changeProperty) (Display*, Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
            Bool (*translateCoordinates) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
            Window (*defaultRootWindow) (Display*) = nullptr;
            Status (*initThreads)() = nullptr;
            XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;
            XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
        };

        // The lookup happens once, on the first call, and later calls share the result.
        Xlib& xlib()
        {
            static Xlib instance;
            return instance;
        }

        // Xlib's default handler ends the process on a protocol error, such as a request on a
        // window that has just gone. With this one the failed call simply returns and the test
        // carries on.
        int ignoreXError (Display*, XErrorEvent*)
        {
            return 0;
        }
    } // namespace

    // Has to run before JUCE opens its display, because XInitThreads belongs ahead of other Xlib
    // calls; main does so. The error handler applies to the whole process, not to one connection.
    // Each pointer is tested by itself, so a failed lookup elsewhere does not matter here.
    void prepareXlibForTwoToolkits()
    {
        auto& x = xlib();
        if (x.initThreads != nullptr)
            x.initThreads();
        if (x.setErrorHandler != nullptr)
            x.setErrorHandler (ignoreXError);
    }

    struct XUser::Impl
    {
        Display* display = nullptr;
        // Zero until the first drag; the window is then kept for later drags.
        Window source = 0;
        // Kept after dragFileOver returns, because the target asks for the data later and serve
        // answers from here.
        std::string uri;
    };

    XUser::XUser (std::unique_ptr<Impl> implToUse)
        : impl (std::move (implToUse))
    {
    }

    // The drag window goes first, while its connection is still open. The display needs no null
    // check, since open builds an XUser only once it has one.
    XUser::~XUser()
    {
        auto& x = xlib();
        if (impl->source != 0)
            x.destroyWindow (impl->display, impl->source);
        x.closeDisplay (impl->display);
    }

    std::unique_ptr<XUser> XUser::open()
    {
        auto& x = xlib();
        if (x.library == nullptr || ! x.complete)
            return {};

        auto impl = std::make_unique<Impl>();
        // A null name means the display given by the DISPLAY environment variable.
        impl->display = x.openDisplay (nullptr);
        if (impl->display == nullptr)
            return {};
        return std::unique_ptr<XUser> (new XUser (std::move (impl)));
    }

    // Follows the first child at each level until a window has none. If the host holds A and A
    // holds B, the result is B. Zero means the window has no child yet or could not be queried, so
    // a caller can poll until the editor is attached.
    unsigned long XUser::innermostChild (unsigned long window) const
    {
        auto& x = xlib();
        Window current = window;
        for (;;)
        {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (x.queryTree (impl->display, current, &root, &parent, &children, &count) == 0)
                break;

            // The first id is copied out before the list, which Xlib allocated, is freed.
            const Window first = count > 0 ? children[0] : 0;
            if (children != nullptr)
                x.free (children);
            if (first == 0)
                break;
            current = first;
        }
        return current == window ? 0 : current;
    }

    // Scans row by row for the first pixel whose whole 3 by 3 neighbourhood matches, so a click
    // there lands inside a patch of colour and not on a stray edge pixel. The position is relative
    // to the window: with left 74, a hit at px 10 gives x 84. When nothing is found, x and y keep
    // their values.
    bool XUser::findInside (unsigned long window, int left, int top, int width, int height, bool (*matches) (unsigned int), int& x, int& y) const
    {
        // The rectangle must lie within the window and on the screen, or the server refuses the
        // request and the result is null.
        auto* image = xlib().getImage (impl->display, window, left, top, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;

        const auto at = [image] (int px, int py)
        { return static_cast<unsigned int> (image->f.get_pixel (image, px, py)) & 0xffffffu; };

        bool found = false;
        // Starting at 1 and stopping one short keeps the neighbours inside the image; an area
        // under 3 pixels wide or high finds nothing.
        for (int py = 1; py + 1 < height && ! found; ++py)
        {
            for (int px = 1; px + 1 < width && ! found; ++px)
            {
                found = true;
                for (int dy = -1; dy <= 1 && found; ++dy)
                    for (int dx = -1; dx <= 1 && found; ++dx)
                        found = matches (at (px + dx, py + dy));
                if (found)
                {
                    x = left + px;
                    y = top + py;
                }
            }
        }
        image->f.destroy_image (image);
        return found;
    }

    // Sends the press and release straight to the window, so the real pointer does not move. The
    // position is relative to the window, and the release is stamped 40 ms after the press.
    void XUser::click (unsigned long window, int x, int y, unsigned long time) const
    {
        auto& xl = xlib();
        int rootX = 0, rootY = 0;
        Window child = 0;
        const Window root = xl.defaultRootWindow (impl->display);
        xl.translateCoordinates (impl->display, window, root, x, y, &rootX, &rootY, &child);

        for (const int type : {ButtonPress, ButtonRelease})
        {
            XEvent event;
            std::memset (&event, 0, sizeof (event));
            auto& b = event.xbutton;
            b.type = type;
            b.display = impl->display;
            b.window = window;
            b.root = root;
            b.time = time + (type == ButtonRelease ? 40 : 0);
            b.x = x;
            b.y = y;
            b.x_root = rootX;
            b.y_root = rootY;
            // X reports the buttons held just before the event: none for the press, the first
            // button for the release.
            b.state = type == ButtonRelease ? Button1Mask : 0;
            b.button = Button1;
            b.same_screen = True;
            xl.sendEvent (impl->display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        // XSendEvent only queues, so without the flush the click could stay in this connection's
        // buffer.
        xl.flush (impl->display);
    }

    namespace
    {
        // The empty event mask delivers the message to the client that created the target window,
        // whatever events it has selected.
        void sendXdnd (Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
        {
            XEvent event;
            std::memset (&event, 0, sizeof (event));
            auto& m = event.xclient;
            m.type = ClientMessage;
            m.display = display;
            m.window = target;
            m.message_type = type;
            m.format = 32;
            m.data.l[0] = l0;
            m.data.l[1] = l1;
            m.data.l[2] = l2;
            m.data.l[3] = l3;
            m.data.l[4] = l4;
            xlib().sendEvent (display, target, False, NoEventMask, &event);
        }
    } // namespace

    // Announces the drag, then its position. The source window is never shown; it exists to own
    // the selection and receive the target's requests.
    void XUser::dragFileOver (unsigned long window, int x, int y, const std::string& uri)
    {
        auto& xl = xlib();
        auto* d = impl->display;
        const Window root = xl.defaultRootWindow (d);
        if (impl->source == 0)
            impl->source = xl.createSimpleWindow (d, root, 0, 0, 1, 1, 0, 0, 0);
        impl->uri = uri;

        // Ownership comes before the messages, so a target that asks for the data at once finds an
        // owner.
        xl.setSelectionOwner (d, xl.internAtom (d, "XdndSelection", False), impl->source, CurrentTime);

        int rootX = 0, rootY = 0;
        Window child = 0;
        xl.translateCoordinates (d, window, root, x, y, &rootX, &rootY, &child);

        const auto uriList = static_cast<long> (xl.internAtom (d, "text/uri-list", False));
        const auto source = static_cast<long> (impl->source);
        // The high byte carries protocol version 3. The lowest bit is clear, which says the types
        // offered all fit in this message.
        sendXdnd (d, window, xl.internAtom (d, "XdndEnter", False), source, 3L << 24, uriList, 0, 0);
        // The position is in root coordinates, x in the upper 16 bits and y in the lower: 420, 490
        // becomes 27525610.
        sendXdnd (d, window, xl.internAtom (d, "XdndPosition", False), source, 0, (long) ((rootX << 16) | (rootY & 0xffff)), CurrentTime,
                  static_cast<long> (xl.internAtom (d, "XdndActionCopy", False)));
        xl.flush (d);
    }

    // Needs an earlier dragFileOver, which creates the source window named here. Keep calling
    // serve afterwards, as the target may fetch the data only now.
    void XUser::drop (unsigned long window)
    {
        auto& xl = xlib();
        auto* d = impl->display;
        sendXdnd (d, window, xl.internAtom (d, "XdndDrop", False), static_cast<long> (impl->source), 0, CurrentTime, 0, 0);
        xl.flush (d);
    }

    // Answers what has already arrived and returns without waiting, since XNextEvent is called
    // only when an event is pending. Other events, including the target's drag status messages,
    // are read and dropped.
    void XUser::serve()
    {
        auto& xl = xlib();
        auto* d = impl->display;
        while (xl.pending (d) > 0)
        {
            XEvent event;
            xl.nextEvent (d, &event);
            if (event.type != SelectionRequest)
                continue;

            // The target asks for the dragged data as a property of its own window.
            const auto& request = event.xselectionrequest;
            // Lines in a text/uri-list end with a carriage return and line feed, even a single
            // one.
            const auto data = impl->uri + "\r\n";
            xl.changeProperty (d, request.requestor, request.property, request.target, 8, PropModeReplace,
                               reinterpret_cast<const unsigned char*> (data.data()), static_cast<int> (data.size()));

            // Sent after the property is written, because it tells the requestor that the data is
            // there to read. The request's own fields are repeated so it can match the answer.
            XEvent reply;
            std::memset (&reply, 0, sizeof (reply));
            auto& notify = reply.xselection;
            notify.type = SelectionNotify;
            notify.display = d;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.property = request.property;
            notify.time = request.time;
            xl.sendEvent (d, request.requestor, False, NoEventMask, &reply);
        }
        xl.flush (d);
    }
} // namespace blyx::host

#else

namespace blyx::host
{
    // Empty, but it must be a complete type for the unique_ptr to destroy it.
    struct XUser::Impl
    {
    };

    void prepareXlibForTwoToolkits() {}
    XUser::XUser (std::unique_ptr<Impl> implToUse)
        : impl (std::move (implToUse))
    {
    }
    XUser::~XUser() = default;
    // The null result makes OpenWindow report that it is not open, so the tests stop before using
    // a user.
    std::unique_ptr<XUser> XUser::open()
    {
        return {};
    }
    unsigned long XUser::innermostChild (unsigned long) const
    {
        return 0;
    }
    bool XUser::findInside (unsigned long, int, int, int, int, bool (*) (unsigned int), int&, int&) const
    {
        return false;
    }
    void XUser::click (unsigned long, int, int, unsigned long) const {}
    void XUser::dragFileOver (unsigned long, int, int, const std::string&) {}
    void XUser::drop (unsigned long) {}
    void XUser::serve() {}
} // namespace blyx::host

#endif
