/*
 * Produces a low-frequency control value from a periodic shape or a step sequence and hands it to
 * one output source. A position in cycles drives it: a free engine adds an increment to its phase
 * for every sample, while a synced one takes the position from the play head once per process
 * call. The position passes through the motion and then the shape, and the result goes out at the
 * first sample. One recursive lock spans setters, processing and loading, so a load can call the
 * setters. The increment depends on the play head's sample rate, so prepare has to follow a change
 * of rate.
 */
#include "performance/QFModulationEngine.h"

#include "core/QFProcessIdentity.h"
#include "core/qfl/Base64Block.h"
#include "session/QFPlayhead.h"

#include <cmath>

namespace
{
/** The free phase is reduced by this much whenever it reaches it. */
constexpr float phaseWrapLimit = 6.2831855f;
/** The triangle and the ramps divide by these two one after the other: a scale of about 1.01321,
    so those shapes overshoot 0..1 by about 1.3 per cent at their extremes. */
constexpr float rampDivisorPi = 3.1415927f;
constexpr float rampDivisorTenthPi = 0.31415927f;
constexpr float halfCycle = 0.5f;
constexpr int lastLoopLength = QFPlayhead::numLoopLengths - 1;

float overshootScaled (float value)
{
    return value / rampDivisorPi / rampDivisorTenthPi;
}

/** Step values from documents and setters stay within 0..1; a NaN becomes 0. */
float limitedStepValue (float value)
{
    return std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
}

// The lower bound matters as much as the upper: the step lookups use the count minus one as their
// top index. A stored 0 becomes 1 and a 40 becomes 32.
juce::uint8 limitedStepCount (int numSteps)
{
    return (juce::uint8) juce::jlimit (1, QFModulationEngine::maxSequencerSteps, numSteps);
}
} // namespace

const std::array<float, QFModulationEngine::maxSequencerSteps> QFModulationEngine::defaultSequence {
    0.2f, 0.5f, 0.9f, 0.1f, 0.7f, 0.3f, 0.4f, 0.8f, 0.6f, 0.0f, 0.5f, 0.2f, 0.1f, 0.3f, 0.7f, 0.8f,
    0.4f, 0.9f, 0.6f, 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.0f, 0.1f, 0.2f,
};

// An engine in a host starts synced, a stand-alone one free. The play head is kept by reference
// and must outlive the engine. syncActive is initialised from the parameter-free member
// standalone, which therefore has to stay declared before it.
QFModulationEngine::QFModulationEngine (QFPlayhead& playheadRecord, juce::uint8 engineIndex)
    : playhead (playheadRecord),
      index (engineIndex),
      standalone (QFProcessIdentity::isStandaloneApplication()),
      syncActive (! standalone)
{
    for (size_t step = 0; step < sequence.size(); ++step)
        sequence[step].store (defaultSequence[step]);
    // Right for the play head's rate already, in case the state renders before it is prepared.
    updatePhaseIncrement();
}

//==============================================================================
void QFModulationEngine::setSelectedShapeType (QFModulationShapeTypes newShape)
{
    const juce::ScopedLock sl (lock);
    // An unknown shape number is accepted here and yields a constant 1 in getShapeValue.
    if (shape == newShape)
        return;
    shape = newShape;
    // The callback reads the value when it runs instead of capturing newShape, so a listener
    // reached late still gets the current one.
    listeners.call ([this] (Listener& l) { l.engineShapeTypeChanged (*this, getSelectedShapeType()); });
}

void QFModulationEngine::setSyncActive (bool shouldSync)
{
    const juce::ScopedLock sl (lock);
    if (standalone || syncActive == shouldSync)
        return;
    syncActive = shouldSync;
    listeners.call ([this] (Listener& l) { l.engineSyncActiveChanged (*this, isSyncActive()); });
}

void QFModulationEngine::setLoopLengthRate (QFLoopLength newRate)
{
    // syncPosition indexes the play head's loop lengths with this number unchecked, so the range
    // is enforced here. Comparing after limiting means that an out-of-range request landing on the
    // current length notifies nobody.
    const auto limited = (QFLoopLength) juce::jlimit (0, lastLoopLength, (int) newRate);
    const juce::ScopedLock sl (lock);
    if (standalone || loopLengthRate == limited)
        return;
    loopLengthRate = limited;
    listeners.call ([this] (Listener& l) { l.engineLoopLengthRateChanged (*this, getLoopLengthRate()); });
}

