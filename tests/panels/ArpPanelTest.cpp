/*
 * Checks that the arpeggiator panel and the engines behind it stay in step, in both directions.
 * Some tests change an engine or the manager and read the controls; others click controls and read
 * the engine, the undo history or the pattern files. Clicks made with triggerClick arrive as
 * messages, so pending messages are delivered before the outcome is read. The tests that need real
 * windows or a real mouse skip themselves when there is no display.
 */
#include "panels/QFArpPanel.h"

#include "processor/QFManager.h"
#include "session/QFEditorState.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::deliverPendingMessages;
class ArpPanelTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    ArpPanelTest()
    {
        host (panel, { 0, 0, 1070, 600 });
        panel.bind (live());
    }

    // Unbinds the panel while it still exists, then closes the dialog and shows the first layer
    // again. The selected lane is not reset here, so a test that changes it has to put it back.
    ~ArpPanelTest() override
    {
        panel.unbind();
        arps().setShowSaveArpPanel (false);
        arps().setCurrentArpEnginePanel (QFArpEnginesPanels::layer1);
    }

    QFArpsManager& arps() { return manager().getArpsManager(); }
    QFArpEngine& engine (int index) { return layer (index).getArpEngine(); }
    // Reads what the control shows, not what the engine holds, so a missed refresh is noticed. The
    // lane's enum value doubles as the row index.
    double barValue (QFArpSequencerType lane, int step)
    {
        return panel.rows[(size_t) lane]->bars[(size_t) step]->getValue();
    }
    // Refreshes the list first, then takes the first built-in entry. The result is an empty string
    // when there is none.
    juce::String builtInName()
    {
        arps().refreshPatternList();
        for (const auto& entry : arps().getPatterns())
            if (entry.builtIn)
                return entry.name;
        return {};
    }

    QFArpPanel panel { manager().getArpsManager() };
};

// The up-down mode is already on at the start. Clicking it again changes no setting, yet must add
// exactly one undo step and leave the button on.
TEST_F (ArpPanelTest, ReselectingAModeStillRecordsAnUndoStep)
{
    auto& button = *panel.typeAndRate.modeButtons[(size_t) QFArpeggiatorMode::upDown];
    ASSERT_TRUE (button.getToggleState());
    const int before = history().getNumUndoSteps();
    button.triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (history().getNumUndoSteps(), before + 1);
    EXPECT_TRUE (button.getToggleState());

    panel.typeAndRate.modeButtons[(size_t) QFArpeggiatorMode::down]->triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (engine (0).getArpeggiatorMode(), QFArpeggiatorMode::down);
    EXPECT_FALSE (button.getToggleState());
}

// Both clicks change an engine, but only the second may add to the history. The layer switch acts
// on its own layer, index 2, while the sequencer switch acts on the shown one, index 0.
TEST_F (ArpPanelTest, ALayerSwitchRecordsNoUndoStepAndTheSequencerSwitchOne)
{
    const int before = history().getNumUndoSteps();
    panel.layerSwitches[2]->triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (engine (2).isActive());
    EXPECT_EQ (history().getNumUndoSteps(), before);

    panel.sequencerSwitch.triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (engine (0).isSequencerActive());
    EXPECT_EQ (history().getNumUndoSteps(), before + 1);
}

// Three alphas are told apart: 0.5 while arp and sequencer are off, 1.0 when in use, and 0.35 for
// steps past the sequence's length.
TEST_F (ArpPanelTest, AlphasFollowTheArpAndTheSequencer)
{
    EXPECT_NEAR (panel.typeAndRate.rateSlider.getAlpha(), 0.5f, 0.005f) << "the arp is off";
    EXPECT_NEAR (panel.rows[0]->bars[0]->getAlpha(), 0.5f, 0.005f);
    EXPECT_NEAR (panel.stepCountBox.getAlpha(), 0.5f, 0.005f);

    // Switching the sequencer on is enough to bring the rate slider to full alpha; nothing here
    // turns the arp itself on.
    engine (0).setSequencerActive (true, true);
    EXPECT_NEAR (panel.typeAndRate.rateSlider.getAlpha(), 1.0f, 0.005f);
    EXPECT_NEAR (panel.stepCountBox.getAlpha(), 1.0f, 0.005f);
    for (auto& row : panel.rows)
    {
        // Steps count from zero: with a length of 16, bar 15 is the last in use and bar 16 the
        // first beyond it.
        EXPECT_NEAR (row->bars[15]->getAlpha(), 1.0f, 0.005f);
        EXPECT_NEAR (row->bars[16]->getAlpha(), 0.35f, 0.005f);
    }
    // With 20 steps the last bar in use is 19, and both step count displays must follow.
    engine (0).setSequencerLength (20, true);
    EXPECT_NEAR (panel.rows[2]->bars[19]->getAlpha(), 1.0f, 0.005f);
    EXPECT_EQ (panel.stepsSequencer.getStepCount(), 20);
    EXPECT_EQ (panel.stepCountBox.getValue(), 20.0);
}

