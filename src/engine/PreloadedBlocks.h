#pragma once

#include "engine/QFSampleBlocks.h"

#include <mutex>

/** The preloaded blocks of one open sample file. The preload thread replaces the map wholesale;
    the audio thread copies from it and the read-cache workers test it, each under the lock. */
struct PreloadedBlocks
{
    bool contains (juce::int64 block)
    {
        const std::lock_guard<std::mutex> hold (lock);
        return blocks.find (block) != blocks.end();
    }

    QFSampleBlocks::Map blocks;
    std::mutex lock;
};
