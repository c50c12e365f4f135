/*
 * Wraps a plain X11 window that serves as the parent of a plug-in's editor. The windows share one
 * process-wide display connection, so connect() must have returned true before one is constructed.
 * Each change ends in XSync, which waits until the server has processed it, so that other X
 * clients see the result.
 */
#include "plugin/ClapTestWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace claptest
{
namespace
{
Display* display = nullptr;
} // namespace

bool ClapTestWindow::connect()
{
    if (display == nullptr)
    {
        // No window manager under Xvfb: window set-up draws harmless errors, here and in the module.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay (nullptr);
    }
    return display != nullptr;
}

ClapTestWindow::ClapTestWindow (uint32_t width, uint32_t height)
{
    window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
    XMapWindow (display, window);
    XSync (display, False);
}

ClapTestWindow::~ClapTestWindow()
{
    XDestroyWindow (display, window);
    XSync (display, False);
}

void ClapTestWindow::resize (uint32_t width, uint32_t height)
{
    XResizeWindow (display, window, width, height);
    XSync (display, False);
}

qfclap::Window ClapTestWindow::clapWindow() const
{
    qfclap::Window parent {};
    parent.api = qfclap::windowApiX11;
    parent.x11 = window;
    return parent;
}

juce::Image ClapTestWindow::screenshot (int width, int height) const
{
    XSync (display, False);
    XImage* shot = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | XGetPixel (shot, x, y))));
    XDestroyImage (shot);
    return image;
}
} // namespace claptest
