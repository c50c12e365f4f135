/*
 * Exercises the pool that opens sound files, shares them between handles and streams their
 * samples, against real ramp files written to a scratch folder. A test acquires a handle for a
 * path and layer, reads through the handle's user or names preload ranges and requests them, then
 * gives the handle back with release. The reading and preloading happen on other threads, so the
 * tests poll with waitFor or use a probe file to learn how far those threads have come. The
 * expected block numbers follow from blocks of 512 samples: the ramp's 5000 samples are blocks 0
 * to 9.
 */
#include "engine/QFBlockTable.h"
#include "engine/QFReadCache.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFileUser.h"
#include "support/HostileFile.h"
#include "support/SampleFolder.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using namespace testsupport;

namespace
{
// Not a multiple of 512, so the last block is a partial one: 9 * 512 = 4608, which leaves 392
// samples in block 9.
constexpr int fileLength = 5000;
constexpr int readBufferLength = 1024;

// Members are built in the order they are declared, and that order matters: the cache settings
// come before the rig that runs under them, and the ramp is written through the rig. They are
// destroyed in reverse, so the settings outlast the rig.
struct PoolFixture : ::testing::Test
{
    ScopedCacheSettings settings { 8, 128, 1 };
    StreamingRig rig;
    WrittenSample ramp = rig.writeRamp ("ramp.wav", fileLength);
    juce::AudioBuffer<float> buffer { 2, readBufferLength };

    // The handle counts in the pool's getNumHandles until it is moved into release, which is how
    // the tests give handles back.
    std::unique_ptr<QFSoundFileHandle> acquire (const qfl::File& location, int layer = 0)
    {
        return rig.pool->acquire (location, layer);
    }

    // Asks the read cache directly, without going through the pool's read, so the check starts no
    // read-ahead that would change what it looks for. The copy returns how many samples it found,
    // so 1 means that the block's first sample is in memory.
    bool isCached (QFSoundFileUser& user, juce::int64 block)
    {
        juce::AudioBuffer<float> probe (2, 1);
        return rig.readCache->copyCachedBlocks (user, probe, 0, 1, QFSampleBlocks::firstSampleOf (block)) == 1;
    }

    /** A handle on a file of its own, for preloadThreadHasCaughtUp. */
    std::unique_ptr<QFSoundFileHandle> acquireProbe (const juce::String& name)
    {
        // 600 samples make two blocks, of which preloadThreadHasCaughtUp requests the first.
        return acquire (rig.writeRamp (name, 600).location);
    }

    /** Queues a request for the probe's file straight to the preload thread, past the pool, and
        waits until it is read: the thread takes requests in order, so by then it has read every
        request queued before. */
    bool preloadThreadHasCaughtUp (QFSoundFileHandle& probe)
    {
        // A probe serves for one wait: once its block 0 is preloaded, a second wait on it would
        // succeed at once and prove nothing. A test that has to catch up twice takes two probes.
        rig.preloadCache->request (probe.getFile(), { 0 });
        return waitFor ([&] { return rig.preloadCache->isPreloaded (*probe.getFile(), 0); });
    }
};
} // namespace

TEST_F (PoolFixture, ForwardAndBackwardReadsMatchTheFile)
{
    // The cases touch both ends of the file exactly and cross block edges. Forward from 4488, 512
    // samples end at sample 4999; backward from 4488 they run from 5000 - 1 - 4488 = 511 down to
    // 0. The 1024 samples fill the whole buffer, and a read of none must pass too.
    struct Case
    {
        int position, numSamples;
        bool forward;
    };
    const Case cases[] = {
        { 0, 512, true },      { 100, 700, true },   { fileLength - 512, 512, true },
        { 0, 256, false },     { 1000, 300, false }, { fileLength - 512, 512, false },
        { 2000, 1024, false }, { 3000, 0, true },
    };

    auto handle = acquire (ramp.location);
    ASSERT_NE (handle, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " " + juce::String (c.numSamples) + (c.forward ? " fwd" : " back"));
        rig.pool->read (handle->getUser(), buffer, c.numSamples, c.position, c.forward);
        // Sample k of a backward read at p is file sample length - 1 - p - k.
        const auto expectedStart = c.forward ? c.position : fileLength - 1 - c.position;
        // The ramp is compared from the sample the read begins at, and walked downwards for a
        // backward read: position 1000 starts at 3999 and, after 300 samples, ends at 3700.
        EXPECT_EQ (largestDifference (buffer, ramp.audio, c.numSamples, expectedStart, ! c.forward), 0.0f);
    }
    rig.pool->release (std::move (handle));
}