// The editor selects layer index 1 while the panel goes on showing layer1, which is engine index
// 0. Edits to that engine must still reach the controls, and they are read without delivering
// messages, so the refresh has to happen within the call.
TEST_F (ArpPanelTest, TheShownLayerRefreshesWhicheverLayerTheEditorSelects)
{
    manager().getEditorState().setSelectedLayer (1);
    ASSERT_EQ (arps().getCurrentArpEnginePanel(), QFArpEnginesPanels::layer1);

    engine (0).setPanForStep (5, -20.0f);
    EXPECT_EQ (barValue (QFArpSequencerType::pan, 5), -20.0) << "an edit";
    engine (0).setSwing (40, false);
    EXPECT_EQ (panel.typeAndRate.swingSlider.getValue(), 40.0);
    engine (0).setSequencerLength (9, false);
    EXPECT_EQ (panel.stepsSequencer.getStepCount(), 9);

    // Imitates a paste: the pattern is saved, one attribute is changed and the whole is loaded
    // again. The child step3 belongs to step index 3, so the fourth bar must show the new density.
    juce::XmlElement copy ("Pattern");
    engine (0).saveToXml (copy, true);
    copy.getChildByName ("step3")->setAttribute ("density", 4);
    engine (0).loadFromXml (&copy, true);
    EXPECT_EQ (barValue (QFArpSequencerType::density, 3), 4.0) << "a paste";

    const auto name = builtInName();
    ASSERT_TRUE (arps().loadPattern (name));
    // A load replaces the whole pattern, so each step is compared with the engine, not just one.
    for (int step = 0; step < QFArpSequencer::numSteps; ++step)
        ASSERT_DOUBLE_EQ (barValue (QFArpSequencerType::volume, step), engine (0).getVolumeForStep (step))
            << "a pattern load";
    EXPECT_EQ (panel.patternController.nameButton.getButtonText(), QFArpPatternController::patternNameText (name));
}

// The level is set on engine 3 while another layer is shown, so the bar can only read 0.25 if the
// switch reads the new engine. The slider's component ID must change as well; it counts layers
// from one, so index 3 is LAYER 4.
TEST_F (ArpPanelTest, SwitchingTheShownLayerRetargetsAndClosesTheSaveDialog)
{
    engine (3).setVolumeForStep (0, 0.25f);
    arps().setShowSaveArpPanel (true);
    EXPECT_TRUE (panel.saveDialog.isVisible());
    panel.layerButtons[3]->triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (arps().getCurrentArpEnginePanel(), QFArpEnginesPanels::layer4);
    EXPECT_FALSE (panel.saveDialog.isVisible());
    EXPECT_NEAR (barValue (QFArpSequencerType::volume, 0), 0.25, 0.001);
    EXPECT_EQ (panel.typeAndRate.rateSlider.getComponentID(), "ARP RATE LAYER 4");
}

// The expanded flag changes at once with the selection, while the heights follow over the
// animation steps. Three steps are enough to reach the end.
TEST_F (ArpPanelTest, LaneSelectionAnimatesTheRows)
{
    arps().setCurrentSequencerType (QFArpSequencerType::pan);
    EXPECT_TRUE (panel.rows[2]->isExpanded());
    EXPECT_FALSE (panel.rows[0]->isExpanded());
    for (int tick = 0; tick < 3; ++tick)
        panel.animationStep();
    EXPECT_EQ (panel.rows[2]->getHeightPercent(), 17);
    EXPECT_EQ (panel.rows[0]->getHeightPercent(), 5);
    // Percentages are of the panel's height in whole pixels: 600 * 17 / 100 = 102.
    EXPECT_EQ (panel.rows[2]->getHeight(), 600 * 17 / 100);
    // Returns to the volume lane and lets the animation finish, because the destructor does not
    // reset the lane.
    arps().setCurrentSequencerType (QFArpSequencerType::volume);
    for (int tick = 0; tick < 3; ++tick)
        panel.animationStep();
}

