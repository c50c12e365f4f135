#pragma once

#include "core/QFConstants.h"
#include "core/QFVoiceMode.h"
#include "core/qfl/ListenerList.h"
#include "performance/QFArpPlayback.h"
#include "performance/QFArpSequencerType.h"
#include "performance/QFArpStep.h"
#include "performance/QFArpeggiatorMode.h"
#include "session/QFPlayhead.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>
#include <mutex>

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
    playback (QFArpPlayback, audio thread) reads the settings without the lock, so each is a
    relaxed atomic. */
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

    /** What the arpeggiator needs of the layer that owns it. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual int getIndex() const noexcept = 0;
        /** True while the owner is the layer the editor shows. */
        virtual bool isSelectedLayer() const = 0;
        /** The arpeggiators an edit of this one reaches: those of the linked layers of the owner's
            own state (this one included) while the owner is linked; all null while it is not, or
            while its state is still being built (its edits then stay inside this engine). */
        virtual std::array<QFArpEngine*, QFConstants::numLayers> getLinkedArpEngines() const = 0;
        /** Audio thread: the layer's switch with its modulation, its voice mode and its glide. */
        virtual bool isLayerEnabled() const = 0;
        virtual QFVoiceMode getVoiceMode() const = 0;
        virtual float getGlide() const = 0;
    };

    static constexpr int numSteps = 32;
    static constexpr int numNotes = QFConstants::numMidiNotes;
    static constexpr int outputChannel = 1;
    static constexpr int numMidiChannels = QFConstants::numMidiChannels;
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
    static constexpr int maxPendingNoteOffs = QFArpPlayback::maxPendingNoteOffs;

    /** Old "noteLength" values, in their own order, as note lengths; others become 1/4. */
    static const std::array<QFNoteLength, 15> legacyNoteLengths;
    static constexpr QFNoteLength legacyFallbackNoteLength = QFNoteLength::quarter;

    QFArpEngine (QFPlayhead& playhead, Owner& owner);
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

    //==============================================================================
    // Playback (audio thread, without the lock).

    /** The layer renderer's whole arpeggiator step for one call, after the chord engine: while
        on, consumes the notes of midi and writes its own into it; while off, lets midi through
        and ends whatever it still sounds. */
    void process (juce::MidiBuffer& midi, int numSamples) { playback.process (midi, numSamples); }
    /** The sequencer step sounding now; the arpeggiator page highlights it from its timer. */
    int getPlayingStep() const noexcept { return playback.getPlayingStep(); }
    /** Any thread: the notes the arpeggiator sounds now (the playing-step highlight reads it). */
    int getSoundingCount() const noexcept { return playback.getSoundingCount(); }
    int getHeldCount() const noexcept { return playback.getHeldCount(); }
    QFArpPlayback& getPlayback() noexcept { return playback; }

    Owner& getOwner() const noexcept { return owner; }

    /** A value of a step lane as the playback may use it: a stored number outside the lane's
        range is limited. */
    static int limitedDensity (int density);
    static int limitedOctaveIndex (int index);
    /** A note-length index inside the play head's table. */
    static int limitedNoteLength (int length);

    qfl::ListenerList<Listener> listeners;
    /** Told of every change whichever layer is selected: the page that shows this engine, which
        need not be the selected layer's. */
    qfl::ListenerList<Listener> shownListeners;

private:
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
    bool isSelectedLayer() const;
    /** listeners while this layer is selected; shownListeners always. */
    template <typename Callback>
    void notifyIfSelected (Callback&& callback);
    template <typename Callback>
    void notifyAll (Callback&& callback);
    template <typename Value>
    void setStepField (int step, std::atomic<Value> QFArpStep::*field, Value value, QFArpSequencerType lane,
                       void (Listener::*notification) (int));
    void copyLane (QFArpEngine& target, QFArpSequencerType lane, int firstStep, int endStep) const;
    template <typename Fill>
    void changeLane (QFArpSequencerType lane, Fill&& fill, void (Listener::*notification)());
    void loadSteps (const juce::XmlElement& element);
    static QFNoteLength noteLengthFromXml (const juce::XmlElement& element, QFNoteLength current);

    Owner& owner;

    // Settings.
    std::atomic<bool> active { false };
    std::atomic<int> swing { 0 };
    std::atomic<QFArpeggiatorMode> mode { defaultMode };
    std::atomic<QFNoteLength> noteLength { defaultNoteLength };
    std::atomic<bool> sequencerActive { false };
    std::atomic<int> sequencerLength { defaultSequencerLength };
    std::array<QFArpStep, numSteps> steps;

    QFArpPlayback playback;

    // Message thread.
    juce::Random random;
    mutable std::recursive_mutex lock;

    JUCE_DECLARE_NON_COPYABLE (QFArpEngine)
};
