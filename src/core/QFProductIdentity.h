#pragma once

/** The product's name, maker and version as the build names them once (CMake's project name and
    version, passed to every translation unit that sees the framework). The data folders, window
    titles, host-visible name and the "pv" of written documents all read them from here. */
namespace QFProductIdentity
{
inline constexpr const char* name = JucePlugin_Name;
inline constexpr const char* maker = JucePlugin_Manufacturer;
inline constexpr const char* version = JucePlugin_VersionString;
} // namespace QFProductIdentity