// The first check compares with the manager instead of expecting a disabled button, so it holds
// whether or not a copy already exists.
TEST_F (ArpPanelTest, PasteIsEnabledOnceACopyExists)
{
    EXPECT_EQ (panel.pasteButton.isEnabled(), arps().getCopiedPattern() != nullptr);
    engine (0).setDensityForStep (2, 3);
    panel.copyButton.triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (panel.pasteButton.isEnabled());
    // Changes the value after the copy; otherwise the 3 read at the end would not prove that the
    // paste did anything.
    engine (0).setDensityForStep (2, 0);
    panel.pasteButton.triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (engine (0).getDensityForStep (2), 3);
}

// The limit lies between 29 and 30 characters: 29 stay as they are, while 30 are cut to the first
// 28 plus two dots.
TEST (ArpPatternName, ShortensLongNamesAndNamesTheEmptyOne)
{
    const juce::String name29 = juce::String::repeatedString ("a", 29);
    const juce::String name30 = juce::String::repeatedString ("b", 30);
    EXPECT_EQ (QFArpPatternController::patternNameText (name29), name29);
    EXPECT_EQ (QFArpPatternController::patternNameText (name30), juce::String::repeatedString ("b", 28) + "..");
    EXPECT_EQ (QFArpPatternController::patternNameText (""), "Pattern: Untitled");
}

// Text inserted at the caret passes the editor's input filter as typed text does, so the slash and
// the dot are dropped while the space and the brackets stay.
TEST_F (ArpPanelTest, SaveDialogFiltersRefusesAndKeepsItselfOpen)
{
    auto& dialog = panel.saveDialog;
    arps().setShowSaveArpPanel (true);
    dialog.nameEditor.setText ({});
    dialog.nameEditor.insertTextAtCaret ("my/pat.tern (2)");
    EXPECT_EQ (dialog.nameEditor.getText(), "mypattern (2)");

    // The two names are blank in different ways: the filter leaves nothing of the first, while the
    // second consists of spaces, which it lets through.
    for (const char* typed : { "./..", "   " })
    {
        dialog.nameEditor.setText ({});
        dialog.nameEditor.insertTextAtCaret (typed);
        dialog.save();
        EXPECT_TRUE (arps().isShowSaveArpPanel()) << "a blank name is refused: " << typed;
    }
    // A blank name that got through would have left a file with nothing before its extension.
    EXPECT_FALSE (arps().getPatternsFolder().getChildFile (".pmpat").exists());

    dialog.nameEditor.setText (builtInName());
    dialog.save();
    EXPECT_TRUE (arps().isShowSaveArpPanel()) << "a built-in name is refused";

    // A free name completes the save: the dialog closes, the file exists and the pattern bar shows
    // the new name.
    dialog.nameEditor.setText ("Fresh one");
    dialog.save();
    EXPECT_FALSE (arps().isShowSaveArpPanel());
    EXPECT_TRUE (arps().getPatternsFolder().getChildFile ("Fresh one.pmpat").existsAsFile());
    EXPECT_EQ (panel.patternController.nameButton.getButtonText(), "Fresh one");
}

// Searches direct children only and compares the exact text. Returns null when no button matches,
// so the caller checks before clicking.
juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// A first save through the manager creates the file, and the dialog then meets its name. The
// file's text is compared before and after the answer, to show that only the Replace button
// overwrites it.
TEST_F (ArpPanelTest, AnExistingUserNameAsksBeforeReplacing)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "the question is a window";
    juce::Component desk;
    desk.setSize (20, 20);
    testsupport::DesktopWindow window (desk); // ignores the X errors of windows without a manager

    auto& dialog = panel.saveDialog;
    arps().setShowSaveArpPanel (true);
    ASSERT_TRUE (arps().savePattern ("Kept"));
    const auto file = arps().getPatternsFolder().getChildFile ("Kept.pmpat");
    const auto before = file.loadFileAsString();
    // Makes the new pattern differ from the stored one, so that a replacement can be seen in the
    // file.
    engine (0).setSwing (77, false);
    dialog.nameEditor.setText ("Kept");
    dialog.save();
    deliverPendingMessages();
    // The question does not block save(), so it is found here as the current modal component and
    // answered from the test.
    auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (arps().isShowSaveArpPanel()) << "the question is open";
    EXPECT_EQ (file.loadFileAsString(), before) << "nothing replaced before the answer";

    auto* replace = findButton (*question, "Replace");
    ASSERT_NE (replace, nullptr);
    replace->triggerClick();
    deliverPendingMessages();
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_TRUE (file.loadFileAsString().contains ("swing=\"77\""));
    EXPECT_FALSE (arps().isShowSaveArpPanel());
}

