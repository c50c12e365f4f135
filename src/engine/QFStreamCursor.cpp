#include "engine/QFStreamCursor.h"

#include "engine/QFBlockTable.h"
#include "engine/QFReadCache.h"
#include "engine/QFSampleBlocks.h"
#include "engine/QFSoundFile.h"

void QFStreamCursor::restart() noexcept
{
    started = false;
    samplesRead = 0;
}

bool QFStreamCursor::isAtNoteStart() const noexcept
{
    return samplesRead < QFSampleBlocks::samplesPerBlock;
}

void QFStreamCursor::startAt (juce::int64 block, bool ascending) noexcept
{
    started = true;
    movingUp = ascending;
    // From the block being read: when it was missed, nothing else brings it (a run of blocks that
    // are all in memory costs a look-up).
    horizon = block;
}

bool QFStreamCursor::hasLeft (juce::int64 block, bool ascending) const noexcept
{
    if (! started || ascending != movingUp)
        return true;
    // Went back (a wrap or restart), or overtook what was asked for (a request found no room).
    return ascending ? block < lastBlock || block >= horizon : block > lastBlock || block <= horizon;
}

void QFStreamCursor::askAgainForMissingBlocksAhead (QFReadCache& cache, const std::shared_ptr<QFSoundFile>& file,
                                                    juce::int64 block, bool ascending, int runBlocks)
{
    // Asked-for blocks can be gone before the head reaches them: another head of the file found
    // them in memory long before, and the cache has evicted them since. The next run's worth is
    // asked for again; a request for blocks all in memory costs a look-up.
    const auto first = ascending ? block : std::max (block - runBlocks + 1, horizon + 1);
    const auto end = ascending ? std::min (block + runBlocks, horizon) : block + 1;
    if (end > first)
        cache.requestRun (file, first, (int) (end - first));
}

void QFStreamCursor::follow (QFReadCache& cache, const std::shared_ptr<QFSoundFile>& file, juce::int64 start,
                             int numSamples, bool ascending)
{
    samplesRead += numSamples;
    const auto block = QFSampleBlocks::blockOf (ascending ? start + numSamples - 1 : start);
    const auto runBlocks = cache.getRunBlocks();
    if (hasLeft (block, ascending))
        startAt (block, ascending);
    else if (block != lastBlock)
        askAgainForMissingBlocksAhead (cache, file, block, ascending, runBlocks);
    lastBlock = block;

    const auto numBlocks = file->blockTable->getNumBlocks();
    const auto lead = (juce::int64) runsAhead * runBlocks;
    while ((ascending ? horizon - block : block - horizon) < lead)
    {
        if (ascending ? horizon >= numBlocks : horizon < 0)
            return; // the file's end is asked for
        const auto first = ascending ? horizon : horizon - runBlocks + 1;
        if (! cache.requestRun (file, first, runBlocks))
            return; // no room now: asked again at the next read
        horizon += ascending ? runBlocks : -runBlocks;
    }
}