TEST_F (PoolFixture, WorkerReadersOpenOnTheirFirstReadAndReadTheFile)
{
    auto handle = acquire (ramp.location);
    ASSERT_NE (handle, nullptr);
    // The reference stays good while the handle holds the file, so it must not be used after the
    // release at the end.
    auto& file = *handle->getFile();
    ASSERT_NE (file.readers[0], nullptr);
    ASSERT_NE (file.preloadReader, nullptr);

    juce::AudioBuffer<float> samples (2, readBufferLength);
    constexpr juce::int64 start = 700;
    // Starts at 1 because reader 0 is already open once the file is acquired. The others are null
    // until getWorkerReader is first called with their index, and that call keeps the reader for
    // later ones.
    for (int worker = 1; worker < QFSoundResource::numReaderIndices; ++worker)
    {
        SCOPED_TRACE (worker);
        EXPECT_EQ (file.readers[(size_t) worker], nullptr);
        auto* reader = file.getWorkerReader (worker);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (file.getWorkerReader (worker), reader); // opened once
        // Without this, the samples left by the previous worker's reader would match the ramp even
        // if this one wrote nothing.
        samples.clear();
        ASSERT_TRUE (reader->read (&samples, 0, readBufferLength, start, true, true));
        EXPECT_EQ (largestDifference (samples, ramp.audio, readBufferLength, (int) start, false), 0.0f);
    }
    // Index 0 goes through the same call but gets the reader opened with the file.
    EXPECT_EQ (file.getWorkerReader (0), file.readers[0].get());
    rig.pool->release (std::move (handle));
}

TEST_F (PoolFixture, ReadsNotWhollyInsideTheFileAreSilent)
{
    struct Case
    {
        juce::int64 position;
        int numSamples;
        bool forward;
    };
    // A read is silent as a whole when part of it lies outside. Backward from 4900, 200 samples
    // would run from 99 down to -100, so the start of the file is crossed just as the end is in
    // the forward case. The last position does not fit in 32 bits, so cutting it to an int would
    // turn it into 0, a valid position.
    const Case cases[] = {
        { fileLength - 100, 200, true }, // the first hundred samples exist, but the read ends past the end
        { -10, 100, true },
        { fileLength - 100, 200, false },
        { fileLength, 1, true },
        { (juce::int64) 1 << 40, 64, false },
    };

    auto handle = acquire (ramp.location);
    for (const auto& c : cases)
        for (const auto wholeBuffer : { false, true })
        {
            SCOPED_TRACE (juce::String (c.position) + (wholeBuffer ? " whole buffer" : " part"));
            // The part case has ten samples more than the read covers, to show that the pool
            // leaves them alone.
            juce::AudioBuffer<float> target (2, wholeBuffer ? c.numSamples : c.numSamples + 10);
            // Ones make untouched samples visible, and taking the write pointer also resets the
            // buffer's own note that it is clear, so hasBeenCleared below reflects what the read
            // did.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (target.getWritePointer (ch), 1.0f, target.getNumSamples());

            rig.pool->read (handle->getUser(), target, c.numSamples, c.position, c.forward);

            EXPECT_EQ (target.getMagnitude (0, c.numSamples), 0.0f);
            // JUCE sets this flag when a whole buffer is cleared, and later mixing can then skip
            // the buffer. It must stay off for a part, since the samples beyond the read are still
            // ones.
            EXPECT_EQ (target.hasBeenCleared(), wholeBuffer);
            if (! wholeBuffer)
            {
                EXPECT_EQ (target.getSample (1, c.numSamples), 1.0f); // beyond n stays as it was
            }
        }
    rig.pool->release (std::move (handle));
}

