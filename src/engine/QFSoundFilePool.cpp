/*
 * Keeps the registry of open sample files and serves voices from the blocks held in memory.
 * acquire finds or opens a file and adds a user record; the wishes of a path's users are merged
 * and sent to the preload cache, at once or when the thread's last DeferredRequests scope ends.
 * release takes the record out and frees the container's resource once nothing else holds it. Both
 * read overloads go through readSamples, which copies from the block table and fills gaps with
 * silence or, offline, by way of waitForBlocks. The registry's functions rely on registryLock,
 * which the reads do not take.
 */
#include "engine/QFSoundFilePool.h"

#include "engine/QFBlockTable.h"
#include "engine/QFPreloadCache.h"
#include "engine/QFReadCache.h"
#include "engine/QFRecordingFormat.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFileUser.h"
#include "engine/QFStreamCursor.h"
#include "engine/ReentrantReader.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

/** A thumbnail reader's stream. It reads its own stream until a format has accepted it, then
    reads through its layer's slot, reopening its sample there whenever another file of the layer
    was read last: so at most one thumbnail stream per layer stays open. */
class QFSoundFilePool::ThumbnailStreamWrapper : public juce::InputStream
{
public:
    // Members are initialised in the order of their declaration, so ownStream has to stay ahead of
    // totalLength, which is taken from it. A sample that does not open gives length 0.
    ThumbnailStreamWrapper (const qfl::File& sample, ThumbnailSlot& layerSlot)
        : location (sample),
          pathKey (::getPathKey (sample)),
          ownStream (openSoundStream (sample)),
          slot (layerSlot),
          totalLength (ownStream != nullptr ? ownStream->getTotalLength() : 0)
    {
    }

    bool isOpen() const noexcept { return ownStream != nullptr; }
    // The format's reader notices no change: the position is kept in the wrapper, not in the
    // stream that goes.
    void readThroughSlotFromNowOn() { ownStream.reset(); }

    juce::int64 getTotalLength() override { return totalLength; }
    // A failed read ends the stream, as in StreamWrapper.
    bool isExhausted() override { return failed || position >= totalLength; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Only notes the position; readFrom seeks when it next reads, since another reader may
        // move the shared stream in between.
        position = newPosition;
        return true;
    }

    int read (void* destination, int count) override
    {
        if (ownStream != nullptr)
            return readFrom (*ownStream, destination, count);

        // Held through the read as well as the reopening, because seeking and reading must be one
        // step for readers that share the stream.
        const std::lock_guard<std::mutex> lock (slot.lock);
        if (slot.stream == nullptr || slot.pathKey != pathKey)
        {
            slot.stream = openSoundStream (location);
            slot.pathKey = pathKey;
        }
        if (slot.stream == nullptr)
        {
            // The empty slot is tried again at the next read, but failed stays set, so this reader
            // reports itself exhausted from here on.
            failed = true;
            return 0;
        }
        return readFrom (*slot.stream, destination, count);
    }

private:
    int readFrom (juce::InputStream& stream, void* destination, int count)
    {
        if (stream.getPosition() != position)
            stream.setPosition (position);
        // What a sound stream should deliver, cut at the sample's end. With length 1000, position
        // 900 and count 256, wanted is 100: getting 100 is a normal end, getting 60 sets failed.
        const auto wanted =
            (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, count), totalLength - position);
        // A negative result counts as nothing read, so it cannot move the position back.
        const auto got = juce::jmax (0, stream.read (destination, count));
        position += got;
        failed = failed || got < wanted;
        return got;
    }

    const qfl::File location;
    const juce::int64 pathKey;
    std::unique_ptr<juce::InputStream> ownStream;
    ThumbnailSlot& slot;
    const juce::int64 totalLength;
    juce::int64 position = 0;
    bool failed = false;
};

//==================================================================================================
QFSoundFilePool::QFSoundFilePool (juce::AudioFormatManager& formats, QFPreloadCache& preload, QFReadCache& read)
    : formatManager (formats), preloadCache (preload), readCache (read)
{
}

QFSoundFilePool::~QFSoundFilePool()
{
    jassert (users.empty()); // every sound gives its handles back before the pool goes
}

juce::int64 QFSoundFilePool::getPathKey (const qfl::File& location)
{
    return ::getPathKey (location);
}

int QFSoundFilePool::getNumHandles() const
{
    const std::lock_guard<std::mutex> registry (registryLock);
    return (int) users.size();
}

int QFSoundFilePool::getNumResources() const
{
    const std::lock_guard<std::mutex> registry (registryLock);
    return (int) resources.size();
}

