/*
 * Holds the selected sounds of one layer and carries out the edits made to them: playback
 * settings, key and velocity mapping, sample entries, and removal from the layer. Most setters
 * wrap a single write in a lambda that applyTo runs over the sounds to edit, followed by one
 * listener notice and the layer's touched mark. Edits that take sounds or entries away hold the
 * layer's callback lock, have the renderer stop the voices concerned first, and give up what they
 * took out after the lock is free. The selection is a set of plain pointers into the layer's list,
 * so a sound must leave it before it is destroyed.
 */
#include "model/QFLayerSoundListOperations.h"

#include "engine/QFSamplerSound.h"
#include "engine/QFSoundFilePool.h"
#include "engine/QFTempoGuess.h"
#include "model/QFInstanceContext.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace
{
using SoundSetter = QFLayerSoundListOperations::SoundSetter;

/** A plain field of the sound, written under the sound's lock and only when it changes. */
template <typename Field, typename Value>
SoundSetter lockedField (std::atomic<Field> QFSamplerSound::*field, Value value)
{
    // Field pointer and value are captured by copy, so the setter can outlive this call. The value
    // is cast to the field's type before the comparison, and check and write share one hold of the
    // lock.
    return [field, value] (QFSamplerSound* sound)
    {
        const juce::ScopedLock sl (sound->lock);
        if ((sound->*field).load() != (Field) value)
            (sound->*field) = (Field) value;
    };
}

/** A sound's velocity range moved to target. The sound keeps each end at least 9 away from the
    other end's previous value, so a move farther than the range is wide would squash it in one
    step; the second step lands it where the block put it. */
void moveVelocityRange (QFSamplerSound& sound, juce::Range<int> target)
{
    // By that rule a sound at 40..60 sent to 80..100 gets 51..100 from the first call (60 - 9
    // holds the start back) and 80..100 from the second.
    sound.setMappedVelocity (target);
    sound.setMappedVelocity (target);
}

/** The bounding box of a set of sounds on the mapping grid. */
struct MappingBox
{
    // Both ranges start inside out, so the first sound replaces the low ends and raises the high
    // ones. An empty set leaves the box inverted, which is why moveSelectedSounds returns early
    // without a selection.
    int keyLow = QFLayerSoundListOperations::highestKey, keyHigh = 0;
    int velocityLow = QFLayerSoundListOperations::highestVelocity, velocityHigh = 0;

    explicit MappingBox (const std::set<QFSamplerSound*>& sounds)
    {
        for (const auto* sound : sounds)
        {
            // Each range is loaded once, so that its two ends belong to the same mapping even if
            // another thread changes it meanwhile.
            const auto keys = sound->keyRange.load();
            const auto velocities = sound->velocityRange.load();
            keyLow = std::min (keyLow, keys.getStart());
            keyHigh = std::max (keyHigh, keys.getEnd());
            velocityLow = std::min (velocityLow, velocities.getStart());
            velocityHigh = std::max (velocityHigh, velocities.getEnd());
        }
    }
};
} // namespace

QFLayerSoundListOperations::QFLayerSoundListOperations (QFInstanceContext& owner, QFLayer& owningLayer)
    : context (owner), layer (owningLayer)
{
}

//==================================================================================================
void QFLayerSoundListOperations::selectOnly (QFSamplerSound* sound)
{
    // The pointer must not be null: the setters dereference whatever the set holds.
    selection.clear();
    selection.insert (sound);
    listeners.call (&Listener::selectionChanged);
}

bool QFLayerSoundListOperations::addToSelection (QFSamplerSound* sound)
{
    // The notice goes out even when the sound was selected already; the return value tells the two
    // cases apart.
    const bool inserted = selection.insert (sound).second;
    listeners.call (&Listener::selectionChanged);
    return inserted;
}

void QFLayerSoundListOperations::clearSelection()
{
    selection.clear();
    listeners.call (&Listener::selectionChanged);
}

