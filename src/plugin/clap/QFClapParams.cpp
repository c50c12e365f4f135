/*
 * Offers the processor's program choice to the host as one stepped parameter. The function table
 * turns each host call into a call on the instance's params object and checks the pointers that
 * become references. Values arriving with events or for display pass through programOf, which
 * rounds them and refuses what is out of range. reportedProgram joins the two directions:
 * readEvents stores what the host sets, noteProgramChanges compares it with the processor's
 * program, and a difference leads through a requested callback to onMainThread and a rescan.
 */
#include "plugin/clap/QFClapParams.h"

#include "plugin/clap/QFClapPlugin.h"

#include <cmath>
#include <cstring>

namespace
{
QFClapParams& paramsOf (const qfclap::Plugin* plugin)
{
    return QFClapPlugin::from (plugin).getParams();
}

void copyName (const juce::String& name, char* destination, size_t capacity)
{
    // With a capacity of zero, capacity - 1 would wrap to the largest size_t and the terminator
    // would land far outside the buffer.
    if (capacity == 0)
        return;
    name.copyToUTF8 (destination, capacity);
    destination[capacity - 1] = '\0';
}
} // namespace

const qfclap::PluginParams QFClapParams::extension {
    [] (const qfclap::Plugin* plugin) { return paramsOf (plugin).count(); },
    [] (const qfclap::Plugin* plugin, uint32_t index, qfclap::ParamInfo* info)
    { return info != nullptr && paramsOf (plugin).getInfo (index, *info); },
    [] (const qfclap::Plugin* plugin, qfclap::Id id, double* value)
    { return value != nullptr && paramsOf (plugin).getValue (id, *value); },
    [] (const qfclap::Plugin* plugin, qfclap::Id id, double value, char* text, uint32_t capacity)
    { return text != nullptr && paramsOf (plugin).valueToText (id, value, text, capacity); },
    [] (const qfclap::Plugin* plugin, qfclap::Id id, const char* text, double* value)
    { return text != nullptr && value != nullptr && paramsOf (plugin).textToValue (id, text, *value); },
    [] (const qfclap::Plugin* plugin, const qfclap::InputEvents* in, const qfclap::OutputEvents*)
    {
        if (in != nullptr)
            paramsOf (plugin).readEvents (*in);
    },
};

QFClapParams::QFClapParams (juce::AudioProcessor& processorToExpose, const qfclap::Host& hostToTell)
    : processor (processorToExpose), host (hostToTell), reportedProgram (processorToExpose.getCurrentProgram())
{
}

uint32_t QFClapParams::count() const
{
    // A single program leaves nothing to choose, so the parameter disappears; getInfo and getValue
    // follow this count.
    return processor.getNumPrograms() > 1 ? 1 : 0;
}

bool QFClapParams::getInfo (uint32_t index, qfclap::ParamInfo& info) const
{
    if (index >= count())
        return false;
    info = {};
    info.id = programParameterId;
    info.flags = qfclap::paramIsStepped | qfclap::paramIsAutomatable;
    copyName ("Program", info.name, sizeof (info.name));
    info.minValue = 0.0;
    info.maxValue = processor.getNumPrograms() - 1;
    info.defaultValue = 0.0;
    return true;
}

bool QFClapParams::getValue (qfclap::Id id, double& value) const
{
    if (id != programParameterId || count() == 0)
        return false;
    value = processor.getCurrentProgram();
    return true;
}

bool QFClapParams::valueToText (qfclap::Id id, double value, char* text, uint32_t capacity) const
{
    const int program = programOf (value);
    if (id != programParameterId || program < 0 || capacity == 0)
        return false;
    copyName (processor.getProgramName (program), text, capacity);
    return true;
}

bool QFClapParams::textToValue (qfclap::Id id, const char* text, double& value) const
{
    if (id != programParameterId)
        return false;

    // The names valueToText gives, else a program number.
    const auto wanted = juce::String::fromUTF8 (text).trim();
    // Names win over numbers: a program called "7" is found by name even at index 2. Among equal
    // names the lowest index is returned.
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        if (processor.getProgramName (program).equalsIgnoreCase (wanted))
        {
            value = program;
            return true;
        }
    }
    const bool isNumber = wanted.isNotEmpty() && wanted.containsOnly ("0123456789");
    // Nine digits always fit an int (999999999), ten may not, so longer input becomes -1 and is
    // refused below.
    const int number = isNumber && wanted.length() < 10 ? wanted.getIntValue() : -1;
    if (number < 0 || number >= processor.getNumPrograms())
        return false;
    value = number;
    return true;
}

void QFClapParams::readEvents (const qfclap::InputEvents& events)
{
    if (events.size == nullptr || events.get == nullptr)
        return;

    const uint32_t numEvents = events.size (&events);
    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = events.get (&events, i);
        // The size is checked before the cast, so an event too short for a parameter value is
        // skipped rather than read past its end.
        if (header == nullptr || header->spaceId != qfclap::coreEventSpaceId || header->type != qfclap::eventParamValue
            || header->size < sizeof (qfclap::ParamValueEvent))
            continue;

        const auto& event = *reinterpret_cast<const qfclap::ParamValueEvent*> (header);
        const int program = programOf (event.value);
        if (event.paramId == programParameterId && program >= 0)
        {
            // Stored before the switch so that noteProgramChanges, finding the same number in the
            // processor, does not ask the host to rescan its own change.
            reportedProgram = program;
            processor.setCurrentProgram (program);
        }
    }
}

void QFClapParams::noteProgramChanges()
{
    const int program = processor.getCurrentProgram();
    // The exchange stores the new program and yields the old one in one step, so the same change
    // is not reported again on the next block.
    if (reportedProgram.exchange (program) == program)
        return;
    // Set before the request, because onMainThread does nothing unless it finds the flag.
    rescanPending = true;
    if (host.requestCallback != nullptr)
        host.requestCallback (&host);
}

void QFClapParams::onMainThread()
{
    if (! rescanPending.exchange (false) || host.getExtension == nullptr)
        return;
    const auto* hostParams =
        static_cast<const qfclap::HostParams*> (host.getExtension (&host, qfclap::paramsExtensionId));
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, qfclap::paramRescanValues | qfclap::paramRescanText);
}

int QFClapParams::programOf (double value) const
{
    // llround has no defined result for NaN or infinity, so these are refused first.
    if (! std::isfinite (value))
        return -1;
    // Rounds to the nearest step: 2.6 becomes 3 and -0.4 becomes 0, while -0.6 becomes -1 and is
    // refused.
    const auto program = std::llround (value);
    return program >= 0 && program < processor.getNumPrograms() ? (int) program : -1;
}
