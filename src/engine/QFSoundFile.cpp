#include "engine/QFSoundFile.h"

QFSoundFile::QFSoundFile (const qfl::File& fileLocation, juce::int64 key, std::unique_ptr<juce::AudioFormatReader> reader)
    : location (fileLocation), pathKey (key), sharedReader (std::move (reader))
{
    jassert (sharedReader != nullptr);
}
