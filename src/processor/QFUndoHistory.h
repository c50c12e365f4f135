#pragma once

class QFManager;

/** Snapshots of the state document for undo and redo.

    Least form: the instance's undo history is built by its own issue; this one only has the
    lists' emptying that the manager calls when it installs the initial state. */
class QFUndoHistory
{
public:
    explicit QFUndoHistory (QFManager& owner);

    /** Empties the undo and the redo lists. */
    void clear();

private:
    QFManager& manager;
};