//==================================================================================================
std::unique_ptr<QFSoundFileHandle> QFSoundFilePool::acquire (const qfl::File& location, int layerIndex)
{
    if (location.isEmpty())
        return nullptr;

    // The container key groups the samples that share one resource, the path key the users that
    // share one file.
    const auto containerKey = ::getPathKey (getContainerLocation (location));
    const auto pathKey = ::getPathKey (location);
    const std::lock_guard<std::mutex> registry (registryLock);
    auto file = openSoundFile (location, pathKey, containerKey);
    if (file == nullptr)
        return nullptr;

    // A multimap inserts after the users already under the key.
    auto& user = *users.emplace (pathKey, std::make_unique<QFSoundFileUser> (std::move (file)))->second;
    // The record lives on the heap behind the map's unique_ptr, so the address the handle keeps
    // stays valid while other users come and go.
    return std::make_unique<QFSoundFileHandle> (*this, user, containerKey, pathKey, layerIndex);
}

std::shared_ptr<QFSoundFile> QFSoundFilePool::openSoundFile (const qfl::File& location, juce::int64 pathKey,
                                                             juce::int64 containerKey)
{
    // All users of a path share one file, so the first one found will do.
    const auto open = users.find (pathKey);
    if (open != users.end())
        return open->second->file;

    // The lookup inserts an empty pointer for a new container; its resource is then created once
    // and shared by the container's later samples.
    auto& resource = resources[containerKey];
    if (resource == nullptr)
        resource = createSoundResource (location);

    auto file = std::make_shared<QFSoundFile> (resource, location, pathKey, formatManager);
    file->readers[0] = file->openReader (0);
    if (file->readers[0] == nullptr)
        return nullptr; // the resource stays for the container's other samples

    if (! QFRecordingFormat::isUsable (*file->readers[0]))
        return nullptr;
    // Shares reader 0's stream: the stream serialises the byte reads, never the decoding.
    file->preloadReader = file->openReader (0);
    if (file->preloadReader == nullptr)
        return nullptr;
    file->mayHoldNonFiniteSamples = givesStoredFloats (*file->readers[0]);
    file->createBlockTable();
    return file;
}

void QFSoundFilePool::release (std::unique_ptr<QFSoundFileHandle> handle)
{
    if (handle == nullptr)
        return;
    jassert (&handle->getPool() == this);

    const std::lock_guard<std::mutex> registry (registryLock);
    const auto pathKey = handle->getPathKey();
    const auto [first, last] = users.equal_range (pathKey);
    // Compares addresses only, so the handle's pointer is not followed before its record is known
    // to exist. A handle without a record changes nothing.
    const auto found = std::find_if (first, last, [&handle] (const auto& e) { return e.second.get() == handle->user; });
    if (found == last)
        return;

    auto& user = *found->second;
    // The record is still among the users during the merge below, so its wishes must go first or
    // they would be requested again.
    user.preloadBlocks.clear();
    // The range holds at least the found record, so an entry after the first means that other
    // users remain.
    if (std::next (first) != last)
        queuePreload (user.file, pathKey); // now only the other users' blocks
    else
        forgetFile (*user.file);

    // Destroys user, so it comes after the last use of it. It must also precede the resource
    // check: a file that goes with its last user gives up its hold on the resource, and the count
    // has to show that.
    users.erase (found);
    releaseUnusedResource (handle->getContainerKey());
}

void QFSoundFilePool::forgetFile (QFSoundFile& file)
{
    preloadCache.removeRequests (file);
    readCache.removeFile (file);
}

void QFSoundFilePool::releaseUnusedResource (juce::int64 containerKey)
{
    const auto resource = resources.find (containerKey);
    // Each file holds a pointer to its resource, so a count of 1 means that the map alone still
    // has it.
    if (resource != resources.end() && resource->second.use_count() == 1)
        resources.erase (resource);
}

//==================================================================================================
std::vector<juce::int64> QFSoundFilePool::mergePreloadBlocks (juce::int64 pathKey) const
{
    // Users of one file mostly want the same blocks: listed once each, a block is read once, and
    // thousands of sounds on one file do not make a list (and a preload) thousands of times longer.
    std::vector<juce::int64> merged;
    std::unordered_set<juce::int64> listed;
    // Keeps the order of first mention: users wanting 0, 1, 5 and 0, 2, 5 give 0, 1, 5, 2.
    const auto [first, last] = users.equal_range (pathKey);
    for (auto user = first; user != last; ++user)
        for (const auto block : user->second->preloadBlocks)
            if (listed.insert (block).second)
                merged.push_back (block);
    return merged;
}

void QFSoundFilePool::requestPreload (std::shared_ptr<QFSoundFile> file, juce::int64 pathKey)
{
    const std::lock_guard<std::mutex> registry (registryLock);
    queuePreload (std::move (file), pathKey);
}