// There is no range check: motionAdjusted runs a cycle forward for a number that is neither
// ping-pong nor reverse.
void QFModulationEngine::setMotion (QFModulationMotion newMotion)
{
    const juce::ScopedLock sl (lock);
    if (motion == newMotion)
        return;
    motion = newMotion;
    listeners.call ([this] (Listener& l) { l.engineMotionChanged (*this, getMotion()); });
}

void QFModulationEngine::setRetriggerActive (bool shouldRetrigger)
{
    const juce::ScopedLock sl (lock);
    if (retriggerActive.load (std::memory_order_relaxed) == shouldRetrigger)
        return;
    retriggerActive.store (shouldRetrigger, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.engineRetriggerActiveChanged (*this, isRetriggerActive()); });
}

void QFModulationEngine::setFrequency (float newFrequency)
{
    const juce::ScopedLock sl (lock);
    if (frequency == newFrequency) // false for a NaN, which therefore always counts as a change
        return;
    // Stored first, since updatePhaseIncrement reads the member. The phase is left alone, so the
    // cycle carries on from where it was at the new speed.
    frequency = newFrequency;
    updatePhaseIncrement();
    listeners.call ([this] (Listener& l) { l.engineFrequencyChanged (*this, getFrequency()); });
}

void QFModulationEngine::setSequencerStepValue (int step, float value)
{
    const juce::ScopedLock sl (lock);
    // With 8 steps in use, step 12 writes step 7 and step -3 writes step 0.
    sequence[(size_t) juce::jlimit (0, (int) sequencerSteps.load() - 1, step)] = limitedStepValue (value);
    notifySequenceChanged();
}

void QFModulationEngine::setSequencerLenghtStepsNumber (juce::uint8 numSteps)
{
    const juce::ScopedLock sl (lock);
    // Values past the new count stay in the array, so going from 16 steps to 8 and back shows them
    // again unless something overwrote them meanwhile.
    sequencerSteps = limitedStepCount (numSteps);
    notifySequenceChanged();
}

void QFModulationEngine::setBypassAllActive (bool shouldBypass)
{
    const juce::ScopedLock sl (lock);
    bypassAllActive.store (shouldBypass, std::memory_order_relaxed);
    listeners.call ([this] (Listener& l) { l.engineBypassAllActiveChanged (*this, isBypassAllActive()); });
}

void QFModulationEngine::setInfinityActive (bool shouldBeActive)
{
    const juce::ScopedLock sl (lock);
    if (infinityActive == shouldBeActive)
        return;
    infinityActive = shouldBeActive;
    infinityCount = 0;
    listeners.call ([this] (Listener& l) { l.engineInfinityActiveChanged (*this, isInfinityActive()); });
}

void QFModulationEngine::setInfinityCounter (juce::uint8 returnsBeforeRandomising)
{
    const juce::ScopedLock sl (lock);
    if (infinityCounter == returnsBeforeRandomising)
        return;
    infinityCounter = returnsBeforeRandomising;
    // countReturnsToFirstStep tests for equality, so a count already past a smaller new limit
    // would miss it until the byte wrapped. With 5 returns counted and a new limit of 3, that
    // would take 254 more.
    infinityCount = 0;
    listeners.call ([this] (Listener& l) { l.engineInfinityCounterChanged (*this, getInfinityCounter()); });
}

void QFModulationEngine::randomizeSequence()
{
    const juce::ScopedLock sl (lock);
    fillSequenceRandomly();
    notifySequenceChanged();
}

void QFModulationEngine::resetSequence()
{
    const juce::ScopedLock sl (lock);
    for (auto& value : sequence)
        value = resetStepValue;
    notifySequenceChanged();
}

void QFModulationEngine::seedRandomGenerator (juce::int64 seed)
{
    // The audio thread draws from the same generator in infinity mode, and juce::Random does no
    // locking of its own.
    const juce::ScopedLock sl (lock);
    random.setSeed (seed);
}

// The caller holds the lock, which guards the generator. Notifying is left to the caller too,
// because the audio thread has to take a different route from the message thread.
void QFModulationEngine::fillSequenceRandomly()
{
    for (auto& value : sequence)
        value = std::min (random.nextFloat(), maxRandomStepValue);
}

void QFModulationEngine::notifySequenceChanged()
{
    listeners.call ([this] (Listener& l) { l.engineSequenceChanged (*this); });
}

//==============================================================================
void QFModulationEngine::updatePhaseIncrement()
{
    // Cycles per sample: 2 Hz at 48000 gives about 0.0000417. A sample rate of 0 gives an infinity
    // or a NaN, which advanceOneSample turns into 0.
    phaseIncrement.store (frequency.load() / (float) playhead.sampleRate);
}

