/*
 * Ties a sample entry to its user record in the pool. Length and sample rate are copied once by
 * the constructor, which needs the file's reader 0 to be open; the file and the channel count are
 * fetched through the record and need a handle not yet released.
 */
#include "engine/QFSoundFileHandle.h"

#include "core/QFGlobalSettings.h"
#include "engine/QFPreloadCache.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFilePool.h"
#include "engine/QFSoundFileUser.h"

QFSoundFileHandle::QFSoundFileHandle (QFSoundFilePool& owner, QFSoundFileUser& fileUser, juce::int64 container,
                                      juce::int64 path, int layer)
    : pool (&owner),
      user (&fileUser),
      containerKey (container),
      pathKey (path),
      layerIndex (layer),
      lengthInSamples (fileUser.file->getLengthInSamples()),
      sampleRate (fileUser.file->getSampleRate())
{
}

void QFSoundFileHandle::setPreloadRanges (int regionStart, int regionEnd, int loopStart, int loopEnd)
{
    // The blocks are chosen before setPreloadBlocks takes the registry lock, and the new list
    // replaces the user's old one.
    pool->setPreloadBlocks (
        *this, QFPreloadCache::selectBlocks (regionStart, regionEnd, loopStart, loopEnd,
                                             QFGlobalSettings::getInstance().getUsablePreloadCacheBuffers()));
}

const std::shared_ptr<QFSoundFile>& QFSoundFileHandle::getFile() const noexcept
{
    return user->file;
}

int QFSoundFileHandle::getNumChannels() const noexcept
{
    return user->file->getNumChannels();
}
