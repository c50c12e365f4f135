#include "processor/QFUndoHistory.h"

#include "processor/QFManager.h"

QFUndoHistory::QFUndoHistory (QFManager& owner) : manager (owner) {}

std::unique_ptr<juce::XmlElement> QFUndoHistory::takeSnapshot() const
{
    auto snapshot = std::make_unique<juce::XmlElement> (snapshotTag);
    manager.getState (*snapshot, QFSerializationMode::history);
    return snapshot;
}

void QFUndoHistory::recordState()
{
    redoList.clear();
    while ((int) undoList.size() >= maxSnapshots)
        undoList.pop_front();

    undoList.push_back (takeSnapshot());
}

void QFUndoHistory::undo()
{
    step (undoList, redoList);
}

void QFUndoHistory::redo()
{
    // No limit here: every redo step was an undo step before, so the total stays as it was.
    step (redoList, undoList);
}

void QFUndoHistory::step (Snapshots& from, Snapshots& to)
{
    if (from.empty())
        return;

    to.push_back (takeSnapshot());

    // Taken off its list before the swap; a snapshot of a newer format is refused there (with its
    // message) and dropped all the same.
    const auto snapshot = std::move (from.back());
    from.pop_back();
    manager.setState (snapshot.get(), QFSerializationMode::history);
}

void QFUndoHistory::clear()
{
    undoList.clear();
    redoList.clear();
}
