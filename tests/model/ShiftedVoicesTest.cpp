#include "core/QFConstants.h"
#include "core/qfl/RealtimeWorkers.h"
#include "engine/QFPreloadCache.h"
#include "engine/QFSamplerVoice.h"
#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "engine/QFShiftedStreamBudget.h"
#include "engine/QFSoundFilePool.h"
#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitPool.h"
#include "processor/QFManager.h"
#include "support/AllocationCounter.h"
#include "support/FixedShiftedStreamCosts.h"
#include "support/PlayingFixture.h"
#include "support/StreamingRig.h"
#include "support/ThreadCallCounter.h"
#include "support/WorkersInUse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using qfl::RealtimeWorkers;
using testsupport::PlayingFixture;

using testsupport::WorkersInUse;

namespace
{
constexpr int lowestKey = 36;
constexpr int highestKey = 100;
constexpr int rootKey = 60;
/** A fifth above the root: a pitch ratio of 1.5, far enough for resampling to shorten a note. */
constexpr int fifthAbove = rootKey + 7;

QFSoundDescription repitchOnEveryKey (const juce::File& file)
{
    auto description = PlayingFixture::describe (file, { lowestKey, highestKey }, rootKey);
    description.repitchMode = QFRepitchMode::repitch;
    return description;
}

const std::chrono::microseconds blockTime { (int) (1.0e6 * PlayingFixture::blockSize / PlayingFixture::sampleRate) };

/** A stereo recording whose channels differ (a sine and a saw), so that a wrong mix shows. */
juce::File writeTwoTones (SampleFolder& samples, const juce::String& name, int numSamples)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / PlayingFixture::sampleRate;
        audio.setSample (0, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
        audio.setSample (1, i, 0.3f * (float) (2.0 * std::fmod (330.0 * t, 1.0) - 1.0));
    }
    return samples.write (name, audio, PlayingFixture::sampleRate, 24);
}

/** An instance whose four layers hold one sound each, over every key, rendered through the
    processor as a host does, offline or in real time. */
struct ChordScene
{
    ChordScene (bool offline, int fileLength, QFRepitchMode mode = QFRepitchMode::repitch)
    {
        const auto file = writeTwoTones (fixture.samples, "tones.wav", fileLength);
        for (int layer = 0; layer < QFState::numLayers; ++layer)
        {
            auto description = repitchOnEveryKey (file);
            description.repitchMode = mode;
            fixture.addSound (description, layer);
        }
        fixture.rendering.processor.setNonRealtime (offline);
        midi.ensureSize (4096);
        testsupport::waitFor ([] { return QFShifterKitPool::getInstance().isSettled(); }, 60 * 1000);
    }

    /** Renders numBlocks blocks through the processor: the chord's keys on every layer's channel
        from the first sample (and the releasedKeys let go there), and the pitch wheel moving every
        bendEvery blocks (never for 0). The main output goes into collected when one is given, from
        its start. */
    void render (const std::vector<int>& keys, int numBlocks, int bendEvery,
                 juce::AudioBuffer<float>* collected = nullptr, const std::vector<int>& releasedKeys = {})
    {
        auto& processor = fixture.rendering.processor;
        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear(); // keeps its room: adding allocates nothing
            if (b == 0)
            {
                for (const int key : keys)
                    midi.addEvent (PlayingFixture::noteOn (key), 0);
                for (const int key : releasedKeys)
                    midi.addEvent (PlayingFixture::noteOff (key), 0);
            }
            if (bendEvery > 0 && b % bendEvery == bendEvery - 1)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + (int) (6000 * std::sin (b * 0.3))), 100);
            processor.processBlock (block, midi);
            if (collected != nullptr)
                for (int channel = 0; channel < 2; ++channel)
                    collected->copyFrom (channel, b * PlayingFixture::blockSize, block, channel, 0,
                                         PlayingFixture::blockSize);
        }
    }

    PlayingFixture fixture;
    juce::AudioBuffer<float> block { fixture.rendering.processor.getTotalNumOutputChannels(),
                                     PlayingFixture::blockSize };
    juce::MidiBuffer midi;
};

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < 2; ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                         sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;
    return true;
}

