/*
 * Exercises QFMidiManager by itself and inside a processor: wheel moves read from a block,
 * on-screen controls queued for the next block, bend depths, saved settings, device lists, and the
 * parsing of note names. The fixture builds a manager on fake device lists and a switchable MPE
 * flag, with a recorder that logs listener calls. Wheel moves processed on the test's own thread
 * reach the recorder at once, while those from another thread arrive only when messages are
 * pumped. The realtime tests also count allocations, over whole processor blocks in the longest
 * one.
 */
#include "core/qfl/RealtimeThread.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "session/QFMidiManager.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/MidiEvents.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using testsupport::eventsOf;

namespace
{
// Tests edit these lists to plug devices in and out; a manager sees the change at its next poll.
struct FakeDevices
{
    juce::Array<juce::MidiDeviceInfo> inputs;
    juce::Array<juce::MidiDeviceInfo> outputs;
};

QFMidiManager::DeviceSource sourceFor (std::shared_ptr<FakeDevices> devices)
{
    // Both functions share ownership of the lists, so a manager can poll them for as long as it
    // lives. They return a copy of the current contents on each call.
    return { [devices] { return devices->inputs; }, [devices] { return devices->outputs; } };
}

struct Recorder : QFMidiManager::Listener
{
    void pitchWheelMoved (int value) override
    {
        // Once false, the flag stays false, so a single call on the wrong thread is enough to fail
        // the test. Only pitch wheel calls update it.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        pitchWheels.push_back (value);
    }
    void modWheelMoved (int value) override { modWheels.push_back (value); }
    void mpePitchBendDepthChanged (const int& depth) override { mpeDepths.push_back (depth); }
    void globalPitchBendDepthChanged (const int& depth) override { globalDepths.push_back (depth); }
    void midiInputsChanged() override { ++inputsChanged; }
    void midiOutputsChanged() override { ++outputsChanged; }
    void midiOutputRoutingChanged() override { ++routingChanged; }

    std::vector<int> pitchWheels, modWheels, mpeDepths, globalDepths;
    int inputsChanged = 0, outputsChanged = 0, routingChanged = 0;
    bool onMessageThread = true;
};

// The processor owns a MIDI manager of its own, separate from midiManager. Tests that go through
// processBlock must use the processor's manager, because the recorder and the fake devices belong
// to the other one.
struct MidiManagerFixture : ::testing::Test
{
    QFProcessor processor;
    std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
    std::unique_ptr<QFMidiManager> midiManager;
    Recorder recorder;
    bool mpeEnabled = false;

    void SetUp() override
    {
        // The output has to be listed before the manager is built, because construction already
        // polls the devices. The recorder joins afterwards and so starts with its counters at
        // zero.
        devices->outputs.add ({ "Synth A", "hw:1" });
        midiManager = makeManager();
        midiManager->listeners.add (&recorder);
    }

    // Members are destroyed in reverse order, so the recorder goes before the manager and has to
    // leave the listener list first.
    void TearDown() override { midiManager->listeners.remove (&recorder); }

    std::unique_ptr<QFMidiManager> makeManager()
    {
        auto made = std::make_unique<QFMidiManager> (sourceFor (devices));
        // The flag is read through this on each call, so a test can switch MPE by setting
        // mpeEnabled without building a new manager.
        made->setMpeEnabledSource ([this] { return mpeEnabled; });
        return made;
    }

    std::unique_ptr<juce::XmlElement> saved (const QFMidiManager& source)
    {
        auto element = std::make_unique<juce::XmlElement> ("MidiManager");
        source.saveToXml (element.get());
        return element;
    }
};
} // namespace

