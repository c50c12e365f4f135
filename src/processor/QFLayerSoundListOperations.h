#pragma once

#include "core/qfl/ListenerList.h"

#include <set>

class QFManager;
class QFLayer;
class QFSamplerSound;

/** The editing front of one layer's sounds: the selection the editors show and every edit of the
    sounds.

    Least form: the selection and the calls the layer makes on it; the edits come with the
    operations' own issue. */
class QFLayerSoundListOperations
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectionChanged() {}
        virtual void soundsChanged() {}
        virtual void mappingChanged() {}
    };

    QFLayerSoundListOperations (QFManager& manager, QFLayer& layer);

    /** The selection becomes that sound alone. */
    void selectOnly (QFSamplerSound* sound);
    void clearSelection();

    bool selectFromMidi = false;
    bool applyToAll = false;
    /** Plain pointers into the layer's sounds: whoever destroys sounds takes them out first. */
    std::set<QFSamplerSound*> selection;
    qfl::ListenerList<Listener> listeners;

private:
    QFManager& manager;
    QFLayer& layer;
};