void QFSoundFilePool::setPreloadBlocks (const QFSoundFileHandle& handle, std::vector<juce::int64> blocks)
{
    const std::lock_guard<std::mutex> registry (registryLock);
    handle.user->preloadBlocks = std::move (blocks);
}

void QFSoundFilePool::queuePreload (std::shared_ptr<QFSoundFile> file, juce::int64 pathKey)
{
    if (file == nullptr)
        return;

    if (const auto deferral = deferrals.find (std::this_thread::get_id()); deferral != deferrals.end())
    {
        // The set finds repeats quickly, the vector keeps the order. Only the key is noted, so a
        // deferred request does not keep the file alive.
        if (deferral->second.pathSet.insert (pathKey).second)
            deferral->second.paths.push_back (pathKey);
        return;
    }
    preloadCache.request (std::move (file), mergePreloadBlocks (pathKey));
}

void QFSoundFilePool::requestDeferredPreloads (const std::vector<juce::int64>& paths)
{
    // Merging here rather than when the path was noted lets wishes set later in the scope count
    // too.
    for (const auto pathKey : paths)
    {
        // A path whose last user went meanwhile has had its queued request dropped.
        const auto user = users.find (pathKey);
        if (user != users.end())
            preloadCache.request (user->second->file, mergePreloadBlocks (pathKey));
    }
}

QFSoundFilePool::DeferredRequests::DeferredRequests (QFSoundFilePool& owner) : pool (owner)
{
    const std::lock_guard<std::mutex> registry (pool.registryLock);
    // The outermost scope creates the thread's entry with a count of 0 and raises it to 1; nested
    // scopes only raise it further. queuePreload defers as long as the entry exists.
    ++pool.deferrals[std::this_thread::get_id()].scopes;
}

QFSoundFilePool::DeferredRequests::~DeferredRequests()
{
    const std::lock_guard<std::mutex> registry (pool.registryLock);
    // Found by the running thread's id, so a scope must end on the thread that opened it.
    const auto deferral = pool.deferrals.find (std::this_thread::get_id());
    jassert (deferral != pool.deferrals.end());
    if (--deferral->second.scopes > 0)
        return;

    // Moved out first, because the erase destroys the deferral. The entry has no further use once
    // the requests go out.
    const auto paths = std::move (deferral->second.paths);
    pool.deferrals.erase (deferral);
    pool.requestDeferredPreloads (paths);
}

void QFSoundFilePool::refreshAllPreloads()
{
    const std::lock_guard<std::mutex> registry (registryLock);
    // upper_bound skips the other users of the same path: keys 3, 3, 7 make two requests, one for
    // 3 and one for 7.
    for (auto run = users.begin(); run != users.end(); run = users.upper_bound (run->first))
        preloadCache.request (run->second->file, mergePreloadBlocks (run->first));
}

//==================================================================================================
void QFSoundFilePool::read (QFSoundFileUser& user, juce::AudioBuffer<float>& buffer, int numSamples,
                            juce::int64 position, bool forward)
{
    const auto length = user.file->getLengthInSamples();
    // A backward position counts from the file's end. With length 1000, 100 samples at position 0
    // start at 900, and readSamples turns them round so that sample 999 comes first.
    const auto start = forward ? position : length - numSamples - position;
    const auto source = readSamples (user, buffer, numSamples, start, forward);
    // The buffer is already silent, and there is neither a miss to count nor anything to read
    // ahead.
    if (source == Source::outsideFile)
        return;
    if (source == Source::missing)
        missesAfterNoteStart.fetch_add (1, std::memory_order_relaxed);

    // Read-ahead at most once per block of the read position.
    const auto block = QFSampleBlocks::blockOf (position);
    if (user.lastReadAheadBlock.load (std::memory_order_relaxed) == block)
        return;
    readCache.requestBlocks (user.file, start + numSamples, forward);
    user.lastReadAheadBlock.store (block, std::memory_order_relaxed);
}

void QFSoundFilePool::read (QFStreamCursor& cursor, QFSoundFileUser& user, juce::AudioBuffer<float>& buffer,
                            int numSamples, juce::int64 position, bool forward, bool ascending)
{
    const auto length = user.file->getLengthInSamples();
    const auto start = forward ? position : length - numSamples - position;
    // Asked before cursor.follow acts on the cursor, so that a miss is counted for the phase in
    // which the read began.
    const bool atNoteStart = cursor.isAtNoteStart();
    const auto source = readSamples (user, buffer, numSamples, start, forward);
    if (source == Source::outsideFile)
        return;
    if (source == Source::missing)
        (atNoteStart ? missesAtNoteStart : missesAfterNoteStart).fetch_add (1, std::memory_order_relaxed);
    cursor.follow (readCache, user.file, start, numSamples, ascending);
}

