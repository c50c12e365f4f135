#include "performance/QFArpEngine.h"

#include "editor/QFEditorState.h"
#include "processor/QFLayer.h"
#include "processor/QFManager.h"
#include "processor/QFModel.h"
#include "processor/QFState.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int lastNote = QFArpEngine::numNotes - 1;
constexpr int maxVelocity = 127;
constexpr juce::uint8 noteOffStatus = 0x80;
constexpr juce::uint8 noteOnStatus = 0x90;
constexpr juce::uint8 controllerStatus = 0xB0;
constexpr juce::uint8 dataMask = 0x7F;
/** Keeps a play head without a usable tempo from stalling or overflowing the step clock. */
constexpr double maxStepSamples = 1.0e12;

bool isNoteOn (const juce::uint8* data, int size)
{
    return size >= 3 && (data[0] & 0xF0) == noteOnStatus && data[2] > 0;
}

bool isNoteOff (const juce::uint8* data, int size)
{
    const auto status = data[0] & 0xF0;
    return size >= 3 && (status == noteOffStatus || (status == noteOnStatus && data[2] == 0));
}

bool isNoteEvent (const juce::uint8* data, int size)
{
    return size >= 1 && ((data[0] & 0xF0) == noteOffStatus || (data[0] & 0xF0) == noteOnStatus);
}

bool isSustainPedal (const juce::uint8* data, int size)
{
    return size >= 3 && (data[0] & 0xF0) == controllerStatus && data[1] == QFArpEngine::sustainController;
}

bool isPedalDown (const juce::uint8* data)
{
    return data[2] >= QFArpEngine::sustainController;
}

int noteOf (const juce::uint8* data)
{
    return data[1] & dataMask;
}

int passedIndex (const juce::uint8* data)
{
    return (data[0] & 0x0F) * QFArpEngine::numNotes + noteOf (data);
}

juce::MidiMessage arpNoteOff (int note)
{
    return juce::MidiMessage::noteOff (QFArpEngine::outputChannel, note, (juce::uint8) 0);
}

/** Documents may hold anything: a number outside 0..1 or not a number reads as the default. */
float limitedVolume (double volume)
{
    return std::isfinite (volume) ? (float) juce::jlimit (0.0, 1.0, volume) : QFArpStep::defaultVolume;
}

float limitedPan (double pan)
{
    return std::isfinite (pan)
               ? (float) juce::jlimit ((double) QFArpEngine::minStepPan, (double) QFArpEngine::maxStepPan, pan)
               : QFArpStep::defaultPan;
}

int limitedDensity (int density)
{
    return juce::jlimit (0, (int) QFArpEngine::ratchetCounts.size() - 1, density);
}

int limitedOctaveIndex (int index)
{
    return juce::jlimit (QFArpEngine::minOctaveIndex, QFArpEngine::maxOctaveIndex, index);
}

int semitonesOf (int octaveIndex)
{
    const auto shift =
        QFArpEngine::octaveShifts[(size_t) (limitedOctaveIndex (octaveIndex) - QFArpEngine::minOctaveIndex)];
    return juce::jlimit (-QFArpEngine::maxOctaveShift, QFArpEngine::maxOctaveShift, shift);
}

int limitedNoteLength (int length)
{
    return juce::jlimit (0, QFPlayhead::numNoteLengths - 1, length);
}

} // namespace

const std::array<QFNoteLength, 15> QFArpEngine::legacyNoteLengths {
    QFNoteLength::whole,         QFNoteLength::wholeDotted,         QFNoteLength::half,
    QFNoteLength::halfDotted,    QFNoteLength::halfTriplet,         QFNoteLength::quarter,
    QFNoteLength::quarterDotted, QFNoteLength::quarterTriplet,      QFNoteLength::eighth,
    QFNoteLength::eighthTriplet, QFNoteLength::sixteenth,           QFNoteLength::sixteenthTriplet,
    QFNoteLength::thirtySecond,  QFNoteLength::thirtySecondTriplet, QFNoteLength::sixtyFourth,
};

