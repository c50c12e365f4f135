// A host of our own at the VST3 interface: it opens the editors of two instances in frames that
// share one run loop, as hosts on Linux do, and watches what the plug-in registers with it.

#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using namespace Steinberg;

/** Reference counting the host objects do not need: the test owns them and outlives the plug-in's
    use of them. */
#define PM_HOST_OBJECT_REFCOUNT                                                                                        \
    uint32 PLUGIN_API addRef() override                                                                                \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }                                                                                                                  \
    uint32 PLUGIN_API release() override                                                                               \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }

/** The host's run loop, one for every frame: it records the plug-in's event handlers by file
    descriptor. Unregistering a handler drops all of its descriptors, as the interface says. */
struct SharedRunLoop : Linux::IRunLoop
{
    virtual ~SharedRunLoop() = default;

    // Adds one entry per call, so a handler registered for two descriptors is listed twice.
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.emplace_back (handler, fd);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // With entries (A, 5), (A, 7) and (B, 9), unregistering A leaves only (B, 9).
        std::erase_if (handlers, [handler] (const auto& entry) { return entry.first == handler; });
        return kResultTrue;
    }

    // Timers are accepted but not kept, so they never fire here; the test watches event handlers
    // alone.
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultTrue; }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return kResultTrue; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // The pointer goes out without a reference being added, since counting does nothing on
        // this object.
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultTrue;
        }
        *object = nullptr;
        return kNoInterface;
    }
    PM_HOST_OBJECT_REFCOUNT

    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
};

/** One editor's frame; it hands out the shared run loop. */
struct Frame : IPlugFrame
{
    explicit Frame (SharedRunLoop& loopToShare) : loop (loopToShare) {}
    virtual ~Frame() = default;

    // Grants the size the view asks for at once, without resizing the window around it.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override { return view->onSize (size); }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // Forwarding to the one loop gives the plug-in the same run loop pointer from every frame,
        // which is what makes the loop shared between editors.
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            return loop.queryInterface (iid, object);
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultTrue;
        }
        *object = nullptr;
        return kNoInterface;
    }
    PM_HOST_OBJECT_REFCOUNT

    SharedRunLoop& loop;
};

template <typename Interface>
struct Released
{
    // Gives up the one reference the owner holds; the object deletes itself when its last
    // reference goes, so it must not be deleted here.
    void operator() (Interface* object) const { object->release(); }
};
template <typename Interface>
using Owned = std::unique_ptr<Interface, Released<Interface>>;

// A successful query hands back a reference already counted for the caller, so the owner takes it
// over without addRef. An interface the object lacks leaves the result null, and the owner empty.
template <typename Interface>
Owned<Interface> queryOwned (FUnknown& object)
{
    Interface* result = nullptr;
    object.queryInterface (Interface::iid, (void**) &result);
    return Owned<Interface> (result);
}

/** The built VST3 module, opened the way a host opens it. */
struct Vst3Module
{
    // Each failing step returns early and leaves the factory null, which is what a caller has to
    // check before using the other methods.
    Vst3Module()
    {
        const auto binary = juce::File (PLINKMOOR_VST3_PATH).getChildFile ("Contents/x86_64-linux/Plinkmoor.so");
        // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of the test, and
        // RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded later.
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        // The entry function receives the library handle and has to succeed before the factory is
        // asked for.
        if (auto* entry = (bool (*) (void*)) dlsym (handle, "ModuleEntry"); entry == nullptr || ! entry (handle))
            return;
        if (auto* getFactory = (IPluginFactory * (*) ()) dlsym (handle, "GetPluginFactory"))
            factory.reset (getFactory());
    }

    ~Vst3Module()
    {
        // The factory's code lives in the library, so its reference must go before dlclose.
        // Objects created from it must be gone by then too.
        factory.reset();
        if (handle != nullptr)
            dlclose (handle);
    }

    // Returns the ID of the first class in the given category, or an empty ID when there is none.
    // The factory must not be null.
    FUID findClass (const char* category) const
    {
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
                return FUID::fromTUID (info.cid);
        }
        return {};
    }

    template <typename Interface>
    Owned<Interface> create (const TUID classId) const
    {
        Interface* object = nullptr;
        factory->createInstance (classId, Interface::iid, (void**) &object);
        return Owned<Interface> (object);
    }

    void* handle = nullptr;
    Owned<IPluginFactory> factory;
};