QFSamplerSound* QFLayerSoundListOperations::getFirstSelectedSound() const noexcept
{
    // The set is ordered by pointer, so "first" means the lowest address, not the sound that was
    // clicked first or lies lowest on the keyboard.
    return selection.empty() ? nullptr : *selection.begin();
}

//==================================================================================================
std::vector<QFSamplerSound*> QFLayerSoundListOperations::soundsToEdit() const
{
    // applyToAll widens an edit from the selection to the layer's whole list. Either way the
    // result is a copy, so the caller's loop does not iterate over the selection or the layer's
    // list itself.
    if (! applyToAll)
        return { selection.begin(), selection.end() };

    std::vector<QFSamplerSound*> all;
    for (const auto& sound : layer.sounds)
        all.push_back (sound.get());
    return all;
}

void QFLayerSoundListOperations::applyTo (const SoundSetter& setter, void (Listener::*notice)())
{
    // With no sound to edit there is no notice and the layer stays untouched. Otherwise the
    // listeners are called once, after the last sound has changed, so they see the finished edit
    // and not a half-applied one.
    const auto sounds = soundsToEdit();
    if (sounds.empty())
        return;

    for (auto* sound : sounds)
        setter (sound);
    listeners.call (notice);
    markTouched();
}

void QFLayerSoundListOperations::markTouched()
{
    // Set before the call, so a listener that reads the flag in groupChanged finds it true.
    layer.touched = true;
    layer.listeners.call (&QFLayer::Listener::groupChanged);
}

void QFLayerSoundListOperations::applyToSelectedSounds (const SoundSetter& setter)
{
    applyTo (setter, &Listener::soundsChanged);
}

void QFLayerSoundListOperations::applyMappingToSelectedSounds (const SoundSetter& setter)
{
    // Same path as applyToSelectedSounds, but the listeners get mappingChanged instead of
    // soundsChanged.
    applyTo (setter, &Listener::mappingChanged);
}

//==================================================================================================
void QFLayerSoundListOperations::setStartSoundPosition (float position)
{
    applyToSelectedSounds ([position] (QFSamplerSound* sound) { sound->setStartSoundPosition (position); });
}

void QFLayerSoundListOperations::setEndSoundPosition (float position)
{
    applyToSelectedSounds ([position] (QFSamplerSound* sound) { sound->setEndSoundPosition (position); });
}

void QFLayerSoundListOperations::setStartLoopPosition (float value)
{
    applyToSelectedSounds ([value] (QFSamplerSound* sound) { sound->setStartLoopPosition (value); });
}

void QFLayerSoundListOperations::setEndLoopPosition (float value)
{
    applyToSelectedSounds ([value] (QFSamplerSound* sound) { sound->setEndLoopPosition (value); });
}

void QFLayerSoundListOperations::setStartLoopPositionRel (float fraction)
{
    // The fraction is converted inside the lambda, by the sound being edited, so one fraction can
    // give different loop values in different sounds.
    applyToSelectedSounds ([fraction] (QFSamplerSound* sound)
                           { sound->setStartLoopPosition (sound->loopValueOfFraction (fraction)); });
}

void QFLayerSoundListOperations::setEndLoopPositionRel (float fraction)
{
    applyToSelectedSounds ([fraction] (QFSamplerSound* sound)
                           { sound->setEndLoopPosition (sound->loopValueOfFraction (fraction)); });
}

void QFLayerSoundListOperations::setLoopPositionSync (bool on)
{
    applyToSelectedSounds ([on] (QFSamplerSound* sound) { sound->setLoopPositionSync (on); });
}

void QFLayerSoundListOperations::setLoopActive (bool on)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::loopOn, on));
}

void QFLayerSoundListOperations::setPingPongActive (bool on)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::pingPong, on));
}

void QFLayerSoundListOperations::setReverse (bool on)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::reverse, on));
}

