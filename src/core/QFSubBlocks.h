#pragma once

#include "core/QFConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/** How a block is cut into sub-blocks: at most QFConstants::maxSubBlockLength samples each, ending
    at every note or controller event, so that modulation and the performance engines act at the
    sample where an event falls. The state and every layer renderer cut the same way. */
namespace QFSubBlocks
{
/** From an event, the first later event that cuts a sub-block: a note-on, note-off or controller
    at a later sample. */
juce::MidiBufferIterator findNextMidiSplitEvent (juce::MidiBufferIterator event, juce::MidiBufferIterator end);

/** The events of midi in [start, start + length), moved to start at 0, appended to subBlock. */
void copySubBlockMidi (const juce::MidiBuffer& midi, int start, int length, juce::MidiBuffer& subBlock);

/** Walks a block of numSamples samples in order: the events that take effect at a position go
    to visitEvent (each once, before the sub-block that starts there), and every sub-block goes to
    visitSubBlock (start, length). */
template <typename EventVisitor, typename SubBlockVisitor>
void forEachSubBlock (const juce::MidiBuffer& midi, int numSamples, EventVisitor&& visitEvent,
                      SubBlockVisitor&& visitSubBlock)
{
    int position = 0;
    auto event = midi.cbegin();
    const auto end = midi.cend();

    while (position < numSamples)
    {
        if (event != end && (*event).samplePosition <= position)
        {
            // The events up to the next cut all take effect here.
            const auto next = findNextMidiSplitEvent (event, end);
            for (; event != next; ++event)
                visitEvent (*event);
            continue;
        }

        const int cut = event != end ? (*event).samplePosition : numSamples;
        const int length = std::min ({ cut - position, QFConstants::maxSubBlockLength, numSamples - position });
        visitSubBlock (position, length);
        position += length;
    }
}

/** The cuts alone, for callers that read the events from the sub-block's own copy. */
template <typename SubBlockVisitor>
void forEachSubBlock (const juce::MidiBuffer& midi, int numSamples, SubBlockVisitor&& visitSubBlock)
{
    forEachSubBlock (
        midi, numSamples, [] (const juce::MidiMessageMetadata&) {}, visitSubBlock);
}
} // namespace QFSubBlocks
