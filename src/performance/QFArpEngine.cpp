/*
 * Holds an arpeggiator's settings and step lanes, and keeps linked layers and listeners in step
 * with them. A setting passes through changeSetting to an apply method, which stores it under the
 * lock and notifies; the same method then runs on the linked engines. Step edits take another
 * path: they write this engine's steps, copy the lane's values into the linked engines and then
 * notify this engine's listeners. Values are atomics, so the getters read them without the lock.
 * Loading from XML reuses the setters with linking on, so a loaded document also reaches the
 * linked layers.
 */
#include "performance/QFArpEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Relaxed access keeps each value whole but gives no order between fields: a reader without the
// lock may see a step's new volume beside its old pan.
constexpr auto relaxed = std::memory_order_relaxed;

/** Documents may hold anything: a number outside 0..1 or not a number reads as the default. */
float limitedVolume (double volume)
{
    // A finite volume goes to the nearest bound, so 1.7 reads as 1.0 and -0.2 as 0.0; NaN and the
    // infinities give the default.
    return std::isfinite (volume) ? (float) juce::jlimit (0.0, 1.0, volume) : QFArpStep::defaultVolume;
}

float limitedPan (double pan)
{
    return std::isfinite (pan)
               ? (float) juce::jlimit ((double) QFArpEngine::minStepPan, (double) QFArpEngine::maxStepPan, pan)
               : QFArpStep::defaultPan;
}
} // namespace

int QFArpEngine::limitedDensity (int density)
{
    // Density is an index into ratchetCounts, so the highest value allowed is the array's last
    // index.
    return juce::jlimit (0, (int) ratchetCounts.size() - 1, density);
}

int QFArpEngine::limitedOctaveIndex (int index)
{
    return juce::jlimit (minOctaveIndex, maxOctaveIndex, index);
}

int QFArpEngine::limitedNoteLength (int length)
{
    return juce::jlimit (0, QFPlayhead::numNoteLengths - 1, length);
}

// Indexed by the number in a document's "noteLength" attribute: 5 gives quarter, 14 gives
// sixtyFourth. The order is part of the stored form, so moving an entry changes how such documents
// load.
const std::array<QFNoteLength, 15> QFArpEngine::legacyNoteLengths {
    QFNoteLength::whole,         QFNoteLength::wholeDotted,         QFNoteLength::half,
    QFNoteLength::halfDotted,    QFNoteLength::halfTriplet,         QFNoteLength::quarter,
    QFNoteLength::quarterDotted, QFNoteLength::quarterTriplet,      QFNoteLength::eighth,
    QFNoteLength::eighthTriplet, QFNoteLength::sixteenth,           QFNoteLength::sixteenthTriplet,
    QFNoteLength::thirtySecond,  QFNoteLength::thirtySecondTriplet, QFNoteLength::sixtyFourth,
};

QFArpEngine::QFArpEngine (QFPlayhead& playhead, Owner& layerOwner) : owner (layerOwner), playback (*this, playhead)
{
    random.setSeedRandomly();
}

QFArpEngine::~QFArpEngine() = default;

//==============================================================================
// Linked layers and notifications

template <typename Apply>
void QFArpEngine::forEachTarget (Apply&& apply)
{
    // An empty list, or one holding just null entries, means no links, and this engine alone is
    // the target. Otherwise this engine is visited only if the list contains it, so callers must
    // cope with both cases.
    const auto linked = owner.getLinkedArpEngines();
    if (std::none_of (linked.begin(), linked.end(), [] (auto* engine) { return engine != nullptr; }))
    {
        apply (*this);
        return;
    }

    for (auto* engine : linked)
        if (engine != nullptr)
            apply (*engine);
}

bool QFArpEngine::isSelectedLayer() const
{
    return owner.isSelectedLayer();
}

template <typename Callback>
void QFArpEngine::notifyIfSelected (Callback&& callback)
{
    // The first list hears of a change only while this layer is selected; shownListeners hear of
    // it either way. The callback is passed as an lvalue because it is used twice.
    if (isSelectedLayer())
        listeners.call (callback);
    shownListeners.call (callback);
}

template <typename Callback>
void QFArpEngine::notifyAll (Callback&& callback)
{
    listeners.call (callback);
    shownListeners.call (callback);
}

//==============================================================================
// Settings

template <typename Value>
void QFArpEngine::changeSetting (Value value, bool applyToLinkedLayers, bool unchanged,
                                 void (QFArpEngine::*apply) (Value))
{
    // The test looks at this engine alone. If it already holds the value, linked engines that
    // differ are left as they are.
    if (unchanged)
        return;

    (this->*apply) (value);
    // The linked list may include this engine, which then applies the value twice. The second
    // storeIfChanged returns false, so the apply methods that depend on it do nothing more.
    if (applyToLinkedLayers)
        forEachTarget ([value, apply] (QFArpEngine& target) { (target.*apply) (value); });
}

