/*
 * Each control here is built from one rig's manager and library, then has its button or slider
 * callback called directly, and the step counts of the undo histories are compared before and
 * after. A table of cases pairs a factory with an action and the expected change, and both tests
 * walk that same table. The first test puts the control into the other rig's editor and expects
 * that rig's history to move. The second gives it no parent and expects no movement.
 */
#include "panels/QFControlBar.h"
#include "panels/QFMainPanel.h"
#include "soundeditor/QFSoundEditorTopComponent.h"

#include "browser/QFLibraryPanel.h"
#include "model/QFModel.h"
#include "processor/QFUndoHistory.h"

#include "support/EditorRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// Held by value, so a reading taken before the action stays as it was while the live history moves
// on.
struct HistoryCounts
{
    int undo, redo;
    bool operator== (const HistoryCounts& other) const { return undo == other.undo && redo == other.redo; }
};

HistoryCounts countsOf (testsupport::EditorRig& rig)
{
    auto& history = rig.getManager().getUndoHistory();
    return { history.getNumUndoSteps(), history.getNumRedoSteps() };
}

/** A control built for one instance (its owner) and put into the editor of another (its host):
    the control's undo goes to the history of the editor it sits in, and without an editor it
    goes nowhere. */
class UndoThroughEditorTest : public ::testing::Test
{
protected:
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::Component> (QFManager&, QFLibraryPanel&)> make;
        std::function<void (juce::Component&)> act;
        // Differences rather than totals, as the histories carry over from case to case. An undo
        // is { -1, 1 }: one step leaves the undo side and appears on the redo side.
        HistoryCounts change; // of the host's history, from one recorded step
    };

    static std::vector<Case> cases()
    {
        const auto mainPanel = [] (QFManager& manager, QFLibraryPanel&) -> std::unique_ptr<juce::Component>
        {
            auto panel = std::make_unique<QFMainPanel> (manager);
            panel->bind (manager.getModel().getLiveState());
            return panel;
        };
        const auto soundEditorHeader = [] (QFManager& manager, QFLibraryPanel&) -> std::unique_ptr<juce::Component>
        { return std::make_unique<QFSoundEditorTopComponent> (manager); };
        // A cast to a reference throws on a wrong type, so a mismatched factory and action cannot
        // go on with a null pointer.
        const auto home = [] (juce::Component& c) -> QFMainPanel& { return dynamic_cast<QFMainPanel&> (c); };
        const auto header = [] (juce::Component& c) -> QFSoundEditorTopComponent&
        { return dynamic_cast<QFSoundEditorTopComponent&> (c); };

        // The actions capture home and header by copy, because the returned table outlives these
        // local lambdas.
        return {
            { "home undo", mainPanel, [home] (juce::Component& c) { home (c).undoButton->onClick(); }, { -1, 1 } },
            { "home redo",
              mainPanel,
              [home] (juce::Component& c)
              {
                  // The undo supplies the step to redo: { -1, 1 } followed by { 1, -1 } adds up to
                  // { 0, 0 }.
                  home (c).undoButton->onClick();
                  home (c).redoButton->onClick();
              },
              { 0, 0 } },
            { "home volume drag",
              mainPanel,
              [home] (juce::Component& c) { home (c).masterVolumeSlider->onDragStart(); },
              { 1, 0 } },
            { "control bar dice",
              [] (QFManager& manager, QFLibraryPanel& library) -> std::unique_ptr<juce::Component>
              { return std::make_unique<QFControlBar> (manager, library); },
              [] (juce::Component& c) { dynamic_cast<QFControlBar&> (c).diceButton->onClick(); },
              { 1, 0 } },
            { "sound editor undo",
              soundEditorHeader,
              [header] (juce::Component& c) { header (c).undoButton->onClick(); },
              { -1, 1 } },
            { "sound editor redo",
              soundEditorHeader,
              [header] (juce::Component& c)
              {
                  header (c).undoButton->onClick();
                  header (c).redoButton->onClick();
              },
              { 0, 0 } },
        };
    }

    QFLibraryPanel& libraryOf (testsupport::EditorRig& rig)
    {
        return *dynamic_cast<QFLibraryPanel*> (rig.getEditor()->getPage (QFEditor::Page::library));
    }

    testsupport::EditorRig owner, host;
};
} // namespace

TEST_F (UndoThroughEditorTest, AControlStepsTheHistoryOfTheEditorItSitsIn)
{
    for (const auto& c : cases())
    {
        auto control = c.make (owner.getManager(), libraryOf (owner));
        // Recorded before the baselines are read, so the undo cases have a step to take and the
        // recording itself stays out of the difference.
        host.getManager().getUndoHistory().recordState();
        const auto ownerBefore = countsOf (owner);
        const auto hostBefore = countsOf (host);

        // The parent does not take ownership. The control is deleted at the end of each pass,
        // which also removes it from the editor.
        host.getEditor()->addAndMakeVisible (*control);
        c.act (*control);

        const auto hostAfter = countsOf (host);
        EXPECT_EQ (hostAfter.undo - hostBefore.undo, c.change.undo) << c.name;
        EXPECT_EQ (hostAfter.redo - hostBefore.redo, c.change.redo) << c.name;
        EXPECT_TRUE (countsOf (owner) == ownerBefore) << c.name << ": the owner's history is left alone";
    }
}

TEST_F (UndoThroughEditorTest, OutsideAnEditorAControlStepsNoHistory)
{
    for (const auto& c : cases())
    {
        auto control = c.make (owner.getManager(), libraryOf (owner));
        // Gives the owner's history a step, so an undo that wrongly reached it would show in the
        // counts.
        owner.getManager().getUndoHistory().recordState();
        const auto before = countsOf (owner);

        c.act (*control);
        EXPECT_TRUE (countsOf (owner) == before) << c.name;
    }
}
