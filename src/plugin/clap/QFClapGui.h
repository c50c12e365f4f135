#pragma once

#include "plugin/clap/QFClapAbi.h"
#include "plugin/clap/QFClapHostEventLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

/** The gui extension of one instance: the processor's editor embedded in a window of the host
    (X11 only; floating windows are refused). Sizes given to and taken from the host are the
    editor's size times the host's scale, in the X server's pixels.

    Threads: the host calls on its main thread. When the host runs an event loop for its plug-ins
    that thread is the framework's message thread while the editor lives (QFClapHostEventLoop);
    otherwise the module's own message thread delivers the editor's events and each call here
    holds the message manager's lock. */
class QFClapGui
{
public:
    QFClapGui (juce::AudioProcessor& processor, const qfclap::Host& host);
    ~QFClapGui();

    /** Learns the host's gui extension and its event loop. The host's extensions may be asked for
        from the plug-in's init on, never while the factory creates it. */
    void init();

    static const qfclap::PluginGui extension;

    bool isApiSupported (const char* api, bool isFloating) const;
    bool create (const char* api, bool isFloating);
    void destroy();
    bool setScale (double newScale);
    bool getSize (uint32_t& width, uint32_t& height) const;
    bool getResizeHints (qfclap::GuiResizeHints& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const qfclap::Window& parent);
    bool setVisible (bool shouldBeVisible);

    /** Scales beyond this are taken for a host's mistake. */
    static constexpr double maxScale = 8.0;

private:
    class Window;

    juce::Rectangle<int> constrainedEditorSize (uint32_t width, uint32_t height) const;
    void requestHostResize (int width, int height) const;
    void attachToHostEventLoop();
    void detachFromHostEventLoop();

    juce::AudioProcessor& processor;
    const qfclap::Host& host;
    const qfclap::HostGui* hostGui = nullptr;
    std::optional<QFClapHostEventLoop::HostLoop> hostLoop;
    std::shared_ptr<QFClapHostEventLoop> hostEventLoop;
    std::unique_ptr<Window> window;
    double scale = 1.0;

    JUCE_DECLARE_NON_COPYABLE (QFClapGui)
};