TEST_F (MidiManagerFixture, InputChannelRuleTable)
{
    // With MPE off, input channel 0 follows every channel and any other value follows only its
    // own. With MPE on, only channel 1 is followed, whatever the input channel: input 3 ignores a
    // message on channel 3 but follows one on channel 1.
    const struct
    {
        bool mpe;
        int inputChannel;
        int messageChannel;
        bool follows;
    } cases[] = {
        { false, 3, 3, true }, { false, 3, 4, false }, { false, 0, 3, true }, { false, 0, 16, true },
        { true, 0, 1, true },  { true, 0, 2, false },  { true, 3, 3, false }, { true, 3, 1, true },
    };

    int step = 0;
    for (const auto& c : cases)
    {
        // The step makes the values of each row unique, 1001 and 11 in the first row, 1002 and 12
        // in the second, so a value left from an earlier row cannot pass for a new one.
        ++step;
        mpeEnabled = c.mpe;
        midiManager->setInputChannel (c.inputChannel);
        // Rows share one manager, so a message that is not followed must leave the wheels where
        // the previous rows put them, not at zero.
        const int wheelBefore = midiManager->getPitchWheel();
        const int modBefore = midiManager->getModWheel();
        recorder.pitchWheels.clear();
        recorder.modWheels.clear();

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::pitchWheel (c.messageChannel, 1000 + step), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (c.messageChannel, 1, 10 + step), 3);
        midiManager->processMidi (midi);

        SCOPED_TRACE (testing::Message() << "mpe " << c.mpe << " input " << c.inputChannel << " message "
                                         << c.messageChannel);
        EXPECT_EQ (midiManager->getPitchWheel(), c.follows ? 1000 + step : wheelBefore);
        EXPECT_EQ (midiManager->getModWheel(), c.follows ? 10 + step : modBefore);
        EXPECT_EQ (recorder.pitchWheels, c.follows ? std::vector<int> { 1000 + step } : std::vector<int> {});
        EXPECT_EQ (recorder.modWheels, c.follows ? std::vector<int> { 10 + step } : std::vector<int> {});
        EXPECT_EQ (eventsOf (midi).size(), 2u); // the block's MIDI is read, never filtered
    }
}

TEST_F (MidiManagerFixture, WheelsSeenOnTheAudioThreadReachListenersOnTheMessageThread)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 3000), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 4000), 8);
    // Any thread but the message thread will do here. After the join both moves have been
    // processed, yet the recorder must still be empty, since its calls wait for the message
    // thread.
    std::thread audio ([&] { midiManager->processMidi (midi); });
    audio.join();

    EXPECT_TRUE (recorder.pitchWheels.empty());
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return recorder.pitchWheels.size() == 2; }));
    EXPECT_EQ (recorder.pitchWheels, (std::vector<int> { 3000, 4000 }));
    EXPECT_TRUE (recorder.onMessageThread);
}

TEST_F (MidiManagerFixture, WheelsOnTheAudioThreadReachListenersWithoutAllocating)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 5000), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 20), 4);
    juce::MidiBuffer flood; // more moves than the queue holds before the message thread runs
    for (int move = 0; move < QFMidiManager::wheelNoticeCapacity + 44; ++move)
        flood.addEvent (juce::MidiMessage::controllerEvent (1, 1, move % 128), move);

    // Both buffers are filled before the first reading, so building them cannot affect the
    // comparison. The two processMidi calls then run inside the realtime scope.
    const int allocationsBefore = qfl::RealtimeThread::getNumAllocationsAhead();
    std::thread audio (
        [&]
        {
            const qfl::RealtimeThread::Scope realtime;
            midiManager->processMidi (midi);
            midiManager->processMidi (flood);
        });
    audio.join();
    EXPECT_EQ (qfl::RealtimeThread::getNumAllocationsAhead(), allocationsBefore);

    // The first wait ends as soon as one mod wheel move arrives. The extra pumping gives the
    // remaining notices time to come in, and would also reveal surplus ones.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! recorder.modWheels.empty(); }));
    testsupport::pumpMessagesFor (20);
    EXPECT_EQ (recorder.pitchWheels, (std::vector<int> { 5000 }));
    // The queue is shared by both wheels: one place goes to the pitch wheel, which leaves capacity
    // - 1 for the mod wheel. Of capacity + 45 mod wheel moves sent, 46 are therefore never
    // reported. The first one, 20, and the newest one must both be among those that arrive.
    ASSERT_EQ (recorder.modWheels.size(), (size_t) QFMidiManager::wheelNoticeCapacity - 1);
    EXPECT_EQ (recorder.modWheels.front(), 20);
    EXPECT_EQ (recorder.modWheels.back(), (QFMidiManager::wheelNoticeCapacity + 43) % 128) << "the newest move arrives";
    EXPECT_EQ (midiManager->getModWheel(), recorder.modWheels.back());
    EXPECT_TRUE (recorder.onMessageThread);
}

