#pragma once

#include "core/QFConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>

class QFArpEngine;
class QFPlayhead;

/** The audio-thread half of a layer's arpeggiator: the held keys, the step clock, the notes it
    sounds and the note-offs it still owes. It reads its engine's settings (relaxed atomics) and
    never takes a lock or allocates; everything it needs is made at construction. */
class QFArpPlayback
{
public:
    /** Note-offs falling past the end of a block wait here for the block they fall in. */
    static constexpr int maxPendingNoteOffs = 1024;
    /** Room for a block's MIDI in the scratch buffer, reserved at construction. */
    static constexpr int scratchMidiBytes = 4096;

    QFArpPlayback (const QFArpEngine& settings, QFPlayhead& playhead);

    /** The whole arpeggiator step for one call: while on, consumes the notes of midi and writes its
        own into it; while off, lets midi through and ends whatever it still sounds. */
    void process (juce::MidiBuffer& midi, int numSamples);

    /** Updates the held keys and the pedal from one block's MIDI. */
    void processMidiInput (const juce::MidiBuffer& midi);
    /** Advances the step clock over the block and writes the arpeggiator's notes into out. */
    void renderSteps (juce::MidiBuffer& out, int numSamples);
    /** Ends the notes of the last trigger, gate samples after samplePos outside poly mode. */
    void flushNoteOffs (int samplePos, juce::MidiBuffer& out);
    /** Fills the sounding notes of one trigger by mode; returns how many there are. */
    int buildStepNotes();
    void addHeldNote (int note, juce::uint8 velocity);
    void removeHeldNote (int note);

    /** Samples per step, from the play head's note-length table. */
    void setStepSamples (double samples) noexcept;
    /** Ends the run: the next rendered sample starts a new one at step 0. */
    void resetRun() noexcept;

    /** Any thread: the latched keys are dropped at the start of the next block. */
    void requestLatchedNotesClear() noexcept;
    /** Makes the random mode repeatable; while nothing plays. */
    void seedRandomGenerator (juce::int64 seed);

    int getHeldCount() const noexcept { return heldCount; }
    /** Any thread: the sequencer step sounding now. */
    int getPlayingStep() const noexcept { return playingStep.load (std::memory_order_relaxed); }
    /** Any thread: how many notes the last trigger sounds, as of the end of the last block. */
    int getSoundingCount() const noexcept { return soundingCount.load (std::memory_order_relaxed); }
    /** The pan value of the last step note (0 with the sequencer off). */
    float getCurrentPan() const noexcept { return currentPan; }

private:
    static constexpr int numNotes = QFConstants::numMidiNotes;

    struct PendingNoteOff
    {
        int note;
        juce::int64 due; // samples from the start of the next block
    };

    void processBlock (juce::MidiBuffer& midi, int numSamples);
    void advanceClock (int sampleIndex, double split, bool sequencerOn, juce::MidiBuffer& out);
    void trigger (int sampleIndex, juce::MidiBuffer& out);
    void addStepNote (int heldIndex, bool sequencerOn);
    void setSustain (bool down);
    int findHeldNote (int note) const noexcept;
    bool isLayerEnabled() const;
    juce::int64 currentGate() const;
    void scheduleNoteOff (int note, int samplePos, juce::int64 gate, juce::MidiBuffer& out);
    void deliverCarriedNoteOffs (juce::MidiBuffer& out);
    /** Note-offs at samplePos for every note it sounds or still has to end. */
    void releaseAllNotes (int samplePos, juce::MidiBuffer& out);
    bool isSounding() const noexcept { return emittedCount > 0 || numPendingNoteOffs > 0; }
    void removeConsumedNoteEvents (juce::MidiBuffer& midi);
    /** While off: the notes that pass to the synthesisers, and the pedal. */
    void trackPassedNotes (const juce::MidiBuffer& midi);
    void releaseWhileOff (juce::MidiBuffer& midi);
    int playingSequencerLength() const noexcept;

    const QFArpEngine& settings;
    QFPlayhead& playhead;

    std::array<int, numNotes> heldNotes {};
    std::array<juce::uint8, numNotes> heldVelocities {};
    int heldCount = 0;
    bool sustainDown = false;
    std::bitset<numNotes> latchedNotes;
    /** Set by the message thread when the arpeggiator is switched; this thread empties latchedNotes. */
    std::atomic<bool> latchedNotesClearRequested { false };
    double position = 0.0;
    double stepSamples = 1.0;
    int stepIndex = 0;
    int stepCounter = 0;
    std::atomic<int> playingStep { 0 };
    int lastRatchet = 0;
    std::array<int, numNotes> soundingNotes {};
    std::array<juce::uint8, numNotes> soundingVelocities {};
    int emittedCount = 0;
    std::atomic<int> soundingCount { 0 };
    std::array<int, numNotes> noteCounts {};
    float currentPan = 0.0f;
    std::array<PendingNoteOff, maxPendingNoteOffs> pendingNoteOffs {};
    int numPendingNoteOffs = 0;
    int blockLength = 0;
    /** Notes that reached the synthesisers while the arpeggiator was off, by channel and note:
        their note-offs still pass once it is on, so switching it on leaves nothing hanging. */
    std::bitset<QFConstants::numMidiChannels * numNotes> passedNotes;
    juce::MidiBuffer scratchMidi;
    /** The audio thread's own generator: the message thread's randomisers never share one with it. */
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE (QFArpPlayback)
};