// setFrequency ignores an unchanged value, so it cannot stand in for this call. An increment
// computed for 1 Hz at 44100 would run at about 1.09 Hz at 48000.
void QFModulationEngine::prepare()
{
    const juce::ScopedLock sl (lock);
    updatePhaseIncrement();
}

void QFModulationEngine::retrigger()
{
    if (! retriggerActive.load (std::memory_order_relaxed))
        return;
    const juce::ScopedLock sl (lock);
    // A synced engine does not read the phase, so this shows in its output only after it is
    // switched to run free.
    phase = 0.0f;
}

void QFModulationEngine::process (juce::AudioBuffer<float>& subBlock)
{
    // A bypassed engine stands: its phase keeps still and its output keeps its last value.
    if (bypassAllActive.load (std::memory_order_relaxed))
        return;

    const juce::ScopedLock sl (lock);
    const bool freeRunning = standalone || ! syncActive;
    // Settled once per sub-block: a synced engine holds a single position for all the samples,
    // while a free one moves on at each.
    const float synced = freeRunning ? 0.0f : syncPosition();

    for (int sample = 0; sample < subBlock.getNumSamples(); ++sample)
        advanceOneSample (sample, freeRunning, synced);
}

// Gives the position in cycles from the start of the loop. With a loop of 352800 samples and the
// play head at 110250, that is 4 * 110250 / 352800 = 1.25, a quarter into the second cycle.
float QFModulationEngine::syncPosition() const noexcept
{
    const auto loopSamples = (float) playhead.loopLengths[(size_t) loopLengthRate.load()];
    // The negated comparison catches a NaN length along with zero and negative ones. Without it,
    // fmod by 0 would return a NaN.
    if (! (loopSamples > 0.0f) || ! std::isfinite (loopSamples))
        return 0.0f;

    auto withinLoop = std::fmod ((float) playhead.position, loopSamples);
    // fmod keeps the sign of the position: -88200 in a loop of 352800 stays -88200 and becomes
    // 264600 here, which is cycle position 3.
    if (withinLoop < 0.0f) // a host's pre-roll before the timeline's start
        withinLoop += loopSamples;
    return (float) cyclesPerLoop * withinLoop / loopSamples;
}

// The sample uses the phase as it stood before the increment is added, so the first sample after a
// retrigger sits at exactly 0.
void QFModulationEngine::advanceOneSample (int sampleIndex, bool freeRunning, float synced)
{
    // A negative frequency stops the engine; a NaN or infinite one would poison every reader.
    float increment = phaseIncrement.load();
    if (! (increment >= 0.0f) || ! std::isfinite (increment))
    {
        increment = 0.0f;
        // Stored back so that getPhaseIncrement shows 0 as well. A free engine then stands until
        // setFrequency or prepare computes a usable increment; frequency itself keeps the value it
        // was given.
        phaseIncrement.store (increment);
    }

    float position = synced;
    if (freeRunning)
    {
        position = phase.load();
        float next = position + increment;
        // From a position below 4 this takes an increment above about 2.28 cycles per sample; with
        // smaller ones the restart at 4 comes first. Using fmod instead of one subtraction copes
        // with an increment several times the limit, such as 20.
        if (next >= phaseWrapLimit)
            next = std::fmod (next, phaseWrapLimit);
        phase.store (next);
    }

    // Stored before the count below, which works out the current step from it.
    cyclePosition.store (motionAdjusted (position));

    // getShapeValue applies the motion itself, so it is given the raw position; the adjusted one
    // would be mirrored twice.
    if (sampleIndex == 0)
        output.setValue (getShapeValue (position));

    if (shape.load() == QFModulationShapeTypes::sequence && infinityActive.load())
        countReturnsToFirstStep();

    // Overrides the phase stored above once the position just used has reached 4. Four is an even
    // number of cycles, so ping-pong starts again on a forward one.
    if (freeRunning && position >= (float) cyclesPerLoop)
        phase.store (0.0f);
}

void QFModulationEngine::countReturnsToFirstStep()
{
    // With 8 steps and a cycle position of 0.3 this is step 2. A reversed cycle that starts at
    // exactly 1 gives 8, one past the last step; the number is compared here and not used as an
    // index.
    currentStep = (juce::uint8) (int) ((float) sequencerSteps.load() * cyclePosition.load());
    if (currentStep == previousStep)
        return;

    // Entering step 0 counts, staying there does not. previousStep starts at 1, so beginning on
    // step 0 counts as well: with a limit of 3, the start and two returns bring new values. A
    // limit of 0 is met when the byte wraps, on the 256th entry.
    if (currentStep == 0 && ++infinityCount == infinityCounter.load())
    {
        fillSequenceRandomly();
        sequenceNotice.trigger();
        infinityCount = 0;
    }
    previousStep = currentStep;
}

