/*
 * Drives a modulation page hosted in an editor and bound to the live state, and checks both
 * directions: what its controls write to the engines, the links and the undo history, and what it
 * shows when the state changes underneath it. A test typically changes one side, delivers pending
 * messages where the reaction is queued, and then reads the other side. Tests that need real mouse
 * input open a desktop window and skip when there is no display. The live state can be replaced
 * during a test, so the helpers look it up on each call, and the page has to let go of a state
 * before that state is freed.
 */
#include "panels/QFModulationPanel.h"

#include "core/QFProcessIdentity.h"
#include "model/QFModel.h"
#include "processor/QFUndoHistory.h"
#include "window/QFEditor.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using Source = QFModulationSourceDescriptor;
using Dest = QFModulationDestDescriptor;

// The page is a member of this class, so it is destroyed before the fixture base that hosts it. It
// is a separate object from the modulation page the editor itself owns.
class ModulationPanelTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    void SetUp() override
    {
        host (page, { 0, 0, 1200, 500 });
        page.bind (live());
    }
    // Runs before the destructors, so the page unbinds while the live state still exists.
    void TearDown() override { page.unbind(); }

    // Looked up through the model each time: a reference kept across a state swap would point at
    // the freed state.
    QFState& live() { return manager().getModel().getLiveState(); }
    // Follows the current selection, so after an engine button has acted this returns a different
    // engine than before.
    QFModulationEngine& selected() { return live().getEngine (live().getSelectedEngine()); }
    int undoSteps() { return manager().getUndoHistory().getNumUndoSteps(); }

    QFModulationPanel page;
};

// Presses each button twice over: first by a programmatic click, which must change nothing, then
// by a mouse click in a window, which must act and add the expected undo steps.
TEST_F (ModulationPanelTest, OnlyARealPressOfAShapeMotionOrEngineButtonActs)
{
    struct Case
    {
        const char* name;
        juce::Button& button;
        std::function<bool()> took;
        int undoStepsPerPress;
    };
    // The engine case comes last because it moves the selection that the other two cases read
    // through selected(). Choosing an engine adds no undo step, while a shape or motion change
    // adds one.
    const Case cases[] = {
        { "shape", page.shapeSelector->getButton (1),
          [this] { return selected().getSelectedShapeType() == QFModulationShapeTypes::triangle; }, 1 },
        { "motion", page.motionSelector->getButton (2),
          [this] { return selected().getMotion() == QFModulationMotion::reverse; }, 1 },
        { "engine", *page.engineButtons[2], [this] { return live().getSelectedEngine() == 2; }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = undoSteps();
        // triggerClick only posts a message, so without the delivery that follows the checks would
        // pass before the click had been handled.
        c.button.triggerClick();
        testsupport::deliverPendingMessages();
        EXPECT_FALSE (c.took());
        EXPECT_EQ (undoSteps(), before);
    }

    // The programmatic half needs no window, so it has already run when the rest is skipped.
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";
    testsupport::DesktopWindow window (editor());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Read again for each case, so the difference counts the steps of this press alone.
        const auto before = undoSteps();
        window.clickOn (c.button);
        testsupport::deliverPendingMessages();
        EXPECT_TRUE (c.took());
        EXPECT_EQ (undoSteps(), before + c.undoStepsPerPress);
    }
    EXPECT_TRUE (page.engineButtons[2]->getToggleState()) << "the rebind shows the chosen engine";
}

// Presses at chosen points and reads back the step under each one. The horizontal position picks
// the step, the height gives the value from 1 at the top to 0 at the bottom, and points outside
// the editor are clamped to its edges.
TEST_F (ModulationPanelTest, StepEditsFollowThePointer)
{
    selected().setSelectedShapeType (QFModulationShapeTypes::sequence);
    auto& editor = page.waveform->getSequencer();
    ASSERT_TRUE (editor.isVisible());
    const auto w = (float) editor.getWidth(), h = (float) editor.getHeight();

    struct Case
    {
        int steps;
        juce::Point<float> at;
        int step;
        float value;
    };
    // With four steps, one pixel right of the middle falls in step 2 and half the height gives
    // 0.5. An x of -30 is held at step 0, where a quarter of the height down gives 0.75, and 20
    // pixels below the bottom gives 0.
    const Case cases[] = { { 4, { 1.0f, 0.0f }, 0, 1.0f },
                           { 4, { w - 1.0f, h + 20.0f }, 3, 0.0f },
                           { 4, { w / 2.0f + 1.0f, h / 2.0f }, 2, 0.5f },
                           { 4, { -30.0f, h / 4.0f }, 0, 0.75f },
                           { 1, { w - 1.0f, 0.0f }, 0, 1.0f } };
    for (const auto& c : cases)
    {
        // The reset keeps the edit of one case from being mistaken for the result of the next.
        selected().setSequencerLenghtStepsNumber ((juce::uint8) c.steps);
        selected().resetSequence();
        editor.mouseDown (testsupport::makeMouseEvent (editor, c.at));
        EXPECT_NEAR (selected().getSequencerStepValue (c.step), c.value, 1.0e-4f) << c.steps << " " << c.at.toString();
    }
}