QFArpEngine::QFArpEngine (QFManager& owner, QFLayer& ownerLayer) : manager (owner), layer (ownerLayer)
{
    random.setSeedRandomly();
    playbackRandom.setSeedRandomly();
    scratchMidi.ensureSize (scratchMidiBytes);
}

QFArpEngine::~QFArpEngine() = default;

//==============================================================================
// Linked layers and notifications

QFArpEngine* QFArpEngine::engineOf (const QFLayer& target)
{
    return &const_cast<QFLayer&> (target).getArpEngine();
}

QFState* QFArpEngine::findOwnState() const
{
    auto& model = manager.getModel();
    for (auto* state : { &model.getLiveState(), model.getPreviewState() })
        if (state != nullptr && &state->getLayer (layer.getIndex()) == &layer)
            return state;
    return nullptr;
}

template <typename Apply>
void QFArpEngine::forEachTarget (Apply&& apply)
{
    auto* state = findOwnState();
    if (state == nullptr || ! layer.linked.getStoredTyped())
    {
        apply (*this);
        return;
    }

    for (int index = 0; index < QFState::numLayers; ++index)
    {
        const auto& sibling = state->getLayer (index);
        if (! sibling.linked.getStoredTyped())
            continue;
        if (auto* engine = engineOf (sibling))
            apply (*engine);
    }
}

bool QFArpEngine::isSelectedLayer() const
{
    return manager.getEditorState().selectedLayer.load (relaxed) == layer.getIndex();
}

template <typename Callback>
void QFArpEngine::notifyIfSelected (Callback&& callback)
{
    if (isSelectedLayer())
        listeners.call (std::forward<Callback> (callback));
}

//==============================================================================
// Settings

template <typename Value>
void QFArpEngine::changeSetting (Value value, bool applyToLinkedLayers, bool unchanged,
                                 void (QFArpEngine::*apply) (Value))
{
    if (unchanged)
        return;

    (this->*apply) (value);
    if (applyToLinkedLayers)
        forEachTarget ([value, apply] (QFArpEngine& target) { (target.*apply) (value); });
}

template <typename Value>
bool QFArpEngine::storeIfChanged (std::atomic<Value>& field, Value value)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (field.load (relaxed) == value)
        return false;
    field.store (value, relaxed);
    return true;
}

void QFArpEngine::setActive (bool shouldBeActive, bool applyToLinkedLayers)
{
    changeSetting (shouldBeActive, applyToLinkedLayers, isActive() == shouldBeActive, &QFArpEngine::applyActive);
}

void QFArpEngine::applyActive (bool shouldBeActive)
{
    if (! storeIfChanged (active, shouldBeActive))
        return;

    latchedNotesClearRequested.store (true);
    if (! shouldBeActive)
        setSequencerActive (false, true);
    listeners.call ([this] (Listener& l) { l.arpActiveChanged (isActive()); });
}

void QFArpEngine::setSequencerActive (bool shouldBeActive, bool applyToLinkedLayers)
{
    changeSetting (shouldBeActive, applyToLinkedLayers, isSequencerActive() == shouldBeActive,
                   &QFArpEngine::applySequencerActive);
}

void QFArpEngine::applySequencerActive (bool shouldBeActive)
{
    if (! storeIfChanged (sequencerActive, shouldBeActive))
        return;

    if (shouldBeActive)
        setActive (true, true);
    notifyIfSelected ([this] (Listener& l) { l.arpSequencerActiveChanged (isSequencerActive()); });
}

void QFArpEngine::setArpeggiatorMode (QFArpeggiatorMode newMode, bool applyToLinkedLayers)
{
    changeSetting (newMode, applyToLinkedLayers, getArpeggiatorMode() == newMode, &QFArpEngine::applyMode);
}

void QFArpEngine::applyMode (QFArpeggiatorMode newMode)
{
    if (storeIfChanged (mode, newMode))
        notifyIfSelected ([this] (Listener& l) { l.arpModeChanged (getArpeggiatorMode()); });
}

void QFArpEngine::setSwing (int newSwing, bool applyToLinkedLayers)
{
    changeSetting (newSwing, applyToLinkedLayers, false, &QFArpEngine::applySwing);
}