TEST_F (PoolFixture, AReadThatWaitsForMissingBlocksWakesItsWorkerWhileWakesAreDeferred)
{
    // A bounce renders inside the processor's deferral of wake-ups; its reads wait for the blocks.
    rig.pool->setWaitsForMissingBlocks (true);
    auto handle = acquire (ramp.location);
    // Still open during the read, so a wake held back until the scope ends would come after the
    // read that waits for it. The read takes samples 3000 to 3999, in blocks 5 to 7, and nothing
    // has brought those in yet.
    const QFReadCache::DeferredWakes deferred (*rig.readCache);
    rig.pool->read (handle->getUser(), buffer, 1000, 3000, true);
    EXPECT_EQ (largestDifference (buffer, ramp.audio, 1000, 3000), 0.0f);
    rig.pool->release (std::move (handle));
}

TEST_F (PoolFixture, ReadAheadIsAskedOncePerBlockOfThePosition)
{
    auto handle = acquire (ramp.location);
    auto& user = handle->getUser();

    // All three reads lie within block 0, the last one ending at sample 499, so the later two find
    // its number already noted and ask for nothing new.
    for (const auto position : { 0, 100, 400 })
    {
        rig.pool->read (user, buffer, 100, position, true);
        EXPECT_EQ (user.lastReadAheadBlock.load(), 0) << position;
    }
    // The first request went out from the end of the first read: blocks 0 to 7 of the file's 10.
    EXPECT_TRUE (waitFor ([&] { return isCached (user, 7); }));
    // Looked at after block 7 has arrived, so the answer is not just that the reading has yet to
    // begin.
    EXPECT_FALSE (isCached (user, 8));

    // 600 / 512 gives block 1, a new block for the position, so the read-ahead moves on by one and
    // reaches block 8.
    rig.pool->read (user, buffer, 100, 600, true);
    EXPECT_EQ (user.lastReadAheadBlock.load(), 1);
    EXPECT_TRUE (waitFor ([&] { return isCached (user, 8); }));

    rig.pool->release (std::move (handle));
}

TEST_F (PoolFixture, HandlesOnOnePathShareOneFileAndTheLastReleaseForgetsIt)
{
    // With two buffers a preload range names two blocks at its start and two at its end, which
    // leaves gaps in the ramp's ten blocks and makes each handle's share of the list recognisable.
    ScopedCacheSettings twoBuffers { 2, 128, 1 };
    auto first = acquire (ramp.location, 0);
    auto second = acquire (ramp.location, 2);
    const auto other = rig.writeRamp ("other.wav", 600);
    auto third = acquire (other.location);
    ASSERT_TRUE (first && second && third);
    // The layers differ, 0 and 2, but the path alone decides which file a handle gets.
    EXPECT_EQ (first->getFile(), second->getFile());
    EXPECT_NE (first->getFile(), third->getFile());
    EXPECT_EQ (rig.pool->getNumHandles(), 3);

    // The first wants blocks 0, 1 (and 8, 9); the second 3 and 4.
    first->setPreloadRanges (0, fileLength, 0, 0);
    second->setPreloadRanges (1536, 2048, 0, 0);
    // One request for the path gathers the ranges of every handle on it: the first handle's file
    // and key are passed, yet the second's blocks 3 and 4 are read as well.
    rig.pool->requestPreload (first->getFile(), first->getPathKey());
    // Holds the file beyond its last handle, so that its preloaded blocks and cache can still be
    // looked at after the releases.
    const auto file = first->getFile();
    const auto preloaded = [&file] (std::vector<juce::int64> expected)
    { return file->preloaded->getBlocks() == expected; };
    EXPECT_TRUE (waitFor ([&] { return preloaded ({ 0, 1, 3, 4, 8, 9 }); }));

    // Releasing one queues the other's list again.
    rig.pool->release (std::move (second));
    // The new list replaces the old one: blocks 3 and 4, which the released handle alone wanted,
    // leave memory.
    EXPECT_TRUE (waitFor ([&] { return preloaded ({ 0, 1, 8, 9 }); }));

    // Releasing the last drops its read-cache blocks.
    QFSoundFileUser probe (file);
    rig.pool->read (first->getUser(), buffer, 100, 0, true);
    EXPECT_TRUE (waitFor ([&] { return isCached (probe, 7); }));
    rig.pool->release (std::move (first));
    // Checked without waiting: the blocks must be gone by the time release returns.
    EXPECT_FALSE (isCached (probe, 7));
    EXPECT_EQ (rig.pool->getNumHandles(), 1);

    rig.pool->release (std::move (third));
    EXPECT_EQ (rig.pool->getNumHandles(), 0);
    EXPECT_EQ (rig.pool->getNumResources(), 1); // the ramp's file, still held here, keeps its resource
}

