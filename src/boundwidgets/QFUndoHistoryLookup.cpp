/*
 * Finds the undo history through the component's manager and builds the step recording and both
 * button handlers on that one lookup. The lookup runs anew on every call or click, and a null
 * result turns the request into a no-op.
 */
#include "boundwidgets/QFUndoHistoryLookup.h"

#include "boundwidgets/QFManagerLookup.h"
#include "processor/QFManager.h"
#include "processor/QFUndoHistory.h"

QFUndoHistory* findUndoHistory (const juce::Component& component)
{
    if (auto* manager = findManager (component))
        return &manager->getUndoHistory();
    return nullptr;
}

void recordUndoStep (const juce::Component& component)
{
    if (auto* history = findUndoHistory (component))
        history->recordState();
}

void connectUndoRedo (const juce::Component& owner, juce::Button& undoButton, juce::Button& redoButton)
{
    undoButton.onClick = [&owner]
    {
        if (auto* history = findUndoHistory (owner))
            history->undo();
    };
    redoButton.onClick = [&owner]
    {
        if (auto* history = findUndoHistory (owner))
            history->redo();
    };
}
