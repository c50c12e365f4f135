/*
 * Carries events both ways between a CLAP host's event lists and a JUCE MIDI buffer. On the way
 * in, readInput picks the core events in one window of the block and addEvent routes them by type:
 * notes to addNote, which leaves releases and chokes to addNoteOff, raw MIDI to addMidi, transport
 * to the play head. On the way out, writeOutput wraps short MIDI messages as CLAP events. The
 * methods are static and keep no state between calls, so a block can be read window by window.
 */
#include "plugin/clap/QFClapEventTranslator.h"

#include "plugin/clap/QFClapPlayHead.h"

#include <algorithm>
#include <cmath>

namespace
{
// Accepted as a note's port. As channel or key it is expanded in a note-off, while a note-on
// carrying it is dropped.
constexpr int wildcard = -1;
constexpr int numMidiChannels = 16;
constexpr int allNotesOffController = 123;

/** The event as type T when the header says it is at least that large, else null. */
template <typename T>
const T* eventAs (const qfclap::EventHeader& header)
{
    // The size is the host's word on how many bytes the event has, so a shorter one is not read as
    // T. The cast relies on T beginning with its header.
    return header.size >= sizeof (T) ? reinterpret_cast<const T*> (&header) : nullptr;
}

int toMidiByte (double value)
{
    // 1.0 gives 127, and 0.5 gives 63.5, which rounds to 64. The clamp turns 1.2 (152) into 127.
    return std::clamp ((int) std::lround (value * 127.0), 0, 127);
}

bool isForOurPort (int portIndex)
{
    return portIndex == QFClapEventTranslator::notePortIndex || portIndex == wildcard;
}

// CLAP counts channels from 0 and JUCE from 1, hence the + 1 where a channel goes into a
// MidiMessage.
bool isValidChannel (int channel)
{
    return channel >= 0 && channel < numMidiChannels;
}
bool isValidKey (int key)
{
    return key >= 0 && key <= 127;
}
} // namespace

void QFClapEventTranslator::readInput (const qfclap::InputEvents& input, uint32_t blockLength, uint32_t windowStart,
                                       uint32_t windowLength, juce::MidiBuffer& midi, QFClapPlayHead& playHead)
{
    // An empty block has no last sample: blockLength - 1 would wrap round to the largest uint32_t.
    if (blockLength == 0)
        return;

    const uint32_t count = input.size (&input);
    for (uint32_t index = 0; index < count; ++index)
    {
        const auto* event = input.get (&input, index);
        // Type numbers have the core meaning only inside the core space, so this check comes
        // before addEvent compares them.
        if (event == nullptr || event->spaceId != qfclap::coreEventSpaceId)
            continue;

        // In a block of 512, an event at 600 becomes 511; in the window of 64 that starts at 448
        // it lands at position 63.
        const uint32_t time = std::min (event->time, blockLength - 1);
        // The first test keeps the unsigned difference from wrapping, and comparing the difference
        // avoids a sum of start and length that could overflow.
        if (time >= windowStart && time - windowStart < windowLength)
            addEvent (*event, (int) (time - windowStart), midi, playHead);
    }
}

void QFClapEventTranslator::addEvent (const qfclap::EventHeader& event, int position, juce::MidiBuffer& midi,
                                      QFClapPlayHead& playHead)
{
    switch (event.type)
    {
        case qfclap::eventNoteOn:
        case qfclap::eventNoteOff:
        case qfclap::eventNoteChoke:
            if (const auto* note = eventAs<qfclap::NoteEvent> (event))
                addNote (*note, position, midi);
            break;

        case qfclap::eventMidi:
            if (const auto* message = eventAs<qfclap::MidiEvent> (event))
                addMidi (*message, position, midi);
            break;

        case qfclap::eventTransport:
            if (const auto* transport = eventAs<qfclap::TransportEvent> (event))
                playHead.setTransport (transport);
            break;

        default:
            break;
    }
}

void QFClapEventTranslator::addNote (const qfclap::NoteEvent& note, int position, juce::MidiBuffer& midi)
{
    if (! isForOurPort (note.portIndex))
        return;

    if (note.header.type == qfclap::eventNoteOn)
    {
        // A note-on must name its key and channel; velocity 0 would read as a note-off in MIDI.
        if (isValidKey (note.key) && isValidChannel (note.channel))
            midi.addEvent (juce::MidiMessage::noteOn (note.channel + 1, note.key,
                                                      (juce::uint8) std::max (1, toMidiByte (note.velocity))),
                           position);
        // Rejected note-ons leave here too, so they never reach the note-off below.
        return;
    }

    // A choke stops the note at once; MIDI has only the note-off for one note.
    addNoteOff (note, note.header.type == qfclap::eventNoteChoke ? 0 : toMidiByte (note.velocity), position, midi);
}

void QFClapEventTranslator::addNoteOff (const qfclap::NoteEvent& note, int velocity, int position,
                                        juce::MidiBuffer& midi)
{
    if (note.channel != wildcard && ! isValidChannel (note.channel))
        return;
    if (note.key != wildcard && ! isValidKey (note.key))
        return;

    // A wildcard channel makes the loop run from 0 to 15; channel 3 makes it run once.
    const int firstChannel = note.channel == wildcard ? 0 : note.channel;
    const int lastChannel = note.channel == wildcard ? numMidiChannels - 1 : note.channel;
    for (int channel = firstChannel; channel <= lastChannel; ++channel)
    {
        // Without a key, one all-notes-off controller per channel stands in for 128 note-offs, and
        // the release velocity is dropped.
        if (note.key == wildcard)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel + 1, allNotesOffController, 0), position);
        else
            midi.addEvent (juce::MidiMessage::noteOff (channel + 1, note.key, (juce::uint8) velocity), position);
    }
}

void QFClapEventTranslator::addMidi (const qfclap::MidiEvent& event, int position, juce::MidiBuffer& midi)
{
    const int status = event.data[0];
    // Data bytes without a status (running status) and SysEx, which needs more than three bytes,
    // are not channel messages on their own.
    if (event.portIndex != notePortIndex || status < 0x80 || status == 0xf0 || status == 0xf7)
        return;

    // The length follows from the status, as the data array has room for the longest message: 0x90
    // gives 3, 0xc0 gives 2, and the spare byte stays out of the buffer.
    const int length = juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) status);
    midi.addEvent (event.data, length, position);
}

void QFClapEventTranslator::writeOutput (const juce::MidiBuffer& midi, uint32_t windowStart,
                                         const qfclap::OutputEvents& output)
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 1 || metadata.numBytes > 3 || metadata.data[0] < 0x80 || metadata.data[0] == 0xf0)
            continue;

        // Zeroed first, so a two-byte message leaves 0 in the last data byte.
        qfclap::MidiEvent event {};
        event.header.size = sizeof (event);
        // Buffer positions count from the window, host times from the block: position 10 in a
        // window from 448 goes out as 458. The buffer iterates in time order, so the host gets the
        // events sorted.
        event.header.time = windowStart + (uint32_t) std::max (0, metadata.samplePosition);
        event.header.spaceId = qfclap::coreEventSpaceId;
        event.header.type = qfclap::eventMidi;
        event.portIndex = notePortIndex;
        std::copy (metadata.data, metadata.data + metadata.numBytes, event.data);

        if (! output.tryPush (&output, &event.header))
            return;
    }
}
