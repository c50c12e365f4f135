#include "session/QFMPEKeyboardState.h"

#include "core/QFConstants.h"

#include "core/qfl/MidiBufferMerge.h"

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

QFMPEKeyboardState::QFMPEKeyboardState (juce::MPEZoneLayout layout) : juce::MPEInstrument (layout)
{
    pendingMidi.ensureSize (reservedMidiBytes);
    swapBuffer.ensureSize (reservedMidiBytes);
}

int QFMPEKeyboardState::toMidiVelocity (juce::MPEValue value) noexcept
{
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
    return feedingThread.load() == juce::Thread::getCurrentThreadId();
}

void QFMPEKeyboardState::processNextMidiBuffer (juce::MidiBuffer& midi)
{
    {
        const std::lock_guard<std::mutex> guard (pendingLock);
        swapBuffer.clear();
        swapBuffer.swapWith (pendingMidi);
    }

    // Outside pendingLock: the overrides that this raises must not wait for it.
    feedInstrument (midi);

    if (swapBuffer.isEmpty())
        return;

    qfl::putInFront (swapBuffer, midi);
}

void QFMPEKeyboardState::feedInstrument (const juce::MidiBuffer& midi)
{
    feedingThread.store (juce::Thread::getCurrentThreadId());
    for (const auto metadata : midi)
        processNextMidiEvent (metadata.getMessage());
    feedingThread.store (nullptr);
}
