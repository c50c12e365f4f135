/*
 * Embeds the processor's editor in a host's X11 window and converts between editor units and host
 * pixels. The host's calls enter through the extension table, which forwards them to the
 * instance's QFClapGui; init comes first, then create, and the size and parent calls fail until
 * create has made a Window. Sizes from the host pass through constrainedEditorSize to the editor,
 * while a resize the editor starts itself travels from Window to requestHostResize. The shared
 * scale links both directions.
 */
#include "plugin/clap/QFClapGui.h"

#include "plugin/clap/QFClapPlugin.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
/** The host's pixels for an editor extent at a scale, and back. */
int toHost (int extent, double scale)
{
    // At a scale of 1.25, an extent of 801 gives 1001.25 and so 1001 pixels.
    return (int) std::lround (extent * scale);
}

// The reverse of toHost: at a scale of 1.25, 1001 pixels give 800.8 and so 801.
int toEditor (uint32_t extent, double scale)
{
    return (int) std::lround (
        std::min ((double) extent, (double) std::numeric_limits<int>::max() / std::max (1.0, scale)) / scale);
}

QFClapGui& guiOf (const qfclap::Plugin* plugin)
{
    return QFClapPlugin::from (plugin).getGui();
}
} // namespace

/** The component the host's window holds: the editor, scaled by the host's scale. Tells its owner
    when the editor changes its own size. */
class QFClapGui::Window : public juce::Component, private juce::ComponentListener
{
public:
    Window (std::unique_ptr<juce::AudioProcessorEditor> editorToShow, std::function<void (int, int)> onEditorResized)
        : editor (std::move (editorToShow)), editorResized (std::move (onEditorResized))
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        fitEditor();
    }

    ~Window() override
    {
        // Removed first, so that nothing the editor does while it is taken down calls back into
        // this half-destroyed window.
        editor->removeComponentListener (this);
        // The editor goes first: it tells its processor it is being deleted.
        removeChildComponent (editor.get());
        editor.reset();
    }

    juce::AudioProcessorEditor& getEditor() const noexcept { return *editor; }

    void setScale (double scale)
    {
        // The transform changes how large the editor appears, not its own width and height, so the
        // window has to be refitted here.
        editor->setTransform (juce::AffineTransform::scale ((float) scale));
        fitEditor();
    }

    /** Sizes the editor for the host, without telling the host back. */
    void setEditorSize (juce::Rectangle<int> size)
    {
        // setSize calls componentMovedOrResized before it returns. Without the flag, the host's
        // own resize would be answered with a request for another.
        const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
        editor->setSize (size.getWidth(), size.getHeight());
        fitEditor();
        // Called off the message thread (under its lock), the resize alone leaves the new area unpainted.
        repaint();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // Moves need no answer, and setEditorSize fits the window itself.
        if (! wasResized || resizingForHost)
            return;
        fitEditor();
        // After the fit, these are the scaled sizes, which is what the host expects.
        editorResized (getWidth(), getHeight());
    }

    void fitEditor()
    {
        // An 800 x 600 editor at a scale of 1.5 gives a window of 1200 x 900.
        const auto area = editor->getBoundsInParent(); // with the scale applied
        setSize (area.getWidth(), area.getHeight());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void (int, int)> editorResized;
    bool resizingForHost = false;
};