void QFLayerSoundListOperations::setLoopCrossfade (float fraction)
{
    applyToSelectedSounds ([fraction] (QFSamplerSound* sound) { sound->setLoopCrossfade (fraction); });
}

void QFLayerSoundListOperations::setFadeIn (float fraction)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::fadeIn, fraction));
}

void QFLayerSoundListOperations::setFadeOut (float fraction)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::fadeOut, fraction));
}

void QFLayerSoundListOperations::setTune (int semitones)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::tune, semitones));
}

void QFLayerSoundListOperations::setPan (float pan)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::pan, pan));
}

void QFLayerSoundListOperations::setVolume (int percent)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::volume, percent));
}

void QFLayerSoundListOperations::setRootNote (int note)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::rootNote, note));
}

void QFLayerSoundListOperations::setBPM (int bpm)
{
    applyToSelectedSounds (
        [bpm] (QFSamplerSound* sound)
        {
            // A stale index is pulled into the list: with 3 entries, 5 becomes 2. The sound needs
            // at least one entry, since an empty list would put the upper bound at -1, below the
            // lower one; removeSampleFromSelectedSound leaves the last entry in place.
            const int entry = std::clamp (sound->selectedSample.load(), 0, (int) sound->entries.size() - 1);
            sound->entries[(size_t) entry].bpm = bpm;
        });
}

void QFLayerSoundListOperations::setSpeedFactor (float factor)
{
    applyToSelectedSounds ([factor] (QFSamplerSound* sound) { sound->setSpeedFactor (factor); });
}

void QFLayerSoundListOperations::setTempoSync (bool on)
{
    applyToSelectedSounds ([on] (QFSamplerSound* sound) { sound->tempoSync = on; });
}

void QFLayerSoundListOperations::setRepitchMode (QFRepitchMode mode)
{
    applyToSelectedSounds ([mode] (QFSamplerSound* sound) { sound->setRepitchMode (mode); });
    // Comes after the setters so that the layer looks at the new modes. It runs even when applyTo
    // found nothing to edit.
    layer.updateShiftingDemand();
}

void QFLayerSoundListOperations::setFormantMode (QFFormantMode mode)
{
    applyToSelectedSounds ([mode] (QFSamplerSound* sound) { sound->formantMode = mode; });
}

void QFLayerSoundListOperations::setZoomLeft (float position)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::zoomLeft, position));
}

void QFLayerSoundListOperations::setZoomRight (float position)
{
    applyToSelectedSounds (lockedField (&QFSamplerSound::zoomRight, position));
}

//==================================================================================================
void QFLayerSoundListOperations::setSoundRangeMin (int key)
{
    applyMappingToSelectedSounds (
        [key] (QFSamplerSound* sound) {
            // A low end set above the high end pushes the high end along: 40..50 with key 60
            // becomes 60..60, with key 45 it becomes 45..50.
            sound->setSoundRange ({ key, std::max (key, sound->keyRange.load().getEnd()) });
        });
}

void QFLayerSoundListOperations::setSoundRangeMax (int key)
{
    applyMappingToSelectedSounds (
        [key] (QFSamplerSound* sound) {
            // The mirror case: 40..50 with key 30 becomes 30..30, as the low end follows down.
            sound->setSoundRange ({ std::min (key, sound->keyRange.load().getStart()), key });
        });
}

void QFLayerSoundListOperations::setMappedVelocityMin (int velocity)
{
    applyMappingToSelectedSounds (
        [velocity] (QFSamplerSound* sound)
        {
            const auto range = sound->velocityRange.load();
            // Unlike the key range, which collapses to one key, a velocity range refuses the edit.
            // One that ends at 100 accepts a minimum up to 99 - minimumVelocitySpan and keeps its
            // old minimum for anything higher.
            if (velocity < range.getEnd() - QFSamplerSound::minimumVelocitySpan)
                sound->setMappedVelocity ({ velocity, range.getEnd() });
        });
}

