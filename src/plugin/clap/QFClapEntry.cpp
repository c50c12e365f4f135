#include "plugin/clap/QFClapAbi.h"
#include "plugin/clap/QFClapFactory.h"

#include <cstring>

// The module's one exported symbol; everything else in the module is hidden.
extern "C" __attribute__ ((visibility ("default"))) const qfclap::PluginEntry clap_entry;

namespace
{
bool initialiseModule (const char*)
{
    // Nothing is needed before a plug-in is created; the framework starts with the first one.
    return true;
}

void shutDownModule() {}

const void* getModuleFactory (const char* factoryId)
{
    if (factoryId != nullptr && std::strcmp (factoryId, qfclap::pluginFactoryId) == 0)
        return &QFClapFactory::getFactory();
    return nullptr;
}
} // namespace

const qfclap::PluginEntry clap_entry { qfclap::interfaceVersion, &initialiseModule, &shutDownModule,
                                       &getModuleFactory };