const std::vector<int> eightKeys { 48, 52, 55, 59, 64, 67, 71, 74 };

/** Plays the note from the first sample for numSamples, block by block at the pace of a device,
    so that in real time the read-ahead keeps up as it does on a device; returns channel 0. */
std::vector<float> playPaced (PlayingFixture& fixture, const juce::MidiMessage& note, int numSamples)
{
    std::vector<float> left;
    auto due = std::chrono::steady_clock::now();
    for (int done = 0; done < numSamples; done += PlayingFixture::blockSize)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            midi.addEvent (note, 0);
        fixture.render (PlayingFixture::blockSize, midi);
        left.insert (left.end(), fixture.main.getReadPointer (0),
                     fixture.main.getReadPointer (0) + PlayingFixture::blockSize);
        due += blockTime;
        std::this_thread::sleep_until (due);
    }
    return left;
}
} // namespace

// The shifted notes of a block render side by side on the render helpers, and each is added in
// the order of the voices: an offline render is the same, bit for bit, with no helper, one, or
// all of them, pitch wheel and all.
TEST (ShiftedVoices, AnOfflineRenderIsTheSameWithAnyNumberOfHelpers)
{
    constexpr int numBlocks = 120;
    auto& workers = RealtimeWorkers::getInstance();
    std::vector<int> counts { 0, 1, workers.getNumWorkers() };
    std::vector<juce::AudioBuffer<float>> renders;
    long tasksOnWorkers = 0;
    for (const int count : counts)
    {
        const WorkersInUse limit (count);
        ChordScene scene (true, 1 << 17);
        const auto before = workers.getNumTasksRunByWorkers();
        const auto notesBefore = QFShiftedStreamBudget::getNoteCounts();
        renders.emplace_back (2, numBlocks * PlayingFixture::blockSize);
        scene.render (eightKeys, numBlocks, 2, &renders.back());
        if (count == workers.getNumWorkers())
            tasksOnWorkers = workers.getNumTasksRunByWorkers() - before;
        EXPECT_EQ (QFShiftedStreamBudget::getNoteCounts().fine - notesBefore.fine,
                   (long) eightKeys.size() * QFState::numLayers)
            << "offline every note shifts finely";
    }

    ASSERT_GT (renders[0].getMagnitude (0, 0, renders[0].getNumSamples()), 0.1f);
    ASSERT_GT (renders[0].getMagnitude (1, 0, renders[0].getNumSamples()), 0.1f);
    for (size_t i = 1; i < renders.size(); ++i)
        EXPECT_TRUE (sameBits (renders[0], renders[i])) << counts[i] << " helpers";
    if (workers.getNumWorkers() > 0)
    {
        EXPECT_GT (tasksOnWorkers, 0) << "positive control: the helpers took notes";
    }
}

// The shifter's instances go from note to note: a chord played again after its notes have ended
// starts as it did the first time, to the bit, however long it was held before.
TEST (ShiftedVoices, AChordPlayedAgainOfflineStartsAsItDidTheFirstTime)
{
    constexpr int onsetBlocks = 8; // what an instance's last stream could colour
    ChordScene scene (true, 1 << 17);
    const auto playChord = [&scene] (int heldBlocks)
    {
        juce::AudioBuffer<float> onset (2, onsetBlocks * PlayingFixture::blockSize);
        scene.render (eightKeys, onsetBlocks, 0, &onset);
        scene.render ({}, heldBlocks - onsetBlocks, 0);
        scene.render ({}, 1, 0, nullptr, eightKeys);
        const bool ended = testsupport::waitFor (
            [&scene]
            {
                scene.render ({}, 1, 0);
                return QFShiftedStreamBudget::getFineStreams() == 0;
            },
            30 * 1000);
        EXPECT_TRUE (ended) << "the notes ended and gave their shifters back";
        return onset;
    };
    const auto first = playChord (onsetBlocks);
    ASSERT_GT (first.getMagnitude (1, 0, first.getNumSamples()), 0.1f);

    for (const int heldBlocks : { 20, 33, 46, 59, 72, 85 })
        EXPECT_TRUE (sameBits (playChord (heldBlocks), first)) << "after a chord held " << heldBlocks << " blocks";
}