void QFArpEngine::applySwing (int newSwing)
{
    storeIfChanged (swing, newSwing); // stored and notified again when unchanged
    notifyIfSelected ([this] (Listener& l) { l.arpSwingChanged (getSwing()); });
}

void QFArpEngine::setArpeggiatorNoteLength (QFNoteLength newLength, bool applyToLinkedLayers)
{
    changeSetting (newLength, applyToLinkedLayers, false, &QFArpEngine::applyNoteLength);
}

void QFArpEngine::applyNoteLength (QFNoteLength newLength)
{
    storeIfChanged (noteLength, newLength); // stored and notified again when unchanged
    notifyIfSelected ([this] (Listener& l) { l.arpNoteLengthChanged (getArpeggiatorNoteLength()); });
}

void QFArpEngine::setSequencerLength (int newLength, bool applyToLinkedLayers)
{
    changeSetting (newLength, applyToLinkedLayers, getSequencerLength() == newLength,
                   &QFArpEngine::applySequencerLength);
}

void QFArpEngine::applySequencerLength (int newLength)
{
    if (storeIfChanged (sequencerLength, newLength))
        notifyIfSelected ([this] (Listener& l) { l.arpSequencerLengthChanged (getSequencerLength()); });
}

//==============================================================================
// Steps

float QFArpEngine::getVolumeForStep (int step) const
{
    return juce::isPositiveAndBelow (step, numSteps) ? steps[(size_t) step].volume.load (relaxed) : 0.0f;
}

float QFArpEngine::getPanForStep (int step) const
{
    return juce::isPositiveAndBelow (step, numSteps) ? steps[(size_t) step].pan.load (relaxed) : 0.0f;
}

int QFArpEngine::getOctIndexForStep (int step) const
{
    return juce::isPositiveAndBelow (step, numSteps) ? steps[(size_t) step].octaveIndex.load (relaxed) : 0;
}

int QFArpEngine::getDensityForStep (int step) const
{
    return juce::isPositiveAndBelow (step, numSteps) ? steps[(size_t) step].density.load (relaxed) : 0;
}

template <typename Value>
void QFArpEngine::setStepField (int step, std::atomic<Value> QFArpStep::*field, Value value, QFArpSequencerType lane,
                                void (Listener::*notification) (int))
{
    if (! juce::isPositiveAndBelow (step, numSteps))
        return;

    if (! storeIfChanged (steps[(size_t) step].*field, value))
        return;

    copySequencerStepsToLinkedLayers (lane, step);
    if (isSelectedLayer())
        listeners.call (notification, step);
}

void QFArpEngine::setVolumeForStep (int step, float volume)
{
    setStepField (step, &QFArpStep::volume, volume, QFArpSequencerType::volume, &Listener::arpStepVolumeChanged);
}

void QFArpEngine::setPanForStep (int step, float pan)
{
    setStepField (step, &QFArpStep::pan, pan, QFArpSequencerType::pan, &Listener::arpStepPanChanged);
}

void QFArpEngine::setOctIndexForStep (int step, int octaveIndex)
{
    setStepField (step, &QFArpStep::octaveIndex, octaveIndex, QFArpSequencerType::octave,
                  &Listener::arpStepOctIndexChanged);
}

void QFArpEngine::setDensityForStep (int step, int density)
{
    setStepField (step, &QFArpStep::density, density, QFArpSequencerType::density, &Listener::arpStepDensityChanged);
}

template <typename Fill>
void QFArpEngine::changeLane (QFArpSequencerType lane, Fill&& fill, void (Listener::*notification)())
{
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        for (auto& step : steps)
            fill (step);
    }
    copySequencerStepsToLinkedLayers (lane, -1);
    listeners.call (notification);
}

void QFArpEngine::randomVolumeSequence()
{
    changeLane (
        QFArpSequencerType::volume,
        [this] (QFArpStep& s) { s.volume.store (std::min (maxRandomValue, random.nextFloat()), relaxed); },
        &Listener::arpVolumeSequenceChanged);
}

