/*
 * Drives the home page's volume slider, overlay buttons, undo and redo, and the control bar's
 * dice, and checks what they do to the model and the undo history. The fixture owns one rig per
 * test; its helpers reach the page, the live state and the number of undo steps through it. Events
 * are mostly passed straight to the components, so these tests need no display. The last test
 * sends clicks through a desktop window and is skipped where there is none.
 */
#include "panels/QFControlBar.h"
#include "panels/QFMainPanel.h"

#include "browser/QFLibraryPanel.h"
#include "effects/QFEffectsStack.h"
#include "model/QFModel.h"
#include "processor/QFUndoHistory.h"

#include "support/EditorRig.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
// Counts the volume notices. It is registered by pointer, so it has to be removed from the state
// before it goes out of scope.
struct VolumeNotices : QFState::Listener
{
    void masterVolumeChanged() override { ++count; }
    int count = 0;
};

class HomePageFixture : public ::testing::Test
{
protected:
    // The size lays the pages out. The volume drag depends on it, as it moves from x = 2 to x = 18
    // and asserts a slider wider than 20.
    HomePageFixture() { rig.getEditor()->setSize (1024, 768); }

    QFMainPanel& home() { return *dynamic_cast<QFMainPanel*> (rig.getEditor()->getPage (QFEditor::Page::home)); }
    // Fetches the live state anew on each call, because loadInitState swaps it. A reference kept
    // across the swap would still mean the old state.
    QFState& state() { return rig.getManager().getModel().getLiveState(); }
    float storedVolume() { return state().getMasterEffects().getVolumePanState().volume.getStoredValue(); }
    int undoSteps() { return rig.getManager().getUndoHistory().getNumUndoSteps(); }

    testsupport::EditorRig rig;
};
} // namespace

TEST_F (HomePageFixture, AVolumeDragRecordsOneSnapshotAtItsStartAndNotifiesOnceAtItsEnd)
{
    auto& slider = *home().masterVolumeSlider;
    ASSERT_GT (slider.getWidth(), 20);
    EXPECT_EQ (slider.getComponentID(), "VOLUME MASTER");
    EXPECT_DOUBLE_EQ (slider.getValue(), QFMainPanel::masterVolumeOf (state()));

    VolumeNotices notices;
    state().listeners.add (&notices);
    const int before = undoSteps();
    const float y = (float) slider.getHeight() / 2.0f;

    // The press alone takes the undo snapshot, so one undo step covers the whole drag. The three
    // moves that follow may add neither a step nor a notice.
    slider.mouseDown (testsupport::makeMouseEvent (slider, { 2.0f, y }));
    EXPECT_EQ (undoSteps(), before + 1);
    for (float x : { 6.0f, 12.0f, 18.0f })
        slider.mouseDrag (testsupport::makeDragEvent (slider, { 2.0f, y }, { x, y }));
    EXPECT_EQ (notices.count, 0);
    slider.mouseUp (testsupport::makeMouseEvent (slider, { 18.0f, y }));

    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_EQ (notices.count, 1);
    EXPECT_FLOAT_EQ (storedVolume(), (float) slider.getValue());

    // A double-click returns it to 0.85, written to the state.
    slider.mouseDoubleClick (testsupport::makeMouseEvent (slider, { 5.0f, y }, {}, 2));
    EXPECT_FLOAT_EQ (storedVolume(), 0.85f);
    // The checks since the listener was added are EXPECTs, which do not leave the test on failure,
    // so this removal is reached and the state keeps no pointer to a dead local.
    state().listeners.remove (&notices);
}

TEST_F (HomePageFixture, AnUnboundPageLeavesTheStateAloneAndFollowsTheNextOne)
{
    home().unbind();
    const float stored = storedVolume();
    // Sent synchronously, so a handler still tied to the state would have written 0.2 before the
    // next line compares.
    home().masterVolumeSlider->setValue (0.2, juce::sendNotificationSync);
    EXPECT_EQ (storedVolume(), stored);

    // A swap binds the page to the new state, whose volume it shows.
    rig.getManager().loadInitState();
    EXPECT_EQ (home().state, &state());
    EXPECT_DOUBLE_EQ (home().masterVolumeSlider->getValue(), QFMainPanel::masterVolumeOf (state()));
}