// Shifted notes whose pitch the wheel moves neither allocate nor take a lock in real time, on the
// audio thread or on the helpers (both are real-time threads for the allocation counter): the
// blocks take the locks the same notes take in legacy mode, no more.
TEST (ShiftedVoices, BendingShiftedNotesAllocatesNothingAndTakesNoLock)
{
    if (! testsupport::ThreadCallCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer stands in for the counted calls";

    struct Bent
    {
        testsupport::ThreadCallCounter::Counts audioThread;
        int allocationsOnRealtimeThreads;
        int shiftedStreams;
        long tasksOnWorkers;
    };
    const auto bend = [] (QFRepitchMode mode)
    {
        const std::vector<int> fourKeys { 55, 62, 67, 74 };
        constexpr int settlingBlocks = 40; // starts, read-ahead and the first ratios
        constexpr int bendingBlocks = 430; // five seconds, the wheel moving 43 times a second
        // The notes start offline, where every start is made in its block, then bend in real time.
        ChordScene scene (true, 1 << 18, mode);
        scene.render (fourKeys, settlingBlocks, 0);
        scene.fixture.rendering.processor.setNonRealtime (false);

        const auto& workers = qfl::RealtimeWorkers::getInstance();
        const auto tasksBefore = workers.getNumTasksRunByWorkers();
        const testsupport::AllocationCounter allocations;
        const testsupport::ThreadCallCounter::Scope counter;
        scene.render ({}, bendingBlocks, 1);
        return Bent { counter.get(), allocations.getCount(),
                      QFShiftedStreamBudget::getFineStreams() + QFShiftedStreamBudget::getFastStreams(),
                      workers.getNumTasksRunByWorkers() - tasksBefore };
    };

    const auto legacy = bend (QFRepitchMode::legacy);
    const auto shifted = bend (QFRepitchMode::repitch);
    ASSERT_EQ (shifted.shiftedStreams, 4 * QFState::numLayers) << "positive control: every note still shifts";
    if (qfl::RealtimeWorkers::getInstance().getNumWorkers() > 0)
    {
        EXPECT_GT (shifted.tasksOnWorkers, 0) << "positive control: the helpers rendered notes";
    }
    EXPECT_EQ (shifted.audioThread.allocations, 0) << "largest " << shifted.audioThread.largestAllocation << " bytes";
    EXPECT_EQ (shifted.allocationsOnRealtimeThreads, 0) << "on the audio thread and the helpers";
    EXPECT_EQ (shifted.audioThread.locks, legacy.audioThread.locks);
    EXPECT_EQ (legacy.allocationsOnRealtimeThreads, 0);
}

// A note beyond the real-time budget of fine shifters plays through the fast one, which keeps its
// pitch and its length; past that budget too it plays resampled, at its pitch but shorter.
// Offline every note shifts finely, whatever the budget.
TEST (ShiftedVoices, ANoteBeyondTheBudgetKeepsItsPitchAndItsLength)
{
    struct Case
    {
        const char* name;
        double fineCost, fastCost;
        bool offline;
        QFShiftedStreamBudget::Outcome outcome;
    };
    using Outcome = QFShiftedStreamBudget::Outcome;
    const Case cases[] = {
        { "within the budget", 0.01, 0.001, false, Outcome::fine },
        { "beyond the fine budget", 10.0, 0.001, false, Outcome::fast },
        { "beyond both", 10.0, 10.0, false, Outcome::resampled },
        { "offline", 10.0, 10.0, true, Outcome::fine },
    };

    // Short enough to lie in the preloaded blocks, so that no late read-ahead cuts it short.
    constexpr int fileLength = 4096;
    constexpr int renderLength = 3 * fileLength;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const testsupport::FixedShiftedStreamCosts costs (c.fineCost, c.fastCost);
        PlayingFixture fixture;
        fixture.addSound (repitchOnEveryKey (fixture.sine (220.0, PlayingFixture::sampleRate, fileLength)));
        ASSERT_TRUE (fixture.rendering.manager().getPreloadCache().waitUntilRead());
        fixture.rendering.manager().getSoundFilePool().setWaitsForMissingBlocks (c.offline);
        const auto before = QFShiftedStreamBudget::getNoteCounts();
        const auto left = playPaced (fixture, PlayingFixture::noteOn (fifthAbove), renderLength);
        const auto after = QFShiftedStreamBudget::getNoteCounts();

        const long started[] = { after.fine - before.fine, after.fast - before.fast,
                                 after.resampled - before.resampled };
        for (int outcome = 0; outcome < 3; ++outcome)
            EXPECT_EQ (started[outcome], outcome == (int) c.outcome ? 1 : 0) << "outcome " << outcome;

        int lastSounding = 0;
        for (int i = 0; i < (int) left.size(); ++i)
            if (std::abs (left[(size_t) i]) > 0.01f)
                lastSounding = i;
        if (c.outcome == Outcome::resampled)
            EXPECT_NEAR (lastSounding, fileLength / 1.5, 0.05 * fileLength) << "shortened by the pitch";
        else
        {
            // A shifted note may start a block late and gives out the shifter's tail after its end;
            // the fast shifter's pieces may end it a few milliseconds early.
            EXPECT_GT (lastSounding, 0.85 * fileLength) << "the note keeps its length";
            EXPECT_LT (lastSounding, fileLength + QFSamplerVoiceMPEBackendRepitching::startLatenessSamples + 1024);
        }
        EXPECT_NEAR (PlayingFixture::frequencyOf (left.data() + 768, 1792), 330.0, 3.3) << "a fifth above the root";
    }
}

