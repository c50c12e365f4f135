#include "boundwidgets/QFUndoHistoryLookup.h"

#include "boundwidgets/QFManagerLookup.h"
#include "processor/QFManager.h"

QFUndoHistory* findUndoHistory (const juce::Component& component)
{
    if (auto* manager = findManager (component))
        return &manager->getUndoHistory();
    return nullptr;
}