TEST_F (PoolFixture, DeferredRequestsAreQueuedOnceTheLastScopeEnds)
{
    ScopedCacheSettings twoBuffers { 2, 128, 1 };
    const auto other = rig.writeRamp ("other.wav", 600);
    const auto isEmpty = [] (const std::shared_ptr<QFSoundFile>& file) { return file->preloaded->size() == 0; };

    // Thousands of sounds on one file, built together: each names the same blocks.
    constexpr int numHandles = 4000;
    std::vector<std::unique_ptr<QFSoundFileHandle>> handles;
    std::shared_ptr<QFSoundFile> otherFile;
    // Both probes are acquired before the scopes open, one for the check inside them and one for
    // the check after they end.
    auto whileDeferred = acquireProbe ("probe-deferred.wav");
    auto afterwards = acquireProbe ("probe-afterwards.wav");
    {
        const QFSoundFilePool::DeferredRequests outer (*rig.pool);
        {
            // Ends first, while the outer scope is still open, so its end must not queue anything.
            const QFSoundFilePool::DeferredRequests inner (*rig.pool);
            for (int i = 0; i < numHandles; ++i)
            {
                // Refers to the handle itself and not to its place in the vector, so it stays
                // valid when the vector grows.
                auto& handle = *handles.emplace_back (acquire (ramp.location));
                handle.setPreloadRanges (0, fileLength, 0, 0); // blocks 0, 1, 8 and 9
                rig.pool->requestPreload (handle.getFile(), handle.getPathKey());
            }

            // A file whose only user goes before the scopes end is not asked for.
            auto gone = acquire (other.location);
            // Kept so that the file's preloaded blocks can be checked once its handle is gone.
            otherFile = gone->getFile();
            gone->setPreloadRanges (0, 600, 0, 0);
            rig.pool->requestPreload (otherFile, gone->getPathKey());
            rig.pool->release (std::move (gone));
        }

        // The probe's request goes past the pool and is not deferred. Once it has been read, a
        // request queued too early by the inner scope's end would have been read as well, so an
        // empty list means that none was.
        ASSERT_TRUE (preloadThreadHasCaughtUp (*whileDeferred));
        EXPECT_TRUE (isEmpty (handles[0]->getFile())) << "nothing is queued while a scope remains";
    }

    const auto file = handles[0]->getFile();
    EXPECT_TRUE (waitFor ([&] { return file->preloaded->getBlocks() == std::vector<juce::int64> { 0, 1, 8, 9 }; }));
    // The outer scope has queued its requests by now, ahead of this probe's, so a request for the
    // released file would have been read before the check below.
    ASSERT_TRUE (preloadThreadHasCaughtUp (*afterwards));
    EXPECT_TRUE (isEmpty (otherFile));
    rig.pool->release (std::move (whileDeferred));
    rig.pool->release (std::move (afterwards));

    {
        // Releasing a handle queues the list of those left on its file again; the scope holds that
        // back while four thousand handles on one file go.
        const QFSoundFilePool::DeferredRequests releasing (*rig.pool);
        for (auto& handle : handles)
            rig.pool->release (std::move (handle));
    }
    EXPECT_EQ (rig.pool->getNumHandles(), 0);
}