void QFLayerSoundListOperations::setMappedVelocityMax (int velocity)
{
    applyMappingToSelectedSounds (
        [velocity] (QFSamplerSound* sound)
        {
            const auto range = sound->velocityRange.load();
            // Strict here too: a range that starts at 20 accepts a maximum from 21 +
            // minimumVelocitySpan upwards.
            if (velocity > range.getStart() + QFSamplerSound::minimumVelocitySpan)
                sound->setMappedVelocity ({ range.getStart(), velocity });
        });
}

//==================================================================================================
std::vector<std::unique_ptr<QFSamplerSound>>
QFLayerSoundListOperations::takeOutOfLayer (const std::vector<QFSamplerSound*>& leaving)
{
    // Nothing may refer to a sound once it is gone: voices, the preview slot and the last
    // triggered sound let go first.
    layer.getRenderer().stopVoicesOfSounds (leaving);

    // The caller holds the layer's callback lock and destroys the returned sounds after letting go
    // of it. Sounds that stay keep their order.
    std::vector<std::unique_ptr<QFSamplerSound>> taken, kept;
    for (auto& sound : layer.sounds)
    {
        // Decided before the move, because the pointer in the old list is null afterwards and
        // would match nothing.
        const bool goes = std::find (leaving.begin(), leaving.end(), sound.get()) != leaving.end();
        (goes ? taken : kept).push_back (std::move (sound));
    }
    layer.sounds.swap (kept);
    return taken;
}

void QFLayerSoundListOperations::mapSelectedSoundAcrossKeyboard()
{
    // Needs exactly one selected sound, since the others on its round-robin layer are about to be
    // removed.
    if (selection.size() != 1)
        return;

    auto* selected = *selection.begin();
    // Declared outside the locked scope, so that the sounds survive it and their destructors do
    // not run while the audio thread waits for the lock.
    std::vector<std::unique_ptr<QFSamplerSound>> removed;
    {
        const juce::ScopedLock sl (layer.getCallbackLock());
        // Silences the selected sound as well, whose range changes below; takeOutOfLayer stops
        // just the voices of the sounds that leave.
        layer.getRenderer().stopAllVoices();

        std::vector<QFSamplerSound*> leaving;
        // Sounds on other round-robin layers stay, even where they share keys with the selected
        // one.
        for (const auto& sound : layer.sounds)
            if (sound.get() != selected && sound->roundRobinLayer == layer.selectedRoundRobinLayer)
                leaving.push_back (sound.get());
        removed = takeOutOfLayer (leaving);
        selected->setSoundRange ({ 0, highestKey });
    }
    removed.clear(); // the audio thread can no longer reach them

    layer.listeners.call (&QFLayer::Listener::soundListChanged);
    markTouched();
}

void QFLayerSoundListOperations::removeSelectedSounds()
{
    if (layer.sounds.empty() || selection.empty())
        return;

    // Copied first, because the selection is emptied before the sounds go; otherwise it would keep
    // pointers to destroyed sounds.
    const std::vector<QFSamplerSound*> leaving (selection.begin(), selection.end());
    selection.clear();

    std::vector<std::unique_ptr<QFSamplerSound>> removed;
    {
        const juce::ScopedLock sl (layer.getCallbackLock());
        removed = takeOutOfLayer (leaving);
    }
    removed.clear(); // the audio thread can no longer reach them

    // Called after the lock is released, so that listeners rebuilding their views do not hold up
    // the audio thread.
    layer.listeners.call (&QFLayer::Listener::soundListChanged);
    markTouched();
}

