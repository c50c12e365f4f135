/*
 * Checks the translation between the host's event lists and the processor's MIDI buffers, in both
 * directions. Incoming events are put into a test list, read through readInput for a window of the
 * block, and compared as raw bytes or sample positions. Transport events take another path and end
 * up in the play head passed to the same call. For the outgoing direction, writeOutput sends a
 * MIDI buffer to a test list that can be given a limited capacity.
 */
#include "plugin/ClapTestEvents.h"
#include "plugin/clap/QFClapEventTranslator.h"
#include "plugin/clap/QFClapPlayHead.h"
#include "support/MidiEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using claptest::midiEvent;
using claptest::noteEvent;

namespace
{
constexpr uint32_t blockLength = 512;

// Flattens a buffer into one byte vector per message, in buffer order, so that a whole result can
// be compared with a literal list and gtest can print both sides. Sample positions are dropped;
// the window test checks those.
std::vector<std::vector<int>> bytesOf (const juce::MidiBuffer& midi)
{
    std::vector<std::vector<int>> messages;
    for (const auto metadata : midi)
        messages.emplace_back (metadata.data, metadata.data + metadata.numBytes);
    return messages;
}

// Reads the entire block as a single window, starting at 0 and as long as the block, so no event
// is left out because of its time.
juce::MidiBuffer readWholeBlock (const claptest::InputEventList& input, QFClapPlayHead& playHead)
{
    juce::MidiBuffer midi;
    QFClapEventTranslator::readInput (input.get(), blockLength, 0, blockLength, midi, playHead);
    return midi;
}
} // namespace

// Each case feeds one event through a fresh list and play head. An empty expected list means that
// the event must be dropped without leaving any message.
TEST (ClapEventTranslator, TurnsHostEventsIntoTheProcessorsMidi)
{
    struct Case
    {
        std::string what;
        // Adds the case's event to the list. It is a function because the cases use different
        // event types, and some alter the header first.
        std::function<void (claptest::InputEventList&)> add;
        std::vector<std::vector<int>> expected;
    };

    // A note off with both key and channel set to -1 addresses everything, which in MIDI takes one
    // All Notes Off (controller 123) per channel: 0xb0, 0xb1 and so on to 0xbf. The comparison is
    // ordered, so the channels must come out ascending.
    std::vector<std::vector<int>> allNotesOffEverywhere;
    for (int channel = 0; channel < 16; ++channel)
        allNotesOffEverywhere.push_back ({ 0xb0 | channel, 123, 0 });

    // Velocities from 0 to 1 scale to 0 to 127, so a release of 0.5 gives 63.5 and rounds to 64. A
    // note on at velocity 0 becomes 1 instead, because MIDI reads a note on with velocity 0 as a
    // note off. A choke turns into a note off with velocity 0 whatever velocity it carried. The
    // wildcard -1 is accepted for the key, channel or port of a note off, but a note on needs a
    // real key and channel.
    const Case cases[] = {
        { "note on",
          [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOn, 60, 1.0, 2), 0); },
          { { 0x92, 60, 127 } } },
        { "note on at velocity 0 still sounds",
          [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOn, 60, 0.0), 0); },
          { { 0x90, 60, 1 } } },
        { "note off keeps its release velocity",
          [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOff, 61, 0.5), 0); },
          { { 0x80, 61, 64 } } },
        { "choke",
          [] (auto& in) { in.add (noteEvent (qfclap::eventNoteChoke, 62, 0.9, 15), 0); },
          { { 0x8f, 62, 0 } } },
        { "note off for every key of a channel",
          [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOff, -1, 0.0, 3), 0); },
          { { 0xb3, 123, 0 } } },
        { "note off for every key of every channel",
          [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOff, -1, 0.0, -1), 0); }, allNotesOffEverywhere },
        { "note off on the wildcard port",
          [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOff, 60, 0.0, 0, -1), 0); },
          { { 0x80, 60, 0 } } },
        { "MIDI channel message",
          [] (auto& in) { in.add (midiEvent (0xe1, 0x00, 0x40), 0); },
          { { 0xe1, 0x00, 0x40 } } },
        { "MIDI two-byte message", [] (auto& in) { in.add (midiEvent (0xc0, 5, 0x7f), 0); }, { { 0xc0, 5 } } },
        { "note on another port", [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOn, 60, 1.0, 0, 1), 0); }, {} },
        { "note on without a key", [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOn, -1, 1.0), 0); }, {} },
        { "note on past the last key", [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOn, 128, 1.0), 0); }, {} },
        { "note on without a channel",
          [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOn, 60, 1.0, -1), 0); },
          {} },
        { "note off on channel 16", [] (auto& in) { in.add (noteEvent (qfclap::eventNoteOff, 60, 1.0, 16), 0); }, {} },
        { "MIDI on another port", [] (auto& in) { in.add (midiEvent (0x90, 60, 100, 1), 0); }, {} },
        { "MIDI data bytes without a status", [] (auto& in) { in.add (midiEvent (0x3c, 0x64, 0), 0); }, {} },
        { "start of a SysEx", [] (auto& in) { in.add (midiEvent (0xf0, 0x7e, 0x7f), 0); }, {} },
        { "note expression",
          [] (auto& in)
          {
              auto expression = claptest::withHeader<qfclap::NoteExpressionEvent> (qfclap::eventNoteExpression);
              expression.expressionId = qfclap::expressionTuning;
              expression.key = 60;
              expression.value = 1.0;
              in.add (expression, 0);
          },
          {} },
        { "event of another space",
          [] (auto& in)
          {
              auto note = noteEvent (qfclap::eventNoteOn, 60, 1.0);
              // The type number has a meaning only within its event space. The rest of the event
              // is a valid note on, so only the space can be the reason for dropping it.
              note.header.spaceId = 7;
              in.add (note, 0);
          },
          {} },
        { "event shorter than its type",
          [] (auto& in)
          {
              auto note = noteEvent (qfclap::eventNoteOn, 60, 1.0);
              // The header claims 16 bytes while a note event takes 40. Reading key or velocity
              // would go past the stated size, so the event must be skipped although its type is
              // known.
              note.header.size = sizeof (qfclap::EventHeader);
              in.add (note, 0);
          },
          {} },
    };

    for (const auto& testCase : cases)
    {
        claptest::InputEventList input;
        testCase.add (input);
        QFClapPlayHead playHead;
        EXPECT_EQ (bytesOf (readWholeBlock (input, playHead)), testCase.expected) << testCase.what;
    }
}