// A load waits for the preloads of the sounds it built as soon as its own scope ends, while the
// message thread may still be giving back a replaced state's sounds in a scope of its own: each
// thread's notes are queued when that thread's scopes end.
TEST_F (PoolFixture, EachThreadsDeferredRequestsAreQueuedWhenItsOwnScopesEnd)
{
    ScopedCacheSettings twoBuffers { 2, 128, 1 };
    const std::vector<juce::int64> expectedBlocks { 0, 1, 8, 9 };
    // Written before the thread starts, so the two threads do not use the rig's folder at the same
    // time.
    const auto otherLocation = rig.writeRamp ("other.wav", fileLength).location;
    std::atomic<bool> otherScopeOpen { false };
    std::atomic<bool> otherMayEnd { false };
    std::shared_ptr<QFSoundFile> otherFile;
    std::thread other (
        [&]
        {
            auto handle = acquire (otherLocation);
            // Stored before otherScopeOpen is set, and the main thread reads it after seeing that
            // flag, so the atomic orders the two accesses to the plain pointer.
            otherFile = handle->getFile();
            {
                const QFSoundFilePool::DeferredRequests deleting (*rig.pool);
                handle->setPreloadRanges (0, fileLength, 0, 0);
                rig.pool->requestPreload (handle->getFile(), handle->getPathKey());
                otherScopeOpen = true;
                // Keeps this scope open until the main thread has queued its own request, waited
                // for it and seen that this one is still held back.
                while (! otherMayEnd)
                    std::this_thread::yield();
            }
            ASSERT_TRUE (rig.preloadCache->waitUntilRead());
            EXPECT_EQ (otherFile->preloaded->getBlocks(), expectedBlocks) << "queued when its own scope ended";
            rig.pool->release (std::move (handle));
        });
    ASSERT_TRUE (waitFor ([&] { return otherScopeOpen.load(); }));

    auto handle = acquire (ramp.location);
    {
        const QFSoundFilePool::DeferredRequests loading (*rig.pool);
        handle->setPreloadRanges (0, fileLength, 0, 0);
        rig.pool->requestPreload (handle->getFile(), handle->getPathKey());
    }
    // Returns although the other thread's scope is open: a request that is still deferred does not
    // count as waiting to be read.
    EXPECT_TRUE (rig.preloadCache->waitUntilRead());
    EXPECT_EQ (handle->getFile()->preloaded->getBlocks(), expectedBlocks);
    EXPECT_EQ (otherFile->preloaded->size(), 0u) << "the other thread's scope still defers its request";

    // Must come after the check above, since from here on the other thread may queue its request,
    // and before the join, which would otherwise never return.
    otherMayEnd = true;
    other.join();
    rig.pool->release (std::move (handle));
}

// A host's thread builds the sounds of a state while the message thread gives back those of the
// state it replaced: both acquire, release and ask for preloads of the same files at once, each in
// deferring scopes of its own. Every handle opens and goes back, and the pool serves on afterwards.
TEST_F (PoolFixture, ThreadsThatAcquireAndReleaseTheSameFilesAtOnceKeepThePoolWhole)
{
    ScopedCacheSettings twoBuffers { 2, 128, 1 };
    const std::array<qfl::File, 3> files { ramp.location, rig.writeRamp ("second.wav", 3000).location,
                                           rig.writeRamp ("third.wav", 2000).location };
    constexpr int rounds = 300;
    constexpr int handlesPerRound = 6;
    std::atomic<int> unopened { 0 };
    // Runs on both threads at once. The layer also shifts the order of the files: layer 0 takes 0,
    // 1, 2, 0, 1, 2 and layer 1 takes 1, 2, 0, 1, 2, 0. Each round thus opens every file twice per
    // thread, and a file's last release on one thread can meet an acquire on the other.
    const auto buildAndGiveBack = [&] (int layer)
    {
        for (int round = 0; round < rounds; ++round)
        {
            std::vector<std::unique_ptr<QFSoundFileHandle>> handles;
            {
                // Ends before the releases begin, so the round's preloads are queued while its
                // handles still exist.
                const QFSoundFilePool::DeferredRequests building (*rig.pool);
                for (int i = 0; i < handlesPerRound; ++i)
                {
                    auto handle = acquire (files[(size_t) (i + layer) % files.size()], layer);
                    if (handle == nullptr)
                    {
                        ++unopened;
                        continue;
                    }
                    handle->setPreloadRanges (0, (int) handle->getLengthInSamples(), 0, 0);
                    rig.pool->requestPreload (handle->getFile(), handle->getPathKey());
                    handles.push_back (std::move (handle));
                }
            }
            const QFSoundFilePool::DeferredRequests givingBack (*rig.pool);
            for (auto& handle : handles)
                rig.pool->release (std::move (handle));
        }
    };

    std::thread messageThread ([&] { buildAndGiveBack (1); });
    buildAndGiveBack (0);
    messageThread.join();
    EXPECT_EQ (unopened, 0);
    EXPECT_EQ (rig.pool->getNumHandles(), 0);

    // 3000 samples are blocks 0 to 5, so the first two and the last two are 0, 1, 4 and 5.
    auto handle = acquire (files[1]);
    ASSERT_NE (handle, nullptr);
    handle->setPreloadRanges (0, 3000, 0, 0);
    rig.pool->requestPreload (handle->getFile(), handle->getPathKey());
    const auto file = handle->getFile();
    EXPECT_TRUE (waitFor ([&] { return file->preloaded->getBlocks() == std::vector<juce::int64> { 0, 1, 4, 5 }; }));
    rig.pool->release (std::move (handle));
}

