#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QFUndoHistory;

/** The undo history of the instance whose editor holds the component: the search starts at the
    component's parent and takes the first editor of an instance above it. Null when the component
    is not inside an editor. Message thread only. */
QFUndoHistory* findUndoHistory (const juce::Component& component);

/** Records the instance's state as an undo step before an edit made from the component; nothing
    when the component is not inside an editor. */
void recordUndoStep (const juce::Component& component);

/** The two buttons undo and redo in the history of the owner's instance, looked up at each click
    so that they follow the editor the owner is in. The owner outlives its buttons. */
void connectUndoRedo (const juce::Component& owner, juce::Button& undoButton, juce::Button& redoButton);
