#pragma once

#include "editor/QZRLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace blyx::test
{
    // What a component paints, at its own size and scale 1, without a window.
    inline juce::Image snapshot (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    // Draws a component through a look-and-feel of its own in the given theme, as the window it
    // sits in would, for the life of the scope.
    struct ThemeScope
    {
        ThemeScope (bool dark, juce::Component& componentToUse)
            : component (componentToUse)
        {
            look.setDarkMode (dark);
            look.applyPalette();
            component.setLookAndFeel (&look);
        }
        ~ThemeScope() { component.setLookAndFeel (nullptr); }

        qzr::QZRLookAndFeel look;
        juce::Component& component;
    };

    struct Probe
    {
        int x, y;
        juce::uint32 argb;
    };

    // True when every channel is within the tolerance; antialiased edges need a few steps.
    inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 6)
    {
        const auto near = [tolerance] (juce::uint8 a, juce::uint8 b)
        { return std::abs ((int) a - (int) b) <= tolerance; };
        if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel 0x" << actual.toString() << ", expected 0x" << expected.toString();
    }

    inline void expectPixels (const juce::Image& image, std::initializer_list<Probe> probes, int tolerance = 6)
    {
        for (const auto& p : probes)
        {
            SCOPED_TRACE (juce::String (p.x) + ", " + juce::String (p.y));
            EXPECT_TRUE (colourNear (image.getPixelAt (p.x, p.y), juce::Colour (p.argb), tolerance));
        }
    }

    // The bounds of the pixels within the tolerance of a colour inside a region; empty when
    // there are none.
    inline juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour, int tolerance)
    {
        int left = -1, right = -1, top = -1, bottom = -1;
        region = region.getIntersection (image.getBounds());
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (colourNear (image.getPixelAt (x, y), colour, tolerance))
                {
                    left = left < 0 ? x : juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = top < 0 ? y : juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
        return left < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }

    // Whether a one-line capital text ends in a letter rather than in an ellipsis: the dots of
    // an ellipsis sit on the baseline, so none of the last columns reaches the cap height.
    inline bool endsInALetter (const juce::Image& image, juce::Rectangle<int> text, juce::Colour colour, int tolerance)
    {
        const auto lastColumns = text.withLeft (text.getRight() - 3);
        const auto top = boundsOfColour (image, lastColumns.withHeight (3), colour, tolerance);
        return ! top.isEmpty();
    }

    // A mouse event at a point of the component, as JUCE would deliver it; `pressPosition` is
    // where the gesture began (the same point for a press).
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                          juce::Point<float> pressPosition, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                          int clicks = 1, bool wasDragged = false)
    {
        auto& source = *juce::Desktop::getInstance().getMouseSource (0);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, position, modifiers, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, pressPosition, now, clicks, wasDragged);
    }

    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
    {
        return mouseEventAt (component, position, position);
    }

    // Press, optional drag, release: the sequence a click or a drag delivers to a component.
    inline void click (juce::Component& component, juce::Point<float> at)
    {
        component.mouseDown (mouseEventAt (component, at));
        component.mouseUp (mouseEventAt (component, at, at, juce::ModifierKeys()));
    }

    // A desktop window that always has the keyboard, without a window system: Xvfb has no window
    // manager to focus a real one, and focus is what the tests are about.
    class FocusedWindow : public juce::Component
    {
    public:
        ~FocusedWindow() override { removeFromDesktop(); }

    private:
        struct Peer : juce::ComponentPeer
        {
            Peer (juce::Component& component, int styleFlags, void* handle)
                : juce::ComponentPeer (component, styleFlags)
                , nativeHandle (handle)
            {
            }
            void* getNativeHandle() const override { return nativeHandle; }
            void setVisible (bool) override {}
            void setTitle (const juce::String&) override {}
            void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
            juce::Rectangle<int> getBounds() const override { return bounds; }
            juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
            juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
            void setMinimised (bool) override {}
            bool isMinimised() const override { return false; }
            void setFullScreen (bool) override {}
            bool isFullScreen() const override { return false; }
            void setIcon (const juce::Image&) override {}
            bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
            OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
            juce::BorderSize<int> getFrameSize() const override { return {}; }
            bool setAlwaysOnTop (bool) override { return false; }
            void toFront (bool) override {}
            void toBehind (juce::ComponentPeer*) override {}
            bool isFocused() const override { return true; }
            void grabFocus() override {}
            void repaint (const juce::Rectangle<int>&) override {}
            void performAnyPendingRepaintsNow() override {}
            void setAlpha (float) override {}
            juce::StringArray getAvailableRenderingEngines() override { return {}; }
            void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
            juce::Rectangle<int> bounds;
            void* nativeHandle;
        };

        juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags, cursorWindow()); }

        // JUCE sets the mouse cursor on the native window under the pointer, and outside a
        // standalone program Xlib ends the process on an error about a window that does not
        // exist. Any client may set the cursor of the screen's root window.
        static void* cursorWindow()
        {
#if JUCE_LINUX
            static void* const root = []() -> void*
            {
                auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
                if (xlib == nullptr)
                    return nullptr;
                using OpenDisplay = void* (*) (const char*);
                using DefaultRootWindow = unsigned long (*) (void*);
                using CloseDisplay = int (*) (void*);
                auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
                auto defaultRootWindow = reinterpret_cast<DefaultRootWindow> (dlsym (xlib, "XDefaultRootWindow"));
                auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));
                if (openDisplay == nullptr || defaultRootWindow == nullptr || closeDisplay == nullptr)
                    return nullptr;
                auto* display = openDisplay (nullptr);
                if (display == nullptr)
                    return nullptr;
                const auto window = defaultRootWindow (display);
                closeDisplay (display);
                return reinterpret_cast<void*> ((juce::pointer_sized_uint) window);
            }();
            return root;
#else
            return nullptr;
#endif
        }
    };

    // A press and a release delivered to a desktop window's peer, as the platform delivers a
    // click: JUCE hands it to the component under the point, moving the keyboard focus first.
    inline void pressThroughPeer (juce::Component& window, juce::Point<float> at)
    {
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    }

    inline void releaseThroughPeer (juce::Component& window, juce::Point<float> at)
    {
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    }

    inline void clickThroughPeer (juce::Component& window, juce::Point<float> at)
    {
        pressThroughPeer (window, at);
        releaseThroughPeer (window, at);
    }

    inline void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
    {
        component.mouseDown (mouseEventAt (component, from));
        component.mouseDrag (mouseEventAt (component, to, from, juce::ModifierKeys::leftButtonModifier, 1, true));
        component.mouseUp (mouseEventAt (component, to, from, juce::ModifierKeys(), 1, true));
    }
} // namespace blyx::test
