#pragma once

#include "core/qfl/ListenerList.h"
#include "performance/QFArpSequencerType.h"
#include "performance/QFArpStep.h"
#include "performance/QFArpeggiatorMode.h"
#include "processor/QFPlayhead.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>
#include <mutex>

class QFManager;
class QFLayer;
class QFState;

/** A layer's arpeggiator with its 32-step sequencer.

    While it is on it takes the keys held on the layer (in the order they were pressed, with the
    sustain pedal latching released keys) and plays them one after the other, or all together, at
    a note length taken from the tempo, with an optional swing; the sequencer's lanes give each
    step a velocity, an octave shift, a pan value and a number of repeats. Its notes go out on MIDI
    channel 1 in place of the notes it consumed; every other event passes through.

    The clock runs free in samples from the first held key: the host's transport is not read.

    Settings are changed on the message thread under the engine's recursive lock and reach the
    arpeggiators of the other linked layers of the same state. An engine's lock is released before
    the change goes on to another engine, so no two engines' locks are ever held together. The
    playback reads the settings on the audio thread without the lock, so each is a relaxed atomic. The playback keeps its
    own random generator, so the message thread's randomisers never share one with it. */
class QFArpEngine
{
public:
    /** Most notifications are sent only while this engine's layer is the selected one: the
        arpeggiator page listens to all four layers' engines and shows the selected layer's. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void arpActiveChanged (bool /*active*/) {}
        virtual void arpModeChanged (QFArpeggiatorMode) {}
        virtual void arpSwingChanged (int /*swing*/) {}
        virtual void arpNoteLengthChanged (QFNoteLength) {}
        virtual void arpStepVolumeChanged (int /*step*/) {}
        virtual void arpStepPanChanged (int /*step*/) {}
        virtual void arpStepOctIndexChanged (int /*step*/) {}
        virtual void arpStepDensityChanged (int /*step*/) {}
        virtual void arpVolumeSequenceChanged() {}
        virtual void arpPanSequenceChanged() {}
        virtual void arpOctSequenceChanged() {}
        virtual void arpDensitySequenceChanged() {}
        virtual void arpSequencerActiveChanged (bool) {}
        virtual void arpSequencerLengthChanged (int) {}
    };

    static constexpr int numSteps = 32;
    static constexpr int numNotes = 128;
    static constexpr int outputChannel = 1;
    static constexpr int numMidiChannels = 16;
    static constexpr int defaultSequencerLength = 16;
    static constexpr int minSequencerLength = 1;
    static constexpr QFArpeggiatorMode defaultMode = QFArpeggiatorMode::upDown;
    static constexpr int numModes = 6;
    static constexpr QFNoteLength defaultNoteLength = QFNoteLength::sixteenth;
    /** Swing is divided by this; at this value the first step of a pair takes three quarters. */
    static constexpr int maxSwing = 127;
    static constexpr double swingRange = 0.25;
    static constexpr double evenSplit = 0.5;
    /** Triggers per step, indexed by a step's density. */
    static constexpr std::array<int, 6> ratchetCounts { 1, 2, 3, 4, 6, 8 };
    /** Semitones indexed by a step's octave index + 2; the shift is then limited to +-12. */
    static constexpr std::array<int, 5> octaveShifts { -24, -12, 0, 12, 24 };
    static constexpr int minOctaveIndex = -2;
    static constexpr int maxOctaveIndex = 2;
    static constexpr int maxOctaveShift = 12;
    static constexpr float minStepPan = -50.0f;
    static constexpr float maxStepPan = 50.0f;
    /** Random step values stay below 1. */
    static constexpr float maxRandomValue = 0.9999999f;
    static constexpr int minRandomDensitySteps = 2;
    static constexpr int numRandomDensityStepCounts = 3; // 2, 3 or 4 steps get a density
    /** Outside poly mode a step's notes end this share of a step, plus glide x the next share,
        after the following trigger, so that mono and legato voices can glide between them. */
    static constexpr double minGate = 0.5;
    static constexpr double glideGate = 0.4;
    static constexpr int sustainController = 64;
    /** Note-offs falling past the end of a block wait here for the block they fall in. */
    static constexpr int maxPendingNoteOffs = 1024;
    /** Room for a block's MIDI in the scratch buffer, reserved at construction. */
    static constexpr int scratchMidiBytes = 4096;

    /** Old "noteLength" values, in their own order, as note lengths; others become 1/4. */
    static const std::array<QFNoteLength, 15> legacyNoteLengths;
    static constexpr QFNoteLength legacyFallbackNoteLength = QFNoteLength::quarter;

    QFArpEngine (QFManager& manager, QFLayer& layer);
    ~QFArpEngine();

    //==============================================================================
    // Settings (message thread). With applyToLinkedLayers the value also goes to every linked
    // layer's arpeggiator when this layer is linked.

    /** Switching off also switches the sequencer off; either way the latched keys are dropped. */
    void setActive (bool shouldBeActive, bool applyToLinkedLayers);
    /** Switching on also switches the arpeggiator on. */
    void setSequencerActive (bool shouldBeActive, bool applyToLinkedLayers);
    void setArpeggiatorMode (QFArpeggiatorMode newMode, bool applyToLinkedLayers);
    /** Stored and notified again even when unchanged. */
    void setSwing (int newSwing, bool applyToLinkedLayers);
    /** Stored and notified again even when unchanged. */
    void setArpeggiatorNoteLength (QFNoteLength newLength, bool applyToLinkedLayers);
    void setSequencerLength (int newLength, bool applyToLinkedLayers);

    // Step edits (message thread); each reaches the linked layers' steps without notifying them.
    void setVolumeForStep (int step, float volume);
    void setPanForStep (int step, float pan);
    void setOctIndexForStep (int step, int octaveIndex);
    void setDensityForStep (int step, int density);
    void randomVolumeSequence();
    void randomPanSequence();
    void randomOctSequence();
    /** Two to four steps get a density of 1..5, all others 0. */
    void randomDensitySequence();
    void resetVolumeSequence();
    void resetPanSequence();
    void resetOctSequence();
    void resetDensitySequence();

    /** Copies one lane, for one step or all steps (step -1), to the other linked layers. */
    void copySequencerStepsToLinkedLayers (QFArpSequencerType lane, int step);

    /** Fills an "Arp" element, or a pattern document's root (without the on/off switch). */
    void saveToXml (juce::XmlElement& element, bool asPattern) const;
    /** Reads what saveToXml wrote through the setters, so the values reach the linked layers; a
        null element changes nothing. Values outside the ranges the playback relies on are limited. */
    void loadFromXml (const juce::XmlElement* element, bool asPattern);

    /** Makes both random generators repeatable. Message thread, while nothing plays this engine. */
    void seedRandomGenerators (juce::int64 seed);

    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    bool isSequencerActive() const noexcept { return sequencerActive.load (std::memory_order_relaxed); }
    QFArpeggiatorMode getArpeggiatorMode() const noexcept { return mode.load (std::memory_order_relaxed); }
    int getSwing() const noexcept { return swing.load (std::memory_order_relaxed); }
    QFNoteLength getArpeggiatorNoteLength() const noexcept { return noteLength.load (std::memory_order_relaxed); }
    int getSequencerLength() const noexcept { return sequencerLength.load (std::memory_order_relaxed); }
    float getVolumeForStep (int step) const;
    float getPanForStep (int step) const;
    int getOctIndexForStep (int step) const;
    int getDensityForStep (int step) const;
    /** The sequencer step sounding now; the arpeggiator page highlights it from its timer. */
    int getPlayingStep() const noexcept { return playingStep.load (std::memory_order_relaxed); }

    QFLayer& getLayer() const noexcept { return layer; }

    //==============================================================================
    // Playback (audio thread, without the lock).

    /** The layer renderer's whole arpeggiator step for one call, after the chord engine: while
        on, consumes the notes of midi and writes its own into it; while off, lets midi through
        and ends whatever it still sounds. */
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
    int getHeldCount() const noexcept { return heldCount; }
    /** The pan value of the last step note (0 with the sequencer off). */
    float getCurrentPan() const noexcept { return currentPan; }

    qfl::ListenerList<Listener> listeners;