TEST_F (ModulationPanelTest, APressAndDragIsOneUndoStep)
{
    selected().setSelectedShapeType (QFModulationShapeTypes::sequence);
    selected().setSequencerLenghtStepsNumber (4);
    selected().resetSequence();
    auto& editor = page.waveform->getSequencer();
    // Taken after the setup calls, so that anything they record is not counted as part of the
    // gesture.
    const auto before = undoSteps();
    const auto h = (float) editor.getHeight();
    const juce::Point<float> down { 2.0f, 0.0f };
    editor.mouseDown (testsupport::makeMouseEvent (editor, down));
    // Moves along the bottom edge in 10 pixel strides, so the pointer crosses the four steps and
    // the last one ends at 0. Many steps are rewritten, yet the history may grow by one only.
    for (float x = 2.0f; x < (float) editor.getWidth(); x += 10.0f)
        editor.mouseDrag (testsupport::makeDragEvent (editor, down, { x, h }));
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_NEAR (selected().getSequencerStepValue (3), 0.0f, 1.0e-4f);
}

// Builds each shape in a 100 by 100 area and compares the first and last points. The corner shapes
// keep 2.5 clear of the top and bottom, which gives 2.5 and 97.5, while the sine starts and ends
// on the middle line at 50.
TEST_F (ModulationPanelTest, TheShapePathsRunThroughTheirCorners)
{
    struct Case
    {
        QFModulationShapeTypes shape;
        juce::Point<float> start, end;
    };
    const Case cases[] = { { QFModulationShapeTypes::sine, { 0, 50 }, { 100, 50 } },
                           { QFModulationShapeTypes::triangle, { 0, 97.5f }, { 100, 97.5f } },
                           { QFModulationShapeTypes::square, { 0, 97.5f }, { 100, 2.5f } },
                           { QFModulationShapeTypes::rampUp, { 0, 97.5f }, { 100, 2.5f } },
                           { QFModulationShapeTypes::rampDown, { 0, 2.5f }, { 100, 97.5f } } };
    for (const auto& c : cases)
    {
        const auto path = QFModulationWaveformComponent::createShapePath (c.shape, 100.0f, 100.0f);
        // The first element of a path is the start of its first sub-path, whose point the iterator
        // leaves in x1 and y1.
        juce::Path::Iterator it (path);
        ASSERT_TRUE (it.next());
        EXPECT_EQ (juce::Point<float> (it.x1, it.y1), c.start);
        EXPECT_EQ (path.getCurrentPosition(), c.end);
    }
    // A sequence has no curve of its own, so the path is empty whatever the size.
    EXPECT_TRUE (QFModulationWaveformComponent::createShapePath (QFModulationShapeTypes::sequence, 10, 10).isEmpty());
}

// Exactly one of the two timers runs at a time: the step editor's for a sequence, the waveform's
// for a curve. No messages are delivered in between, so the hand-over has to happen within the
// shape change itself.
TEST_F (ModulationPanelTest, TheTimerPassesToTheStepEditorAndBack)
{
    selected().setSelectedShapeType (QFModulationShapeTypes::sequence);
    EXPECT_TRUE (page.waveform->getSequencer().isTimerRunning());
    EXPECT_FALSE (page.waveform->isTimerRunning());
    selected().setSelectedShapeType (QFModulationShapeTypes::sine);
    EXPECT_FALSE (page.waveform->getSequencer().isTimerRunning());
    EXPECT_TRUE (page.waveform->isTimerRunning());
    EXPECT_FALSE (page.waveform->getSequencer().isVisible());
}

