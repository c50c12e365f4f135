#include "support/ScratchFolder.h"

namespace testsupport
{
ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("plinkmoor-test", "", false))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

juce::File ScratchFolder::writeFile (const juce::String& relativePath, const juce::MemoryBlock& bytes) const
{
    const auto file = getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    if (bytes.isEmpty())
        file.create(); // replaceWithData deletes the file when there are no bytes
    return file;
}

juce::StringArray ScratchFolder::listEverything() const
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}
} // namespace testsupport