//==================================================================================================
void QFLayerSoundListOperations::moveSelectedSounds (int keyDelta, int velocityDelta)
{
    // Both deltas are subtracted from the ranges: a positive one moves the block down, a negative
    // one up.
    if (selection.empty())
        return;

    const MappingBox box (selection);
    // A block that sticks out on both sides widens the view to fit: with keys 36..84 visible, a
    // block at 30..90 asks for 30..90.
    if (box.keyLow < layer.visibleKeyStart && box.keyHigh > layer.visibleKeyEnd)
    {
        layer.setVisibleKeyStart (box.keyLow);
        layer.setVisibleKeyEnd (box.keyHigh);
    }

    // Both checks are made before any key moves, since moveKeys changes the ranges they read.
    const bool downOk = std::all_of (selection.begin(), selection.end(),
                                     [keyDelta] (const QFSamplerSound* sound)
                                     { return sound->keyRange.load().getStart() - keyDelta >= 0; });
    const bool upOk = std::all_of (selection.begin(), selection.end(),
                                   [keyDelta] (const QFSamplerSound* sound)
                                   { return sound->keyRange.load().getEnd() - keyDelta <= highestKey; });
    // Keys move as a block or not at all: with sounds starting at 2 and 40, a delta of 3 would put
    // the first at -1, so both stay. The velocities below still move.
    if ((downOk && keyDelta > 0) || (upOk && keyDelta < 0))
        moveKeys (keyDelta);
    moveVelocities (velocityDelta);
    scrollToMovedSounds (downOk, upOk);

    listeners.call (&Listener::mappingChanged);
    markTouched();
}

void QFLayerSoundListOperations::moveKeys (int keyDelta)
{
    for (auto* sound : selection)
    {
        const auto keys = sound->keyRange.load();
        // With a delta of 2, a sound on 60..64 with root 62 goes to 58..62 with root 60. The root
        // moves along, so the keys keep their distance from it and the sound plays at the same
        // pitches, shifted on the keyboard.
        const int start = keys.getStart() - keyDelta;
        const int end = std::max (start, keys.getEnd() - keyDelta);
        if (start < 0 || end > highestKey)
            continue;

        // Range and root change under one hold of the lock, so code that takes it does not meet a
        // new range with an old root.
        const juce::ScopedLock sl (sound->lock);
        sound->setSoundRange ({ start, end });
        sound->rootNote = sound->rootNote - keyDelta;
    }
}

void QFLayerSoundListOperations::moveVelocities (int velocityDelta)
{
    const MappingBox box (selection);
    // The block at 20..60 with a delta of 30 would become 0..30; its height of 40 no longer fits,
    // so the high edge is set back to 40 and the block lands on 0..40.
    const int height = box.velocityHigh - box.velocityLow;
    int newLow = std::max (box.velocityLow - velocityDelta, 0);
    int newHigh = std::min (box.velocityHigh - velocityDelta, highestVelocity);

    // A block that hits an edge keeps its height.
    if (newHigh - newLow != height)
    {
        if (newLow == 0)
            newHigh = height;
        else if (newHigh == highestVelocity)
            newLow = highestVelocity - height;
    }

    for (auto* sound : selection)
    {
        const auto velocities = sound->velocityRange.load();
        // Both edges of the box have moved by the same amount, so a sound keeps its own height: in
        // a box going from 20..60 to 0..40, a sound at 30..40 goes to 10..20.
        const int end = std::clamp (velocities.getEnd() + (newHigh - box.velocityHigh), 0, highestVelocity);
        moveVelocityRange (*sound, { velocities.getStart() + (newLow - box.velocityLow), end });
    }
}

void QFLayerSoundListOperations::scrollToMovedSounds (bool downOk, bool upOk)
{
    // Measured again, as the keys may have moved. The view keeps its width, which is taken before
    // the start changes: from 36..84, a block reaching down to 30 asks for 30..78, one reaching up
    // to 90 for 42..90. The low edge is tested first.
    const MappingBox moved (selection);
    const int width = layer.visibleKeyEnd - layer.visibleKeyStart;
    if (moved.keyLow < layer.visibleKeyStart && downOk)
    {
        layer.setVisibleKeyStart (moved.keyLow);
        layer.setVisibleKeyEnd (moved.keyLow + width);
    }
    else if (moved.keyHigh > layer.visibleKeyEnd && upOk)
    {
        layer.setVisibleKeyStart (moved.keyHigh - width);
        layer.setVisibleKeyEnd (moved.keyHigh);
    }
}

