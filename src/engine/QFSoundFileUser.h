#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

class QFSoundFile;

/** The pool's record of one handle: the shared file, the blocks this user wants preloaded and the
    block for which read-ahead was last requested (-1 when none, so that the next read asks). */
struct QFSoundFileUser
{
    explicit QFSoundFileUser (std::shared_ptr<QFSoundFile> openFile) : file (std::move (openFile)) {}

    static constexpr juce::int64 noReadAhead = -1;

    const std::shared_ptr<QFSoundFile> file;
    /** Under the pool's registry lock only. */
    std::vector<juce::int64> preloadBlocks;
    /** Written by the audio thread (reads and voice starts); atomic so other readers stay defined. */
    std::atomic<juce::int64> lastReadAheadBlock { noReadAhead };
};
