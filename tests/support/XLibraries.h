#pragma once

#include <dlfcn.h>

struct _XDisplay;

namespace testsupport
{
/** A library of the X window system, opened at run time: the test program links none of them, and
    the framework loads libX11 itself. Null when the library is missing. */
inline void* openXLibrary (const char* fileName)
{
    if (void* loaded = dlopen (fileName, RTLD_LAZY | RTLD_NOLOAD))
        return loaded;
    return dlopen (fileName, RTLD_LAZY);
}

/** A function of a library that openXLibrary opened, with the type it has there; null when the
    library or the function is missing. */
template <typename Function>
Function findXFunction (void* library, const char* name)
{
    return library == nullptr ? nullptr : reinterpret_cast<Function> (dlsym (library, name));
}

/** Xlib's default error handler ends the process, and without a window manager (under Xvfb) the
    framework's window set-up draws harmless errors, as do questions about windows that are gone.
    The framework installs a forgiving handler only in applications, so the tests install their
    own before they make windows or ask about them. */
void ignoreXErrors();

/** A connection of its own to the display that DISPLAY names, through libX11; closed when it
    goes. The helpers that drive or ask the display each hold one, so that nothing they send or
    ask goes over the framework's own connection. */
class XConnection
{
public:
    XConnection();
    ~XConnection();

    /** Null when there is no display, or when a function asked for is missing. */
    _XDisplay* getDisplay() const noexcept { return display; }

    /** Looks up a function of libX11, or of the named library; a missing one closes the connection. */
    template <typename Function>
    void find (Function& function, const char* name, const char* libraryFileName = xlibFileName)
    {
        function = findXFunction<Function> (openXLibrary (libraryFileName), name);
        if (function == nullptr)
            close();
    }

    void close();

    static constexpr const char* xlibFileName = "libX11.so.6";

private:
    _XDisplay* display = nullptr;
    int (*closeDisplay) (_XDisplay*) = nullptr;

    XConnection (const XConnection&) = delete;
    XConnection& operator= (const XConnection&) = delete;
};
} // namespace testsupport