//==================================================================================================
void QFLayerSoundListOperations::addSampleToSelectedSound (const qfl::File& file)
{
    // One sound receives the sample, even with several selected or applyToAll on.
    auto* sound = getFirstSelectedSound();
    if (sound == nullptr || ! file.getFile().existsAsFile())
        return;

    // Acquired before any lock is taken, so that the audio thread does not wait for the file.
    // Without a handle the sound stays as it was.
    auto handle = context.getSoundFilePool().acquire (file, layer.getIndex());
    if (handle == nullptr)
        return;

    // Must come before the handle is moved into the new entry, which leaves this pointer null.
    const int tempo = guessTempo (file, *handle);
    {
        // The entries may move in memory as the list grows, while voices and shifted starts
        // read them.
        const juce::ScopedLock sl (layer.getCallbackLock());
        // Waits for readers holding the shared side. The callback lock is taken first here and in
        // removeSampleFromSelectedSound; the opposite order in one of them could deadlock.
        const std::unique_lock<std::shared_mutex> entriesHeld (sound->entriesLock);
        sound->entries.emplace_back (file, std::move (handle), tempo);
        sound->selectedSample = (int) sound->entries.size() - 1;
    }
    sound->updatePositions();
    sound->updateThumbnailSource();
    markTouched();
}

void QFLayerSoundListOperations::removeSampleFromSelectedSound (int index)
{
    // A sound's only entry cannot be removed, so the list does not become empty here.
    auto* sound = getFirstSelectedSound();
    if (sound == nullptr || sound->entries.size() < 2
        || ! juce::isPositiveAndBelow (index, (int) sound->entries.size()))
        return;

    // Outlives the locked scope, so that the pool gets the handle back with neither lock held.
    std::unique_ptr<QFSoundFileHandle> released;
    {
        // The sound's voices read the entries (and through them the handle) until they stop, so
        // they stop before anything moves, and the handle goes back to the pool only afterwards.
        const juce::ScopedLock sl (layer.getCallbackLock());
        layer.getRenderer().stopVoicesOfSounds ({ sound });
        // A stopped note's start may still be ending its last read on a start worker.
        const std::unique_lock<std::shared_mutex> entriesHeld (sound->entriesLock);

        const int last = (int) sound->entries.size() - 1;
        const int selected = sound->selectedSample;
        // Keeps the same entry selected where it can: of 4 entries with 2 selected, removing 0
        // gives 1, and removing 3 leaves 2. Removing the selected entry selects its successor, or
        // its predecessor when it was the last.
        if (index < selected || selected == last)
            sound->selectedSample = std::max (0, selected - 1);

        // The next note must play an entry that still exists: later entries move down, and the
        // removed one hands over to its successor (the first entry when it was the last).
        const int playing = sound->playingSample;
        // Of 4 entries with 2 playing next, removing 0 gives 1, and removing 2 leaves the index at
        // 2, where the former entry 3 now sits. With 3 playing next, removing 3 gives 0.
        if (index < playing)
            sound->playingSample = playing - 1;
        else if (index == playing && playing == last)
            sound->playingSample = 0;

        // Moved out before the erase, which would otherwise destroy the handle along with its
        // entry instead of leaving it for the pool.
        released = std::move (sound->entries[(size_t) index].handle);
        sound->entries.erase (sound->entries.begin() + index);
    }
    context.getSoundFilePool().release (std::move (released));
    // The reference entry may have changed, and with it the synced loop's blocks.
    sound->updatePositions();
    sound->updateThumbnailSource();
    markTouched();
}
