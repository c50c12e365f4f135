#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>

class QFManager;

/** Undo and redo over the whole sound set-up.

    It keeps complete snapshots of the state document (history mode, every layer's sounds written
    out) rather than single edits: the editor records the current state before every edit, and
    undo and redo swap a snapshot in exactly as a preset load does, with the model's fade and the
    before/after notifications that make the editor rebind. Message thread only. */
class QFUndoHistory
{
public:
    /** The undo list holds at most this many after recording; both lists together never more. */
    static constexpr int maxSnapshots = 50;
    static constexpr const char* snapshotTag = "history";

    explicit QFUndoHistory (QFManager& owner);

    /** Remembers the current state as an undo step; the redo list is emptied. */
    void recordState();
    /** Swaps in the newest undo snapshot; the current state becomes a redo step. */
    void undo();
    /** Swaps in the newest redo snapshot; the current state becomes an undo step. */
    void redo();
    /** Empties the undo and the redo lists. */
    void clear();

    int getNumUndoSteps() const noexcept { return (int) undoList.size(); }
    int getNumRedoSteps() const noexcept { return (int) redoList.size(); }

private:
    using Snapshots = std::deque<std::unique_ptr<juce::XmlElement>>;

    std::unique_ptr<juce::XmlElement> takeSnapshot() const;
    /** Moves from the newest snapshot of one list to it, leaving the current state on the other. */
    void step (Snapshots& from, Snapshots& to);

    // Lets tests plant snapshots that this instance cannot write (those of a newer format).
    friend struct QFUndoHistoryTestAccess;

    QFManager& manager;
    Snapshots undoList; // oldest first
    Snapshots redoList; // most recently undone last

    JUCE_DECLARE_NON_COPYABLE (QFUndoHistory)
};