TEST_F (PoolFixture, ReleasingTheLastHandleDropsItsQueuedPreload)
{
    auto probe = acquireProbe ("probe.wav");
    auto handle = acquire (ramp.location);
    const auto file = handle->getFile();
    handle->setPreloadRanges (0, fileLength, 0, 0);
    rig.pool->requestPreload (file, handle->getPathKey());
    rig.pool->release (std::move (handle)); // well inside the preload thread's quiet period

    // The probe is requested after the release, so by the time it is read the dropped request
    // would have had its turn.
    ASSERT_TRUE (preloadThreadHasCaughtUp (*probe));
    EXPECT_EQ (file->preloaded->size(), 0u);

    // The same request with its handle kept is read.
    auto kept = acquire (ramp.location);
    kept->setPreloadRanges (0, fileLength, 0, 0);
    rig.pool->requestPreload (kept->getFile(), kept->getPathKey());
    EXPECT_TRUE (waitFor ([&] { return kept->getFile()->preloaded->size() > 0; }));
    rig.pool->release (std::move (kept));
    rig.pool->release (std::move (probe));
}

TEST_F (PoolFixture, SamplesThatCannotBeOpenedGiveNoHandle)
{
    const auto text = rig.scratch.writeFile ("notes.wav", juce::MemoryBlock ("not audio", 9));
    // The archive itself is valid and holds ramp.wav, so the path to absent.wav fails at the entry
    // and not at the container. A backslash separates the archive's path from the entry's name.
    const auto archive = rig.writeArchive ("pack/samples.pmsample", { "ramp.wav" }, { ramp.location.getFile() });
    const juce::String cases[] = {
        rig.scratch.getChildFile ("missing.wav").getFullPathName(),
        text.getFullPathName(),
        archive.getFullPathName() + "\\absent.wav",
        "",
    };
    for (const auto& path : cases)
        EXPECT_EQ (acquire (qfl::File (path)), nullptr) << path;
    // A failed acquire must leave nothing counted, since there is no handle to release.
    EXPECT_EQ (rig.pool->getNumHandles(), 0);
}

TEST_F (PoolFixture, RecordingsAreOpenedOnlyWithRatesTheReadersDealInAndSomethingToPlay)
{
    struct Case
    {
        int numChannels;
        juce::uint32 sampleRate;
        bool opens;
    };
    // A header is outside input: a rate of 2 GHz would stall the resamplers.
    const Case cases[] = {
        { 2, 999, false },    { 2, 1000, true },        { 1, 44100, true },  { 2, 768000, true },
        { 2, 768001, false }, { 1, 2000000000, false }, { 0, 44100, false },
    };
    for (const auto& c : cases)
    {
        // A name for each case gives it a path of its own, so no case can be served from a file
        // opened for another.
        const auto name = juce::String (c.numChannels) + "ch-" + juce::String (c.sampleRate) + ".wav";
        SCOPED_TRACE (name);
        const auto sample = rig.writeRamp (name, 600);
        ASSERT_TRUE (patchWavFormat (sample.location.getFile(), c.numChannels, c.sampleRate));
        auto handle = acquire (sample.location);
        EXPECT_EQ (handle != nullptr, c.opens);
        if (handle != nullptr)
        {
            EXPECT_EQ (handle->getSampleRate(), (double) c.sampleRate);
            rig.pool->release (std::move (handle));
        }
    }

    const auto empty = rig.writeRamp ("empty.wav", 0);
    EXPECT_EQ (acquire (empty.location), nullptr) << "no samples";
    EXPECT_EQ (rig.pool->getNumHandles(), 0);
}

