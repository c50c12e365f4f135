#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>

/** The instrument behind the on-screen MPE keyboard.

    Notes and bends played on the keyboard (message thread) update the instrument, so the keyboard
    draws them, and are queued as MIDI that the next audio block receives first, at sample 0. The
    block's own MIDI is fed to the instrument so that the keyboard shows externally played notes;
    those are not queued again.
*/
class QFMPEKeyboardState : public juce::MPEInstrument
{
public:
    explicit QFMPEKeyboardState (juce::MPEZoneLayout layout);

    void noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue releaseVelocity) override;
    void pitchbend (int midiChannel, juce::MPEValue value) override;

    /** Audio thread: shows the block's notes on the keyboard and puts the keyboard's queued
        messages in front of the block's events. */
    void processNextMidiBuffer (juce::MidiBuffer& midi);

    /** A 14-bit expression value as a MIDI velocity (0..127). */
    static int toMidiVelocity (juce::MPEValue value) noexcept;

private:
    /** Room reserved up front so that merging on the audio thread does not allocate. */
    static constexpr int reservedMidiBytes = 4096;

    void queue (const juce::MidiMessage& message);
    bool isFeedingBlockMidi() const noexcept;
    void feedInstrument (const juce::MidiBuffer& midi);

    juce::MidiBuffer pendingMidi;
    std::mutex pendingLock;
    juce::MidiBuffer swapBuffer;

    // The thread that is passing block MIDI to the instrument right now: the overrides skip the
    // queue for it, so block notes are neither echoed nor made to take pendingLock again.
    std::atomic<juce::Thread::ThreadID> feedingThread { nullptr };
};
