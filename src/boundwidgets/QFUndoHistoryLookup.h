#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QFUndoHistory;

/** The undo history of the instance whose editor holds the component: the search starts at the
    component's parent and takes the first editor of an instance above it. Null when the component
    is not inside an editor. Message thread only. */
QFUndoHistory* findUndoHistory (const juce::Component& component);
