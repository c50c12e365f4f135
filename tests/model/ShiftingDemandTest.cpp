/*
 * Checks how sounds in repitch mode become a demand on the shared shifter pool, and how note-ons
 * then divide a budget of fine and fast shifted streams. A test builds one or more
 * PlayingFixtures, adds sounds spread over the keyboard, and either reads the demand the pool was
 * told or renders note-ons and looks at the source behind each sounding voice. The pool and the
 * budget's note counters are shared by the whole process, so counters are compared as differences,
 * and a change to the pool's settings has to be undone before the next test. Tests that depend on
 * ready shifters first wait for the pool to settle.
 */
#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFSamplerVoice.h"
#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "engine/QFShiftedStreamBudget.h"
#include "engine/QFSoundFilePool.h"
#include "model/QFLayer.h"
#include "model/QFLayerSoundListOperations.h"
#include "model/QFState.h"
#include "model/QFSynthesiser.h"
#include "platform/QFShifterKitPool.h"
#include "processor/QFManager.h"
#include "support/FixedShiftedStreamCosts.h"
#include "support/PlayingFixture.h"
#include "support/SampleFolder.h"
#include "support/StreamingRig.h"
#include "support/WorkersInUse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using testsupport::PlayingFixture;

namespace
{
// The range has to hold the notes the tests play: the burst reaches 36 + 2 x 31 = 98, and the
// 16-note chord 36 + 3 x 15 = 81.
constexpr int lowestKey = 36;
constexpr int highestKey = 100;

// The root is key 60, so a file with a 220 Hz tone sounds at 440 Hz on key 72.
QFSoundDescription soundOnEveryKey (const juce::File& file, QFRepitchMode mode)
{
    auto description = PlayingFixture::describe (file, { lowestKey, highestKey }, 60);
    description.repitchMode = mode;
    return description;
}

/** How many of layer 0's voices sound through a source for which counts holds. */
int countSoundingVoices (PlayingFixture& fixture, const std::function<bool (const QFSamplerVoiceMPEBackend*)>& counts)
{
    int counted = 0;
    for (int i = 0; i < QFSynthesiser::numVoices; ++i)
    {
        auto& voice = fixture.synthesiser().getSamplerVoice (i);
        // The conditional binds after &&, so a voice adds 1 when both tests hold and 0 otherwise.
        // The predicate is not called for an idle voice.
        counted += voice.isVoiceActive() && counts (voice.getSource()) ? 1 : 0;
    }
    return counted;
}

/** How many of layer 0's voices sound, and how many of them through a shifter. */
std::pair<int, int> countVoices (PlayingFixture& fixture)
{
    const auto shifting = [] (const QFSamplerVoiceMPEBackend* source)
    {
        // A cast from a null source gives null, so a voice without a source counts as not
        // shifting. A repitching source has to be asked as well, because its type alone does not
        // say that it is shifting.
        const auto* repitching = dynamic_cast<const QFSamplerVoiceMPEBackendRepitching*> (source);
        return repitching != nullptr && repitching->isShifting();
    };
    // Both numbers come from the same voices, so an equal pair means that no sounding voice lacks
    // a shifter.
    return { countSoundingVoices (fixture, [] (const QFSamplerVoiceMPEBackend*) { return true; }),
             countSoundingVoices (fixture, shifting) };
}

/** How many of layer 0's voices sound through the plain resampling source. */
int countResampledVoices (PlayingFixture& fixture)
{
    // This counts the notes that fell back: a repitch note that gets no shifter is expected to
    // play through this kind of source.
    return countSoundingVoices (fixture,
                                [] (const QFSamplerVoiceMPEBackend* source) {
                                    return dynamic_cast<const QFSamplerVoiceMPEBackendResampling*> (source) != nullptr;
                                });
}

/** The cost of a fine stream the budget tests take as measured: a tenth of a core. */
constexpr double fineCost = 0.1;

/** How many fine streams at that cost the real-time budget admits with the helpers in use. */
int finesWithin (double cost)
{
    // Rounded down because a stream that fits in part is not admitted: if share times capacity
    // came to 0.75 cores, a cost of 0.1 would admit 7. The capacity is read at the call, so call
    // this while the test's WorkersInUse object is alive.
    return (int) std::floor (QFShiftedStreamBudget::fineShare * QFShiftedStreamBudget::getShiftedCapacity() / cost);
}

/** How long a test waits for the kit's background builder; the bound only keeps a broken builder
    from hanging the run. */
constexpr int builderWaitMilliseconds = 2 * 60 * 1000;

// A plain function, so that it can be handed to waitFor as the condition to poll.
bool poolIsSettled()
{
    return QFShifterKitPool::getInstance().isSettled();
}
} // namespace

