#pragma once

#include "plugin/clap/QFClapAbi.h"

#include <juce_graphics/juce_graphics.h>

namespace claptest
{
/** A host's window: a plain X11 window on the test's own connection to the X server (Xlib's
    names stay in the source file, where they cannot clash with the test framework's). */
class ClapTestWindow
{
public:
    /** Opens the connection once for the process; false without an X server. */
    static bool connect();

    ClapTestWindow (uint32_t width, uint32_t height);
    ~ClapTestWindow();

    ClapTestWindow (const ClapTestWindow&) = delete;
    ClapTestWindow& operator= (const ClapTestWindow&) = delete;

    void resize (uint32_t width, uint32_t height);
    qfclap::Window clapWindow() const;

    /** What the window shows, its children included; invalid when it cannot be read. */
    juce::Image screenshot (int width, int height) const;

private:
    unsigned long window = 0;
};
} // namespace claptest