// The zero counts in the other tests mean something only if the counter does see allocations,
// which this test proves with a known number of them.
TEST (RealtimeMidi, TheAllocationCounterSeesAllocationsOnRealtimeThreadsOnly)
{
    if (! testsupport::AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer's allocator stands in front";

    const testsupport::AllocationCounter counter;
    std::thread (
        []
        {
            // Allocated before the scope opens, so it must not count. C++ allows a compiler to
            // drop an allocation that has no visible use, so each pointer is passed to keep.
            auto unmarked = std::make_unique<int> (1);
            testsupport::AllocationCounter::keep (unmarked.get());
            const qfl::RealtimeThread::Scope realtime;
            auto marked = std::make_unique<int> (2);
            testsupport::AllocationCounter::keep (marked.get());
            juce::HeapBlock<char> block (64);
            testsupport::AllocationCounter::keep (block.get());
            // Growing the block is the third counted allocation, after the marked int and the
            // block itself. The block and the marked int are freed while the scope is still open,
            // so the total of 3 also shows that freeing does not count.
            block.realloc (4096);
            testsupport::AllocationCounter::keep (block.get());
        })
        .join();
    EXPECT_EQ (counter.getCount(), 3);
}

// The audio thread while a performer plays: notes start and stop, the wheels move, MPE notes bend,
// press and change timbre, and the on-screen wheels and MPE keyboard add their own between blocks.
TEST (RealtimeMidi, TheAudioThreadAllocatesNothingWhileWheelsMoveAndNotesStartAndStop)
{
    if (! testsupport::AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer's allocator stands in front";

    using Events = std::function<void (juce::MidiBuffer & midi, int block)>;
    using OnScreen = std::function<void (QFMidiManager & manager, int block)>;
    // Notes depend only on block and voice, so a block can work out which notes the previous one
    // started and stop them without storing anything. Results run from 40 to 87: block 1 gives 47
    // for voice 0 and 52 for voice 1.
    const auto noteOf = [] (int block, int voice) { return 40 + (block * 7 + voice * 5) % 48; };
    const struct
    {
        const char* name;
        bool mpe;
        Events events;
        OnScreen onScreen;
    } cases[] = {
        { "plain notes and wheels", false,
          [&] (juce::MidiBuffer& midi, int block)
          {
              for (int voice = 0; voice < 4; ++voice)
              {
                  // In block 1 these refer to block 0, which never played, so the scene also
                  // covers note-offs without a matching note.
                  midi.addEvent (juce::MidiMessage::noteOff (1, noteOf (block - 1, voice)), voice);
                  midi.addEvent (juce::MidiMessage::noteOn (1, noteOf (block, voice), (juce::uint8) 100), 8 + voice);
              }
              for (int move = 0; move < 8; ++move)
              {
                  // The modulo keeps the bend within 14 bits. Moves are 64 samples apart, so the
                  // wheels change throughout the block, up to sample 449, rather than once at its
                  // start.
                  midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 997 + move * 131) % 16384), 64 * move);
                  midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (block + move) % 128), 64 * move + 1);
              }
          },
          nullptr },
        { "held MPE notes that bend, press and change timbre", true,
          [&] (juce::MidiBuffer& midi, int block)
          {
              // The notes start once and their expression moves.
              for (int channel = 2; channel <= 16; ++channel)
              {
                  // The block number runs on through both passes, so these 15 notes start in the
                  // first pass only. The measured pass then moves the expression of notes that are
                  // already held.
                  if (block == 1)
                      midi.addEvent (juce::MidiMessage::noteOn (channel, noteOf (0, channel), (juce::uint8) 90), 0);
                  midi.addEvent (juce::MidiMessage::pitchWheel (channel, (block * 331 + channel * 97) % 16384), 100);
                  midi.addEvent (juce::MidiMessage::channelPressureChange (channel, (block + channel) % 128), 200);
                  midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, (block * 3 + channel) % 128), 300);
              }
              midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 997) % 16384), 400);
          },
          nullptr },
        { "MPE notes that start and stop, more than the voices, with bends and pedals", true,
          [&] (juce::MidiBuffer& midi, int block)
          {
              // Five notes on each member channel: 75 held at once, more than the layer's voices.
              for (int channel = 2; channel <= 16; ++channel)
              {
                  for (int voice = 0; voice < 5; ++voice)
                  {
                      // Adding the channel gives the member channels different notes for the same
                      // voice. The highest possible note is 87 + 16 = 103, which is still a valid
                      // MIDI note.
                      midi.addEvent (juce::MidiMessage::noteOff (channel, noteOf (block - 1, voice) + channel), voice);
                      midi.addEvent (juce::MidiMessage::noteOn (channel, noteOf (block, voice) + channel,
                                                                (juce::uint8) 90),
                                     16 + voice);
                  }
                  midi.addEvent (juce::MidiMessage::pitchWheel (channel, (block * 331 + channel * 97) % 16384), 100);
                  midi.addEvent (juce::MidiMessage::channelPressureChange (channel, (block + channel) % 128), 120);
                  midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, (block * 3 + channel) % 128), 140);
              }
              midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 997) % 16384), 200);
              // noteOf (block, 0) + 2 is the note that channel 2 has just started, but the
              // aftertouch is sent on the zone's master channel.
              midi.addEvent (juce::MidiMessage::aftertouchChange (1, noteOf (block, 0) + 2, block % 128), 210);
              // Controllers 64 and 66 are the sustain and sostenuto pedals. Sustain is down in
              // even blocks and sostenuto in every third, so block 6 has both down and block 7
              // releases both.
              midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0), 220);
              midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, block % 3 == 0 ? 127 : 0), 230);
              if (block % 4 == 0)
                  midi.addEvent (juce::MidiMessage::allNotesOff (1), 300);
          },
          nullptr },
        { "on-screen wheels and keyboard", false, nullptr,
          [&] (QFMidiManager& manager, int block)
          {
              // These calls run on the test's thread before the block, whose buffer is empty, so
              // all MIDI in this scene comes from the on-screen controls.
              manager.sendPitchWheel ((block * 997) % 16384);
              manager.sendModWheel (block % 128);
              manager.keyboardState.noteOff (1, noteOf (block - 1, 0), 0.0f);
              manager.keyboardState.noteOn (1, noteOf (block, 0), 0.8f);
          } },
    };

    // 24 is a multiple of 2, 3 and 4, so both passes meet the pedals and the all-notes-off message
    // in the same pattern. A length such as 25 would shift the pattern in the measured pass.
    constexpr int blocksPerPass = 24;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::PlayingFixture fixture;
        auto& manager = fixture.midiManager();
        manager.setMpeEnabledSource ([mpe = c.mpe] { return mpe; });
        fixture.addSound (testsupport::PlayingFixture::describe (fixture.constant (0.25f), { 0, 128 }, 60));
        auto& processor = fixture.rendering.processor;
        juce::AudioBuffer<float> audio (10, testsupport::PlayingFixture::blockSize);
        juce::MidiBuffer midi;
        // Space is reserved once, and clear keeps it for the following blocks.
        midi.ensureSize (8192);
        float loudest = 0.0f;

        // The first pass lets every buffer reach the size the scene needs; the second must not allocate.
        int block = 0;
        const auto runPass = [&]
        {
            // The end is fixed when the pass begins, and block is not reset: the first pass plays
            // blocks 1 to 24 and the second 25 to 48. Going on from there keeps each note-off
            // matched to the note started one block before.
            for (int end = block + blocksPerPass; block < end;)
            {
                ++block;
                midi.clear();
                if (c.events != nullptr)
                    c.events (midi, block);
                if (c.onScreen != nullptr)
                    c.onScreen (manager, block);
                testsupport::runOnAudioThreadOrAbort ([&] { processor.processBlock (audio, midi); });
                loudest = std::max (loudest, audio.getMagnitude (0, 0, audio.getNumSamples()));
            }
        };
        runPass();
        const testsupport::AllocationCounter counter;
        runPass();
        EXPECT_EQ (counter.getCount(), 0);
        // Silent blocks could pass the allocation check without doing any voice work, so the level
        // on channel 0 has to show that notes were really played.
        EXPECT_GT (loudest, 0.1f) << "the notes sounded";

        // Messages still waiting from the blocks get a chance to run while the fixture and its
        // manager exist.
        testsupport::pumpMessagesFor (50);
        manager.setMpeEnabledSource (nullptr);
    }
}

