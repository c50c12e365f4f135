#include "engine/QFSoundFilePool.h"

#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFileUser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

QFSoundFilePool::QFSoundFilePool (juce::AudioFormatManager& formats, QFPreloadCache& preload, QFReadCache& read)
    : formatManager (formats), preloadCache (preload), readCache (read)
{
    juce::ignoreUnused (preloadCache, readCache);
}

QFSoundFilePool::~QFSoundFilePool()
{
    jassert (numHandles == 0); // every sound gives its handles back before the pool goes
}

juce::int64 QFSoundFilePool::getPathKey (const qfl::File& location)
{
    return location.getFullPathName().hashCode64();
}

std::shared_ptr<QFSoundFile> QFSoundFilePool::openSoundFile (const qfl::File& location, juce::int64 pathKey)
{
    if (auto shared = openFiles[pathKey].lock())
        return shared;

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (location.getFile()));
    if (reader == nullptr)
    {
        openFiles.erase (pathKey);
        return nullptr;
    }

    auto file = std::make_shared<QFSoundFile> (location, pathKey, std::move (reader));
    openFiles[pathKey] = file;
    return file;
}

std::unique_ptr<QFSoundFileHandle> QFSoundFilePool::acquire (const qfl::File& location, int layerIndex)
{
    if (location.isEmpty())
        return nullptr;

    const auto pathKey = getPathKey (location);
    auto file = openSoundFile (location, pathKey);
    if (file == nullptr)
        return nullptr;

    ++numHandles;
    return std::make_unique<QFSoundFileHandle> (*this, std::move (file), pathKey, pathKey, layerIndex);
}

void QFSoundFilePool::release (std::unique_ptr<QFSoundFileHandle> handle)
{
    if (handle == nullptr)
        return;

    const auto pathKey = handle->getPathKey();
    handle.reset();
    --numHandles;

    const auto found = openFiles.find (pathKey);
    if (found != openFiles.end() && found->second.expired())
        openFiles.erase (found);
}

void QFSoundFilePool::requestPreload (std::shared_ptr<QFSoundFile>, juce::int64) {}

void QFSoundFilePool::read (QFSoundFileUser& user, juce::AudioBuffer<float>& buffer, int numSamples,
                            juce::int64 position, bool forward)
{
    jassert (numSamples >= 0 && numSamples <= buffer.getNumSamples());
    auto& reader = *user.file->sharedReader;
    const auto length = reader.lengthInSamples;
    const auto start = forward ? position : length - numSamples - position;

    if (start < 0 || start + numSamples > length)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, 0, numSamples);
        return;
    }

    reader.read (&buffer, 0, numSamples, start, true, true);
    if (! forward)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            std::reverse (buffer.getWritePointer (channel), buffer.getWritePointer (channel) + numSamples);
}

juce::AudioFormatReader* QFSoundFilePool::createThumbnailReader (const qfl::File& location, int)
{
    return location.isEmpty() ? nullptr : formatManager.createReaderFor (location.getFile());
}
