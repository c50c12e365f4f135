/*
 * Finds the MIDI events that cut a block and copies one sub-block's events.
 */
#include "core/QFSubBlocks.h"

namespace
{
bool isSplitEvent (const juce::MidiMessage& message)
{
    return message.isNoteOnOrOff() || message.isController();
}
} // namespace

namespace QFSubBlocks
{
// The event must not be the end, as it is read at once. From a note at 10, another at 10 is passed
// over and a controller at 20 returned.
juce::MidiBufferIterator findNextMidiSplitEvent (juce::MidiBufferIterator event, juce::MidiBufferIterator end)
{
    const int time = (*event).samplePosition;
    for (++event; event != end; ++event)
    {
        const auto metadata = *event;
        if (metadata.samplePosition > time && isSplitEvent (metadata.getMessage()))
            break;
    }
    return event;
}

void copySubBlockMidi (const juce::MidiBuffer& midi, int start, int length, juce::MidiBuffer& subBlock)
{
    // With start 64, an event at 70 lands at 6.
    subBlock.addEvents (midi, start, length, -start);
}
} // namespace QFSubBlocks