// The entries are positional and must keep the member order of PluginGui. Pointers from the host
// are tested for null here, because the methods take references.
const qfclap::PluginGui QFClapGui::extension {
    [] (const qfclap::Plugin* plugin, const char* api, bool isFloating)
    { return guiOf (plugin).isApiSupported (api, isFloating); },
    [] (const qfclap::Plugin*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = qfclap::windowApiX11;
        *isFloating = false;
        return true;
    },
    [] (const qfclap::Plugin* plugin, const char* api, bool isFloating)
    { return guiOf (plugin).create (api, isFloating); },
    [] (const qfclap::Plugin* plugin) { guiOf (plugin).destroy(); },
    [] (const qfclap::Plugin* plugin, double scale) { return guiOf (plugin).setScale (scale); },
    [] (const qfclap::Plugin* plugin, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && guiOf (plugin).getSize (*width, *height); },
    [] (const qfclap::Plugin*) { return true; },
    [] (const qfclap::Plugin* plugin, qfclap::GuiResizeHints* hints)
    { return hints != nullptr && guiOf (plugin).getResizeHints (*hints); },
    [] (const qfclap::Plugin* plugin, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && guiOf (plugin).adjustSize (*width, *height); },
    [] (const qfclap::Plugin* plugin, uint32_t width, uint32_t height)
    { return guiOf (plugin).setSize (width, height); },
    [] (const qfclap::Plugin* plugin, const qfclap::Window* parent)
    { return parent != nullptr && guiOf (plugin).setParent (*parent); },
    [] (const qfclap::Plugin*, const qfclap::Window*) { return false; }, // embedded windows only
    [] (const qfclap::Plugin*, const char*) {},
    [] (const qfclap::Plugin* plugin) { return guiOf (plugin).setVisible (true); },
    [] (const qfclap::Plugin* plugin) { return guiOf (plugin).setVisible (false); },
};

QFClapGui::QFClapGui (juce::AudioProcessor& processorToShow, const qfclap::Host& hostToTell)
    : processor (processorToShow), host (hostToTell)
{
}

// Both lookups may come back empty. Without hostGui, requestHostResize does nothing; without
// hostLoop, the module's message thread keeps serving the editor.
void QFClapGui::init()
{
    if (host.getExtension != nullptr)
        hostGui = static_cast<const qfclap::HostGui*> (host.getExtension (&host, qfclap::guiExtensionId));
    hostLoop = QFClapHostEventLoop::find (host);
}

QFClapGui::~QFClapGui()
{
    // A host should destroy the editor first; one that does not still has it closed.
    destroy();
}

bool QFClapGui::isApiSupported (const char* api, bool isFloating) const
{
    return api != nullptr && std::strcmp (api, qfclap::windowApiX11) == 0 && ! isFloating;
}

bool QFClapGui::create (const char* api, bool isFloating)
{
    // A second create without a destroy between them is refused, so the open editor is not
    // replaced.
    if (window != nullptr || ! isApiSupported (api, isFloating) || ! processor.hasEditor())
        return false;

    // Must come before the lock. Attaching can pause the module's message thread and wait for it
    // to end, and a thread blocked by a held MessageManagerLock would never end.
    attachToHostEventLoop();
    const juce::MessageManagerLock lock;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
    {
        // Undoes the attach, so a failed create leaves no registration behind for this instance.
        detachFromHostEventLoop();
        return false;
    }
    // The callback may capture this because the window belongs to this object and goes before it.
    window = std::make_unique<Window> (std::move (editor),
                                       [this] (int width, int height) { requestHostResize (width, height); });
    // Applies a scale the host may have set before the editor existed.
    window->setScale (scale);
    return true;
}

void QFClapGui::destroy()
{
    if (window == nullptr)
        return;
    {
        // The inner scope deletes the window under the lock and releases the lock before the
        // detach, which may start the module's message thread again.
        const juce::MessageManagerLock lock;
        window.reset();
    }
    detachFromHostEventLoop();
}

bool QFClapGui::setScale (double newScale)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (! (newScale > 0.0 && newScale <= maxScale))
        return false;
    // Kept even without a window, for the next create.
    scale = newScale;
    if (window != nullptr)
    {
        const juce::MessageManagerLock lock;
        window->setScale (scale);
    }
    return true;
}