// The MPE link is added first but must appear second, which shows that rows are grouped by kind of
// source and not listed in order of creation.
TEST_F (ModulationPanelTest, RowsShowPlainThenMPELinks)
{
    auto& routing = live().getModulationManager();
    routing.addModulation (Source::mpe (Source::Kind::mpePressure), Dest::layerParameter (Dest::Kind::layerPan, 0));
    routing.addModulation (Source::engine (1), Dest::masterVolume());
    page.modulationList->resized();
    auto* first = page.modulationList->getRow (0);
    auto* second = page.modulationList->getRow (1);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Indices count from zero and labels from one: engine 1 reads as "Modulation Engine 2" and
    // layer 0 as "Layer 1". The separator is not ASCII, so the literal has to go through fromUTF8.
    EXPECT_EQ (first->nameLabel->getText(), juce::String::fromUTF8 ("Modulation Engine 2 \xe2\x80\x94 Master Volume"));
    EXPECT_EQ (second->nameLabel->getText(), juce::String::fromUTF8 ("MPE Pressure \xe2\x80\x94 Layer 1 Pan"));
}

TEST_F (ModulationPanelTest, RowEditsWriteTheLinkAndResetKeepsBypass)
{
    auto& routing = live().getModulationManager();
    routing.addModulation (Source::engine (0), Dest::masterVolume());
    page.modulationList->resized();
    auto& row = *page.modulationList->getRow (0);
    auto& settings = routing.getLinks()[0]->getState();

    row.rangeSlider->setMinAndMaxValues (0.2, 0.6);
    // The last argument lets the minimum push the other thumb: moving it to 0.9 takes the maximum
    // up from 0.6 instead of stopping there. The link must never end up with its minimum above its
    // maximum on the way.
    row.rangeSlider->setMinValue (0.9, juce::sendNotificationSync, true);
    EXPECT_GE (settings.getRange().maximum, settings.getRange().minimum);

    row.bypassToggle->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (settings.isBypassed());
    // The tolerance is needed because a component stores its alpha in 8 bits: 0.3 comes back as
    // 76/255, about 0.298, or 77/255, about 0.302.
    EXPECT_NEAR (row.rangeSlider->getAlpha(), 0.3f, 0.01f);
    EXPECT_FALSE (row.invertToggle->isEnabled());

    // Pressed while the row is bypassed, to show that the range returns to 0 to 1 and the bypass
    // stays on.
    row.resetRangeButton->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (settings.isBypassed());
    EXPECT_FLOAT_EQ (settings.getRange().minimum, 0.0f);
    EXPECT_FLOAT_EQ (settings.getRange().maximum, 1.0f);
}

// Counts change notifications. The manager keeps a pointer to it, so a test has to remove it
// before it goes out of scope.
struct CountingListener : QFModulationManager::Listener
{
    void modulationsChanged() override { ++count; }
    int count = 0;
};

TEST_F (ModulationPanelTest, DeletingARowRemovesEveryLinkOfItsDestinationOnce)
{
    auto& routing = live().getModulationManager();
    routing.addModulation (Source::engine (0), Dest::layerParameter (Dest::Kind::layerPan, 0));
    routing.addModulation (Source::engine (1), Dest::masterVolume());
    page.modulationList->resized();
    CountingListener counter;
    // Added after both routings, so only the notifications of the delete are counted.
    routing.listeners.add (&counter);
    page.modulationList->getRow (0)->deleteButton->triggerClick();
    testsupport::deliverPendingMessages();
    // Removed ahead of the checks: a failing ASSERT returns from the test at once and would leave
    // the manager pointing at a dead stack object.
    routing.listeners.remove (&counter);
    EXPECT_EQ (counter.count, 1);
    ASSERT_EQ (routing.getLinks().size(), 1u);
    EXPECT_EQ (routing.getLinks()[0]->getDestination(), Dest::masterVolume());
}

TEST_F (ModulationPanelTest, ARangeDragIsUndoneInOneStep)
{
    auto& routing = live().getModulationManager();
    routing.addModulation (Source::engine (0), Dest::masterVolume());
    page.modulationList->resized();
    auto& row = *page.modulationList->getRow (0);
    const auto before = undoSteps();
    // Stands for the mouse press that opens the gesture. The thirty changes that follow, from 0.01
    // to 0.30, then share its single undo step.
    row.rangeSlider->onDragStart();
    for (int i = 1; i <= 30; ++i)
        row.rangeSlider->setMinValue (i / 100.0, juce::sendNotificationSync);
    EXPECT_EQ (undoSteps(), before + 1);
    manager().getUndoHistory().undo();
    testsupport::deliverPendingMessages();
    // Reached from the model again and not through the routing or row taken earlier, so the check
    // reads whichever state is live after the undo.
    EXPECT_FLOAT_EQ (
        manager().getModel().getLiveState().getModulationManager().getLinks()[0]->getState().getRange().minimum, 0.0f);
}