void QFSoundFilePool::setWaitsForMissingBlocks (bool shouldWait) noexcept
{
    waitsForMissingBlocks.store (shouldWait, std::memory_order_relaxed);
}

QFSoundFilePool::MissCounts QFSoundFilePool::getMissCounts() const noexcept
{
    // The counters are loaded one after the other, so a miss counted in between may show in only
    // one of them.
    return { missesAtNoteStart.load (std::memory_order_relaxed),
             missesAfterNoteStart.load (std::memory_order_relaxed) };
}

QFSoundFilePool::Source QFSoundFilePool::readSamples (QFSoundFileUser& user, juce::AudioBuffer<float>& buffer,
                                                      int numSamples, juce::int64 start, bool forward)
{
    jassert (numSamples >= 0 && numSamples <= buffer.getNumSamples());
    auto& file = *user.file;
    // A read that lies partly outside is silenced as a whole: with length 1000, 100 samples from
    // 950 give no sound at all, not 50 samples.
    if (start < 0 || start + numSamples > file.getLengthInSamples())
    {
        // Clearing the whole buffer is right only when the read fills it; a shorter read must
        // leave the samples after numSamples alone.
        if (numSamples == buffer.getNumSamples())
            buffer.clear(); // and marks it as cleared
        else
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.clear (channel, 0, numSamples);
        return Source::outsideFile;
    }

    auto source = Source::memory;
    auto got = file.blockTable->copy (buffer, 0, numSamples, start);
    if (got < numSamples)
    {
        // Stays so even when the wait brings every block, so offline waits count as misses too.
        source = Source::missing;
        if (waitsForMissingBlocks.load (std::memory_order_relaxed))
            got = waitForBlocks (user.file, buffer, got, numSamples, start);
        // Clears everything from the first gap on; after a complete wait the count is 0 and
        // nothing is cleared.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, got, numSamples - got);
    }

    // The samples were copied in file order, so a backward read is mirrored in place. A buffer
    // marked as cleared is left out, since silence needs no turning and getWritePointer would drop
    // the mark.
    if (! forward && ! buffer.hasBeenCleared())
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            std::reverse (buffer.getWritePointer (channel), buffer.getWritePointer (channel) + numSamples);
    return source;
}

int QFSoundFilePool::waitForBlocks (const std::shared_ptr<QFSoundFile>& file, juce::AudioBuffer<float>& buffer, int got,
                                    int numSamples, juce::int64 start)
{
    constexpr auto pollInterval = std::chrono::microseconds (200);
    // A request can find no room in the cache, or its block can be evicted before it is copied.
    constexpr int pollsPerRequest = 50;
    // One deadline for the whole read, however many blocks are missing.
    const auto deadline = juce::Time::getMillisecondCounter() + missingBlockWaitMs;
    for (int poll = 0; got < numSamples && juce::Time::getMillisecondCounter() < deadline; ++poll)
    {
        // With 50 polls of at least 200 microseconds each, an unanswered request is repeated after
        // 10 ms at the earliest.
        if (poll % pollsPerRequest == 0)
        {
            readCache.requestRun (file, QFSampleBlocks::blockOf (start + got), readCache.getRunBlocks());
            readCache.wakeDeferredWorkers();
        }
        std::this_thread::sleep_for (pollInterval);
        const auto copied = file->blockTable->copy (buffer, got, numSamples - got, start + got);
        // The loop's increment turns -1 into 0, which passes the modulo test above.
        if (copied > 0)
            poll = -1; // the next missing block is asked for at once
        got += copied;
    }
    return got;
}

//==================================================================================================
juce::AudioFormatReader* QFSoundFilePool::createThumbnailReader (const qfl::File& location, int layerIndex)
{
    if (location.isEmpty())
        return nullptr;

    jassert (juce::isPositiveAndBelow (layerIndex, numThumbnailSlots));
    // A layer beyond the last slot shares the nearest one, so layer 7 would use slot 3.
    auto& slot = thumbnailStreams[(size_t) juce::jlimit (0, numThumbnailSlots - 1, layerIndex)];
    auto wrapper = std::make_unique<ThumbnailStreamWrapper> (location, slot);
    if (! wrapper->isOpen())
        return nullptr;

    // Taken before the wrapper is moved away. It may be used only when a reader came back, which
    // then owns the wrapper.
    auto& stream = *wrapper;
    auto* reader = formatManager.createReaderFor (std::move (wrapper)); // deletes the wrapper when refused
    if (reader != nullptr)
        stream.readThroughSlotFromNowOn();
    return reader;
}