TEST_F (HomePageFixture, TheIconAndTheSettingsButtonOpenAndCloseTheirOverlays)
{
    auto& editorState = rig.getManager().getEditorState();
    auto& page = home();
    // The rows run in order on one page, each starting from what the last one left. The second
    // presses settings while info is open, so info has to switch off; pressing the open one again
    // leads to none.
    const struct
    {
        juce::Button* clicked;
        QFExtraPanel extra;
        bool infoOn, settingsOn;
        float settingsAlpha;
    } steps[] = {
        { page.infoButton.get(), QFExtraPanel::info, true, false, 0.3f },
        { page.settingsButton.get(), QFExtraPanel::settings, false, true, 1.0f },
        { page.settingsButton.get(), QFExtraPanel::none, false, false, 0.3f },
        { page.infoButton.get(), QFExtraPanel::info, true, false, 0.3f },
        { page.infoButton.get(), QFExtraPanel::none, false, false, 0.3f },
    };
    int step = 0;
    for (const auto& s : steps)
    {
        s.clicked->setToggleState (! s.clicked->getToggleState(), juce::sendNotificationSync);
        EXPECT_EQ (editorState.getExtraPanel(), s.extra) << step;
        EXPECT_EQ (page.infoButton->getToggleState(), s.infoOn) << step;
        EXPECT_EQ (page.settingsButton->getToggleState(), s.settingsOn) << step;
        // 0.3 of 255 is 76.5, so the stored byte gives about 0.298 or 0.302, both within the
        // tolerance of 1/255.
        EXPECT_NEAR (page.settingsButton->getAlpha(), s.settingsAlpha, 1.0f / 255.0f) << step; // kept as a byte
        ++step;
    }
}

TEST_F (HomePageFixture, UndoAndRedoStepThroughTheHistory)
{
    auto& history = rig.getManager().getUndoHistory();
    // Gives the undo button a step to take back, whatever the history held before.
    history.recordState();
    const int steps = undoSteps();
    home().undoButton->onClick();
    EXPECT_EQ (undoSteps(), steps - 1);
    EXPECT_EQ (history.getNumRedoSteps(), 1);
    home().redoButton->onClick();
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (HomePageFixture, TheDiceActsOnPressAndRecordsExactlyOneSnapshot)
{
    auto* library = dynamic_cast<QFLibraryPanel*> (rig.getEditor()->getPage (QFEditor::Page::library));
    // Local to the test, so it is destroyed, and leaves the editor, before the fixture's rig goes.
    QFControlBar bar (rig.getManager(), *library);
    rig.getEditor()->addAndMakeVisible (bar); // where it finds the undo history
    EXPECT_TRUE (bar.diceButton->getTriggeredOnMouseDown());

    // No layer has groups to load: the roll still takes one undo step.
    const int before = undoSteps();
    bar.diceButton->onClick();
    EXPECT_EQ (undoSteps(), before + 1);
}

TEST_F (HomePageFixture, RealClicksOpenTheSettingsAndStepTheHistory)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    auto& editorState = rig.getManager().getEditorState();
    editorState.setCurrentPanel (QFEditorPanel::none);
    testsupport::DesktopWindow window (*rig.getEditor());

    window.clickOn (*home().settingsButton);
    EXPECT_EQ (editorState.getExtraPanel(), QFExtraPanel::settings);
    window.clickOn (*home().settingsButton);
    EXPECT_EQ (editorState.getExtraPanel(), QFExtraPanel::none);

    auto& history = rig.getManager().getUndoHistory();
    // Recorded after the settings clicks, so the counts below do not depend on whether those left
    // steps of their own.
    history.recordState();
    const int steps = undoSteps();
    window.clickOn (*home().undoButton);
    EXPECT_EQ (undoSteps(), steps - 1);
    window.clickOn (*home().redoButton);
    EXPECT_EQ (undoSteps(), steps);
}