/** One instance with its editor open in a frame of the shared run loop. */
struct InstanceWithEditor
{
    // Follows a host's order: create and initialise the component, do the same for the controller
    // it names, connect the two, then create and attach the view. A step that fails returns early
    // with attached still false, and the destructor copes with the members left null.
    InstanceWithEditor (const Vst3Module& module, SharedRunLoop& loop, juce::Component& parentWindow) : frame (loop)
    {
        component = module.create<Vst::IComponent> (module.findClass (kVstAudioEffectClass).toTUID());
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return;
        TUID controllerId {};
        component->getControllerClassId (controllerId);
        controller = module.create<Vst::IEditController> (controllerId);
        if (controller == nullptr || controller->initialize (nullptr) != kResultOk)
            return;
        connect();
        view.reset (controller->createView (Vst::ViewType::kEditor));
        if (view == nullptr)
            return;
        // The frame is the view's way to the run loop, so it is set before attaching, when the
        // plug-in may already want to register its handlers.
        view->setFrame (&frame);
        attached = view->attached (parentWindow.getWindowHandle(), kPlatformTypeX11EmbedWindowID) == kResultTrue;
    }

    // Takes things down in the reverse of the order they were set up: the view first, then the
    // connection, then the controller and the component.
    ~InstanceWithEditor()
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            // The view lets go of the frame before its own release, so it keeps no pointer to a
            // frame about to be destroyed.
            view->setFrame (nullptr);
            view.reset();
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // Both sides are disconnected while both are still initialised, so neither keeps a
            // peer that has been terminated.
            componentPoint->disconnect (controllerPoint.get());
            controllerPoint->disconnect (componentPoint.get());
        }
        if (controller != nullptr)
            controller->terminate();
        if (component != nullptr)
            component->terminate();
    }

    // Connects both ways, so that either side can send messages to the other. If one of them
    // offers no connection point, nothing is connected, and the destructor makes the same check.
    void connect()
    {
        componentPoint = queryOwned<Vst::IConnectionPoint> (*component);
        controllerPoint = queryOwned<Vst::IConnectionPoint> (*controller);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint.get());
            controllerPoint->connect (componentPoint.get());
        }
    }

    // Declared first and so destroyed last: the frame outlives the view and the other plug-in
    // objects that may refer to it.
    Frame frame;
    Owned<Vst::IComponent> component;
    Owned<Vst::IEditController> controller;
    Owned<Vst::IConnectionPoint> componentPoint, controllerPoint;
    Owned<IPlugView> view;
    // True only between a successful attached() and the matching removed(); it tells the
    // destructor whether removed() is still due.
    bool attached = false;
};

/** A window of the host's that an editor is embedded in. */
struct HostWindow
{
    HostWindow() { content.setSize (1200, 800); }

    juce::Component content;
    // Built from content, so it must be declared after it; it is then also destroyed first, while
    // content still exists.
    testsupport::DesktopWindow window { content };
};
} // namespace

// Opens two editors on one loop, closes the first and checks that handlers remain, then closes the
// second and checks that none do. A plug-in that unregistered its shared handler with the first
// editor would fail the middle check.
TEST (Vst3RunLoop, ClosingOneEditorKeepsTheOtherEditorsEventHandlerOnTheSharedRunLoop)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";
    // The module, loop and windows are declared before the instances, so they outlive both, even
    // when an assertion ends the test early.
    Vst3Module module;
    ASSERT_NE (module.factory, nullptr);
    SharedRunLoop loop;
    HostWindow firstWindow, secondWindow;

    testsupport::pumpMessagesFor (200);
    // Held by pointer so that it can be destroyed while the second instance stays open.
    auto first = std::make_unique<InstanceWithEditor> (module, loop, firstWindow.content);
    InstanceWithEditor second (module, loop, secondWindow.content);
    ASSERT_TRUE (first->attached);
    ASSERT_TRUE (second.attached);
    // While both are open the plug-in's event loop runs on the host's.
    ASSERT_FALSE (loop.handlers.empty());

    // Runs the whole teardown of the first instance, not just the removal of its view.
    first.reset();
    EXPECT_FALSE (loop.handlers.empty()) << "the remaining editor's events are no longer delivered";

    // The host serves what is ready on the remaining descriptors, as its run loop would.
    for (const auto& [handler, fd] : loop.handlers)
        if (pollfd ready { fd, POLLIN, 0 }; poll (&ready, 1, 0) == 1)
            handler->onFDIsSet (fd);

    // Removes the view by hand, so the loop can be checked while the instance itself is still
    // alive.
    second.view->removed();
    // Keeps the destructor from calling removed() a second time.
    second.attached = false;
    EXPECT_TRUE (loop.handlers.empty()) << "the last editor closed leaves nothing on the host's run loop";
}
