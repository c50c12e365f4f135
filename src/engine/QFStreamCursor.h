#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class QFReadCache;
class QFSoundFile;

/** One read head's read-ahead. As the head moves through a file, the cursor asks the read cache for
    the runs of consecutive blocks ahead of it, early enough that the head finds each block in
    memory: it keeps runsAhead runs requested beyond the block being read. A head that jumps (a
    loop wrap, a ping-pong turn, a restart) starts afresh from where it landed.

    It also tells the pool whether a read belongs to the note's first block of samples, so that the
    pool's misses are told apart: at a note's start they mean the preload had not come; later, that
    the read-ahead came too late. */
class QFStreamCursor
{
public:
    static constexpr int runsAhead = 2;

    /** A new note: the next read starts the read-ahead afresh. */
    void restart() noexcept;

    /** Audio thread, after the head read [start, start + numSamples) of the file (file order),
        moving up the file when ascending. Queues the runs that are now due. */
    void follow (QFReadCache& cache, const std::shared_ptr<QFSoundFile>& file, juce::int64 start, int numSamples,
                 bool ascending);

    /** True while the head has read less than one block since the note started. */
    bool isAtNoteStart() const noexcept;

private:
    void startAt (juce::int64 block, bool ascending) noexcept;
    bool hasLeft (juce::int64 block, bool ascending) const noexcept;
    void askAgainForMissingBlocksAhead (QFReadCache& cache, const std::shared_ptr<QFSoundFile>& file, juce::int64 block,
                                        bool ascending, int runBlocks);

    bool started = false;
    bool movingUp = true;
    /** The block of the head's leading sample at the last read. */
    juce::int64 lastBlock = 0;
    /** The first block in the head's direction that has not been asked for. */
    juce::int64 horizon = 0;
    juce::int64 samplesRead = 0;
};