TEST_F (MidiManagerFixture, OnScreenPitchWheelIsQueuedOnceAndLandsFirstAtSampleZero)
{
    midiManager->sendPitchWheel (9000);
    midiManager->sendPitchWheel (9000);
    // The getter gives the new value before any block has run, but the listeners are not told of a
    // move that came from the screen.
    EXPECT_EQ (midiManager->getPitchWheel(), 9000);
    EXPECT_TRUE (recorder.pitchWheels.empty());

    juce::MidiBuffer midi;
    const auto hostNote = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    midi.addEvent (hostNote, 0);
    midiManager->processMidi (midi);

    const auto events = eventsOf (midi);
    // One wheel event and the host's note: the second call with the same value queued nothing.
    // Both events are at sample 0, so their order in the buffer is what counts.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].sample, 0);
    EXPECT_TRUE (events[0].is (juce::MidiMessage::pitchWheel (1, 9000)));
    EXPECT_TRUE (events[1].is (hostNote));

    juce::MidiBuffer next;
    midiManager->processMidi (next);
    EXPECT_TRUE (next.isEmpty());
}

TEST_F (MidiManagerFixture, OnScreenPitchWheelChannelTable)
{
    const struct
    {
        bool mpe;
        int inputChannel;
        int expectedChannel;
    } cases[] = { { false, 0, 1 }, { false, 5, 5 }, { false, 16, 16 }, { true, 5, 1 } };

    int value = 100;
    for (const auto& c : cases)
    {
        mpeEnabled = c.mpe;
        midiManager->setInputChannel (c.inputChannel);
        // The value rises with each row, from 101 to 104, because a repeated value would not be
        // queued and the row would find no event.
        midiManager->sendPitchWheel (++value);

        juce::MidiBuffer midi;
        midiManager->processMidi (midi);
        const auto events = eventsOf (midi);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_TRUE (events[0].is (juce::MidiMessage::pitchWheel (c.expectedChannel, value)))
            << "mpe " << c.mpe << " input " << c.inputChannel;
    }
}

