#include "engine/QFSoundFileHandle.h"

#include "engine/QFSoundFile.h"

QFSoundFileHandle::QFSoundFileHandle (QFSoundFilePool& owner, std::shared_ptr<QFSoundFile> openFile,
                                      juce::int64 container, juce::int64 path, int layer)
    : pool (&owner), file (std::move (openFile)), containerKey (container), pathKey (path), layerIndex (layer)
{
    juce::ignoreUnused (pool);
}

void QFSoundFileHandle::setPreloadRanges (int, int, int, int) {}

juce::int64 QFSoundFileHandle::getLengthInSamples() const noexcept
{
    return file->sharedReader->lengthInSamples;
}

double QFSoundFileHandle::getSampleRate() const noexcept
{
    return file->sharedReader->sampleRate;
}

int QFSoundFileHandle::getNumChannels() const noexcept
{
    return (int) file->sharedReader->numChannels;
}
