#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "performance/QFArpEngine.h"
#include "performance/QFChordEngine.h"
#include "performance/QFModulationEngine.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "session/QFMidiManager.h"
#include "support/AllocationCounter.h"
#include "support/FrameworkQueueLocks.h"
#include "support/MessagePump.h"
#include "support/MidiEvents.h"
#include "support/PlayingFixture.h"
#include "support/ThreadCallCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

/* What the audio thread raises for the message thread (the editor's note blinks, a program chosen
   by MIDI, faded states and removed layers to delete, a sequence randomised on its return to the
   first step) reaches it while a message loop runs between the blocks, as it does beside any
   device, and the audio thread neither allocates for it nor takes the lock of the framework's
   message queue or of its timers. */

using testsupport::PlayingFixture;
using testsupport::ThreadCallCounter;

namespace
{
constexpr int blocksPerPass = 24;
/** The message loop runs between two blocks for about the time a device leaves it. */
constexpr int messageLoopMsBetweenBlocks = 8;
constexpr int bankSelectController = 0;

struct NoteOnCounter : QFLayer::Listener
{
    void blinkRoundRobinLayer (int) override { ++count; }
    int count = 0;
};

struct SequenceCounter : QFModulationEngine::Listener
{
    void engineSequenceChanged (QFModulationEngine&) override { ++count; }
    int count = 0;
};

struct StateCounter : QFManager::Listener
{
    void stateChanged() override { ++count; }
    int count = 0;
};

/** An instance playing on layer 0 a sound that answers every key, rendered block by block through
    the processor as a host does, and what its notices reach. */
struct Scene
{
    Scene()
    {
        fixture.addSound (PlayingFixture::describe (fixture.constant (0.25f), { 0, 128 }, 60));
        fixture.layer().listeners.add (&noteOns);
        fixture.rendering.manager().listeners.add (&states);
        fixture.state().getEngine (0).listeners.add (&sequences);
        midi.ensureSize (8192);
    }

    QFProcessor& processor() { return fixture.rendering.processor; }

    /** Renders one block on a thread of its own, as the host's audio thread. */
    ThreadCallCounter::Counts renderBlock()
    {
        ThreadCallCounter::Counts counts;
        testsupport::runOnAudioThreadOrAbort (
            [this, &counts]
            {
                const ThreadCallCounter::Scope counter;
                processor().processBlock (audio, midi);
                counts = counter.get();
            });
        return counts;
    }

    // Before the fixture, so that they outlive every list they are on.
    NoteOnCounter noteOns;
    SequenceCounter sequences;
    StateCounter states;
    PlayingFixture fixture;
    juce::AudioBuffer<float> audio { 10, PlayingFixture::blockSize };
    juce::MidiBuffer midi;
    /** What a case has done from the message thread, and what of it it has seen through. */
    int actions = 0;
    int actionsSeenThrough = 0;
};

int noteOf (int block, int voice)
{
    return 40 + (block * 7 + voice * 5) % 48;
}

int firstChannel (int)
{
    return 1;
}

/** MPE notes go round the member channels, one channel a block. */
int memberChannel (int block)
{
    return 2 + block % 15;
}

/** Four keys a block, each let go in the next. */
void changeKeys (Scene& scene, int block, int (*channelOf) (int block) = firstChannel)
{
    for (int voice = 0; voice < 4; ++voice)
    {
        scene.midi.addEvent (juce::MidiMessage::noteOff (channelOf (block - 1), noteOf (block - 1, voice)), voice);
        scene.midi.addEvent (juce::MidiMessage::noteOn (channelOf (block), noteOf (block, voice), (juce::uint8) 100),
                             8 + voice);
    }
}

struct Case
{
    const char* name;
    /** Message thread, before the first block. */
    std::function<void (Scene&)> setUp;
    /** Message thread, before block number block (from 1 on, through both passes): what the
        block's MIDI holds and what the message thread does beforehand. */
    std::function<void (Scene&, int block)> beforeBlock;
    /** Message thread: how many notices have reached the message thread so far. */
    std::function<int (Scene&)> delivered;
    /** How many a pass delivers at least. */
    int perPass;
};

const Case cases[] = {
    { "PlainNotes", nullptr, [] (Scene& scene, int block) { changeKeys (scene, block); },
      [] (Scene& scene) { return scene.noteOns.count; }, 4 * blocksPerPass },
    { "MpeNotes", [] (Scene& scene) { scene.fixture.midiManager().setMpeEnabledSource ([] { return true; }); },
      [] (Scene& scene, int block) { changeKeys (scene, block, memberChannel); },
      [] (Scene& scene) { return scene.noteOns.count; }, 4 * blocksPerPass },
    { "Chords", [] (Scene& scene) { scene.fixture.layer().getChordEngine().setEnabled (true); },
      [] (Scene& scene, int block)
      {
          scene.midi.addEvent (juce::MidiMessage::noteOff (1, noteOf (block - 1, 0)), 0);
          scene.midi.addEvent (juce::MidiMessage::noteOn (1, noteOf (block, 0), (juce::uint8) 100), 8);
      },
      [] (Scene& scene) { return scene.noteOns.count; }, 3 * blocksPerPass },
    { "Arpeggiator",
      [] (Scene& scene)
      {
          auto& arp = scene.fixture.layer().getArpEngine();
          arp.setArpeggiatorNoteLength (QFNoteLength::sixtyFourth, false);
          arp.setActive (true, false);
      },
      [] (Scene& scene, int block)
      {
          if (block == 1)
              for (const int key : { 60, 64, 67 })
                  scene.midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
      },
      [] (Scene& scene) { return scene.noteOns.count; }, 4 },
    { "ProgramChanges", nullptr,
      [] (Scene& scene, int block)
      {
          if (block % 6 != 0)
              return;
          scene.midi.addEvent (juce::MidiMessage::controllerEvent (1, bankSelectController, 0), 0);
          scene.midi.addEvent (juce::MidiMessage::programChange (1, 0), 1);
      },
      [] (Scene& scene) { return scene.states.count; }, blocksPerPass / 6 },
    { "StatesSwappedWithFades", nullptr,
      [] (Scene& scene, int block)
      {
          // The old state fades for 0.1 s, under nine blocks, and is deleted once it has faded.
          if (block % 12 != 1)
              return;
          auto& rendering = scene.fixture.rendering;
          rendering.model().setState (rendering.makeState (0.25f));
          ++scene.actions;
      },
      [] (Scene& scene)
      {
          auto& model = scene.fixture.rendering.model();
          return scene.actions - model.getNumFadingStates() - model.getNumRetiredStates();
      },
      blocksPerPass / 12 },
    { "LayersRemoved", nullptr,
      [] (Scene& scene, int block)
      {
          // A removed layer fades for 10 ms, within the next two blocks, and is deleted then.
          if (block % 4 != 1)
              return;
          scene.fixture.state().resetLayer (1);
          ++scene.actions;
      },
      [] (Scene& scene)
      {
          if (! scene.fixture.state().hasRemovedLayers())
              scene.actionsSeenThrough = scene.actions;
          return scene.actionsSeenThrough;
      },
      blocksPerPass / 4 },
    { "SequencesReturningToTheirFirstStep",
      [] (Scene& scene)
      {
          // Forty cycles a second, every return randomising: about one in every two blocks.
          auto& engine = scene.fixture.state().getEngine (0);
          engine.setSyncActive (false);
          engine.setSelectedShapeType (QFModulationShapeTypes::sequence);
          engine.setSequencerLenghtStepsNumber (4);
          engine.setFrequency (40.0f);
          engine.setInfinityCounter (1);
          engine.setInfinityActive (true);
          scene.sequences.count = 0;
      },
      [] (Scene&, int) {}, [] (Scene& scene) { return scene.sequences.count; }, blocksPerPass / 4 },
};

void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.name;
}