void QFArpEngine::randomPanSequence()
{
    const float width = maxStepPan - minStepPan;
    changeLane (
        QFArpSequencerType::pan,
        [this, width] (QFArpStep& s)
        { s.pan.store (std::min (maxRandomValue, random.nextFloat()) * width + minStepPan, relaxed); },
        &Listener::arpPanSequenceChanged);
}

void QFArpEngine::randomOctSequence()
{
    const int numIndices = maxOctaveIndex - minOctaveIndex + 1;
    changeLane (
        QFArpSequencerType::octave,
        [this, numIndices] (QFArpStep& s)
        { s.octaveIndex.store (random.nextInt (numIndices) + minOctaveIndex, relaxed); },
        &Listener::arpOctSequenceChanged);
}

void QFArpEngine::randomDensitySequence()
{
    std::bitset<numSteps> chosen;
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        const auto count = (size_t) (random.nextInt (numRandomDensityStepCounts) + minRandomDensitySteps);
        while (chosen.count() < count)
            chosen.set ((size_t) random.nextInt (numSteps));
    }

    const int maxDensity = (int) ratchetCounts.size() - 1;
    size_t index = 0;
    changeLane (
        QFArpSequencerType::density,
        [&] (QFArpStep& s) { s.density.store (chosen[index++] ? random.nextInt (maxDensity) + 1 : 0, relaxed); },
        &Listener::arpDensitySequenceChanged);
}

void QFArpEngine::resetVolumeSequence()
{
    changeLane (
        QFArpSequencerType::volume, [] (QFArpStep& s) { s.volume.store (QFArpStep::defaultVolume, relaxed); },
        &Listener::arpVolumeSequenceChanged);
}

void QFArpEngine::resetPanSequence()
{
    changeLane (
        QFArpSequencerType::pan, [] (QFArpStep& s) { s.pan.store (QFArpStep::defaultPan, relaxed); },
        &Listener::arpPanSequenceChanged);
}

void QFArpEngine::resetOctSequence()
{
    changeLane (
        QFArpSequencerType::octave, [] (QFArpStep& s) { s.octaveIndex.store (0, relaxed); },
        &Listener::arpOctSequenceChanged);
}

void QFArpEngine::resetDensitySequence()
{
    changeLane (
        QFArpSequencerType::density, [] (QFArpStep& s) { s.density.store (0, relaxed); },
        &Listener::arpDensitySequenceChanged);
}

void QFArpEngine::copySequencerStepsToLinkedLayers (QFArpSequencerType lane, int step)
{
    const bool allSteps = step == -1;
    if (! allSteps && ! juce::isPositiveAndBelow (step, numSteps))
        return;

    const int firstStep = allSteps ? 0 : step;
    const int endStep = allSteps ? numSteps : step + 1;

    forEachTarget (
        [&] (QFArpEngine& target)
        {
            if (target.layer.getIndex() == layer.getIndex())
                return;
            const std::lock_guard<std::recursive_mutex> targetGuard (target.lock);
            copyLane (target, lane, firstStep, endStep);
        });
}

void QFArpEngine::copyLane (QFArpEngine& target, QFArpSequencerType lane, int firstStep, int endStep) const
{
    for (int index = firstStep; index < endStep; ++index)
    {
        const auto& from = steps[(size_t) index];
        auto& to = target.steps[(size_t) index];
        switch (lane)
        {
            case QFArpSequencerType::volume:
                to.volume.store (from.volume.load (relaxed), relaxed);
                break;
            case QFArpSequencerType::octave:
                to.octaveIndex.store (from.octaveIndex.load (relaxed), relaxed);
                break;
            case QFArpSequencerType::pan:
                to.pan.store (from.pan.load (relaxed), relaxed);
                break;
            case QFArpSequencerType::density:
                to.density.store (from.density.load (relaxed), relaxed);
                break;
        }
    }
}

void QFArpEngine::seedRandomGenerators (juce::int64 seed)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    random.setSeed (seed);
    playbackRandom.setSeed (seed);
}

//==============================================================================
// Stored form