// The list is refreshed before each count, so a pattern saved by the dice button would raise the
// second one.
TEST_F (ArpPanelTest, DiceOnlyFillsTheName)
{
    auto& dialog = panel.saveDialog;
    arps().setShowSaveArpPanel (true);
    arps().refreshPatternList();
    const auto count = arps().getPatterns().size();
    dialog.diceButton.triggerClick();
    deliverPendingMessages();
    EXPECT_TRUE (dialog.nameEditor.getText().isNotEmpty());
    EXPECT_TRUE (arps().isShowSaveArpPanel());
    arps().refreshPatternList();
    EXPECT_EQ (arps().getPatterns().size(), count);
}

// Besides the body's centre, it tries a corner point and one two pixels below the body. Both must
// be refused, so that clicks beside the body are not taken by the dialog.
TEST_F (ArpPanelTest, TheDialogTakesTheMouseOnlyOnItsBody)
{
    auto& dialog = panel.saveDialog;
    const auto body = dialog.getBodyBounds();
    EXPECT_TRUE (dialog.hitTest (body.getCentreX(), body.getCentreY()));
    EXPECT_FALSE (dialog.hitTest (5, 5));
    EXPECT_FALSE (dialog.hitTest (body.getCentreX(), body.getBottom() + 2));
}
} // namespace

namespace
{
TEST_F (ArpPanelTest, RealMouseDrawsTheLaneSelectsARowAndALayer)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    // Brings the panel in front of the editor's other components, which could otherwise receive
    // the clicks.
    panel.toFront (false);
    testsupport::DesktopWindow window (editor());
    // Adds the row's position to the bar's bounds to get a point in the panel. The panel was
    // placed at the origin, so no further offset is added.
    const auto barPoint = [this] (int step, float fromTop)
    {
        auto& bar = *panel.rows[0]->bars[(size_t) step];
        const auto bounds = bar.getBounds() + panel.rows[0]->getPosition();
        return juce::Point<int> (bounds.getCentreX(),
                                 bounds.getY() + juce::roundToInt (fromTop * (float) bounds.getHeight()));
    };

    // One stroke from bar 2 to bar 9 at 0.8 from the top must set every step on the way to about 1
    // - 0.8 = 0.2. Step 10, just past the end, keeps its level of 1.0.
    window.press (barPoint (2, 0.8f));
    window.drag (barPoint (9, 0.8f));
    window.release (barPoint (9, 0.8f));
    for (int step = 2; step <= 9; ++step)
        EXPECT_NEAR (engine (0).getVolumeForStep (step), 0.2f, 0.03f) << step;
    EXPECT_FLOAT_EQ (engine (0).getVolumeForStep (10), 1.0f);

    window.clickOn (*panel.laneButtons[(size_t) QFArpSequencerType::octave]);
    EXPECT_EQ (arps().getCurrentSequencerType(), QFArpSequencerType::octave);

    window.clickOn (*panel.layerButtons[1]);
    EXPECT_EQ (arps().getCurrentArpEnginePanel(), QFArpEnginesPanels::layer2);
    EXPECT_TRUE (panel.layerButtons[1]->getToggleState());
    EXPECT_FALSE (panel.layerButtons[0]->getToggleState());
}

// The second click on the up mode meets a button that is already on, and must count as one step
// like the others. The history is read anew before each click, so a click that records twice or
// not at all is found at its own mode.
TEST_F (ArpPanelTest, AClickedModeIsOneUndoStep)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    panel.toFront (false);
    testsupport::DesktopWindow window (editor());
    // The radio group also clicks the button it turns off: that click records nothing.
    for (auto mode : { QFArpeggiatorMode::down, QFArpeggiatorMode::up, QFArpeggiatorMode::up })
    {
        const int before = history().getNumUndoSteps();
        window.clickOn (*panel.typeAndRate.modeButtons[(size_t) mode]);
        EXPECT_EQ (engine (0).getArpeggiatorMode(), mode);
        EXPECT_EQ (history().getNumUndoSteps(), before + 1) << (int) mode;
    }
}
} // namespace
