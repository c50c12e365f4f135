#include "engine/QFSoundFileHandle.h"

#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileUser.h"

QFSoundFileHandle::QFSoundFileHandle (QFSoundFilePool& owner, std::shared_ptr<QFSoundFile> openFile,
                                      juce::int64 container, juce::int64 path, int layer)
    : pool (&owner), user (std::make_unique<QFSoundFileUser> (std::move (openFile))), containerKey (container),
      pathKey (path), layerIndex (layer)
{
}

QFSoundFileHandle::~QFSoundFileHandle() = default;

const std::shared_ptr<QFSoundFile>& QFSoundFileHandle::getFile() const noexcept
{
    return user->file;
}

void QFSoundFileHandle::setPreloadRanges (int, int, int, int) {}

juce::int64 QFSoundFileHandle::getLengthInSamples() const noexcept
{
    return user->file->sharedReader->lengthInSamples;
}

double QFSoundFileHandle::getSampleRate() const noexcept
{
    return user->file->sharedReader->sampleRate;
}

int QFSoundFileHandle::getNumChannels() const noexcept
{
    return (int) user->file->sharedReader->numChannels;
}