// Sync is switched on in both passes, so the differences come from the program kind alone.
// Stand-alone, the button still reads off and is disabled, and the frequency box takes the place
// of the rate box.
TEST_F (ModulationPanelTest, SyncControlsFollowTheProgramKind)
{
    for (const auto standalone : { true, false })
    {
        // Lasts until the end of the loop body, so the rebind, the update and the checks all run
        // under the same program kind.
        QFProcessIdentity::ScopedStandaloneOverride kind (standalone);
        page.bind (live());
        selected().setSyncActive (true);
        page.updateView();
        SCOPED_TRACE (standalone ? "stand-alone" : "plug-in");
        EXPECT_EQ (page.syncButton->getButtonText(), standalone ? "SYNC OFF" : "SYNC ON");
        EXPECT_EQ (page.syncButton->isEnabled(), ! standalone);
        EXPECT_EQ (page.rateBox->isVisible(), ! standalone);
        EXPECT_EQ (page.frequencyBox->isVisible(), standalone);
        EXPECT_EQ (page.retriggerButton->isEnabled(), standalone);
    }
}

// Relies on engine 2 not being the selected one in a fresh state. Its bypass must leave the button
// alone, while the same change on the selected engine must reach it without any message delivery.
TEST_F (ModulationPanelTest, CallbacksFromAHiddenEngineAreIgnored)
{
    live().getEngine (2).setBypassAllActive (true);
    EXPECT_FALSE (page.bypassButton->getToggleState());
    selected().setBypassAllActive (true);
    EXPECT_TRUE (page.bypassButton->getToggleState());
}

TEST_F (ModulationPanelTest, TheEditorShowsItsPageBoundToEachLiveState)
{
    auto* shown = dynamic_cast<QFModulationPanel*> (editor().getPage (QFEditor::Page::modulation));
    ASSERT_NE (shown, nullptr);
    manager().getEditorState().setCurrentPanel (QFEditorPanel::modulation);
    EXPECT_TRUE (shown->isVisible());

    // The second pass repeats the edits on the swapped-in state, which shows that the editor's
    // page was bound to it and not merely cleared.
    for (const auto* when : { "first state", "after a swap" })
    {
        SCOPED_TRACE (when);
        selected().setBypassAllActive (true);
        EXPECT_TRUE (shown->bypassButton->getToggleState());
        live().getModulationManager().addModulation (Source::engine (0), Dest::masterVolume());
        ASSERT_NE (shown->modulationList->getRow (0), nullptr);
        // The fixture's own page is not rebound by the editor, so it has to be released by hand
        // before the old state is freed.
        page.unbind();
        swapStateAndFreeTheOldOne();
        page.bind (live());
        EXPECT_FALSE (shown->bypassButton->getToggleState()) << "the fresh state's engine is shown";
        EXPECT_EQ (shown->modulationList->getRow (0), nullptr);
    }
}

