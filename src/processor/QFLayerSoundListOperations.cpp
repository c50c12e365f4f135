/*
 * Holds the set of selected sounds and, after each change made through its two calls, tells the
 * listeners, even when the set ends up the same.
 */
#include "processor/QFLayerSoundListOperations.h"

QFLayerSoundListOperations::QFLayerSoundListOperations (QFManager& owner, QFLayer& owningLayer)
    : manager (owner), layer (owningLayer)
{
    juce::ignoreUnused (manager, layer);
}

void QFLayerSoundListOperations::selectOnly (QFSamplerSound* sound)
{
    selection.clear();
    selection.insert (sound);
    listeners.call (&Listener::selectionChanged);
}

void QFLayerSoundListOperations::clearSelection()
{
    selection.clear();
    listeners.call (&Listener::selectionChanged);
}
