/*
 * Offers the host one plug-in and builds instances of it. The host asks for the count, reads the
 * descriptor at index 0, then passes its identifier to createPlugin, which checks the request
 * before it starts the framework and wraps a new processor.
 */
#include "plugin/clap/QFClapFactory.h"

#include "plugin/clap/QFClapMessageThread.h"
#include "plugin/clap/QFClapPlugin.h"
#include "processor/QFProcessor.h"
#include "window/QFEditor.h"

#include <cstring>

namespace
{
// CLAP hosts read this list up to the null.
constexpr const char* features[] = { "instrument", "synthesizer", nullptr };

// The values are positional and must follow the member order of PluginDescriptor. Static storage
// keeps the pointer handed to hosts valid while the module is loaded.
constexpr qfclap::PluginDescriptor descriptor {
    qfclap::interfaceVersion,
    QFClapFactory::pluginId,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "mailto:" JucePlugin_ManufacturerEmail,
    JucePlugin_VersionString,
    "Sample-based software instrument",
    features,
};
} // namespace

const qfclap::PluginFactory& QFClapFactory::getFactory() noexcept
{
    static constexpr qfclap::PluginFactory instance { &getPluginCount, &getPluginDescriptor, &createPlugin };
    return instance;
}

uint32_t QFClapFactory::getPluginCount (const qfclap::PluginFactory*)
{
    return 1;
}

const qfclap::PluginDescriptor* QFClapFactory::getPluginDescriptor (const qfclap::PluginFactory*, uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const qfclap::Plugin* QFClapFactory::createPlugin (const qfclap::PluginFactory*, const qfclap::Host* host,
                                                   const char* requestedId)
{
    // The null tests come first because strcmp and the version check read through these pointers.
    if (host == nullptr || requestedId == nullptr || std::strcmp (requestedId, pluginId) != 0
        || ! qfclap::isCompatible (host->clapVersion))
        return nullptr;

    // The framework and its message thread stand before the processor is built.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Held until the return, so the thread runs throughout the construction below.
    const std::shared_ptr<QFClapMessageThread> messageThread = QFClapMessageThread::getSharedInstance();
    // The same editor as the other formats, which the processor makes through this factory.
    QFProcessor::setEditorFactory ([] (QFProcessor& processor) -> juce::AudioProcessorEditor*
                                   { return new QFEditor (processor); });
    // The host is not called back before the plug-in's init.
    auto* plugin = new QFClapPlugin (descriptor, *host, std::make_unique<QFProcessor>());
    // No pointer is kept here: under CLAP the host ends the instance through the plug-in's own
    // destroy call.
    return plugin->getClapPlugin();
}
