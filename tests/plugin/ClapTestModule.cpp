/*
 * Opens a plug-in library and walks the steps to its factory, stopping at the first that fails and
 * keeping the reason as text; the destructor undoes only the steps that succeeded.
 */
#include "plugin/ClapTestModule.h"

#include <dlfcn.h>

namespace claptest
{
ClapTestModule::ClapTestModule (const std::string& path)
{
    handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = ::dlerror();
        return;
    }

    entry = static_cast<const qfclap::PluginEntry*> (findSymbol ("clap_entry"));
    if (entry == nullptr)
    {
        error = "no clap_entry";
        return;
    }

    initialised = entry->init (path.c_str());
    factory =
        initialised ? static_cast<const qfclap::PluginFactory*> (entry->getFactory (qfclap::pluginFactoryId)) : nullptr;
    if (factory == nullptr)
        error = initialised ? "no plug-in factory" : "init failed";
}

ClapTestModule::~ClapTestModule()
{
    // deinit is code inside the library, so it must run before dlclose; plug-ins must be destroyed
    // before both.
    if (initialised)
        entry->deinit();
    if (handle != nullptr)
        ::dlclose (handle);
}

void* ClapTestModule::findSymbol (const char* name) const
{
    return handle != nullptr ? ::dlsym (handle, name) : nullptr;
}
} // namespace claptest
