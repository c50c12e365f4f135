#include "core/qfl/File.h"

namespace qfl
{

File::File (const juce::String& fullPath) : file (fileFromPath (fullPath))
{
    if (! file.getFullPathName().isEmpty())
        url = juce::URL (file);
}

File::File (const juce::URL& urlToUse, const juce::String& localPath) : url (urlToUse), file (fileFromPath (localPath))
{
}

juce::File File::fileFromPath (const juce::String& fullPath)
{
    return fullPath.isEmpty() ? juce::File() : juce::File (fullPath);
}

} // namespace qfl