void QFArpEngine::saveToXml (juce::XmlElement& element, bool asPattern) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (! asPattern)
        element.setAttribute ("active", isActive() ? 1 : 0);
    element.setAttribute ("sequencerActive", isSequencerActive() ? 1 : 0);
    element.setAttribute ("sequencerLength", getSequencerLength());
    element.setAttribute ("swing", getSwing());
    element.setAttribute ("mode", (int) getArpeggiatorMode());
    element.setAttribute ("stepLength", (int) getArpeggiatorNoteLength());

    element.createNewChildElement ("sequencerSteps");
    for (int index = 0; index < numSteps; ++index)
    {
        const auto& step = steps[(size_t) index];
        auto* child = element.createNewChildElement ("step" + juce::String (index));
        child->setAttribute ("volume", (double) step.volume.load (relaxed));
        child->setAttribute ("pan", (double) step.pan.load (relaxed));
        child->setAttribute ("octaveIndex", step.octaveIndex.load (relaxed));
        child->setAttribute ("density", step.density.load (relaxed));
    }
}

QFNoteLength QFArpEngine::noteLengthFromXml (const juce::XmlElement& element, QFNoteLength current)
{
    if (element.hasAttribute ("noteLength"))
    {
        const int legacy = element.getIntAttribute ("noteLength");
        return juce::isPositiveAndBelow (legacy, (int) legacyNoteLengths.size()) ? legacyNoteLengths[(size_t) legacy]
                                                                                 : legacyFallbackNoteLength;
    }
    return (QFNoteLength) limitedNoteLength (element.getIntAttribute ("stepLength", (int) current));
}

void QFArpEngine::loadFromXml (const juce::XmlElement* element, bool asPattern)
{
    if (element == nullptr)
        return;

    if (! asPattern)
        setActive (element->getBoolAttribute ("active", isActive()), true);
    setSequencerActive (element->getBoolAttribute ("sequencerActive", false), true);
    // A length of 0 would leave the playback dividing by zero.
    setSequencerLength (juce::jlimit (minSequencerLength, numSteps,
                                      element->getIntAttribute ("sequencerLength", defaultSequencerLength)),
                        true);
    setSwing (juce::jlimit (0, maxSwing, element->getIntAttribute ("swing", 0)), true);
    setArpeggiatorMode ((QFArpeggiatorMode) juce::jlimit (0, numModes - 1,
                                                          element->getIntAttribute ("mode",
                                                                                    (int) getArpeggiatorMode())),
                        true);
    setArpeggiatorNoteLength (noteLengthFromXml (*element, getArpeggiatorNoteLength()), true);

    if (element->getChildByName ("sequencerSteps") != nullptr)
    {
        loadSteps (*element);
        return;
    }

    resetVolumeSequence();
    resetOctSequence();
    resetDensitySequence();
    resetPanSequence();
}

void QFArpEngine::loadSteps (const juce::XmlElement& element)
{
    // The steps sit beside the "sequencerSteps" marker, not inside it.
    for (int index = 0; index < numSteps; ++index)
    {
        const auto* child = element.getChildByName ("step" + juce::String (index));
        if (child == nullptr)
            continue;

        auto& step = steps[(size_t) index];
        step.volume.store (limitedVolume (child->getDoubleAttribute ("volume", QFArpStep::defaultVolume)), relaxed);
        step.pan.store (limitedPan (child->getDoubleAttribute ("pan", QFArpStep::defaultPan)), relaxed);
        step.octaveIndex.store (limitedOctaveIndex (child->getIntAttribute ("octaveIndex", 0)), relaxed);
        step.density.store (limitedDensity (child->getIntAttribute ("density", 0)), relaxed);
    }

    for (const auto lane : { QFArpSequencerType::volume, QFArpSequencerType::density, QFArpSequencerType::octave,
                             QFArpSequencerType::pan })
        copySequencerStepsToLinkedLayers (lane, -1);

    listeners.call (&Listener::arpVolumeSequenceChanged);
    listeners.call (&Listener::arpPanSequenceChanged);
    listeners.call (&Listener::arpOctSequenceChanged);
    listeners.call (&Listener::arpDensitySequenceChanged);
}

