#include "engine/QFSoundFile.h"

QFSoundFile::QFSoundFile (std::shared_ptr<QFSoundResource> containerResource, juce::int64 key)
    : resource (std::move (containerResource)), pathKey (key), preloaded (std::make_unique<PreloadedBlocks>())
{
}