template <typename Value>
bool QFArpEngine::storeIfChanged (std::atomic<Value>& field, Value value)
{
    // Comparing and storing under one lock means that of two threads setting the same new value,
    // one gets true and goes on to notify. The lock is released on return, before the caller calls
    // its listeners.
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

    // Latched notes are cleared on switching on as well as off, but not when the state was already
    // the requested one.
    playback.requestLatchedNotesClear();
    // The sequencer does not stay on without the arpeggiator. The call ends there, because
    // applySequencerActive calls back into setActive only when switching on.
    if (! shouldBeActive)
        setSequencerActive (false, true);
    notifyAll ([this] (Listener& l) { l.arpActiveChanged (isActive()); });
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

    // Switching the sequencer on brings the arpeggiator with it, on linked layers too if this
    // arpeggiator was off. If it was already on, setActive returns at once.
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
    // The callback reads the stored mode instead of passing newMode, so a listener gets the
    // current value even if another thread has changed it since.
    if (storeIfChanged (mode, newMode))
        notifyIfSelected ([this] (Listener& l) { l.arpModeChanged (getArpeggiatorMode()); });
}

void QFArpEngine::setSwing (int newSwing, bool applyToLinkedLayers)
{
    // Passing false for unchanged sends even a repeated value on, so linked layers with a
    // different swing are brought to this one.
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
    // The length is stored as given; keeping it within range is up to the caller, as loadFromXml
    // does before calling setSequencerLength.
    if (storeIfChanged (sequencerLength, newLength))
        notifyIfSelected ([this] (Listener& l) { l.arpSequencerLengthChanged (getSequencerLength()); });
}

//==============================================================================
// Steps

float QFArpEngine::getVolumeForStep (int step) const
{
    // A step outside 0..numSteps - 1 reads as volume 0, not as the default volume.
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
    // The field pointer picks the value to write and lane names the same value for the linked
    // copy, so the two must match.
    if (! juce::isPositiveAndBelow (step, numSteps))
        return;

    if (! storeIfChanged (steps[(size_t) step].*field, value))
        return;

    // Linked layers are written before the notification, so a callback that reads them finds the
    // new value.
    copySequencerStepsToLinkedLayers (lane, step);
    notifyIfSelected ([notification, step] (Listener& l) { (l.*notification) (step); });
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
        // The lock also guards the random generator, which the random fills draw from. It is
        // released before the copy below takes a target's lock, so two engines copying to each
        // other do not wait here on each other's locks.
        const std::lock_guard<std::recursive_mutex> guard (lock);
        for (auto& step : steps)
            fill (step);
    }
    copySequencerStepsToLinkedLayers (lane, -1);
    // A whole-lane change is announced even when the layer is not selected, unlike a change to a
    // single step.
    notifyAll ([notification] (Listener& l) { (l.*notification)(); });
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
    // The random fraction is capped before it is scaled: 0 gives minStepPan and 0.5 the middle of
    // the range.
    const float width = maxStepPan - minStepPan;
    changeLane (
        QFArpSequencerType::pan,
        [this, width] (QFArpStep& s)
        { s.pan.store (std::min (maxRandomValue, random.nextFloat()) * width + minStepPan, relaxed); },
        &Listener::arpPanSequenceChanged);
}

void QFArpEngine::randomOctSequence()
{
    // Both ends count: nextInt (n) returns 0..n - 1, so the extra 1 makes maxOctaveIndex
    // reachable.
    const int numIndices = maxOctaveIndex - minOctaveIndex + 1;
    changeLane (
        QFArpSequencerType::octave,
        [this, numIndices] (QFArpStep& s)
        { s.octaveIndex.store (random.nextInt (numIndices) + minOctaveIndex, relaxed); },
        &Listener::arpOctSequenceChanged);
}

