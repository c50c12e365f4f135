/*
 * Checks the plug-in's single parameter, the program, from a test host that offers the GUI and
 * parameter extensions. It reads the parameter's description, converts values to text and back,
 * sets a program through flush and carries it to a second instance by way of the state. The second
 * host's counters then show how the plug-in reports a change its host didn't make.
 */
#include "plugin/ClapTestHost.h"
#include "plugin/ClapTestInstance.h"
#include "plugin/ClapTestModule.h"
#include "plugin/clap/QFClapFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using claptest::ClapTestHost;
using claptest::ClapTestInstance;
using claptest::ClapTestModule;

namespace
{
constexpr const char* pluginId = QFClapFactory::pluginId;
constexpr qfclap::Id programId = 0x70727374;

/** One host-side event list holding a single event. */
struct OneEvent
{
    // The callbacks have no captures, as C function pointers require, so they find the event
    // through the context. That context is this object's own address: a copy would still point at
    // the original, so keep the object in place while the list is in use.
    explicit OneEvent (const qfclap::ParamValueEvent& eventToHold) : event (eventToHold)
    {
        list.context = this;
        list.size = [] (const qfclap::InputEvents*) { return 1u; };
        list.get = [] (const qfclap::InputEvents* l, uint32_t) -> const qfclap::EventHeader*
        { return &static_cast<OneEvent*> (l->context)->event.header; };
    }

    qfclap::ParamValueEvent event;
    qfclap::InputEvents list {};
};

qfclap::ParamValueEvent programEvent (double value)
{
    qfclap::ParamValueEvent event {};
    event.header = { sizeof (event), 0, qfclap::coreEventSpaceId, qfclap::eventParamValue, 0 };
    event.paramId = programId;
    // In CLAP, -1 is a wildcard: the value applies to the whole plug-in and not to one note, port,
    // channel or key.
    event.noteId = event.portIndex = event.channel = event.key = -1;
    event.value = value;
    return event;
}
} // namespace

TEST (ClapParams, ShowTheProgramParameterItsTextsAndKeepItThroughTheState)
{
    const ClapTestModule module (PLINKMOOR_CLAP_PATH);
    ASSERT_EQ (module.getError(), "");
    // Locals are destroyed in reverse, so the instance goes before its host and the module last.
    ClapTestHost host (ClapTestHost::Offers::guiAndParams);
    const auto instance = std::make_unique<ClapTestInstance> (module, pluginId, &host);
    const auto* params = instance->extension<qfclap::PluginParams> (qfclap::paramsExtensionId);
    ASSERT_NE (params, nullptr);
    const auto* plugin = instance->get();

    ASSERT_EQ (params->count (plugin), 1u);
    qfclap::ParamInfo info {};
    ASSERT_TRUE (params->getInfo (plugin, 0, &info));
    EXPECT_FALSE (params->getInfo (plugin, 1, &info) && info.id != programId);
    EXPECT_EQ (info.id, programId);
    EXPECT_STREQ (info.name, "Program");
    EXPECT_EQ (info.minValue, 0.0);
    EXPECT_EQ (info.maxValue, 127.0);
    EXPECT_NE (info.flags & qfclap::paramIsStepped, 0u);

    char text[64] {};
    ASSERT_TRUE (params->valueToText (plugin, programId, 3.0, text, sizeof (text)));
    EXPECT_STREQ (text, "Preset 3");
    double value = -1.0;
    ASSERT_TRUE (params->textToValue (plugin, programId, "Preset 3", &value));
    EXPECT_EQ (value, 3.0);
    for (const char* refused : { "", "Preset 999", "200", "-1", "x" })
        EXPECT_FALSE (params->textToValue (plugin, programId, refused, &value)) << refused;
    // NaN fails every comparison, so a check for "below 0 or above 127" alone would let it
    // through.
    for (const double refused : { -1.0, 128.0, std::nan ("") })
        EXPECT_FALSE (params->valueToText (plugin, programId, refused, text, sizeof (text))) << refused;
    EXPECT_FALSE (params->getValue (plugin, programId + 1, &value));
    // A capacity of 0 has no room even for the terminator.
    EXPECT_FALSE (params->valueToText (plugin, programId, 1.0, text, 0));

    // Set through flush, the program survives a state save and load into another instance.
    OneEvent set (programEvent (5.0));
    params->flush (plugin, &set.list, nullptr);
    ASSERT_TRUE (params->getValue (plugin, programId, &value));
    EXPECT_EQ (value, 5.0);
    const auto state = instance->saveState();
    ASSERT_GT (state.getSize(), 0u);

    ClapTestHost otherHost (ClapTestHost::Offers::guiAndParams);
    const ClapTestInstance restored (module, pluginId, &otherHost);
    ASSERT_TRUE (restored.loadState (state));
    // The extension is a table of functions that take the plug-in as an argument, so the first
    // instance's table serves the restored one too.
    ASSERT_TRUE (params->getValue (restored.get(), programId, &value));
    EXPECT_EQ (value, 5.0);

    // The program changed without the host: it asks for the main thread, then rescans.
    EXPECT_GT (otherHost.callbacksRequested, 0);
    // The test plays the host's part and makes the callback itself. The second call must not
    // rescan again, as the change has been reported by then.
    restored.get()->onMainThread (restored.get());
    EXPECT_EQ (otherHost.rescans, 1);
    restored.get()->onMainThread (restored.get());
    EXPECT_EQ (otherHost.rescans, 1);
    EXPECT_EQ (otherHost.wrongThreadCalls, 0);
}