// A note's first render call makes its start, a millisecond or two of priming: taken for the
// stream's cost, a burst of notes made every stream look several times dearer, and the later notes
// of a rolled chord went to the fast shifter.
TEST (ShiftedVoices, TheCallThatMakesANotesStartIsNotTakenForItsStreamsCost)
{
    QFShiftedStreamBudget::resetForTests();
    PlayingFixture fixture;
    fixture.addSound (repitchOnEveryKey (fixture.sine (220.0)));
    ASSERT_TRUE (fixture.rendering.manager().getPreloadCache().waitUntilRead());
    testsupport::waitFor ([] { return QFShifterKitPool::getInstance().isSettled(); }, 60 * 1000);

    const auto measuredBefore = QFShiftedStreamBudget::getNumFineMeasurements();
    const auto notesBefore = QFShiftedStreamBudget::getNoteCounts();
    const auto left = playPaced (fixture, PlayingFixture::noteOn (fifthAbove), PlayingFixture::blockSize);
    ASSERT_EQ (QFShiftedStreamBudget::getNoteCounts().fine - notesBefore.fine, 1);
    ASSERT_TRUE (std::any_of (left.begin(), left.end(), [] (float sample) { return std::abs (sample) > 0.01f; }))
        << "the start was made in the note's block, which it sounds in";

    constexpr int callsInBlock = PlayingFixture::blockSize / QFConstants::maxSubBlockLength;
    EXPECT_EQ (QFShiftedStreamBudget::getNumFineMeasurements() - measuredBefore, (unsigned) callsInBlock - 1)
        << "every render call of the block is measured but the one that made the start";
}
