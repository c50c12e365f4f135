/*
 * Checks that findUndoHistory climbs from a component to the undo history of the editor around it.
 * Two rigs are alive at once, so a history shared between instances would fail the test.
 */
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "processor/QFUndoHistory.h"

#include "support/EditorRig.h"

#include <gtest/gtest.h>

TEST (UndoHistoryLookup, FindsTheHistoryOfTheEnclosingEditor)
{
    testsupport::EditorRig rig;
    auto& editor = *rig.getEditor();
    auto* const history = &rig.getManager().getUndoHistory();

    juce::Component child, grandchild, deeper, outside;
    editor.addChildComponent (child);
    child.addChildComponent (grandchild);
    grandchild.addChildComponent (deeper);

    EXPECT_EQ (findUndoHistory (child), history);
    EXPECT_EQ (findUndoHistory (deeper), history);
    // The search starts above the component, and a component outside any editor has none.
    EXPECT_EQ (findUndoHistory (editor), nullptr);
    EXPECT_EQ (findUndoHistory (outside), nullptr);

    // Each instance's components find their own history.
    testsupport::EditorRig other;
    juce::Component inOther;
    other.getEditor()->addChildComponent (inOther);
    EXPECT_EQ (findUndoHistory (inOther), &other.getManager().getUndoHistory());
    EXPECT_NE (findUndoHistory (inOther), history);

    // addChildComponent takes no ownership, so these stack components are taken out of the editors
    // before they go out of scope.
    editor.removeChildComponent (&child);
    other.getEditor()->removeChildComponent (&inOther);
}
