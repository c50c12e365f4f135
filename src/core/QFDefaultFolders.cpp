#include "core/QFDefaultFolders.h"

#include "core/QFApplicationDataFolder.h"

namespace
{
QFDefaultFolders makeDefaultFolders()
{
    const auto& dataFolder = applicationDataFolder();
    return {
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
            .getChildFile ("Quillfen")
            .getChildFile ("Plinkmoor"),
        dataFolder.getChildFile ("Presets"),
        dataFolder.getChildFile ("Groups"),
        dataFolder.getChildFile ("Patterns"),
    };
}
} // namespace

const QFDefaultFolders& QFDefaultFolders::get()
{
    static const QFDefaultFolders folders = makeDefaultFolders();
    return folders;
}
