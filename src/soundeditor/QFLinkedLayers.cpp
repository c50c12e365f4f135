/*
 * Resolves an edit's reach from the linked flags as they stand at the call, returning non-owning
 * pointers that are never null.
 */
#include "soundeditor/QFLinkedLayers.h"

#include "model/QFLayer.h"
#include "model/QFState.h"

std::vector<QFLayer*> findEditedLayers (QFState& state, QFLayer& layer)
{
    if (! layer.linked.getStoredTyped())
        return { &layer };

    std::vector<QFLayer*> linked;
    for (int i = 0; i < QFState::numLayers; ++i)
        if (auto& candidate = state.getLayer (i); candidate.linked.getStoredTyped())
            linked.push_back (&candidate);
    return linked;
}
