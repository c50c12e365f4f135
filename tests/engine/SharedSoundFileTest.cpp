#include "engine/QFReadCache.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFilePool.h"
#include "engine/QFSoundFileUser.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace testsupport;

namespace
{
constexpr int fileLength = 40000;
constexpr int chunk = 256;
constexpr int editRounds = 40;
} // namespace

// The message thread builds and drops a second sound on the file that a voice is reading, and
// changes the cache settings, while the preload thread and the read-cache workers run.
TEST (SharedSoundFile, TwoSoundsShareOneFileWhileAVoiceReadsIt)
{
    ScopedCacheSettings settings (8, 128, 2);
    QFProcessor processor;
    auto& manager = processor.getManager();
    auto& pool = manager.getSoundFilePool();
    StreamingRig files; // only for its folder and ramp writer
    const auto ramp = files.writeRamp ("shared.wav", fileLength);
    juce::AudioThumbnailCache thumbnails (4);

    const auto makeSound = [&]
    {
        std::vector<QFSampleEntry> entries;
        entries.emplace_back (ramp.location, pool.acquire (ramp.location, 0), 120);
        return std::make_unique<QFSamplerSound> (pool, std::move (entries), 60, manager.getFormatManager(), thumbnails,
                                                 0, false);
    };

    auto playing = makeSound();
    auto& user = playing->entries[0].handle->getUser();
    std::atomic<bool> stop { false };
    std::atomic<int> mismatches { 0 }, reads { 0 };

    std::thread voice (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, chunk);
            for (int pass = 0; ! stop; ++pass)
            {
                const bool forward = pass % 2 == 0;
                user.lastReadAheadBlock = QFSoundFileUser::noReadAhead; // a new note
                for (int position = 0; position + chunk <= fileLength && ! stop; position += chunk)
                {
                    pool.read (user, buffer, chunk, position, forward);
                    const auto expectedStart = forward ? position : fileLength - 1 - position;
                    if (largestDifference (buffer, ramp.audio, chunk, expectedStart, ! forward) != 0.0f)
                        ++mismatches;
                    ++reads;
                }
            }
        });

    for (int round = 0; round < editRounds; ++round)
    {
        auto second = makeSound();
        second->setStartSoundPosition (0.1f * (float) (round % 5));
        {
            ScopedCacheSettings changed (8 * (1 + round % 4), 32 * (1 + round % 3), 1 + round % 4);
            pool.refreshAllPreloads();
            manager.getReadCache().updateReadAhead();
            manager.getReadCache().updateCapacity();
            manager.getReadCache().updateThreadCount();
        }
        juce::Thread::sleep (5);
        second.reset();
    }

    stop = true;
    voice.join();
    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_GT (reads.load(), 0);
    playing.reset();
    EXPECT_EQ (pool.getNumHandles(), 0);
}