TEST_F (MidiManagerFixture, OnScreenModWheelSendsControllerOneOnlyWhenItMoves)
{
    const struct
    {
        bool mpe;
        int inputChannel;
        int value;
        bool sent; // false: the value equals the one before
        // The order of the rows matters, since each is compared with the value the previous one
        // left. The first sends nothing because the wheel starts at 0, and the third because 64 is
        // already set. A new input channel alone does not send the value again.
        int expectedChannel;
    } cases[] = {
        { false, 0, 0, false, 1 },    { false, 0, 64, true, 1 }, { false, 0, 64, false, 1 }, { false, 5, 65, true, 5 },
        { false, 16, 127, true, 16 }, { true, 5, 3, true, 1 },   { true, 5, 3, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("mpe ") + (c.mpe ? "on" : "off") + ", input " + juce::String (c.inputChannel)
                      + ", value " + juce::String (c.value));
        mpeEnabled = c.mpe;
        midiManager->setInputChannel (c.inputChannel);
        midiManager->sendModWheel (c.value);
        EXPECT_EQ (midiManager->getModWheel(), c.value);

        juce::MidiBuffer midi;
        midiManager->processMidi (midi);
        const auto events = eventsOf (midi);
        if (! c.sent)
        {
            EXPECT_TRUE (events.empty());
            continue;
        }
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].sample, 0);
        EXPECT_TRUE (events[0].is (juce::MidiMessage::controllerEvent (c.expectedChannel, 1, c.value)));
    }
}

TEST_F (MidiManagerFixture, ProcessorPutsTheWheelThenTheMpeKeyboardFirstAtSampleZero)
{
    // This is the processor's own manager; anything queued on the fixture's midiManager would not
    // reach processBlock.
    auto& own = processor.getManager().getMidiManager();
    own.sendPitchWheel (5000);
    own.mpeKeyboard.noteOn (2, 62, juce::MPEValue::from14BitInt (16383));
    own.keyboardState.noteOn (1, 64, 80.0f / 127.0f);

    // Preparing comes after the on-screen calls, so what they queued has to survive it.
    processor.prepareToPlay (44100.0, 32);
    juce::AudioBuffer<float> audio (10, 32);
    juce::MidiBuffer midi;
    const auto hostNote = juce::MidiMessage::noteOn (1, 50, (juce::uint8) 70);
    midi.addEvent (hostNote, 0);
    testsupport::runOnAudioThreadOrAbort ([&] { processor.processBlock (audio, midi); });

    const auto events = eventsOf (midi);
    ASSERT_EQ (events.size(), 4u);
    EXPECT_TRUE (events[0].is (juce::MidiMessage::pitchWheel (1, 5000)));
    EXPECT_TRUE (events[1].is (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 127)));
    // The plain keyboard's notes are added by the framework's merge, after the block's own events.
    EXPECT_TRUE (events[2].is (hostNote));
    EXPECT_TRUE (events[3].message.isNoteOn() && events[3].message.getNoteNumber() == 64);
    for (const auto& e : events)
        EXPECT_EQ (e.sample, 0);
}

