/*
 * Derives the default folders from two roots, documents and application data, on the first get(),
 * so later changes to the environment have no effect.
 */
#include "core/QFDefaultFolders.h"

#include "core/QFApplicationDataFolder.h"
#include "core/QFProductIdentity.h"

#include <cstdlib>

namespace
{
juce::File documentsFolder()
{
    // An unset, empty or relative value falls through to the system's documents folder.
    if (const auto* overridden = std::getenv (documentsFolderEnvironmentVariable);
        overridden != nullptr && *overridden != 0 && juce::File::isAbsolutePath (overridden))
        return juce::File (overridden);

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

QFDefaultFolders makeDefaultFolders()
{
    const auto& dataFolder = applicationDataFolder();
    // Filled by position: the five fields share one type, so a swapped pair would still compile.
    return {
        documentsFolder().getChildFile (QFProductIdentity::maker).getChildFile (QFProductIdentity::name),
        dataFolder.getChildFile ("Presets"),
        dataFolder.getChildFile ("Groups"),
        dataFolder.getChildFile ("Patterns"),
        documentsFolder(),
    };
}
} // namespace

const QFDefaultFolders& QFDefaultFolders::get()
{
    static const QFDefaultFolders folders = makeDefaultFolders();
    return folders;
}
