#pragma once

#include "engine/PreloadedBlocks.h"
#include "engine/QFSoundResource.h"
#include "engine/ReentrantReader.h"

#include <array>
#include <memory>

/** One open sample file, shared by every user of its path and by the cache requests that still
    name it. It is complete when the pool hands it out: four readers, the shared reader and the
    preloaded record.

    Reader i is used only by read-cache worker i; the shared reader serves the audio thread's
    direct reads and the preload thread, which its mutex serialises. */
class QFSoundFile
{
public:
    QFSoundFile (std::shared_ptr<QFSoundResource> resource, juce::int64 pathKey);

    juce::int64 getLengthInSamples() const noexcept { return sharedReader->lengthInSamples; }

    const std::shared_ptr<QFSoundResource> resource;
    const juce::int64 pathKey;
    std::array<std::unique_ptr<juce::AudioFormatReader>, QFSoundResource::numReaderIndices> readers;
    std::unique_ptr<ReentrantReader> sharedReader;
    const std::unique_ptr<PreloadedBlocks> preloaded;

private:
    JUCE_DECLARE_NON_COPYABLE (QFSoundFile)
};