// Each case is checked twice, against the state's own count and against the demand the pool
// received, so a count that is right but not passed on still fails.
TEST (ShiftingDemand, FollowsTheLayersWithRepitchSoundsAndTheirVoiceModes)
{
    struct Layer
    {
        QFRepitchMode mode;
        QFVoiceMode voiceMode;
    };
    struct Case
    {
        const char* name;
        std::vector<Layer> layers;
        int streams;
    };
    // The expected numbers are one above the voices that may shift: all of them in a poly layer,
    // monoShiftingVoices in a mono or legato one. The demands of several layers add up.
    const int poly = QFSynthesiser::numVoices + 1;
    const int mono = QFLayer::monoShiftingVoices + 1;
    const Case cases[] = {
        { "no sound", {}, 0 },
        { "legacy sounds only", { { QFRepitchMode::legacy, QFVoiceMode::poly } }, 0 },
        { "poly", { { QFRepitchMode::repitch, QFVoiceMode::poly } }, poly },
        { "mono", { { QFRepitchMode::repitch, QFVoiceMode::mono } }, mono },
        { "legato", { { QFRepitchMode::repitch, QFVoiceMode::legato } }, mono },
        { "two layers",
          { { QFRepitchMode::repitch, QFVoiceMode::poly }, { QFRepitchMode::repitch, QFVoiceMode::legato } },
          poly + mono },
    };

    for (const auto& c : cases)
    {
        // A fixture per case, so that its destruction takes the demand back to 0 before the next
        // case is measured.
        PlayingFixture fixture;
        for (int index = 0; index < (int) c.layers.size(); ++index)
        {
            fixture.layer (index).voiceMode.setStoredTyped (c.layers[(size_t) index].voiceMode);
            fixture.addSound (soundOnEveryKey (fixture.sine (440.0), c.layers[(size_t) index].mode), index);
        }
        EXPECT_EQ (fixture.state().countShiftingVoices(), c.streams) << c.name;
        EXPECT_EQ (QFShifterKitPool::getInstance().getDemand(), c.streams) << c.name << ": the kit is told";
    }
    // The last case asked for poly + mono streams, so a 0 here means that destroying the model
    // withdrew them.
    EXPECT_EQ (QFShifterKitPool::getInstance().getDemand(), 0) << "a model that goes withdraws its demand";
}

// The demand has to follow an edit of an existing sound as well, with no sound added or removed.
TEST (ShiftingDemand, SwitchingSoundsToRepitchModeRaisesIt)
{
    PlayingFixture fixture;
    auto& sound = fixture.addSound (soundOnEveryKey (fixture.sine (440.0), QFRepitchMode::legacy));
    EXPECT_EQ (QFShifterKitPool::getInstance().getDemand(), 0);

    auto& operations = fixture.layer().getSoundListOperations();
    // setRepitchMode is given no sound and works on the selection, so the selection has to come
    // first.
    operations.selectOnly (&sound);
    operations.setRepitchMode (QFRepitchMode::repitch);
    EXPECT_EQ (QFShifterKitPool::getInstance().getDemand(), QFSynthesiser::numVoices + 1);
}

// A preview state is counted by its repitch sounds and not by a layer's polyphony: two repitch
// sounds and a legacy one add 2 to the live layer's numVoices + 1.
TEST (ShiftingDemand, APreviewAddsAVoiceForEachRepitchSoundItPlays)
{
    PlayingFixture fixture;
    fixture.addSound (soundOnEveryKey (fixture.sine (440.0), QFRepitchMode::repitch));
    auto& model = fixture.rendering.model();
    auto preview = std::make_unique<QFState> (fixture.rendering.manager(), QFState::previewMode);
    for (const auto mode : { QFRepitchMode::repitch, QFRepitchMode::repitch, QFRepitchMode::legacy })
        preview->getLayer (0).addSound (soundOnEveryKey (fixture.sine (440.0), mode), 0, 0, false);

    const int live = QFSynthesiser::numVoices + 1;
    // The model takes ownership, so the local pointer is empty from here on. The demand has to
    // change within setPreview and stopPreview themselves, as nothing is rendered between the
    // calls and the checks.
    model.setPreview (std::move (preview));
    EXPECT_EQ (QFShifterKitPool::getInstance().getDemand(), live + 2);
    model.stopPreview();
    EXPECT_EQ (QFShifterKitPool::getInstance().getDemand(), live);
}