//==============================================================================
// Playback

void QFArpEngine::process (juce::MidiBuffer& midi, int numSamples)
{
    blockLength = numSamples;
    if (latchedNotesClearRequested.exchange (false))
        latchedNotes.reset();

    if (! isActive())
    {
        trackPassedNotes (midi);
        if (isSounding())
            releaseWhileOff (midi);
        return;
    }

    processMidiInput (midi);
    removeConsumedNoteEvents (midi);
    deliverCarriedNoteOffs (midi);
    setStepSamples (manager.getPlayhead().noteLengths[(size_t) limitedNoteLength ((int) getArpeggiatorNoteLength())]);

    if (heldCount > 0 && isLayerEnabled())
    {
        renderSteps (midi, numSamples);
        return;
    }

    resetRun();
    if (isLayerEnabled())
        flushNoteOffs (0, midi);
    else
        releaseAllNotes (0, midi); // a switched-off layer stops being rendered once its ramp ends
}

void QFArpEngine::processMidiInput (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;
        if (isNoteOn (data, size))
            addHeldNote (noteOf (data), data[2]);
        else if (isNoteOff (data, size))
            removeHeldNote (noteOf (data));
        else if (isSustainPedal (data, size))
            setSustain (isPedalDown (data));
    }
}

void QFArpEngine::setSustain (bool down)
{
    sustainDown = down;
    if (down)
        return;

    // The pedal is up now, so these releases really remove the keys.
    for (int note = 0; note < numNotes; ++note)
        if (latchedNotes[(size_t) note])
            removeHeldNote (note);
    latchedNotes.reset();
}

void QFArpEngine::addHeldNote (int note, juce::uint8 velocity)
{
    note = juce::jlimit (0, lastNote, note);
    if (findHeldNote (note) < 0)
    {
        heldNotes[(size_t) heldCount] = note;
        heldVelocities[(size_t) heldCount] = velocity;
        ++heldCount;
    }

    // A key pressed again is held by the hand now, so lifting the pedal must not drop it.
    latchedNotes.reset ((size_t) note);
    stepCounter = 0;
    playingStep.store (0, relaxed);
    lastRatchet = 0;
}

void QFArpEngine::removeHeldNote (int note)
{
    note = juce::jlimit (0, lastNote, note);
    if (sustainDown)
    {
        latchedNotes.set ((size_t) note);
        return;
    }

    const int index = findHeldNote (note);
    if (index < 0)
        return;

    // Later keys move up one place, keeping the order in which they were pressed.
    for (int later = index + 1; later < heldCount; ++later)
    {
        heldNotes[(size_t) later - 1] = heldNotes[(size_t) later];
        heldVelocities[(size_t) later - 1] = heldVelocities[(size_t) later];
    }
    --heldCount;
}

int QFArpEngine::findHeldNote (int note) const noexcept
{
    for (int index = 0; index < heldCount; ++index)
        if (heldNotes[(size_t) index] == note)
            return index;
    return -1;
}

void QFArpEngine::setStepSamples (double samples) noexcept
{
    stepSamples = std::isnan (samples) ? 1.0 : juce::jlimit (1.0, maxStepSamples, samples);
}

void QFArpEngine::resetRun() noexcept
{
    stepIndex = 0;
    position = 0.0;
}

int QFArpEngine::playingSequencerLength() const noexcept
{
    return juce::jlimit (minSequencerLength, numSteps, getSequencerLength());
}

void QFArpEngine::renderSteps (juce::MidiBuffer& out, int numSamples)
{
    blockLength = numSamples;
    const double split = juce::jlimit (0, maxSwing, getSwing()) / (double) maxSwing * swingRange + evenSplit;
    const bool sequencerOn = isSequencerActive();

    for (int sample = 0; sample < numSamples; ++sample)
    {
        advanceClock (sample, split, sequencerOn, out);
        position += 1.0;
    }
}

