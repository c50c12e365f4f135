/*
 * Names folders under the system's temporary directory by prefix, process id and a running number,
 * and ties one such folder to the lifetime of an object that fills it, lists it and deletes it.
 */
#include "support/ScratchFolder.h"

#include <atomic>
#include <unistd.h>

namespace testsupport
{
namespace
{
juce::String uniqueFolderName (const juce::String& prefix)
{
    // The process id separates processes that run at once, the counter the folders within one;
    // being atomic, it gives two threads different numbers. Prefix "p" in process 4711 yields
    // "p-4711-1", then "p-4711-2".
    static std::atomic<int> counter { 0 };
    return prefix + "-" + juce::String ((int) getpid()) + "-" + juce::String (++counter);
}
} // namespace

juce::File makeUniqueTemporaryFolder (const juce::String& prefix)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (uniqueFolderName (prefix));
    folder.deleteRecursively(); // left over by an earlier process of the same id
    folder.createDirectory();
    return folder;
}

ScratchFolder::ScratchFolder() : folder (makeUniqueTemporaryFolder ("plinkmoor-test")) {}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

juce::File ScratchFolder::writeFile (const juce::String& relativePath, const juce::MemoryBlock& bytes) const
{
    const auto file = getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    writeBytes (file, bytes);
    return file;
}

void ScratchFolder::writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    if (bytes.isEmpty())
        file.create(); // replaceWithData deletes the file when there are no bytes
}

juce::StringArray ScratchFolder::listEverything() const
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    // The order in which a directory is read is not defined, so sorting makes the list comparable
    // with an expected one; upper and lower case count as different.
    paths.sort (false);
    return paths;
}
} // namespace testsupport