// The saving fixture is destroyed before the loading one is made, so the demand seen while loading
// comes from the loaded state.
TEST (ShiftingDemand, AChordRightAfterLoadingARepitchStateIsShifted)
{
    SampleFolder samples;
    const auto file = samples.writeSine ("tone.wav", 220.0, 0.5f, 1 << 16, PlayingFixture::sampleRate);
    juce::MemoryBlock chunk;
    {
        PlayingFixture saved;
        saved.addSound (soundOnEveryKey (file, QFRepitchMode::repitch));
        saved.rendering.processor.getStateInformation (chunk);
    }

    PlayingFixture loaded;
    auto& pool = QFShifterKitPool::getInstance();
    // There is deliberately no wait for the builder after this call: loading must itself leave
    // enough shifters ready for a chord in the very next block.
    loaded.rendering.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    const auto missesBefore = pool.getNumMisses();

    constexpr int chordSize = 16;
    juce::MidiBuffer chord;
    // Sixteen keys three apart, from 36 to 81. With k = 8 the chord includes the root, 60, and the
    // check below expects that note to go through a shifter too.
    for (int k = 0; k < chordSize; ++k)
        chord.addEvent (PlayingFixture::noteOn (lowestKey + 3 * k), 0);
    loaded.render (PlayingFixture::blockSize, chord);

    EXPECT_EQ (countVoices (loaded), std::make_pair (chordSize, chordSize));
    EXPECT_EQ (pool.getNumMisses(), missesBefore) << "no note fell back to plain resampling";
}

TEST (ShiftingDemand, ABurstOf32NoteOnsInRealTimeShiftsFinelyWithinTheBudgetAndTheRestFast)
{
    // Costs as if measured, and one render helper beside the audio thread (none on one core).
    const testsupport::FixedShiftedStreamCosts costs (fineCost, 0.001);
    const testsupport::WorkersInUse helpers (1);
    PlayingFixture fixture;
    fixture.addSound (soundOnEveryKey (fixture.sine (220.0), QFRepitchMode::repitch));
    // Switched off because this test stands for real-time rendering; the chord test above leaves
    // the setting as it is.
    fixture.rendering.manager().getSoundFilePool().setWaitsForMissingBlocks (false);
    // With the pool still filling, some notes could find no shifter, and the resampled count of 0
    // below would depend on timing.
    ASSERT_TRUE (testsupport::waitFor (poolIsSettled, builderWaitMilliseconds));

    constexpr int burstSize = 32;
    // The burst is spread over 10 ms. At a rate of 44100 that is 441 samples, and integer division
    // puts the notes at 0, 13, 27 and so on up to 427.
    const int span = (int) (0.01 * PlayingFixture::sampleRate);
    juce::MidiBuffer burst;
    for (int k = 0; k < burstSize; ++k)
        burst.addEvent (PlayingFixture::noteOn (lowestKey + 2 * k), k * span / burstSize);
    // The counters run on across tests, so the burst is measured as the difference between two
    // readings.
    const auto before = QFShiftedStreamBudget::getNoteCounts();
    fixture.render (2 * PlayingFixture::blockSize, burst);
    const auto after = QFShiftedStreamBudget::getNoteCounts();

    // Worked out while the fixed costs and the helper are still in force, so it uses the same
    // capacity as the render. The minimum covers a budget that admits more fine streams than the
    // burst has notes.
    const int expectedFine = std::min (burstSize, finesWithin (fineCost));
    EXPECT_EQ (after.fine - before.fine, expectedFine);
    EXPECT_EQ (after.fast - before.fast, burstSize - expectedFine) << "the rest keep their length";
    EXPECT_EQ (after.resampled - before.resampled, 0);
    EXPECT_EQ (countVoices (fixture).first, burstSize) << "every note sounds";
}