void QFArpEngine::advanceClock (int sampleIndex, double split, bool sequencerOn, juce::MidiBuffer& out)
{
    if (position == 0.0)
    {
        trigger (sampleIndex, out);
        return;
    }

    // Two steps form a pair; swing moves the boundary between them.
    const double x = position / (2.0 * stepSamples);
    const double pair = std::floor (x);
    const double fraction = x - pair;
    const bool secondOfPair = fraction >= split;
    const int step = 2 * (int) pair + (secondOfPair ? 1 : 0);

    if (step != stepIndex)
    {
        ++stepCounter;
        stepIndex = step;
        playingStep.store (stepCounter % playingSequencerLength(), relaxed);
        lastRatchet = 0;
        trigger (sampleIndex, out);
        return;
    }

    if (! sequencerOn)
        return;

    const int density = limitedDensity (steps[(size_t) getPlayingStep()].density.load (relaxed));
    if (density == 0)
        return;

    // Repeats fall at even points of the step's own swung length, the first at its start.
    const double passed = secondOfPair ? (fraction - split) / (1.0 - split) : fraction / split;
    const int ratchet = (int) std::floor (ratchetCounts[(size_t) density] * passed);
    if (ratchet != lastRatchet)
    {
        lastRatchet = ratchet;
        trigger (sampleIndex, out);
    }
}

void QFArpEngine::trigger (int sampleIndex, juce::MidiBuffer& out)
{
    flushNoteOffs (sampleIndex, out);
    const int count = buildStepNotes();
    for (int index = 0; index < count; ++index)
    {
        const int note = soundingNotes[(size_t) index];
        // The same note twice in one trigger (an octave shift clamped at the keyboard's end).
        if (noteCounts[(size_t) note] != 0)
            out.addEvent (arpNoteOff (note), sampleIndex);
        ++noteCounts[(size_t) note];
        out.addEvent (juce::MidiMessage::noteOn (outputChannel, note, soundingVelocities[(size_t) index]), sampleIndex);
    }
}

int QFArpEngine::buildStepNotes()
{
    emittedCount = 0;
    const int n = heldCount;
    if (n == 0)
        return 0;

    const bool sequencerOn = isSequencerActive();
    const int k = std::max (0, stepIndex);
    const int turn = 2 * n - 2; // an up-and-down cycle does not repeat its turning notes

    switch (getArpeggiatorMode())
    {
        case QFArpeggiatorMode::up:
            addStepNote (k % n, sequencerOn);
            break;
        case QFArpeggiatorMode::down:
            addStepNote (n - 1 - k % n, sequencerOn);
            break;
        case QFArpeggiatorMode::upDown:
        {
            const int m = n == 1 ? 0 : k % turn;
            addStepNote (m < n ? m : turn - m, sequencerOn);
            break;
        }
        case QFArpeggiatorMode::downUp:
        {
            const int m = n == 1 ? 0 : k % turn;
            addStepNote (m < n ? n - 1 - m : m - n + 1, sequencerOn);
            break;
        }
        case QFArpeggiatorMode::random:
            addStepNote (playbackRandom.nextInt (n), sequencerOn);
            break;
        case QFArpeggiatorMode::all:
            for (int index = 0; index < n; ++index)
                addStepNote (index, sequencerOn);
            break;
        default:
            break; // an unknown mode plays nothing
    }
    return emittedCount;
}

void QFArpEngine::addStepNote (int heldIndex, bool sequencerOn)
{
    int shift = 0;
    int velocity = heldVelocities[(size_t) heldIndex];
    currentPan = 0.0f;
    if (sequencerOn)
    {
        const auto& step = steps[(size_t) getPlayingStep()];
        shift = semitonesOf (step.octaveIndex.load (relaxed));
        velocity = (int) std::floor (step.volume.load (relaxed) * (float) maxVelocity);
        currentPan = step.pan.load (relaxed);
    }

    soundingNotes[(size_t) emittedCount] = juce::jlimit (0, lastNote, heldNotes[(size_t) heldIndex] + shift);
    soundingVelocities[(size_t) emittedCount] = (juce::uint8) juce::jlimit (0, maxVelocity, velocity);
    ++emittedCount;
}

bool QFArpEngine::isLayerEnabled() const
{
    return layer.enabled.getValue() >= QFParameterBool::onThreshold;
}