TEST_F (PoolFixture, ArchiveEntryStreamsTheSameSamplesAsThePlainFile)
{
    const auto archive = rig.writeArchive ("Imported Samples/samples.pmsample", { "kit/ramp.wav", "ramp.wav" },
                                           { ramp.location.getFile(), ramp.location.getFile() });
    auto plain = acquire (ramp.location);
    auto entry = acquire (qfl::File (archive.getFullPathName() + "\\ramp.wav"));
    auto sibling = acquire (qfl::File (archive.getFullPathName() + "\\kit/ramp.wav"));
    ASSERT_TRUE (plain && entry && sibling);
    // Entries of one archive share its container, so three handles need two resources.
    EXPECT_EQ (entry->getContainerKey(), sibling->getContainerKey());
    EXPECT_EQ (rig.pool->getNumResources(), 2); // the plain file and the archive
    EXPECT_EQ (entry->getLengthInSamples(), fileLength);

    // Two passes in voice-sized pieces: the second meets the blocks read ahead during the first.
    constexpr int piece = 300;
    juce::AudioBuffer<float> fromPlain (2, piece), fromEntry (2, piece);
    // Sixteen pieces fit, the last from 4500 to 4799. As 300 does not divide 512, some pieces
    // cross a block edge: the second covers samples 300 to 599, in blocks 0 and 1.
    for (int pass = 0; pass < 2; ++pass)
        for (int position = 0; position + piece <= fileLength; position += piece)
        {
            rig.pool->read (plain->getUser(), fromPlain, piece, position, true);
            rig.pool->read (entry->getUser(), fromEntry, piece, position, true);
            ASSERT_EQ (largestDifference (fromEntry, fromPlain, piece, 0), 0.0f) << position;
            ASSERT_EQ (largestDifference (fromEntry, ramp.audio, piece, position), 0.0f) << position;
        }

    for (auto* handle : { &plain, &entry, &sibling })
        rig.pool->release (std::move (*handle));
}