TEST (ShiftingDemand, ARepitchNoteThatFindsNoShifterSoundsAtItsPitch)
{
    PlayingFixture fixture;
    fixture.addSound (soundOnEveryKey (fixture.sine (220.0), QFRepitchMode::repitch));
    ASSERT_TRUE (testsupport::waitFor (poolIsSettled, builderWaitMilliseconds));
    auto& pool = QFShifterKitPool::getInstance();
    // The pool is full at this point, so suspending its lending is what leaves the note without a
    // shifter. The setting belongs to the shared pool and has to be reset right after playing, or
    // later tests would get none either.
    pool.setLendingSuspended (true);
    fixture.play (PlayingFixture::noteOn (72), 8192);
    pool.setLendingSuspended (false);

    EXPECT_EQ (countResampledVoices (fixture), 1);
    // Key 72 is 12 semitones above the root, so 220 Hz doubles to 440 Hz, checked to 1 percent.
    // The first 2048 samples are skipped to keep the note's start out of the measurement.
    EXPECT_NEAR (PlayingFixture::frequencyOf (fixture.main.getReadPointer (0, 2048), 4096), 440.0, 4.4)
        << "an octave above the root";
}

TEST (ShiftingDemand, InstancesShareTheBudgetOfTheCoresTheyRunOn)
{
    // As a session with several instances: their renders share the process's cores, so the fine
    // notes of all of them together stay within one budget; every other note shifts fast.
    const testsupport::FixedShiftedStreamCosts costs (fineCost, 0.001);
    const testsupport::WorkersInUse helpers (1);
    constexpr int numInstances = 4;
    // All instances stay alive until the checks are done, because voices that still sound are what
    // holds the budget.
    std::vector<std::unique_ptr<PlayingFixture>> instances;
    for (int i = 0; i < numInstances; ++i)
    {
        instances.push_back (std::make_unique<PlayingFixture>());
        instances.back()->addSound (soundOnEveryKey (instances.back()->sine (220.0), QFRepitchMode::repitch));
        instances.back()->rendering.manager().getSoundFilePool().setWaitsForMissingBlocks (false);
    }
    ASSERT_TRUE (testsupport::waitFor (poolIsSettled, builderWaitMilliseconds));

    constexpr int notesEach = 20;
    juce::MidiBuffer chord;
    // Each instance gets the same 20 keys, 36 to 55, which makes 80 notes in all.
    for (int k = 0; k < notesEach; ++k)
        chord.addEvent (PlayingFixture::noteOn (lowestKey + k), 0);
    const auto before = QFShiftedStreamBudget::getNoteCounts();
    // The instances render one after the other, so a later one finds what the earlier ones left of
    // the fine share.
    for (auto& instance : instances)
        instance->render (PlayingFixture::blockSize, chord);
    const auto after = QFShiftedStreamBudget::getNoteCounts();

    const int notes = numInstances * notesEach;
    // There is no minimum as in the burst test, so this relies on the budget admitting at most 80
    // fine streams.
    const int expectedFine = finesWithin (fineCost);
    EXPECT_EQ (after.fine - before.fine, expectedFine);
    EXPECT_EQ (after.fast - before.fast, notes - expectedFine);
    EXPECT_EQ (after.resampled - before.resampled, 0);
    for (int i = 0; i < numInstances; ++i)
        EXPECT_EQ (countVoices (*instances[(size_t) i]).first, notesEach) << "instance " << i << ": every note sounds";
}

TEST (ShiftingDemand, AnInstanceWithoutRepitchSoundsHoldsNoShifter)
{
    PlayingFixture fixture;
    auto& sound = fixture.addSound (soundOnEveryKey (fixture.sine (440.0), QFRepitchMode::repitch));
    // Adding the sound has to leave at least one shifter built without a wait. Without this check,
    // the 0 expected below could also come from a pool that never built anything.
    ASSERT_GT (QFShifterKitPool::getInstance().getNumBuilt(), 0) << "positive control: built for the sound";

    auto& operations = fixture.layer().getSoundListOperations();
    operations.selectOnly (&sound);
    operations.setRepitchMode (QFRepitchMode::legacy);
    // Shifters may go some time after the demand has dropped, so the number is polled instead of
    // read once.
    EXPECT_TRUE (testsupport::waitFor ([] { return QFShifterKitPool::getInstance().getNumBuilt() == 0; },
                                       builderWaitMilliseconds))
        << QFShifterKitPool::getInstance().getNumBuilt() << " shifters kept for no sound";
}
