/*
 * Climbs the parent chain, starting above the component itself, to the nearest editor and returns
 * its manager's undo history, or null without one.
 */
#include "editor/QFUndoHistoryLookup.h"

#include "editor/QFEditor.h"
#include "processor/QFManager.h"

QFUndoHistory* findUndoHistory (const juce::Component& component)
{
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* editor = dynamic_cast<QFEditor*> (parent))
            return &editor->getManager().getUndoHistory();
    return nullptr;
}