// The getters return the depth exactly as it was set, while the MPE zones use a limited value: 120
// becomes 96 semitones per note, and -5 becomes 0 for the master channel. Setting 120 a second
// time does not notify the listeners.
TEST_F (MidiManagerFixture, DepthsAreStoredAsGivenButTheZoneIsLimited)
{
    midiManager->setMpePitchBendDepth (120);
    midiManager->setMpePitchBendDepth (120);
    midiManager->setGlobalPitchBendDepth (-5);

    EXPECT_EQ (midiManager->getMpePitchBendDepth(), 120);
    EXPECT_EQ (midiManager->getGlobalPitchBendDepth(), -5);
    EXPECT_EQ (recorder.mpeDepths, (std::vector<int> { 120 }));
    EXPECT_EQ (recorder.globalDepths, (std::vector<int> { -5 }));

    // The same limited zone has to reach the manager, the on-screen keyboard and the instrument of
    // each layer; if one kept another range, it would bend the same note by a different amount.
    std::vector<juce::MPEZoneLayout> layouts { midiManager->getZoneLayout(), midiManager->mpeKeyboard.getZoneLayout() };
    for (int layer = 0; layer < QFMidiManager::numLayers; ++layer)
        layouts.push_back (midiManager->getLayerInstrument (layer).getZoneLayout());
    for (const auto& layout : layouts)
    {
        const auto zone = layout.getLowerZone();
        EXPECT_EQ (zone.numMemberChannels, 15);
        EXPECT_EQ (zone.perNotePitchbendRange, 96);
        EXPECT_EQ (zone.masterPitchbendRange, 0);
        EXPECT_FALSE (layout.getUpperZone().isActive());
    }

    // A full per-note bend on the on-screen keyboard spans the limited range.
    auto& keyboard = midiManager->mpeKeyboard;
    keyboard.noteOn (2, 60, juce::MPEValue::centreValue());
    keyboard.pitchbend (2, juce::MPEValue::maxValue());
    EXPECT_NEAR (keyboard.getNote (2, 60).totalPitchbendInSemitones, 96.0, 1.0e-6);
}

TEST_F (MidiManagerFixture, DepthListenersMayReadTheManagerAgainInsideTheCallback)
{
    struct Reader : QFMidiManager::Listener
    {
        QFMidiManager& manager;
        // -1 is no possible range, so it would show that the callback never ran.
        int seenPerNoteRange = -1;
        explicit Reader (QFMidiManager& m) : manager (m) {}
        void mpePitchBendDepthChanged (const int&) override
        {
            // The zone must already hold the new depth when listeners are called. If the manager
            // notified first and updated later, the reader would see the earlier range instead of
            // 24.
            seenPerNoteRange = manager.getZoneLayout().getLowerZone().perNotePitchbendRange;
        }
    } reader (*midiManager);

    midiManager->listeners.add (&reader);
    midiManager->setMpePitchBendDepth (24);
    midiManager->listeners.remove (&reader);
    EXPECT_EQ (reader.seenPerNoteRange, 24);
}

