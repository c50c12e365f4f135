/*
 * Checks that an MPE keyboard state puts on-screen key messages into the next audio block exactly
 * once, ahead of the host's events, and shows the host's notes without sending them back. The
 * block tests fill a MIDI buffer, pass it through processNextMidiBuffer or a whole processor block
 * on an audio thread, and then compare the events left in the buffer. The display of host notes
 * follows later on the message thread, so those tests pump messages until the note count matches.
 * An empty second block shows that nothing stayed queued.
 */
#include "core/qfl/RealtimeThread.h"
#include "processor/QFProcessor.h"
#include "session/QFMPEKeyboardState.h"
#include "session/QFMidiManager.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/MidiEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testsupport::eventsOf;
using testsupport::runOnAudioThreadOrAbort;

namespace
{
// Channel 2 is a member channel of the lower zone, so the bend belongs to this one note. 10000
// lies off the 8192 centre, so a lost bend would show.
constexpr int hostChannel = 2;
constexpr int hostNote = 48;
constexpr int hostBend = 10000;

juce::MPEZoneLayout lowerZone()
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (15);
    return layout;
}

juce::MidiBuffer hostNoteAndBend()
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (hostChannel, hostNote, (juce::uint8) 100), 5);
    midi.addEvent (juce::MidiMessage::pitchWheel (hostChannel, hostBend), 9);
    return midi;
}

void expectHostNoteAndBendOnce (const juce::MidiBuffer& midi)
{
    // The size is asserted before the events are indexed. A failed ASSERT leaves only this helper,
    // and the calling test carries on.
    const auto events = eventsOf (midi);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].sample, 5);
    EXPECT_TRUE (events[0].is (juce::MidiMessage::noteOn (hostChannel, hostNote, (juce::uint8) 100)));
    EXPECT_EQ (events[1].sample, 9);
    EXPECT_TRUE (events[1].is (juce::MidiMessage::pitchWheel (hostChannel, hostBend)));
}
} // namespace

TEST (MPEKeyboardState, HostNoteAndBendPassThroughOnceAndAreShownOnTheKeyboard)
{
    QFMPEKeyboardState keyboard (lowerZone());
    auto midi = hostNoteAndBend();

    runOnAudioThreadOrAbort ([&] { keyboard.processNextMidiBuffer (midi); });

    expectHostNoteAndBendOnce (midi);
    // The message thread shows the block's messages.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return keyboard.getNumPlayingNotes() == 1; }));
    // The wait ends on the note count alone, so this also expects the bend to be applied by the
    // time the note is shown.
    EXPECT_EQ (keyboard.getNote (hostChannel, hostNote).pitchbend.as14BitInt(), hostBend);

    // The host's note is not sent again in the next block.
    juce::MidiBuffer next;
    runOnAudioThreadOrAbort ([&] { keyboard.processNextMidiBuffer (next); });
    EXPECT_TRUE (next.isEmpty());
}

TEST (MPEKeyboardState, ProcessorBlockWithHostNoteAndBendReturnsWithEachEventOnce)
{
    QFProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> audio (10, 64);
    auto midi = hostNoteAndBend();

    runOnAudioThreadOrAbort ([&] { processor.processBlock (audio, midi); });

    expectHostNoteAndBendOnce (midi);
    const auto& keyboard = processor.getManager().getMidiManager().mpeKeyboard;
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return keyboard.getNumPlayingNotes() == 1; }));
}

TEST (MPEKeyboardState, OnScreenMessagesArriveOnceFirstAtSampleZeroOfTheNextBlock)
{
    QFMPEKeyboardState keyboard (lowerZone());
    // No block has run yet: the three calls change the keyboard's own notes at once and also queue
    // messages. 8192 becomes MIDI velocity 64 and 16383 becomes 127.
    keyboard.noteOn (3, 64, juce::MPEValue::from14BitInt (8192));
    keyboard.pitchbend (3, juce::MPEValue::from14BitInt (12345));
    keyboard.noteOff (3, 64, juce::MPEValue::from14BitInt (16383));
    EXPECT_EQ (keyboard.getNumPlayingNotes(), 0); // the instrument followed the keys too

    juce::MidiBuffer midi;
    const auto hostAtZero = juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90);
    const auto hostLater = juce::MidiMessage::noteOff (1, 40);
    midi.addEvent (hostAtZero, 0);
    midi.addEvent (hostLater, 7);
    runOnAudioThreadOrAbort ([&] { keyboard.processNextMidiBuffer (midi); });

    const auto events = eventsOf (midi);
    ASSERT_EQ (events.size(), 5u);
    EXPECT_TRUE (events[0].is (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 64)));
    EXPECT_TRUE (events[1].is (juce::MidiMessage::pitchWheel (3, 12345)));
    EXPECT_TRUE (events[2].is (juce::MidiMessage::noteOff (3, 64, (juce::uint8) 127)));
    EXPECT_TRUE (events[3].is (hostAtZero));
    EXPECT_TRUE (events[4].is (hostLater));
    // Indices 0 to 3 are the three on-screen messages and the host's note, all at sample 0, so
    // only their order shows that on-screen messages go first.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (events[i].sample, 0) << i;
    EXPECT_EQ (events[4].sample, 7);

    juce::MidiBuffer next;
    runOnAudioThreadOrAbort ([&] { keyboard.processNextMidiBuffer (next); });
    EXPECT_TRUE (next.isEmpty());
}

