#pragma once

#include "core/QFSerializationMode.h"
#include "core/qfl/ListenerList.h"
#include "core/qfl/MessageThreadDelivery.h"
#include "core/qfl/PackedRecord.h"
#include "parameters/QFModulationSource.h"
#include "session/QFPlayhead.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

class QFPlayhead;

/** The shapes of a modulation engine, stored by number. */
enum class QFModulationShapeTypes : juce::uint8
{
    sine = 0,
    triangle = 1,
    square = 2,
    rampUp = 3,
    rampDown = 4,
    sequence = 5,
};

/** How each cycle of the shape is run through, stored by number: LOOP every cycle forward,
    PING-PONG odd cycles mirrored, REVERSE every cycle mirrored. */
enum class QFModulationMotion : juce::uint8
{
    loop = 0,
    pingPong = 1,
    reverse = 2,
};

/** A low-frequency control source of a state: a periodic shape or a step sequence of up to 32
    values, free-running at a set frequency or locked to the host's tempo and play position (four
    cycles per loop length).

    The state advances it once per render sub-block; its output is taken at the sub-block's first
    sample and held for the rest, which bounds the cost to one shape evaluation per sub-block. The
    output is the source that links with an engine source read. The stand-alone program has no
    host transport: there the engine always runs free and neither takes sync nor a loop length
    from its setters or from documents.

    Its thread model is the XY pad's: one recursive lock orders the writers, which are the setters
    on the message thread and process and retrigger on the audio thread (process holds it for a
    whole sub-block, so a setter never changes what a sub-block sees halfway). Every field is one
    atomic scalar, so the getters and the pages read it without the lock. The stored form takes a
    snapshot under the lock and encodes it, or decodes a document, outside the lock. */
class QFModulationEngine
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void engineShapeTypeChanged (QFModulationEngine&, QFModulationShapeTypes) {}
        virtual void engineSyncActiveChanged (QFModulationEngine&, bool) {}
        virtual void engineLoopLengthRateChanged (QFModulationEngine&, QFLoopLength) {}
        virtual void engineFrequencyChanged (QFModulationEngine&, float) {}
        virtual void engineRetriggerActiveChanged (QFModulationEngine&, bool) {}
        virtual void engineMotionChanged (QFModulationEngine&, QFModulationMotion) {}
        /** A step value, the number of steps or the whole sequence changed. */
        virtual void engineSequenceChanged (QFModulationEngine&) {}
        /** Sent last by loadFromXml. */
        virtual void engineStateLoaded (QFModulationEngine&) {}
        virtual void engineBypassAllActiveChanged (QFModulationEngine&, bool) {}
        virtual void engineInfinityActiveChanged (QFModulationEngine&, bool) {}
        virtual void engineInfinityCounterChanged (QFModulationEngine&, juce::uint8) {}
    };

    static constexpr int maxSequencerSteps = 32;
    static constexpr float defaultFrequency = 1.0f;
    static constexpr QFLoopLength defaultLoopLength = QFLoopLength::fourBars;
    /** Cycles of the shape in one loop length (sync) and before the free phase restarts. */
    static constexpr int cyclesPerLoop = 4;
    static constexpr float resetStepValue = 0.5f;
    /** Random step values stay below 1. */
    static constexpr float maxRandomStepValue = 0.9999999f;
    static constexpr int stateRecordBytes = 13;
    static const std::array<float, maxSequencerSteps> defaultSequence;

    QFModulationEngine (QFPlayhead& playhead, juce::uint8 index);

    // Setters (message thread): each notifies its listeners; those marked "when different" do
    // nothing when the value is unchanged.
    /** When different. */
    void setSelectedShapeType (QFModulationShapeTypes newShape);
    /** When different; refused in the stand-alone program. */
    void setSyncActive (bool shouldSync);
    /** When different; refused in the stand-alone program. Limited to the nine loop lengths. */
    void setLoopLengthRate (QFLoopLength newRate);
    /** When different. */
    void setMotion (QFModulationMotion newMotion);
    /** When different. */
    void setRetriggerActive (bool shouldRetrigger);
    /** When different (a NaN always counts as different); also sets the phase increment. A
        negative or non-finite frequency stops a free engine. */
    void setFrequency (float newFrequency);
    /** Step limited to the steps in use, value to 0..1. */
    void setSequencerStepValue (int step, float value);
    /** Limited to 1..32, so the sequence shape never indexes outside its values. */
    void setSequencerLenghtStepsNumber (juce::uint8 numSteps);
    void setBypassAllActive (bool shouldBypass);
    /** When different; restarts the count of returns to step 0. */
    void setInfinityActive (bool shouldBeActive);
    /** When different; restarts the count of returns to step 0. */
    void setInfinityCounter (juce::uint8 returnsBeforeRandomising);
    /** Every one of the 32 values (also those past the steps in use) becomes a fresh random value. */
    void randomizeSequence();
    /** Every one of the 32 values becomes 0.5. */
    void resetSequence();
    /** Makes the random sequences (randomizeSequence and the infinity mode's) repeatable. */
    void seedRandomGenerator (juce::int64 seed);

    /** The phase increment for the play head's current rate; the state calls it when prepared. */
    void prepare();
    /** Restarts the free phase when retrigger is on (audio thread, on every note-on). */
    void retrigger();
    /** Audio thread, once per render sub-block: advances by the buffer's length. */
    void process (juce::AudioBuffer<float>& subBlock);
    /** The shape's value at a position in cycles, after the motion. */
    float getShapeValue (float position) const;

    /** Fills an "E" element: "state" and "sequence". */
    void saveToXml (juce::XmlElement& e) const;
    /** A null element changes nothing; the mode is not consulted. */
    void loadFromXml (const juce::XmlElement* e, QFSerializationMode mode);

    juce::uint8 getIndex() const noexcept { return index; }
    QFModulationSource& getOutput() noexcept { return output; }

    QFModulationShapeTypes getSelectedShapeType() const;
    bool isSyncActive() const;
    QFLoopLength getLoopLengthRate() const;
    QFModulationMotion getMotion() const;
    bool isRetriggerActive() const;
    float getFrequency() const;
    float getSequencerStepValue (int step) const;
    juce::uint8 getSequencerLenghtStepsNumber() const;
    bool isBypassAllActive() const;
    bool isInfinityActive() const;
    juce::uint8 getInfinityCounter() const;
    float getPhase() const;
    float getPhaseIncrement() const;
    /** The position within the current cycle after the motion, 0..1 (the step editor lights the
        current step from it). */
    float getCyclePosition() const;

    qfl::ListenerList<Listener> listeners;