// At position 1.25 a loop gives 0.25, while ping-pong and reverse give 0.75; at 2.25 ping-pong is
// back to 0.25. A reversed cycle starts at exactly 1, so callers have to cope with 1 itself.
float QFModulationEngine::motionAdjusted (float position) const noexcept
{
    const float fraction = std::fmod (position, 1.0f);
    // Loaded once, so both tests below see the same motion even if another thread changes it in
    // between.
    const auto currentMotion = motion.load();
    const bool mirrored = currentMotion == QFModulationMotion::reverse
                          || (currentMotion == QFModulationMotion::pingPong && std::fmod (position, 2.0f) > 1.0f);
    return mirrored ? 1.0f - fraction : fraction;
}

float QFModulationEngine::getShapeValue (float position) const
{
    const float a = motionAdjusted (position);

    switch (shape.load())
    {
        case QFModulationShapeTypes::sine:
            // Starts at 0.5, peaks at 1 for a = 0.25 and reaches 0 at a = 0.75.
            return (std::sin (juce::MathConstants<float>::twoPi * a) + 1.0f) * 0.5f;
        case QFModulationShapeTypes::triangle:
            // At a = 0.75 the falling half gives 1 - 0.5 = 0.5 before scaling and about 0.50661
            // after it.
            return a <= halfCycle ? overshootScaled (2.0f * a) : overshootScaled (1.0f - 2.0f * (a - halfCycle));
        case QFModulationShapeTypes::square:
            return a < halfCycle ? 0.0f : 1.0f;
        case QFModulationShapeTypes::rampUp:
            return overshootScaled (a);
        case QFModulationShapeTypes::rampDown:
            // Dips slightly below 0 near the end of a cycle, to about -0.013 at a = 1.
            return 1.0f - overshootScaled (a);
        case QFModulationShapeTypes::sequence:
        {
            // One load serves both the index and its limit. With 8 steps, a = 0.3 picks step 2,
            // and a = 1 would pick step 8 but is held at 7.
            const int steps = sequencerSteps.load();
            return sequence[(size_t) juce::jlimit (0, steps - 1, (int) ((float) steps * a))].load();
        }
    }
    return 1.0f; // a shape number no engine knows (only a document can hold one)
}

//==============================================================================
QFModulationEngine::Snapshot QFModulationEngine::takeSnapshot() const
{
    const juce::ScopedLock sl (lock);
    // The initialiser is positional and must follow the member order of Snapshot. Swapping
    // infinityCounter and sequencerSteps, both bytes, would still compile.
    Snapshot snapshot { shape.load(),
                        retriggerActive.load(),
                        frequency.load(),
                        loopLengthRate.load(),
                        motion.load(),
                        bypassAllActive.load(),
                        infinityActive.load(),
                        infinityCounter.load(),
                        sequencerSteps.load(),
                        syncActive.load(),
                        {} };
    for (size_t step = 0; step < sequence.size(); ++step)
        snapshot.sequence[step] = sequence[step].load();
    return snapshot;
}

void QFModulationEngine::saveToXml (juce::XmlElement& e) const
{
    // Encoded outside the lock that the audio thread takes every sub-block.
    const auto snapshot = takeSnapshot();

    // The fields carry no names, so loadStateRecord has to read them in this same order, and a new
    // one belongs at the end, where older records read as 0. Nine one-byte fields and a four-byte
    // float make up the 13 of stateRecordBytes.
    qfl::PackedRecord record;
    record.writeUInt8 ((juce::uint8) snapshot.shape);
    record.writeBool (snapshot.retrigger);
    record.writeFloat32 (snapshot.frequency);
    record.writeUInt8 ((juce::uint8) snapshot.loopLength);
    record.writeUInt8 ((juce::uint8) snapshot.motion);
    record.writeBool (snapshot.bypass);
    record.writeBool (snapshot.infinity);
    record.writeUInt8 (snapshot.infinityCounter);
    record.writeUInt8 (snapshot.steps);
    record.writeBool (snapshot.sync);
    e.setAttribute ("state", record.toText());

    qfl::PackedRecord values;
    // Values past the steps in use are written too, so a shortened sequence can still be
    // lengthened after loading.
    for (const auto value : snapshot.sequence)
        values.writeFloat32 (value);
    e.setAttribute ("sequence", values.toText());
}