TEST (MPEKeyboardState, BlocksThatStartAndEndManyNotesAllocateNothingAndAreShown)
{
    if (! testsupport::AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer's allocator stands in front";

    QFMPEKeyboardState keyboard (lowerZone());
    juce::MidiBuffer starts, ends;
    for (int channel = 2; channel <= 16; ++channel)
    {
        // Each of the 15 member channels gets one note and one bend: channel 2 plays note 42 at
        // sample 2 and bends to 2000 at sample 22. The largest bend, 16000 on channel 16, stays
        // within 14 bits.
        starts.addEvent (juce::MidiMessage::noteOn (channel, 40 + channel, (juce::uint8) 100), channel);
        starts.addEvent (juce::MidiMessage::pitchWheel (channel, 1000 * channel), 20 + channel);
        ends.addEvent (juce::MidiMessage::noteOff (channel, 40 + channel), channel);
    }

    const testsupport::AllocationCounter counter;
    for (int round = 0; round < 4; ++round)
        for (auto* block : { &starts, &ends })
        {
            // Copying and reserving happen before the realtime scope opens, so the test's own
            // allocations stay out of the count. The counter already covers round 0, so there is
            // no warm-up block.
            auto midi = *block;
            midi.ensureSize (4096);
            runOnAudioThreadOrAbort (
                [&]
                {
                    const qfl::RealtimeThread::Scope realtime;
                    keyboard.processNextMidiBuffer (midi);
                });
            const int expectedNotes = block == &starts ? 15 : 0;
            ASSERT_TRUE (
                testsupport::pumpMessagesUntil ([&] { return keyboard.getNumPlayingNotes() == expectedNotes; }))
                << "round " << round;
        }
    EXPECT_EQ (counter.getCount(), 0);
}

TEST (MPEKeyboardState, VelocityConversionTable)
{
    const struct
    {
        int fourteenBit;
        // The rows agree with dividing by 128 and rounding down: 8191 / 128 is 63.99 and gives 63,
        // where rounding to nearest would give 64.
        int midiVelocity;
    } cases[] = { { 0, 0 }, { 8191, 63 }, { 8192, 64 }, { 16383, 127 } };

    for (const auto& c : cases)
        EXPECT_EQ (QFMPEKeyboardState::toMidiVelocity (juce::MPEValue::from14BitInt (c.fourteenBit)), c.midiVelocity)
            << c.fourteenBit;
}

TEST (MPEKeyboardState, OnScreenKeysDuringHostBlocksAreNeitherLostNorDoubled)
{
    QFMPEKeyboardState keyboard (lowerZone());
    constexpr int numKeyPresses = 300;
    constexpr int onScreenChannel = 5;
    constexpr int onScreenNote = 70;
    std::atomic<bool> keysDone { false };
    int onScreenEvents = 0;
    int hostEvents = 0;

    const auto countBlock = [&] (const juce::MidiBuffer& midi)
    {
        // The channel tells the sources apart, 5 for on-screen keys and 1 for the host. Plain ints
        // are enough because only the audio thread counts, and the totals are read after it has
        // finished.
        for (const auto& e : eventsOf (midi))
            (e.message.getChannel() == onScreenChannel ? onScreenEvents : hostEvents)++;
    };

    int blocks = 0;
    runOnAudioThreadOrAbort (
        [&]
        {
            std::thread keys (
                [&]
                {
                    for (int i = 0; i < numKeyPresses; ++i)
                    {
                        keyboard.noteOn (onScreenChannel, onScreenNote, juce::MPEValue::from7BitInt (100));
                        keyboard.noteOff (onScreenChannel, onScreenNote, juce::MPEValue::from7BitInt (0));
                    }
                    keysDone = true;
                });

            // The second condition guarantees one block even when the key thread finishes before
            // the loop is first tested.
            while (! keysDone || blocks == 0)
            {
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + blocks % 10, (juce::uint8) 80), 1);
                midi.addEvent (juce::MidiMessage::noteOff (1, 30 + blocks % 10), 2);
                keyboard.processNextMidiBuffer (midi);
                countBlock (midi);
                ++blocks;
            }
            keys.join();

            // Keys pressed after the loop's last block are still queued, so one more block, run
            // after the join, collects them before the totals are compared.
            juce::MidiBuffer last;
            keyboard.processNextMidiBuffer (last);
            countBlock (last);
        },
        std::chrono::seconds (20));

    EXPECT_EQ (onScreenEvents, 2 * numKeyPresses);
    EXPECT_EQ (hostEvents, 2 * blocks);
}
