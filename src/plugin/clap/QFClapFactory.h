/*
 * Declares the static functions behind the CLAP factory table; getFactory is the way in, and the
 * private functions are reached through the table's pointers.
 */
#pragma once

#include "plugin/clap/QFClapAbi.h"

/** The module's plug-in factory: one plug-in, created only under its own identifier. */
class QFClapFactory
{
public:
    /* Matched exactly, case included. Hosts know the plug-in by this text, so changing it makes a
       different plug-in. */
    static constexpr const char* pluginId = "com.Quillfen.Plinkmoor";

    static const qfclap::PluginFactory& getFactory() noexcept;

private:
    static uint32_t getPluginCount (const qfclap::PluginFactory* factory);
    static const qfclap::PluginDescriptor* getPluginDescriptor (const qfclap::PluginFactory* factory, uint32_t index);
    static const qfclap::Plugin* createPlugin (const qfclap::PluginFactory* factory, const qfclap::Host* host,
                                               const char* requestedId);
};
