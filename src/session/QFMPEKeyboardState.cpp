/*
 * Passes MIDI both ways between the on-screen keyboard and the audio block. Played keys update the
 * instrument and wait in pendingMidi, which the audio thread swaps out under a lock it only tries.
 * The block's own messages go the other way through a lock-free FIFO, which a timer empties into
 * the instrument on the message thread. While that happens feedingThread is set, so the overrides
 * do not queue those messages again.
 */
#include "session/QFMPEKeyboardState.h"

#include "core/QFConstants.h"

#include "core/qfl/MidiBufferMerge.h"

#include <algorithm>

namespace
{
constexpr int firstMidiChannel = 1;
constexpr int lastMidiChannel = QFConstants::lastMidiChannel;
constexpr int maxSevenBitValue = 127;
constexpr int sevenBitMask = 0x7f;

int clampChannel (int midiChannel) noexcept
{
    return juce::jlimit (firstMidiChannel, lastMidiChannel, midiChannel);
}
} // namespace

QFMPEKeyboardState::QFMPEKeyboardState (juce::MPEZoneLayout layout)
    : juce::MPEInstrument (layout), shownMessages ((size_t) shownMessageCapacity)
{
    pendingMidi.ensureSize (reservedMidiBytes);
    swapBuffer.ensureSize (reservedMidiBytes);
    startTimer (showIntervalMs);
}

QFMPEKeyboardState::~QFMPEKeyboardState()
{
    // The callback uses this class's members, which are destroyed before the timer base, so it has
    // to stop here.
    stopTimer();
}

int QFMPEKeyboardState::toMidiVelocity (juce::MPEValue value) noexcept
{
    // The centre value 8192 of 16383 gives about 63.504 and rounds to 64.
    const auto scaled = juce::roundToInt (value.asUnsignedFloat() * (float) maxSevenBitValue);
    return juce::jlimit (0, maxSevenBitValue, scaled);
}

void QFMPEKeyboardState::noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue velocity)
{
    juce::MPEInstrument::noteOn (midiChannel, midiNoteNumber, velocity);
    if (! isFeedingBlockMidi())
        queue (juce::MidiMessage::noteOn (clampChannel (midiChannel), midiNoteNumber & sevenBitMask,
                                          (juce::uint8) toMidiVelocity (velocity)));
}

void QFMPEKeyboardState::noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue releaseVelocity)
{
    juce::MPEInstrument::noteOff (midiChannel, midiNoteNumber, releaseVelocity);
    if (! isFeedingBlockMidi())
        queue (juce::MidiMessage::noteOff (clampChannel (midiChannel), midiNoteNumber & sevenBitMask,
                                           (juce::uint8) toMidiVelocity (releaseVelocity)));
}

void QFMPEKeyboardState::pitchbend (int midiChannel, juce::MPEValue value)
{
    juce::MPEInstrument::pitchbend (midiChannel, value);
    if (! isFeedingBlockMidi())
        queue (juce::MidiMessage::pitchWheel (clampChannel (midiChannel), value.as14BitInt()));
}

void QFMPEKeyboardState::queue (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> guard (pendingLock);
    pendingMidi.addEvent (message, 0);
}

bool QFMPEKeyboardState::isFeedingBlockMidi() const noexcept
{
    // Comparing thread ids rather than a plain flag keeps a key played from another thread queued
    // during the feeding.
    return feedingThread.load() == juce::Thread::getCurrentThreadId();
}

//==================================================================================================
void QFMPEKeyboardState::processNextMidiBuffer (juce::MidiBuffer& midi)
{
    takePendingMidi();
    // Must come before the merge: the keyboard's own notes are already in the instrument and would
    // otherwise be shown a second time.
    handOnToShow (midi);

    if (swapBuffer.isEmpty())
        return;

    qfl::putInFront (swapBuffer, midi);
    // Left empty, so the next swap gives pendingMidi an empty buffer and a failed try-lock finds
    // nothing to play twice.
    swapBuffer.clear();
}

void QFMPEKeyboardState::takePendingMidi()
{
    // The audio thread does not wait while a key is being queued: the key comes with the next block.
    const std::unique_lock<std::mutex> guard (pendingLock, std::try_to_lock);
    if (guard.owns_lock())
        swapBuffer.swapWith (pendingMidi);
}

void QFMPEKeyboardState::handOnToShow (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        // The slots are fixed at three bytes, so longer messages such as SysEx are not shown; they
        // stay in the block.
        if (metadata.numBytes <= 0 || metadata.numBytes > longestShownMessage)
            continue;

        // The scope publishes the slot when it ends, after the bytes are copied. With the queue
        // full, the rest of the block is not shown.
        const auto scope = shownFifo.write (1);
        if (scope.blockSize1 == 0)
            return;

        auto& slot = shownMessages[(size_t) scope.startIndex1];
        std::copy_n (metadata.data, metadata.numBytes, slot.bytes);
        slot.size = (juce::uint8) metadata.numBytes;
    }
}

void QFMPEKeyboardState::showBlockMessages()
{
    // Set before the events are passed on, because processNextMidiEvent calls back into the
    // noteOn, noteOff and pitchbend overrides.
    feedingThread.store (juce::Thread::getCurrentThreadId());
    const auto scope = shownFifo.read (shownFifo.getNumReady());
    scope.forEach (
        [this] (int index)
        {
            const auto& slot = shownMessages[(size_t) index];
            processNextMidiEvent (juce::MidiMessage (slot.bytes, slot.size));
        });
    feedingThread.store (nullptr);
}