juce::int64 QFArpEngine::currentGate() const
{
    if (layer.voiceMode.getTyped() == QFVoiceMode::poly)
        return 0;

    const double glide = juce::jlimit (0.0, 1.0, (double) layer.glide.getTyped());
    return (juce::int64) std::floor ((minGate + glideGate * glide) * stepSamples);
}

void QFArpEngine::flushNoteOffs (int samplePos, juce::MidiBuffer& out)
{
    const auto gate = emittedCount > 0 ? currentGate() : 0;
    for (int index = 0; index < emittedCount; ++index)
    {
        const int note = soundingNotes[(size_t) index];
        auto& count = noteCounts[(size_t) note];
        if (count > 0 && --count == 0)
            scheduleNoteOff (note, samplePos, gate, out);
    }
    emittedCount = 0;
}

void QFArpEngine::scheduleNoteOff (int note, int samplePos, juce::int64 gate, juce::MidiBuffer& out)
{
    const auto time = (juce::int64) samplePos + gate;
    if (time < blockLength)
    {
        out.addEvent (arpNoteOff (note), (int) time);
        return;
    }

    if (numPendingNoteOffs < maxPendingNoteOffs)
    {
        pendingNoteOffs[(size_t) numPendingNoteOffs++] = { note, time - blockLength };
        return;
    }

    // No room to wait: end the note now rather than leave it hanging.
    out.addEvent (arpNoteOff (note), samplePos);
}

void QFArpEngine::deliverCarriedNoteOffs (juce::MidiBuffer& out)
{
    int kept = 0;
    for (int index = 0; index < numPendingNoteOffs; ++index)
    {
        auto pending = pendingNoteOffs[(size_t) index];
        if (pending.due < blockLength)
        {
            out.addEvent (arpNoteOff (pending.note), (int) pending.due);
            continue;
        }
        pending.due -= blockLength;
        pendingNoteOffs[(size_t) kept++] = pending;
    }
    numPendingNoteOffs = kept;
}

void QFArpEngine::releaseAllNotes (int samplePos, juce::MidiBuffer& out)
{
    for (int index = 0; index < emittedCount; ++index)
    {
        auto& count = noteCounts[(size_t) soundingNotes[(size_t) index]];
        if (count > 0)
            out.addEvent (arpNoteOff (soundingNotes[(size_t) index]), samplePos);
        count = 0;
    }
    emittedCount = 0;

    for (int index = 0; index < numPendingNoteOffs; ++index)
        out.addEvent (arpNoteOff (pendingNoteOffs[(size_t) index].note), samplePos);
    numPendingNoteOffs = 0;
}

void QFArpEngine::removeConsumedNoteEvents (juce::MidiBuffer& midi)
{
    scratchMidi.clear();
    scratchMidi.addEvents (midi, 0, -1, 0);
    midi.clear();

    for (const auto metadata : scratchMidi)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;
        bool keep = ! isNoteEvent (data, size);
        if (isNoteOff (data, size) && passedNotes[(size_t) passedIndex (data)])
        {
            passedNotes.reset ((size_t) passedIndex (data));
            keep = true;
        }
        if (keep)
            midi.addEvent (data, size, metadata.samplePosition);
    }
}

void QFArpEngine::trackPassedNotes (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;
        if (isNoteOn (data, size))
            passedNotes.set ((size_t) passedIndex (data));
        else if (isNoteOff (data, size))
            passedNotes.reset ((size_t) passedIndex (data));
        else if (isSustainPedal (data, size))
            sustainDown = isPedalDown (data); // a pedal lifted meanwhile must not latch keys later
    }
}

void QFArpEngine::releaseWhileOff (juce::MidiBuffer& midi)
{
    // The note-offs go first, so a key pressed at sample 0 of this block is not cut by them.
    scratchMidi.clear();
    scratchMidi.addEvents (midi, 0, -1, 0);
    midi.clear();
    releaseAllNotes (0, midi);
    midi.addEvents (scratchMidi, 0, -1, 0);
    resetRun();
}