private:
    struct PendingNoteOff
    {
        int note;
        juce::int64 due; // samples from the start of the next block
    };

    /** A setter's steps: nothing when unchanged (for those that compare), else apply here, then
        to the linked layers when asked. */
    template <typename Value>
    void changeSetting (Value value, bool applyToLinkedLayers, bool unchanged, void (QFArpEngine::*apply) (Value));
    /** Stores under the engine's lock; false when the value was already there. */
    template <typename Value>
    bool storeIfChanged (std::atomic<Value>& field, Value value);
    // One setting applied to one engine, with its side effects and notification.
    void applyActive (bool shouldBeActive);
    void applySequencerActive (bool shouldBeActive);
    void applyMode (QFArpeggiatorMode newMode);
    void applySwing (int newSwing);
    void applyNoteLength (QFNoteLength newLength);
    void applySequencerLength (int newLength);

    /** Calls apply for every arpeggiator an edit of this one reaches: the linked layers of this
        engine's own state while this layer is linked (this one included), else this one alone. */
    template <typename Apply>
    void forEachTarget (Apply&& apply);
    /** The live or preview state that holds this engine's layer; null while its state is still
        being built (its edits then stay inside this engine). */
    QFState* findOwnState() const;
    static QFArpEngine* engineOf (const QFLayer& layer);
    bool isSelectedLayer() const;
    template <typename Callback>
    void notifyIfSelected (Callback&& callback);
    template <typename Value>
    void setStepField (int step, std::atomic<Value> QFArpStep::*field, Value value, QFArpSequencerType lane,
                       void (Listener::*notification) (int));
    void copyLane (QFArpEngine& target, QFArpSequencerType lane, int firstStep, int endStep) const;
    template <typename Fill>
    void changeLane (QFArpSequencerType lane, Fill&& fill, void (Listener::*notification)());
    void loadSteps (const juce::XmlElement& element);
    static QFNoteLength noteLengthFromXml (const juce::XmlElement& element, QFNoteLength current);

    // Playback steps.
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

    QFManager& manager;
    QFLayer& layer;

    // Settings.
    std::atomic<bool> active { false };
    std::atomic<int> swing { 0 };
    std::atomic<QFArpeggiatorMode> mode { defaultMode };
    std::atomic<QFNoteLength> noteLength { defaultNoteLength };
    std::atomic<bool> sequencerActive { false };
    std::atomic<int> sequencerLength { defaultSequencerLength };
    std::array<QFArpStep, numSteps> steps;

    // Playback state (audio thread only, except where noted).
    std::array<int, numNotes> heldNotes {};
    std::array<juce::uint8, numNotes> heldVelocities {};
    int heldCount = 0;
    bool sustainDown = false;
    std::bitset<numNotes> latchedNotes;
    /** Set by setActive on the message thread; the audio thread empties latchedNotes. */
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
    std::array<int, numNotes> noteCounts {};
    float currentPan = 0.0f;
    std::array<PendingNoteOff, maxPendingNoteOffs> pendingNoteOffs {};
    int numPendingNoteOffs = 0;
    int blockLength = 0;
    /** Notes that reached the synthesisers while the arpeggiator was off, by channel and note:
        their note-offs still pass once it is on, so switching it on leaves nothing hanging. */
    std::bitset<numMidiChannels * numNotes> passedNotes;
    juce::MidiBuffer scratchMidi;
    juce::Random playbackRandom;

    // Message thread.
    juce::Random random;
    mutable std::recursive_mutex lock;

    JUCE_DECLARE_NON_COPYABLE (QFArpEngine)
};