TEST_F (MidiManagerFixture, XmlRoundTripKeepsEverySettingAndBytes)
{
    midiManager->setInputChannel (3);
    midiManager->setKeyMappingOctave (7);
    midiManager->setArpOutput (2);
    {
        // getOutputRouting gives direct access to the manager's own entries, so they are changed
        // under its lock. The inner block releases the lock before the state is saved.
        const juce::ScopedLock sl (midiManager->getLock());
        midiManager->getOutputRouting (1) = { "Synth A", "hw:1", 9, nullptr };
        // No fake device has this name. The routing must still keep the name and channel 16, so
        // that saving again does not lose the user's choice.
        midiManager->getOutputRouting (3) = { "Gone Away", "hw:7", 16, nullptr };
    }

    const auto first = saved (*midiManager);
    auto restored = makeManager();
    restored->loadFromXml (first.get());

    EXPECT_EQ (restored->getInputChannel(), 3);
    EXPECT_EQ (restored->getKeyMappingOctave(), 7);
    EXPECT_EQ (restored->getArpOutput(), 2);
    // Layers 0 and 2 were never changed and keep their default channel, which is the layer index
    // plus one.
    const int channels[] = { 1, 9, 3, 16 };
    for (int layer = 0; layer < QFMidiManager::numLayers; ++layer)
        EXPECT_EQ (restored->getOutputRouting (layer).channel, channels[layer]) << layer;
    EXPECT_EQ (restored->getOutputRouting (1).deviceName, "Synth A");
    EXPECT_EQ (restored->getOutputRouting (1).deviceIdentifier, "hw:1");
    EXPECT_EQ (restored->getOutputRouting (3).deviceName, "Gone Away");
    EXPECT_EQ (restored->getOutputRouting (3).deviceIdentifier, ""); // no such device now
    EXPECT_EQ (restored->getOutputRouting (0).deviceName, "");

    // Saving the restored manager has to give the same text, which also catches a setting that
    // loads correctly but is written back differently.
    EXPECT_EQ (saved (*restored)->toString(), first->toString());
}

TEST_F (MidiManagerFixture, StateWithoutOutputsKeepsTheRoutingAndMissingChannelsTakeTheirDefaults)
{
    midiManager->setArpOutput (1);
    {
        const juce::ScopedLock sl (midiManager->getLock());
        midiManager->getOutputRouting (0).channel = 12;
    }

    // Without an Outputs element the arp output and the routing stay as they are, and no routing
    // change is reported. The settings on the element itself do not work this way: the missing key
    // mapping octave goes to its default.
    juce::XmlElement withoutOutputs ("MidiManager");
    withoutOutputs.setAttribute ("input-channel", 6);
    midiManager->loadFromXml (&withoutOutputs);
    EXPECT_EQ (midiManager->getInputChannel(), 6);
    EXPECT_EQ (midiManager->getKeyMappingOctave(), QFMidiManager::defaultKeyMappingOctave);
    EXPECT_EQ (midiManager->getArpOutput(), 1);
    EXPECT_EQ (midiManager->getOutputRouting (0).channel, 12);
    EXPECT_EQ (recorder.inputsChanged, 1);
    EXPECT_EQ (recorder.routingChanged, 0);

    juce::XmlElement onlyLayerThree ("MidiManager");
    // The attribute's number counts from zero, so this sets the third layer. Once an Outputs
    // element is present, channels it does not name return to their defaults, so layer 0 goes from
    // 12 back to 1. A missing output-arp still leaves the arp output alone.
    onlyLayerThree.createNewChildElement ("Outputs")->setAttribute ("output-channel2", 9);
    midiManager->loadFromXml (&onlyLayerThree);
    EXPECT_EQ (midiManager->getInputChannel(), QFMidiManager::allChannels);
    EXPECT_EQ (midiManager->getArpOutput(), 1);
    const int channels[] = { 1, 2, 9, 4 };
    for (int layer = 0; layer < QFMidiManager::numLayers; ++layer)
        EXPECT_EQ (midiManager->getOutputRouting (layer).channel, channels[layer]) << layer;
    EXPECT_EQ (recorder.routingChanged, 1);
}

