#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <vector>

/** The instrument behind the on-screen MPE keyboard.

    Notes and bends played on the keyboard (message thread) update the instrument, so the keyboard
    draws them, and are queued as MIDI that the next audio block receives first, at sample 0. The
    block's own MIDI is shown on the keyboard too, so that externally played notes appear; those
    are not queued again. The audio thread only copies the block's messages into a queue allocated
    up front: the instrument takes them on the message thread, where its note list may grow and
    shrink and its listeners (the keyboard component) may repaint. */
class QFMPEKeyboardState : public juce::MPEInstrument, private juce::Timer
{
public:
    /** Block messages waiting for the message thread; when more come before it runs, the newest
        are not shown (they still play). */
    static constexpr int shownMessageCapacity = 2048;
    /** How often the message thread shows the block messages that came. */
    static constexpr int showIntervalMs = 30;

    explicit QFMPEKeyboardState (juce::MPEZoneLayout layout);
    ~QFMPEKeyboardState() override;

    void noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue releaseVelocity) override;
    void pitchbend (int midiChannel, juce::MPEValue value) override;

    /** Audio thread: hands the block's messages on to be shown on the keyboard and puts the
        keyboard's queued messages in front of the block's events. */
    void processNextMidiBuffer (juce::MidiBuffer& midi);

    /** Message thread: the instrument takes the block messages handed on so far. */
    void showBlockMessages();

    /** A 14-bit expression value as a MIDI velocity (0..127). */
    static int toMidiVelocity (juce::MPEValue value) noexcept;

private:
    /** Room reserved up front so that merging on the audio thread does not allocate. */
    static constexpr int reservedMidiBytes = 4096;
    static constexpr int longestShownMessage = 3;

    struct ShortMessage
    {
        juce::uint8 bytes[longestShownMessage] {};
        juce::uint8 size = 0;
    };

    void timerCallback() override { showBlockMessages(); }
    void queue (const juce::MidiMessage& message);
    bool isFeedingBlockMidi() const noexcept;
    void takePendingMidi();
    void handOnToShow (const juce::MidiBuffer& midi) noexcept;

    juce::MidiBuffer pendingMidi;
    std::mutex pendingLock;
    juce::MidiBuffer swapBuffer;

    juce::AbstractFifo shownFifo { shownMessageCapacity };
    std::vector<ShortMessage> shownMessages;

    // The thread that is passing block MIDI to the instrument right now: the overrides skip the
    // queue for it, so block notes are not echoed.
    std::atomic<juce::Thread::ThreadID> feedingThread { nullptr };
};
