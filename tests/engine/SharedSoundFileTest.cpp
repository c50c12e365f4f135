/*
 * Stresses sounds and their files from two threads at once: one thread reads or renders without
 * pause while the main thread builds and drops sounds, changes cache settings or swaps whole
 * states. The threads share atomic flags and counters, and the main thread clears or sets a flag
 * and joins the other before it looks at the results. Each test also checks that reads really took
 * place, so a run in which the reading side did nothing cannot pass.
 */
#include "engine/QFReadCache.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFilePool.h"
#include "engine/QFSoundFileUser.h"
#include "model/QFLayer.h"
#include "model/QFLayerSoundListOperations.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/MessagePump.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace testsupport;

namespace
{
// Not a multiple of the chunk length: a pass makes 156 full reads and leaves the last 64 samples
// of its direction unread.
constexpr int fileLength = 40000;
constexpr int chunk = 256;
constexpr int editRounds = 40;
} // namespace

// The message thread builds and drops a second sound on the file that a voice is reading, and
// changes the cache settings, while the preload thread and the read-cache workers run.
TEST (SharedSoundFile, TwoSoundsShareOneFileWhileAVoiceReadsIt)
{
    // Created before the processor, so the settings are in place while it is built and are
    // destroyed after it.
    ScopedCacheSettings settings (8, 128, 2);
    QFProcessor processor;
    auto& manager = processor.getManager();
    auto& pool = manager.getSoundFilePool();
    StreamingRig files; // only for its folder and ramp writer
    const auto ramp = files.writeRamp ("shared.wav", fileLength);
    juce::AudioThumbnailCache thumbnails (4);

    // Each call acquires the same location from the pool again, so the sounds made here lean on
    // one shared file.
    const auto makeSound = [&]
    {
        std::vector<QFSampleEntry> entries;
        entries.emplace_back (ramp.location, pool.acquire (ramp.location, 0), 120);
        return std::make_unique<QFSamplerSound> (pool, std::move (entries), 60, manager.getFormatManager(), thumbnails,
                                                 0, false);
    };

    auto playing = makeSound();
    // The voice thread uses this reference, which belongs to a handle of playing. That sound must
    // therefore stay alive until the thread has been joined.
    auto& user = playing->entries[0].handle->getUser();
    std::atomic<bool> stop { false };
    std::atomic<int> mismatches { 0 }, reads { 0 };

    std::thread voice (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, chunk);
            for (int pass = 0; ! stop; ++pass)
            {
                // Alternate passes run backwards, so the read-ahead is exercised in both
                // directions.
                const bool forward = pass % 2 == 0;
                user.lastReadAheadBlock = QFSoundFileUser::noReadAhead; // a new note
                for (int position = 0; position + chunk <= fileLength && ! stop; position += chunk)
                {
                    pool.read (user, buffer, chunk, position, forward);
                    // A backward position counts from the file's end: position 0 starts at sample
                    // 39999, position 256 at sample 39743.
                    const auto expectedStart = forward ? position : fileLength - 1 - position;
                    // The comparison is exact, so a single sample from a wrong or reused block
                    // counts as a mismatch.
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
            // The three values cycle at different lengths, so they grow and shrink in 12
            // combinations: round 0 gives 8, 32 and 1, round 5 gives 16, 96 and 2. The update
            // calls sit in this scope, while the changed settings exist.
            ScopedCacheSettings changed (8 * (1 + round % 4), 32 * (1 + round % 3), 1 + round % 4);
            pool.refreshAllPreloads();
            manager.getReadCache().updateReadAhead();
            manager.getReadCache().updateCapacity();
            manager.getReadCache().updateThreadCount();
        }
        // Gives the preload thread and the workers time to act on the changes while the second
        // sound still holds the file.
        juce::Thread::sleep (5);
        second.reset();
    }

    stop = true;
    voice.join();
    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_GT (reads.load(), 0);
    playing.reset();
    // With both kinds of sound gone, each handle acquired must have been given back.
    EXPECT_EQ (pool.getNumHandles(), 0);
}

// Voices stream long files from the caches while the message thread swaps whole states in (the
// faded-out state's sounds give their files back) and removes sounds that are sounding. Run
// under AddressSanitizer: no voice may read through a handle, a block or a file that has gone.
TEST (SharedSoundFile, StatesSwapAndSoundsGoWhileVoicesStreamTheirFiles)
{
    constexpr int numFiles = 8;
    constexpr int streamLength = 4 * 44100;
    constexpr int rounds = 12;
    constexpr int firstKey = 40;

    ScopedCacheSettings settings (8, 32, 2);
    QFProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    StreamingRig files;
    // Looks the live state up on each use, because loading a state replaces it and a kept
    // reference would point at the old one.
    const auto live = [&]() -> QFState& { return processor.getManager().getModel().getLiveState(); };
    for (int i = 0; i < numFiles; ++i)
    {
        const auto ramp = files.writeRamp ("stream" + juce::String (i) + ".wav", streamLength);
        QFSoundDescription description;
        description.files.push_back ({ ramp.location, 120 });
        description.keyRange = { firstKey + i, firstKey + i + 1 };
        description.lowKey = firstKey + i;
        // Three steps above the root gives a ratio of about 1.19.
        description.rootNote = firstKey + i - 3; // resampled, so that the voices read ahead
        description.repitchMode = QFRepitchMode::legacy;
        live().getLayer (i % QFState::numLayers).addSound (description, 0, 0, false);
    }
    juce::MemoryBlock chunk;
    // Saved once with its eight sounds in place, so loading it each round brings back those
    // removed in the round before.
    processor.getStateInformation (chunk);

    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
            for (int block = 0; running; ++block)
            {
                juce::MidiBuffer midi;
                if (block % 40 == 0)
                    for (int i = 0; i < numFiles; ++i)
                        midi.addEvent (juce::MidiMessage::noteOn (1, firstKey + i, (juce::uint8) 100), i);
                // Half of the keys are released and the rest stay down until the next note-ons,
                // ten blocks later, so held and releasing voices overlap the swaps.
                if (block % 40 == 30)
                    for (int i = 0; i < numFiles; i += 2)
                        midi.addEvent (juce::MidiMessage::noteOff (1, firstKey + i), i);
                {
                    // Rendering holds the processor's callback lock, as a plug-in wrapper does
                    // around processBlock.
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                if (! std::isfinite (buffer.getMagnitude (0, buffer.getNumSamples())))
                    allFinite = false;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    for (int round = 0; round < rounds; ++round)
    {
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        pumpMessagesFor (15);
        // Whatever sounds on layer 1 now goes while it streams.
        auto& operations = live().getLayer (1).getSoundListOperations();
        // Selects first and removes afterwards, so the list does not change while it is being
        // walked.
        for (auto& sound : live().getLayer (1).sounds)
            operations.addToSelection (sound.get());
        operations.removeSelectedSounds();
        pumpMessagesFor (15);
    }
    running = false;
    audio.join();
    pumpMessagesFor (200); // the last faded states go

    EXPECT_TRUE (allFinite);
    // Shows that the voices did stream through the read cache and were not served from elsewhere
    // throughout.
    EXPECT_GT (processor.getManager().getReadCache().getNumBlocksRead(), 0u);
}