bool QFClapGui::getSize (uint32_t& width, uint32_t& height) const
{
    if (window == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    const auto& editor = window->getEditor();
    width = (uint32_t) toHost (editor.getWidth(), scale);
    height = (uint32_t) toHost (editor.getHeight(), scale);
    return true;
}

bool QFClapGui::getResizeHints (qfclap::GuiResizeHints& hints) const
{
    if (window == nullptr)
        return false;

    const juce::MessageManagerLock lock;
    const auto* constrainer = window->getEditor().getConstrainer();
    // 0 means no fixed ratio; the search below is then skipped and the hints leave both directions
    // free.
    const double ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    hints = { true, true, false, 0, 0 };

    // The smallest whole numbers that give the ratio (4:3 and the like).
    for (uint32_t height = 1; ratio > 0.0 && height <= 64; ++height)
    {
        // For a ratio of 1.5, height 1 gives 1.5 and is passed over, height 2 gives 3, so the hint
        // is 3:2. A ratio with no match up to height 64 is reported as not fixed.
        const double width = ratio * height;
        // The tolerance absorbs rounding in ratios such as 4/3, which a double cannot hold
        // exactly.
        if (std::abs (width - std::round (width)) < 1.0e-9)
        {
            hints = { true, true, true, (uint32_t) std::lround (width), height };
            break;
        }
    }
    return true;
}

bool QFClapGui::adjustSize (uint32_t& width, uint32_t& height) const
{
    if (window == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    // The same calculation as in setSize, but nothing is resized: the host learns which size it
    // would get.
    const auto size = constrainedEditorSize (width, height);
    width = (uint32_t) toHost (size.getWidth(), scale);
    height = (uint32_t) toHost (size.getHeight(), scale);
    return true;
}

bool QFClapGui::setSize (uint32_t width, uint32_t height)
{
    if (window == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    window->setEditorSize (constrainedEditorSize (width, height));
    return true;
}

bool QFClapGui::setParent (const qfclap::Window& parent)
{
    if (window == nullptr || parent.api == nullptr || std::strcmp (parent.api, qfclap::windowApiX11) != 0
        || parent.x11 == 0)
        return false;

    const juce::MessageManagerLock lock;
    window->setVisible (true);
    // Makes the window a native child of the host's, so the position set next counts from the
    // parent's corner.
    window->addToDesktop (0, reinterpret_cast<void*> (parent.x11));
    window->setTopLeftPosition (0, 0);
    return window->isOnDesktop();
}

bool QFClapGui::setVisible (bool shouldBeVisible)
{
    if (window == nullptr)
        return false;
    const juce::MessageManagerLock lock;
    window->setVisible (shouldBeVisible);
    return true;
}

// Callers must have checked that window exists and must hold the message manager's lock.
juce::Rectangle<int> QFClapGui::constrainedEditorSize (uint32_t width, uint32_t height) const
{
    auto& editor = window->getEditor();
    juce::Rectangle<int> bounds (0, 0, toEditor (width, scale), toEditor (height, scale));
    if (auto* constrainer = editor.getConstrainer())
    {
        // Stands in for the screen area, so that the constrainer's own limits decide. Half the int
        // range leaves room for sums of positions and sizes.
        const juce::Rectangle<int> unlimited (0, 0, std::numeric_limits<int>::max() / 2,
                                              std::numeric_limits<int>::max() / 2);
        // The last four flags name the dragged edges, top, left, bottom and right: the size
        // changes as if pulled at the lower right corner.
        constrainer->checkBounds (bounds, editor.getLocalBounds(), unlimited, false, false, true, true);
    }
    return bounds.withZeroOrigin();
}

void QFClapGui::requestHostResize (int width, int height) const
{
    if (hostGui != nullptr && hostGui->requestResize != nullptr && width > 0 && height > 0)
        hostGui->requestResize (&host, (uint32_t) width, (uint32_t) height);
}

void QFClapGui::attachToHostEventLoop()
{
    // Without a host loop hostEventLoop stays null, and detachFromHostEventLoop then returns at
    // once.
    if (hostLoop.has_value())
    {
        hostEventLoop = QFClapHostEventLoop::getSharedInstance();
        hostEventLoop->attach (*hostLoop);
    }
}

void QFClapGui::detachFromHostEventLoop()
{
    if (hostEventLoop == nullptr)
        return;
    // Detached before the reference is dropped, since dropping the last one destroys the loop.
    hostEventLoop->detach (host);
    hostEventLoop.reset();
}
