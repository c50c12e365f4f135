#include "processor/QFUndoHistory.h"

#include <juce_core/juce_core.h>

QFUndoHistory::QFUndoHistory (QFManager& owner) : manager (owner)
{
    juce::ignoreUnused (manager);
}

void QFUndoHistory::clear() {}