// A float recording may hold anything. Every way a voice reads one (the file itself, the preloaded
// and read-ahead blocks, the same file inside an archive) gives silence for what is not a finite
// number and full scale at most for the rest, so a damaged file cannot click louder than a clean one.
TEST_F (PoolFixture, FloatRecordingsReadAsFiniteSamplesWithinFullScale)
{
    constexpr auto limit = QFSampleBlocks::maxSampleMagnitude;
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float stored, read;
    };
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { infinity, 0.0f },
        { -infinity, 0.0f },
        { std::numeric_limits<float>::max(), limit },
        { std::numeric_limits<float>::lowest(), -limit },
        { 13.0f, limit },
        { -1.5f, -limit },
        { 0.5f, 0.5f },
        { -1.0f, -1.0f },
        { 0.0f, 0.0f },
    };
    juce::AudioBuffer<float> stored (2, fileLength), expected (2, fileLength);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < fileLength; ++k)
        {
            // The second channel runs one case ahead of the first, so the two differ in what they
            // store at each sample. The ten cases do not divide a block of 512 evenly either, so
            // successive blocks begin on different ones.
            const auto& entry = cases[(size_t) (k + c) % std::size (cases)];
            stored.setSample (c, k, entry.stored);
            expected.setSample (c, k, entry.read);
        }
    const SampleFolder folder;
    // JUCE writes 32-bit WAV samples as floats, which is what lets NaN, the infinities and values
    // beyond full scale reach the file.
    const auto plain = folder.write ("hostile.wav", stored, 44100.0, 32);
    const auto archive = rig.writeArchive ("pack/samples.pmsample", { "hostile.wav" }, { plain });

    // Whole buffers only: 5000 / 1024 is 4 in integers, so the reads end at 4096 and none runs
    // past the end of the file, which would make it silent.
    constexpr int readEnd = fileLength / readBufferLength * readBufferLength;
    const auto mismatches = [&] (int position)
    {
        int count = 0;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < readBufferLength; ++k)
                count += buffer.getSample (c, k) == expected.getSample (c, position + k) ? 0 : 1;
        return count;
    };
    for (const auto& location : { plain.getFullPathName(), archive.getFullPathName() + "\\hostile.wav" })
    {
        SCOPED_TRACE (location);
        auto handle = acquire (qfl::File (location));
        ASSERT_NE (handle, nullptr);
        // The first pass waits for the read cache (nothing is in memory yet); the second, once the
        // read-ahead brought in the blocks after the first read, finds them there.
        for (const bool fromMemory : { false, true })
        {
            // The second pass leaves out the first buffer because the read-ahead covers what
            // follows the first read. It starts at sample 1024, in block 2, and waits for the 8 -
            // 2 = 6 blocks up to sample 4096.
            const int firstRead = fromMemory ? readBufferLength : 0;
            const auto firstBlock = QFSampleBlocks::blockOf (firstRead);
            if (fromMemory)
            {
                ASSERT_TRUE (waitFor (
                    [&]
                    {
                        return handle->getFile()->blockTable->holdsAll (firstBlock,
                                                                        (int) (QFSampleBlocks::countFor (readEnd)
                                                                               - firstBlock));
                    }));
            }
            const auto missesBefore = rig.pool->getMissCounts().afterNoteStart;
            for (int position = firstRead; position < readEnd; position += readBufferLength)
            {
                rig.pool->read (handle->getUser(), buffer, readBufferLength, position, true);
                EXPECT_EQ (mismatches (position), 0) << (fromMemory ? "memory" : "file") << " at " << position;
            }
            if (fromMemory)
            {
                // An unchanged count shows that the second pass was served from memory; a miss
                // would mean that it tested the same path as the first.
                EXPECT_EQ (rig.pool->getMissCounts().afterNoteStart, missesBefore);
            }
        }
        rig.pool->release (std::move (handle));
    }
}

TEST_F (PoolFixture, ThumbnailReadersOfOneLayerTakeTurnsOnOneStream)
{
    const auto other = rig.writeRamp ("other.wav", 3000, 1);
    const auto text = rig.scratch.writeFile ("notes.wav", juce::MemoryBlock ("not audio", 9));
    EXPECT_EQ (rig.pool->createThumbnailReader (qfl::File (text.getFullPathName()), 0), nullptr);
    EXPECT_EQ (rig.pool->createThumbnailReader (qfl::File (rig.scratch.getChildFile ("gone.wav").getFullPathName()), 0),
               nullptr);

    struct Reader
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        // Points into the sample's own audio, so the sample must outlive the reader. Both do here:
        // the ramp belongs to the fixture, and the other is declared before the readers.
        const juce::AudioBuffer<float>* expected;
    };
    const auto thumbnailReader = [this] (const WrittenSample& sample, int layer)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (rig.pool->createThumbnailReader (sample.location, layer));
        return Reader { std::move (reader), &sample.audio };
    };
    // Two files take turns on layer 0's stream; layer 1's reader has a stream of its own.
    Reader readers[] = { thumbnailReader (ramp, 0), thumbnailReader (other, 0), thumbnailReader (other, 1) };

    juce::AudioBuffer<float> piece (2, 256);
    // Bounded by the shorter file, so all three readers stay inside their recordings. They take
    // turns piece by piece, so each must find its own place again after another file's reader has
    // moved the stream they share.
    for (int position = 0; position + 256 <= 3000; position += 256)
        for (auto& r : readers)
        {
            ASSERT_NE (r.reader, nullptr);
            // The buffer is shared by the readers, so what the previous one left must not pass for
            // this one's samples.
            piece.clear();
            r.reader->read (&piece, 0, 256, position, true, true);
            ASSERT_EQ (largestDifference (piece, *r.expected, 256, position), 0.0f) << position;
        }
}