TEST_F (MidiManagerFixture, HostileMidiManagerElementIsReadWithLimitedValues)
{
    // Numbers outside a range go to its nearest end: input 999 and channel 300 become 16, and
    // channel 0 becomes 1. Text such as "abc" reads as 0 and so also ends at 1. Of two Outputs
    // elements the first one counts, otherwise channel 0 would be 5.
    const auto hostile = juce::parseXML (
        "<MidiManager input-channel=\"999\" keyMappingOctave=\"-40\">"
        "  <Unknown><Outputs output-arp=\"0\"/></Unknown>"
        "  <Outputs output-arp=\"-1\" output-channel0=\"300\" output-channel1=\"0\" output-channel2=\"abc\""
        "           output-channel3=\"99999999999999999999\" output-device0=\"&#x1;&lt;&gt;\"/>"
        "  <Outputs output-arp=\"3\" output-channel0=\"5\"/>"
        "</MidiManager>");
    ASSERT_NE (hostile, nullptr);

    midiManager->loadFromXml (hostile.get());

    EXPECT_EQ (midiManager->getInputChannel(), 16);
    EXPECT_EQ (midiManager->getKeyMappingOctave(), QFMidiManager::lowestKeyMappingOctave);
    EXPECT_EQ (midiManager->getArpOutput(), 0);
    EXPECT_EQ (midiManager->getOutputRouting (0).channel, 16);
    EXPECT_EQ (midiManager->getOutputRouting (1).channel, 1);
    EXPECT_EQ (midiManager->getOutputRouting (2).channel, 1);
    // The number is too large for an int, so the test does not fix the result and only requires a
    // valid channel.
    const int wrapped = midiManager->getOutputRouting (3).channel;
    EXPECT_TRUE (wrapped >= 1 && wrapped <= 16) << wrapped;

    // The same two settings are now pushed past their other ends: -4 rises to 0, and 12 ends at
    // the highest octave.
    juce::XmlElement negative ("MidiManager");
    negative.setAttribute ("input-channel", -4);
    negative.setAttribute ("keyMappingOctave", 12);
    midiManager->loadFromXml (&negative);
    EXPECT_EQ (midiManager->getInputChannel(), 0);
    EXPECT_EQ (midiManager->getKeyMappingOctave(), QFMidiManager::highestKeyMappingOctave);

    // Null element and null parent are ignored.
    midiManager->loadFromXml (nullptr);
    midiManager->saveToXml (nullptr);
    EXPECT_EQ (midiManager->getInputChannel(), 0);
}

TEST_F (MidiManagerFixture, DevicePollingKeepsTheInputListWhenAllInputsDisappear)
{
    EXPECT_TRUE (midiManager->getMidiInputs().isEmpty());
    EXPECT_EQ (midiManager->getMidiOutputs().size(), 1); // polled at construction

    devices->inputs.add ({ "Keys", "in:1" });
    devices->inputs.add ({ "Pads", "in:2" });
    // Calling the timer's callback directly polls the devices at once, so the test does not depend
    // on timing.
    midiManager->timerCallback();
    EXPECT_EQ (midiManager->getMidiInputs(), devices->inputs);
    EXPECT_EQ (recorder.inputsChanged, 1);
    EXPECT_EQ (recorder.outputsChanged, 0);

    midiManager->timerCallback(); // nothing changed
    EXPECT_EQ (recorder.inputsChanged, 1);

    // A copy is needed because the next line empties the list that the manager's inputs are
    // compared with. When all inputs vanish together, the manager keeps its old list and tells
    // nobody.
    const auto before = devices->inputs;
    devices->inputs.clear();
    devices->outputs.clear();
    midiManager->timerCallback();
    EXPECT_EQ (midiManager->getMidiInputs(), before);
    EXPECT_EQ (recorder.inputsChanged, 1);
    EXPECT_TRUE (midiManager->getMidiOutputs().isEmpty()); // an empty output list does replace
    EXPECT_EQ (recorder.outputsChanged, 1);
}

// C3 is 60, so a name gives 12 * (octave + 2) plus its semitone: D#3 is 60 + 3 and B-2 is 0 + 11.
// Without an octave, 1 is used, so A is 36 + 9 = 45. An unknown letter counts as -1, which makes
// X3 59. Plain numbers are returned as they are, even -5, and names are not limited to 127: G9
// gives 139. Spaces and trailing text are ignored.
TEST (NoteNumberFromName, Table)
{
    const struct
    {
        const char* text;
        int noteNumber;
    } cases[] = {
        { "C3", 60 },  { "D#3", 63 }, { "Eb3", 63 }, { "eb3", 63 }, { "c#3", 61 },  { "A", 45 },
        { "C-1", 12 }, { "B-2", 11 }, { "X3", 59 },  { "Cb3", 59 }, { "", 36 },     { " Bb 2", 58 },
        { "60", 60 },  { "-5", -5 },  { "0", 0 },    { "G9", 139 }, { "F#4x", 78 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (noteNumberFromName (c.text), c.noteNumber) << '"' << c.text << '"';
}