// The main paths through the framework's own mouse route, at the positions a user would press.
TEST_F (ModulationPanelTest, RealMousePathsEditStepsRangesBypassAndDelete)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";
    auto& routing = live().getModulationManager();
    routing.addModulation (Source::engine (0), Dest::masterVolume());
    routing.addModulation (Source::engine (1), Dest::layerParameter (Dest::Kind::layerPan, 0));
    routing.addModulation (Source::mpe (Source::Kind::mpePressure), Dest::layerParameter (Dest::Kind::layerPan, 0));
    // The whole page inside the window, where the mouse can reach it.
    page.setBounds (editor().getLocalBounds().withHeight (500));
    page.modulationList->resized();
    testsupport::DesktopWindow window (editor());
    // The window takes positions in the editor's coordinates, so each point inside a part is
    // converted first.
    const auto inEditor = [this] (juce::Component& part, juce::Point<int> at)
    { return editor().getLocalPoint (&part, at); };

    // Step editor: a press at the top of the first step and a drag along the bottom.
    selected().setSelectedShapeType (QFModulationShapeTypes::sequence);
    selected().setSequencerLenghtStepsNumber (4);
    selected().resetSequence();
    auto& steps = page.waveform->getSequencer();
    const auto w = steps.getWidth(), h = steps.getHeight();
    auto before = undoSteps();
    window.press (inEditor (steps, { 2, 0 }));
    // The stride is an integer division, so the editor must be at least 20 pixels wide for x to
    // advance. At h - 1 the pointer is still inside, and the value is close to 0 but not exactly
    // 0, hence the tolerance below.
    for (int x = 2; x < w; x += w / 20)
        window.drag (inEditor (steps, { x, h - 1 }));
    window.release (inEditor (steps, { w - 2, h - 1 }));
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_NEAR (selected().getSequencerStepValue (0), 0.0f, 0.05f) << "the drag passed over the first step";
    EXPECT_NEAR (selected().getSequencerStepValue (3), 0.0f, 0.05f);

    // Range: the maximum's thumb dragged from the right end to the middle in 30 moves.
    auto& slider = *page.modulationList->getRow (0)->rangeSlider;
    auto& settings = routing.getLinks()[0]->getState();
    const auto y = slider.getHeight() / 2;
    const auto right = (int) slider.getPositionOfValue (1.0), middle = (int) slider.getPositionOfValue (0.5);
    before = undoSteps();
    window.press (inEditor (slider, { right, y }));
    // Multiplying before dividing keeps the integer steps even: from 200 to 100, move 15 lands on
    // 200 - 100 * 15 / 30 = 150.
    for (int i = 1; i <= 30; ++i)
        window.drag (inEditor (slider, { right + (middle - right) * i / 30, y }));
    window.release (inEditor (slider, { middle, y }));
    testsupport::deliverPendingMessages();
    EXPECT_NEAR (settings.getRange().maximum, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ (settings.getRange().minimum, 0.0f);
    EXPECT_EQ (undoSteps(), before + 1);

    // BYPASS on the first row, then delete the second (the MPE link that replaced the pan link).
    window.clickOn (*page.modulationList->getRow (0)->bypassToggle);
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (settings.isBypassed());
    EXPECT_NEAR (page.modulationList->getRow (0)->rangeSlider->getAlpha(), 0.3f, 0.01f);

    CountingListener counter;
    routing.listeners.add (&counter);
    window.clickOn (*page.modulationList->getRow (1)->deleteButton);
    testsupport::deliverPendingMessages();
    routing.listeners.remove (&counter);
    EXPECT_EQ (counter.count, 1);
    ASSERT_EQ (routing.getLinks().size(), 1u);
    EXPECT_EQ (routing.getLinks()[0]->getDestination(), Dest::masterVolume());
    EXPECT_EQ (page.modulationList->getRow (1), nullptr);
}

/** Counts the repaint requests of the component it caches for, and paints nothing. */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Counts first and then returns false, which tells JUCE that the request is dealt with here
    // and need not go on to the window.
    bool invalidateAll() override { return ++count, false; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, false; }
    void releaseResources() override {}
    int count = 0;
};

// Calls the timer callback by hand and counts the repaints it asks for. No messages are pumped
// between the calls, so the real timer cannot add ticks of its own.
TEST_F (ModulationPanelTest, TheCurveRepaintsEveryTickUntilBypassThenOnceAndIdles)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";
    testsupport::DesktopWindow window (editor());
    selected().setSelectedShapeType (QFModulationShapeTypes::sine);
    auto& curve = *page.waveform;
    // A component that is not visible drops its repaint requests, and the counts would then say
    // nothing.
    ASSERT_TRUE (curve.isShowing());
    auto* counter = new RepaintCounter();
    // The curve takes ownership of the counter. The raw pointer is kept only to read the count.
    curve.setCachedComponentImage (counter);
    const auto repaintsOverTicks = [&] (int ticks)
    {
        // Starting from zero leaves out any repaint that the bypass change itself asked for
        // between two calls.
        counter->count = 0;
        for (int i = 0; i < ticks; ++i)
            curve.timerCallback();
        return counter->count;
    };

    EXPECT_EQ (repaintsOverTicks (5), 5) << "running: one repaint per tick";
    selected().setBypassAllActive (true);
    EXPECT_EQ (repaintsOverTicks (5), 1) << "bypassed: one repaint without the cursor, then idle";
    selected().setBypassAllActive (false);
    EXPECT_EQ (repaintsOverTicks (3), 3) << "running again";
    // Deletes the counter, so repaintsOverTicks must not be called after this.
    curve.setCachedComponentImage (nullptr);
}

} // namespace
