#include "core/QFApplicationDataFolder.h"

#include "core/QFProductIdentity.h"

#include <cstdlib>

namespace
{
juce::File computeApplicationDataFolder()
{
    if (const auto* overridden = std::getenv (dataFolderEnvironmentVariable);
        overridden != nullptr && *overridden != 0 && juce::File::isAbsolutePath (overridden))
        return juce::File (overridden);

    // When the system reports no folder, the path starts from an empty root.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (QFProductIdentity::maker)
        .getChildFile (QFProductIdentity::name);
}
} // namespace

const juce::File& applicationDataFolder()
{
    static const juce::File folder = computeApplicationDataFolder();
    return folder;
}