void QFModulationEngine::loadFromXml (const juce::XmlElement* e, QFSerializationMode)
{
    if (e == nullptr)
        return;

    // Decoded before the lock; the fields are then applied under it in one go.
    auto record = qfl::decodeBase64Block (e->getStringAttribute ("state"));
    auto values = qfl::decodeBase64Block (e->getStringAttribute ("sequence"));

    const juce::ScopedLock sl (lock);
    // The two blocks are independent: one that cannot be decoded leaves its fields as they were,
    // while the other still applies and engineStateLoaded is still sent.
    if (record)
        loadStateRecord (qfl::PackedRecord (std::move (*record)));
    if (values)
        loadSequence (qfl::PackedRecord (std::move (*values)));
    listeners.call ([this] (Listener& l) { l.engineStateLoaded (*this); });
}

void QFModulationEngine::loadStateRecord (qfl::PackedRecord record)
{
    // Fields past the end of a shorter record read as 0.
    const auto storedShape = (QFModulationShapeTypes) record.readOrZero<juce::uint8>();
    const bool storedRetrigger = record.readOrZero<bool>();
    const float storedFrequency = record.readOrZero<float>();
    const auto storedLoopLength = (QFLoopLength) record.readOrZero<juce::uint8>();
    const auto storedMotion = (QFModulationMotion) record.readOrZero<juce::uint8>();
    const bool storedBypass = record.readOrZero<bool>();
    const bool storedInfinity = record.readOrZero<bool>();
    const auto storedCounter = record.readOrZero<juce::uint8>();
    const auto storedSteps = record.readOrZero<juce::uint8>();
    const bool storedSync = record.readOrZero<bool>();

    // The setters apply each field with its own rule: when different or always, limited, and
    // refused in the stand-alone program where the engine has no host transport to follow.
    setSelectedShapeType (storedShape);
    setRetriggerActive (storedRetrigger);
    // A negative frequency passes, and a missing one reads as 0; either leaves a free engine
    // standing.
    setFrequency (std::isfinite (storedFrequency) ? storedFrequency : defaultFrequency);
    setLoopLengthRate (storedLoopLength);
    setMotion (storedMotion);
    setBypassAllActive (storedBypass);
    setInfinityActive (storedInfinity);
    setInfinityCounter (storedCounter);
    // A missing count reads as 0 and becomes 1 step.
    setSequencerLenghtStepsNumber (storedSteps);
    setSyncActive (storedSync);
}

// Writes the array directly: setSequencerStepValue would redirect steps past the count in use to
// the last one, and would notify for each value.
void QFModulationEngine::loadSequence (qfl::PackedRecord values)
{
    // Values past the end of a shorter block read as 0.
    for (auto& value : sequence)
        value = limitedStepValue (values.readOrZero<float>());
    notifySequenceChanged();
}

//==============================================================================
QFModulationShapeTypes QFModulationEngine::getSelectedShapeType() const
{
    return shape.load();
}

bool QFModulationEngine::isSyncActive() const
{
    return syncActive.load();
}

QFLoopLength QFModulationEngine::getLoopLengthRate() const
{
    return loopLengthRate.load();
}

QFModulationMotion QFModulationEngine::getMotion() const
{
    return motion.load();
}

bool QFModulationEngine::isRetriggerActive() const
{
    return retriggerActive.load (std::memory_order_relaxed);
}

float QFModulationEngine::getFrequency() const
{
    return frequency.load();
}

// Unlike the setter, this reaches past the steps in use; step 40 reads step 31.
float QFModulationEngine::getSequencerStepValue (int step) const
{
    return sequence[(size_t) juce::jlimit (0, maxSequencerSteps - 1, step)].load();
}

juce::uint8 QFModulationEngine::getSequencerLenghtStepsNumber() const
{
    return sequencerSteps.load();
}

bool QFModulationEngine::isBypassAllActive() const
{
    return bypassAllActive.load (std::memory_order_relaxed);
}

bool QFModulationEngine::isInfinityActive() const
{
    return infinityActive.load();
}

juce::uint8 QFModulationEngine::getInfinityCounter() const
{
    return infinityCounter.load();
}

float QFModulationEngine::getPhase() const
{
    return phase.load();
}

// A negative or non-finite increment can show here until the next processed sample sets it to 0.
float QFModulationEngine::getPhaseIncrement() const
{
    return phaseIncrement.load();
}

// Belongs to the last sample processed, so it stands still during bypass.
float QFModulationEngine::getCyclePosition() const
{
    return cyclePosition.load();
}
