#pragma once

#include "plugin/ClapTestHost.h"
#include "plugin/clap/QFClapAbi.h"

#include <string>

namespace claptest
{
/** A CLAP module loaded the way a host loads it: dlopen, clap_entry, init, the plug-in factory;
    deinit and dlclose on destruction. Also holds a host without extensions for the plug-ins. */
class ClapTestModule
{
public:
    explicit ClapTestModule (const std::string& path);
    ~ClapTestModule();

    ClapTestModule (const ClapTestModule&) = delete;
    ClapTestModule& operator= (const ClapTestModule&) = delete;

    /** Empty when the module loaded and its factory was found, else what went wrong. */
    const std::string& getError() const noexcept { return error; }

    void* findSymbol (const char* name) const;
    const qfclap::PluginEntry* getEntry() const noexcept { return entry; }
    const qfclap::PluginFactory* getFactory() const noexcept { return factory; }
    const ClapTestHost& getHost() const noexcept { return host; }

private:
    void* handle = nullptr;
    const qfclap::PluginEntry* entry = nullptr;
    bool initialised = false;
    const qfclap::PluginFactory* factory = nullptr;
    ClapTestHost host { ClapTestHost::Offers::noExtensions };
    std::string error;
};
} // namespace claptest