// Splits a block of 512 samples into two windows of 256 over the same event list, as when a block
// is processed in pieces. Each event must land in exactly one window, with its time counted from
// that window's start.
TEST (ClapEventTranslator, TakesOnlyTheEventsOfItsWindowAndTimesThemFromItsStart)
{
    claptest::InputEventList input;
    // The times sit on both sides of the boundary at 256, at the block's last sample and beyond
    // its end. Taking the time modulo 128 keeps the key a valid MIDI data byte.
    for (const uint32_t time : { 0u, 255u, 256u, 300u, 511u, 4000u })
        input.add (midiEvent (0x90, (uint8_t) (time % 128), 1), time);

    QFClapPlayHead playHead;
    juce::MidiBuffer first, second;
    QFClapEventTranslator::readInput (input.get(), blockLength, 0, 256, first, playHead);
    // The window starts at 256, so time 256 becomes 0, 300 becomes 44 and 511 becomes 255. Time
    // 4000 is first held to 511 and then also becomes 255.
    QFClapEventTranslator::readInput (input.get(), blockLength, 256, 256, second, playHead);

    std::vector<int> firstTimes, secondTimes;
    for (const auto& event : testsupport::eventsOf (first))
        firstTimes.push_back (event.sample);
    for (const auto& event : testsupport::eventsOf (second))
        secondTimes.push_back (event.sample);
    EXPECT_EQ (firstTimes, (std::vector<int> { 0, 255 }));
    // An event timed past the block counts as its last sample.
    EXPECT_EQ (secondTimes, (std::vector<int> { 0, 44, 255, 255 }));
}

TEST (ClapEventTranslator, TransportEventsReachThePlayHead)
{
    auto transport = claptest::withHeader<qfclap::TransportEvent> (qfclap::eventTransport);
    // The flags state which transport fields are valid, so the tempo counts only because its flag
    // is set.
    transport.flags = qfclap::transportHasTempo | qfclap::transportIsPlaying;
    transport.tempo = 97.0;
    claptest::InputEventList input;
    input.add (transport, 10);

    QFClapPlayHead playHead;
    // The transport event must reach the play head without leaving a message in the MIDI buffer.
    EXPECT_TRUE (readWholeBlock (input, playHead).isEmpty());
    const auto position = playHead.getPosition();
    ASSERT_TRUE (position.hasValue());
    // The fallback of 0 makes a missing tempo fail the comparison instead of reading an empty
    // optional.
    EXPECT_EQ (position->getBpm().orFallback (0.0), 97.0);
    EXPECT_TRUE (position->getIsPlaying());
}

TEST (ClapEventTranslator, SendsTheProcessorsChannelMessagesUntilTheHostsListIsFull)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), 5);
    const juce::uint8 sysex[] = { 0x01, 0x02 };
    // With its start and end bytes this message is four bytes long, while a MIDI event carries
    // three. It sits between the other messages to show that skipping it does not end the
    // translation.
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 2), 6);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 7);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 8);

    claptest::OutputEventList everything;
    // The second argument is added to each message's position: 5, 7 and 8 come out as 105, 107 and
    // 108. It places a window's output within the host's block.
    QFClapEventTranslator::writeOutput (midi, 100, everything.get());
    ASSERT_EQ (everything.midi.size(), 3u) << "SysEx does not fit a MIDI event";
    EXPECT_EQ (everything.midi[0].header.time, 105u);
    EXPECT_EQ (everything.midi[0].header.size, sizeof (qfclap::MidiEvent));
    EXPECT_EQ (everything.midi[0].header.spaceId, qfclap::coreEventSpaceId);
    EXPECT_EQ (everything.midi[0].portIndex, 0);
    // JUCE counts channels from 1 and the status byte from 0, so a note on for channel 2 is 0x91.
    EXPECT_EQ (std::vector<int> (everything.midi[0].data, everything.midi[0].data + 3),
               (std::vector<int> { 0x91, 60, 90 }));
    EXPECT_EQ (everything.midi[1].header.time, 107u);
    EXPECT_EQ (everything.midi[2].header.time, 108u);

    // This list takes one event and refuses further ones. Writing must cope with the refusal and
    // leave just the first message in the list.
    claptest::OutputEventList full (1);
    QFClapEventTranslator::writeOutput (midi, 0, full.get());
    EXPECT_EQ (full.midi.size(), 1u);
}