void QFArpEngine::randomDensitySequence()
{
    // The steps to receive a density are drawn first, so that their number is settled before any
    // value is written.
    std::bitset<numSteps> chosen;
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        const auto count = (size_t) (random.nextInt (numRandomDensityStepCounts) + minRandomDensitySteps);
        // Drawing a step twice leaves the count unchanged, so the loop runs until enough different
        // steps are set. It ends only if count is no more than numSteps.
        while (chosen.count() < count)
            chosen.set ((size_t) random.nextInt (numSteps));
    }

    // A chosen step gets 1..maxDensity and the others 0. If maxDensity were 3, nextInt would give
    // 0..2 and the stored value would be 1..3, so a chosen step never ends up with 0.
    const int maxDensity = (int) ratchetCounts.size() - 1;
    // Pairs each step with its bit in chosen; this relies on changeLane calling the fill once per
    // step, in order.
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

    // The range excludes its end: step 5 copies 5 up to but not including 6, and -1 copies 0 up to
    // numSteps.
    const int firstStep = allSteps ? 0 : step;
    const int endStep = allSteps ? numSteps : step + 1;

    forEachTarget (
        [&] (QFArpEngine& target)
        {
            // Without links forEachTarget passes this engine itself, and a linked list may contain
            // it; neither needs a copy.
            if (target.owner.getIndex() == owner.getIndex())
                return;
            // Only the target's lock is taken here; this engine's values are read as atomics. The
            // target's listeners are not called.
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
        // Only the named lane is copied, so a linked layer keeps its own values in the other
        // three.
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
    // Both generators start from the same seed, so repeating the same calls in the same order
    // repeats the random lanes.
    const std::lock_guard<std::recursive_mutex> guard (lock);
    random.setSeed (seed);
    playback.seedRandomGenerator (seed);
}

//==============================================================================
// Stored form

void QFArpEngine::saveToXml (juce::XmlElement& element, bool asPattern) const
{
    // storeIfChanged and changeLane take the same lock, so their writes cannot land halfway
    // through a save.
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // A pattern leaves out the on/off state, so that loading one does not read it either.
    if (! asPattern)
        element.setAttribute ("active", isActive() ? 1 : 0);
    element.setAttribute ("sequencerActive", isSequencerActive() ? 1 : 0);
    element.setAttribute ("sequencerLength", getSequencerLength());
    element.setAttribute ("swing", getSwing());
    // Mode and note length are saved as their enum numbers, so renumbering either enum changes
    // what saved documents mean.
    element.setAttribute ("mode", (int) getArpeggiatorMode());
    element.setAttribute ("stepLength", (int) getArpeggiatorNoteLength());

    // This element stays empty. It tells loadFromXml that steps were saved; the steps themselves
    // are added next to it.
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
    // The legacy attribute wins if both are present. Its numbers follow legacyNoteLengths, so 5
    // means quarter, and 15 is past the end and gives the fallback.
    if (element.hasAttribute ("noteLength"))
    {
        const int legacy = element.getIntAttribute ("noteLength");
        return juce::isPositiveAndBelow (legacy, (int) legacyNoteLengths.size()) ? legacyNoteLengths[(size_t) legacy]
                                                                                 : legacyFallbackNoteLength;
    }
    // Without either attribute the current length is kept.
    return (QFNoteLength) limitedNoteLength (element.getIntAttribute ("stepLength", (int) current));
}

void QFArpEngine::loadFromXml (const juce::XmlElement* element, bool asPattern)
{
    if (element == nullptr)
        return;

    if (! asPattern)
        setActive (element->getBoolAttribute ("active", isActive()), true);
    // This must follow setActive. With "active" 0 and "sequencerActive" 1, switching the sequencer
    // on turns the arpeggiator back on; in the reverse order, setActive (false) would switch both
    // off. A pattern with its sequencer on likewise starts the arpeggiator.
    setSequencerActive (element->getBoolAttribute ("sequencerActive", false), true);
    // A length of 0 would leave the playback dividing by zero.
    setSequencerLength (juce::jlimit (minSequencerLength, numSteps,
                                      element->getIntAttribute ("sequencerLength", defaultSequencerLength)),
                        true);
    // A missing swing resets to 0, whereas a missing mode or note length keeps the current one.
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

    // A document without the marker clears the lanes, so steps from the previous settings do not
    // remain. Each reset also updates the linked layers and notifies.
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
        // A missing step keeps its present values, while a step that is present but lacks an
        // attribute takes that attribute's default.
        if (child == nullptr)
            continue;

        auto& step = steps[(size_t) index];
        // Values are limited and stored directly, not through the step setters, which would copy
        // to linked layers and notify once for each changed value.
        step.volume.store (limitedVolume (child->getDoubleAttribute ("volume", QFArpStep::defaultVolume)), relaxed);
        step.pan.store (limitedPan (child->getDoubleAttribute ("pan", QFArpStep::defaultPan)), relaxed);
        step.octaveIndex.store (limitedOctaveIndex (child->getIntAttribute ("octaveIndex", 0)), relaxed);
        step.density.store (limitedDensity (child->getIntAttribute ("density", 0)), relaxed);
    }

    // Whole lanes are copied once all steps are in, including steps the document left out.
    for (const auto lane : { QFArpSequencerType::volume, QFArpSequencerType::density, QFArpSequencerType::octave,
                             QFArpSequencerType::pan })
        copySequencerStepsToLinkedLayers (lane, -1);

    // Notifications come last, so a listener that reads a different lane from the one announced
    // already finds its loaded values.
    notifyAll ([] (Listener& l) { l.arpVolumeSequenceChanged(); });
    notifyAll ([] (Listener& l) { l.arpPanSequenceChanged(); });
    notifyAll ([] (Listener& l) { l.arpOctSequenceChanged(); });
    notifyAll ([] (Listener& l) { l.arpDensitySequenceChanged(); });
}