class AudioThreadNotices : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST (AudioThreadNoticesCheck, SeesAPostAndATimerStartOnAnotherThread)
{
    if (! ThreadCallCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer stands in for the counted calls";
    ASSERT_TRUE (testsupport::watchFrameworkQueueLocks());

    struct Updater : juce::AsyncUpdater
    {
        void handleAsyncUpdate() override {}
    } updater;
    struct IdleTimer : juce::Timer
    {
        void timerCallback() override {}
    } timer;
    std::mutex unwatched;
    ThreadCallCounter::Counts posting, timing, locking;
    std::thread (
        [&]
        {
            {
                const ThreadCallCounter::Scope counter;
                updater.triggerAsyncUpdate();
                posting = counter.get();
            }
            {
                const ThreadCallCounter::Scope counter;
                timer.startTimer (60 * 1000);
                timing = counter.get();
            }
            timer.stopTimer();
            const ThreadCallCounter::Scope counter;
            const std::lock_guard<std::mutex> guard (unwatched);
            locking = counter.get();
        })
        .join();
    updater.cancelPendingUpdate();

    EXPECT_GT (posting.watchedLocks, 0);
    EXPECT_GT (timing.watchedLocks, 0);
    EXPECT_EQ (locking.locks, 1);
    EXPECT_EQ (locking.watchedLocks, 0);
}

TEST_P (AudioThreadNotices, ReachTheMessageThreadWithoutAllocatingOrTheFrameworksQueue)
{
    const auto& c = GetParam();
    const bool counted = ThreadCallCounter::isAvailable();
    if (counted)
    {
        ASSERT_TRUE (testsupport::watchFrameworkQueueLocks());
    }

    Scene scene;
    if (c.setUp != nullptr)
        c.setUp (scene);

    int block = 0;
    const auto runPass = [&]
    {
        ThreadCallCounter::Counts audioThread;
        for (const int end = block + blocksPerPass; block < end;)
        {
            ++block;
            scene.midi.clear();
            c.beforeBlock (scene, block);
            audioThread += scene.renderBlock();
            testsupport::pumpMessagesFor (messageLoopMsBetweenBlocks);
            c.delivered (scene);
        }
        return audioThread;
    };

    // The first pass lets every buffer and queue reach the size the scene needs.
    runPass();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return c.delivered (scene) >= c.perPass; }))
        << "the first pass delivered " << c.delivered (scene);

    const int deliveredBefore = c.delivered (scene);
    const testsupport::AllocationCounter allocations;
    const auto audioThread = runPass();
    const int deliveredDuringPass = c.delivered (scene) - deliveredBefore;

    EXPECT_GT (deliveredDuringPass, 0) << "positive control: the message loop delivered between the blocks";
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return c.delivered (scene) - deliveredBefore >= c.perPass; }))
        << "delivered " << c.delivered (scene) - deliveredBefore << " of " << c.perPass;
    if (counted)
    {
        EXPECT_EQ (allocations.getCount(), 0) << "on the audio thread and the render helpers";
        EXPECT_EQ (audioThread.watchedLocks, 0) << "the lock of the framework's message queue or of its timers";
    }
}

INSTANTIATE_TEST_SUITE_P (Raised, AudioThreadNotices, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<Case>& instance)
                          { return std::string (instance.param.name); });
