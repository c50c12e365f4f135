/*
 * Looks up libX11 functions at run time, to replace Xlib's process-wide error handler once and to
 * open and close a private display connection.
 */
#include "support/XLibraries.h"

#include <X11/Xlib.h>

namespace testsupport
{
void ignoreXErrors()
{
    static const bool installed = []
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        const auto setHandler =
            findXFunction<SetHandler> (openXLibrary (XConnection::xlibFileName), "XSetErrorHandler");
        if (setHandler == nullptr)
            return false;
        setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    (void) installed;
}

XConnection::XConnection()
{
    Display* (*openDisplay) (const char*) = nullptr;
    find (openDisplay, "XOpenDisplay");
    find (closeDisplay, "XCloseDisplay");
    // Opened only when it can also be closed again.
    if (openDisplay != nullptr && closeDisplay != nullptr)
        display = openDisplay (nullptr);
}

XConnection::~XConnection()
{
    close();
}

void XConnection::close()
{
    if (display != nullptr && closeDisplay != nullptr)
        closeDisplay (display);
    // Makes a repeated close do nothing, such as the destructor's after a failed find.
    display = nullptr;
}
} // namespace testsupport
