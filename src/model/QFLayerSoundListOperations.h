#pragma once

#include "core/QFFormantMode.h"
#include "core/QFRepitchMode.h"
#include "core/qfl/File.h"
#include "core/qfl/ListenerList.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QFInstanceContext;
class QFLayer;
class QFSamplerSound;

/** The editing front of one layer's sounds: the selection that the mapping editor and the sound
    editor show, and every edit of the sounds made on their behalf.

    Property edits go to the selected sounds (or to every sound of the layer while applyToAll is
    on), each under the sound's own lock; the audio thread reads the single-word fields as they
    are. Structural edits (the sound list, a sound's sample entries) hold the processor's callback
    lock for their whole change, including stopping the voices that play what goes away, so the
    audio thread never sees a half-changed list; whatever they remove is destroyed after the lock
    is let go, when the audio thread can no longer reach it. After an edit the listeners hear of
    it and the layer is marked touched, so its sounds are saved with the state.

    Everything runs on the message thread. An edit whose precondition fails (nothing selected,
    not exactly one sound to map, a sound's last sample entry, a file that does not open) changes
    nothing and tells nobody. */
class QFLayerSoundListOperations
{
public:
    /** Told on the message thread; every callback has an empty default body. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectionChanged() {}
        /** A property of the edited sounds changed. */
        virtual void soundsChanged() {}
        /** Key or velocity ranges changed. */
        virtual void mappingChanged() {}
    };

    using SoundSetter = std::function<void (QFSamplerSound*)>;

    /** Keys run 0..127; a sound's key range ends at most here (so note 127 is never mapped). */
    static constexpr int highestKey = 127;
    static constexpr int highestVelocity = 127;

    QFLayerSoundListOperations (QFInstanceContext& context, QFLayer& layer);

    //==============================================================================================
    /** The selection becomes that sound alone. */
    void selectOnly (QFSamplerSound* sound);
    /** True when the sound was not selected yet; the listeners hear of it either way. */
    bool addToSelection (QFSamplerSound* sound);
    void clearSelection();
    /** The first selected sound (the set's first), or null. */
    QFSamplerSound* getFirstSelectedSound() const noexcept;

    //==============================================================================================
    /** Calls setter on every sound of the layer (applyToAll) or on every selected sound, then
        soundsChanged. */
    void applyToSelectedSounds (const SoundSetter& setter);
    /** The same, telling mappingChanged. */
    void applyMappingToSelectedSounds (const SoundSetter& setter);

    void setStartSoundPosition (float position);
    void setEndSoundPosition (float position);
    /** In the stored unit (fractions, or beats / 100 with loop sync on). */
    void setStartLoopPosition (float value);
    void setEndLoopPosition (float value);
    /** A fraction of the recording; with loop sync on it snaps to the nearest whole beat. */
    void setStartLoopPositionRel (float fraction);
    void setEndLoopPositionRel (float fraction);
    void setLoopPositionSync (bool on);
    void setLoopActive (bool on);
    void setPingPongActive (bool on);
    void setReverse (bool on);
    void setLoopCrossfade (float fraction);
    void setFadeIn (float fraction);
    void setFadeOut (float fraction);
    void setTune (int semitones);
    void setPan (float pan);
    void setVolume (int percent);
    void setRootNote (int note);
    /** The tempo of each sound's selected sample entry; its positions are not recomputed. */
    void setBPM (int bpm);
    void setSpeedFactor (float factor);
    void setTempoSync (bool on);
    /** A sound with a recording longer than 60 seconds refuses the repitch mode. */
    void setRepitchMode (QFRepitchMode mode);
    void setFormantMode (QFFormantMode mode);
    void setZoomLeft (float position);
    void setZoomRight (float position);

    /** Key range start k; the end is raised to k when below it. */
    void setSoundRangeMin (int key);
    /** Key range end k; the start is lowered to k when above it. */
    void setSoundRangeMax (int key);
    /** Refused for a sound whose velocity end lies within 9 above v. */
    void setMappedVelocityMin (int velocity);
    /** Refused for a sound whose velocity start lies within 9 below v. */
    void setMappedVelocityMax (int velocity);

    //==============================================================================================
    /** With exactly one selected sound: the other sounds of the layer's selected round-robin layer
        go, and the selected one answers every key. */
    void mapSelectedSoundAcrossKeyboard();
    /** The selected sounds go (the selection is left empty without a notice). */
    void removeSelectedSounds();
    /** Moves the selected sounds as a block on the mapping grid; both deltas are subtracted from
        their positions. A block that would leave the keyboard keeps its keys; one that hits a
        velocity edge keeps its height. */
    void moveSelectedSounds (int keyDelta, int velocityDelta);
    /** Appends the file as a new sample entry of the first selected sound and selects it; nothing
        happens when the file does not exist or does not open. */
    void addSampleToSelectedSound (const qfl::File& file);
    /** Removes entry index of the first selected sound, which keeps at least one entry. */
    void removeSampleFromSelectedSound (int index);

    bool selectFromMidi = false;
    bool applyToAll = false;
    /** Plain pointers into the layer's sounds, ordered by address: whoever destroys sounds takes
        them out first. */
    std::set<QFSamplerSound*> selection;
    qfl::ListenerList<Listener> listeners;

    /** Callback lock held: stops the voices of the sounds and takes them out of the layer. The
        caller destroys what it returns once the lock is released. */
    std::vector<std::unique_ptr<QFSamplerSound>> takeOutOfLayer (const std::vector<QFSamplerSound*>& leaving);

private:
    std::vector<QFSamplerSound*> soundsToEdit() const;
    void applyTo (const SoundSetter& setter, void (Listener::*notice)());
    void markTouched();
    void moveKeys (int keyDelta);
    void moveVelocities (int velocityDelta);
    void scrollToMovedSounds (bool downOk, bool upOk);
    QFInstanceContext& context;
    QFLayer& layer;
};