private:
    float motionAdjusted (float position) const noexcept;
    float syncPosition() const noexcept;
    void advanceOneSample (int sampleIndex, bool freeRunning, float synced);
    void countReturnsToFirstStep();
    void fillSequenceRandomly();
    void updatePhaseIncrement();
    void notifySequenceChanged();
    void loadStateRecord (qfl::PackedRecord record);
    void loadSequence (qfl::PackedRecord values);

    /** What the stored form holds, taken in one piece under the lock. */
    struct Snapshot
    {
        QFModulationShapeTypes shape;
        bool retrigger;
        float frequency;
        QFLoopLength loopLength;
        QFModulationMotion motion;
        bool bypass;
        bool infinity;
        juce::uint8 infinityCounter;
        juce::uint8 steps;
        bool sync;
        std::array<float, maxSequencerSteps> sequence;
    };
    Snapshot takeSnapshot() const;

    QFPlayhead& playhead;
    const juce::uint8 index;
    const bool standalone;
    QFModulationSource output;
    std::atomic<float> phase { 0.0f };
    std::atomic<float> phaseIncrement { 1.0f };
    std::atomic<float> cyclePosition { 0.0f };
    std::atomic<QFModulationShapeTypes> shape { QFModulationShapeTypes::sine };
    std::atomic<bool> syncActive;
    std::atomic<bool> retriggerActive { false };
    std::atomic<float> frequency { defaultFrequency };
    std::atomic<QFLoopLength> loopLengthRate { defaultLoopLength };
    std::atomic<QFModulationMotion> motion { QFModulationMotion::loop };
    std::array<std::atomic<float>, maxSequencerSteps> sequence;
    std::atomic<juce::uint8> sequencerSteps { maxSequencerSteps };
    // Read before the lock: a bypassed engine does not wait for it.
    std::atomic<bool> bypassAllActive { false };
    std::atomic<bool> infinityActive { false };
    std::atomic<juce::uint8> infinityCounter { 1 };
    juce::uint8 infinityCount = 0;
    juce::uint8 currentStep = 0;
    juce::uint8 previousStep = 1;
    /** The random sequences' generator, seeded from the clock at construction. */
    juce::Random random;
    mutable juce::CriticalSection lock;
    /** Carries engineSequenceChanged from the audio thread, where the queued listener call would
        allocate; last, so that it is cancelled before the rest goes. */
    qfl::MessageThreadDelivery sequenceNotice { [this] (const std::atomic<bool>&) { notifySequenceChanged(); } };

    JUCE_DECLARE_NON_COPYABLE (QFModulationEngine)
};
