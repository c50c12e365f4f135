/*
 * Drives the settings panel through its own controls and checks that each change reaches the
 * object behind it: the MIDI manager, the read cache, the editor state, the library or the model.
 * Values kept in the process-wide settings are checked both in memory and in a second copy loaded
 * from the file. Changes made from the other side are checked to show up in the controls. Clicks
 * and typed text work through messages, so those tests deliver the pending ones before they look
 * at the result. The fixture restores the shared settings at the end, since they outlive a single
 * test.
 */
#include "boundwidgets/QFSettingsPanel.h"
#include "core/QFGlobalSettings.h"
#include "engine/QFReadCache.h"
#include "library/QFLibraryManager.h"
#include "model/QFModel.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "processor/QFUndoHistory.h"
#include "session/QFPopupController.h"

#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
/** Puts the process-wide settings back as they were, in memory and in the file. */
struct SettingsRestorer
{
    SettingsRestorer()
        : mpe (settings().mpeEnabled),
          preload (settings().preloadCacheBuffers),
          size (settings().readCacheSize),
          threads (settings().readCacheThreads)
    {
    }
    // All four values are put back before the one save, so the file ends up matching the memory
    // again.
    ~SettingsRestorer()
    {
        settings().mpeEnabled = mpe;
        settings().preloadCacheBuffers = preload;
        settings().readCacheSize = size;
        settings().readCacheThreads = threads;
        settings().save();
    }
    static QFGlobalSettings& settings() { return QFGlobalSettings::getInstance(); }

    bool mpe;
    int preload, size, threads;
};

/** The settings as another reader of the file would find them. */
std::unique_ptr<QFGlobalSettings> storedSettings()
{
    // A separate object on the same file, so its values come from what was saved and not from the
    // shared instance in memory.
    auto stored = std::make_unique<QFGlobalSettings> (QFGlobalSettings::getInstance().file);
    stored->load();
    return stored;
}

// The slider keeps its text box as a Label child. The result is null when it has none, which
// callers must check.
juce::Label* valueLabelOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** Types text into the box's value field and presses Return, as the user does. */
void typeValue (QFBoxSliderWithTitle& box, const juce::String& text)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with its own checks.
    auto* label = valueLabelOf (box.slider);
    ASSERT_NE (label, nullptr);
    // The text editor exists only while the label is being edited, so it has to be opened before
    // it can be fetched.
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, true);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The editor hands Return on through a message of its own.
    testsupport::deliverPendingMessages();
}

struct ManagerListener : QFManager::Listener
{
    void mpeEnabledChanged() override { ++calls; }
    int calls = 0;
};

// Keeps the values in the order they arrive, so a test can tell a missing or repeated call from a
// wrong value.
struct MapLinesListener : QFEditorState::Listener
{
    void mapLinesChanged (bool on) override { seen.push_back (on); }
    std::vector<bool> seen;
};

class SettingsPanelTest : public ::testing::Test
{
protected:
    // Without a size the controls would have no area, and a drag needs a point inside the slider.
    SettingsPanelTest() { panel->setSize (1014, 410); }

    QFManager& manager() { return processor.getManager(); }
    std::vector<QFPopupType> popupTypes()
    {
        std::vector<QFPopupType> types;
        for (const auto& message : manager().getPopupController().getMessages())
            types.push_back (message.type);
        return types;
    }

    // Declared first, so it reads the settings before the processor exists and restores them after
    // the panel and the processor are gone.
    SettingsRestorer restorer;
    QFProcessor processor;
    // Held by pointer so that a test can destroy the panel and build another on the same manager.
    std::unique_ptr<QFSettingsPanel> panel = std::make_unique<QFSettingsPanel> (manager());
};
} // namespace

TEST_F (SettingsPanelTest, DepthsOutsideTheBoxRangeSnapToTheBounds)
{
    struct Case
    {
        int mpeDepth, masterDepth, shownMpe, shownMaster;
    };
    // The upper bound is 48 and the lower is 1: 60 and 96 become 48, 0 and -5 become 1, while 12
    // and 7 lie inside and stay.
    for (const auto& c : { Case { 60, 0, 48, 1 }, Case { 96, -5, 48, 1 }, Case { 12, 7, 12, 7 } })
    {
        SCOPED_TRACE (testing::Message() << c.mpeDepth << " " << c.masterDepth);
        auto& midi = manager().getMidiManager();
        // The old panel goes first, so it cannot react to the values set next. The new one then
        // meets depths that are already out of range.
        panel.reset();
        midi.setMpePitchBendDepth (c.mpeDepth);
        midi.setGlobalPitchBendDepth (c.masterDepth);
        panel = std::make_unique<QFSettingsPanel> (manager());
        testsupport::deliverPendingMessages();

        EXPECT_EQ (panel->getMpeDepthBox().slider.getValue(), c.shownMpe);
        EXPECT_EQ (panel->getMasterDepthBox().slider.getValue(), c.shownMaster);
        // The correction must also reach the manager, or the box would show 48 while 60 stayed in
        // use.
        EXPECT_EQ (midi.getMpePitchBendDepth(), c.shownMpe);
        EXPECT_EQ (midi.getGlobalPitchBendDepth(), c.shownMaster);
    }
}

TEST_F (SettingsPanelTest, DepthBoxesFollowTheMidiManagerAndSetItAtOnce)
{
    auto& midi = manager().getMidiManager();
    midi.setMpePitchBendDepth (24);
    // No messages are delivered in between, so the box has to follow within the call itself.
    EXPECT_EQ (panel->getMpeDepthBox().slider.getValue(), 24.0);

    typeValue (panel->getMasterDepthBox(), "12");
    EXPECT_EQ (midi.getGlobalPitchBendDepth(), 12);
}

TEST_F (SettingsPanelTest, DraggedCacheBoxChangesNothingUntilItIsReleased)
{
    auto& box = panel->getReadCacheBox();
    auto& slider = box.slider;
    const auto before = QFGlobalSettings::getInstance().readCacheSize.load();
    const auto capacityBefore = manager().getReadCache().getCapacity();
    const auto centre = slider.getLocalBounds().getCentre().toFloat();

    slider.mouseDown (testsupport::makeMouseEvent (slider, centre));
    slider.mouseDrag (testsupport::makeDragEvent (slider, centre, centre.translated (0.0f, -2.0f)));
    const auto dragged = (int) slider.getValue();
    // If the drag had not moved the value, the checks that nothing was applied would prove
    // nothing, so the test stops here.
    ASSERT_NE (dragged, before);
    EXPECT_EQ (QFGlobalSettings::getInstance().readCacheSize.load(), before);
    EXPECT_EQ (manager().getReadCache().getCapacity(), capacityBefore);

    // The release is what applies the value: to the shared settings, to the file and to the cache.
    slider.mouseUp (testsupport::makeDragEvent (slider, centre, centre.translated (0.0f, -2.0f)));
    EXPECT_EQ (QFGlobalSettings::getInstance().readCacheSize.load(), dragged);
    EXPECT_EQ (storedSettings()->readCacheSize.load(), dragged);
    EXPECT_EQ (manager().getReadCache().getCapacity(), dragged * QFReadCache::blocksPerMegabyte);
}

TEST_F (SettingsPanelTest, TypedCacheValuesApplyWhenTheyAreCommitted)
{
    auto& cache = manager().getReadCache();

    typeValue (panel->getReadCacheBox(), "512");
    EXPECT_EQ (QFGlobalSettings::getInstance().readCacheSize.load(), 512);
    EXPECT_EQ (storedSettings()->readCacheSize.load(), 512);
    // 512 megabytes at 256 blocks each make 131072 blocks. The plain number also pins down
    // blocksPerMegabyte, which the drag test only refers to.
    EXPECT_EQ (cache.getCapacity(), 512 * 256);
    // The cache must be using the read-ahead that belongs to the settings now in force, and again
    // after the preload value changes below.
    EXPECT_EQ (cache.getReadAhead(), QFReadCache::getReadAheadBlockCount());

    typeValue (panel->getPreloadBox(), "64");
    EXPECT_EQ (QFGlobalSettings::getInstance().preloadCacheBuffers.load(), 64);
    EXPECT_EQ (storedSettings()->preloadCacheBuffers.load(), 64);
    EXPECT_EQ (cache.getReadAhead(), QFReadCache::getReadAheadBlockCount());

    typeValue (panel->getThreadsBox(), "3");
    EXPECT_EQ (QFGlobalSettings::getInstance().readCacheThreads.load(), 3);
    EXPECT_EQ (cache.getNumWorkers(), 3);

    // Out of range, the box's bound is what is applied.
    typeValue (panel->getThreadsBox(), "9");
    // 9 is above the box's range and becomes 4, so no more than four workers are started from
    // here.
    EXPECT_EQ (cache.getNumWorkers(), 4);
    typeValue (panel->getThreadsBox(), "1");
    EXPECT_EQ (cache.getNumWorkers(), 1);
}

TEST_F (SettingsPanelTest, StandaloneAndPluginFormsOfferTheirOwnRows)
{
    for (const bool standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "stand-alone" : "plug-in");
        const QFProcessor::ScopedStandaloneOverride form (standalone);
        QFSettingsPanel formPanel (manager());
        EXPECT_EQ (formPanel.isStandalone(), standalone);
        // Whether a row is offered shows in whether its control is a child of the panel; the
        // control itself exists in both forms.
        EXPECT_EQ (formPanel.getAudioDeviceCombo().getParentComponent() == &formPanel, standalone);
        EXPECT_EQ (formPanel.getMidiInputsList().getParentComponent() == &formPanel, standalone);
        EXPECT_EQ (formPanel.getPluginOutputCombo().getParentComponent() == &formPanel, ! standalone);
        EXPECT_EQ (formPanel.getMidiOutputsList().getParentComponent(), &formPanel);
    }
}

TEST_F (SettingsPanelTest, MidiChoicesReachTheMidiManager)
{
    const QFProcessor::ScopedStandaloneOverride plugin (false);
    QFSettingsPanel pluginPanel (manager());
    pluginPanel.setSize (1014, 410);
    auto& midi = manager().getMidiManager();

    // Ids are one above the channel, because a ComboBox uses 0 for no selection: id 4 gives
    // channel 3 and id 1 gives 0.
    pluginPanel.getInputChannelCombo().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (midi.getInputChannel(), 3);
    pluginPanel.getInputChannelCombo().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (midi.getInputChannel(), 0);

    EXPECT_EQ (pluginPanel.getPluginOutputCombo().getText(), "ALL");
    pluginPanel.getPluginOutputCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (midi.getArpOutput(), 1);

    // Each layer's row: a device combo "OD" + row and a channel combo "OC" + row.
    auto& outputs = pluginPanel.getMidiOutputsList();
    // Makes the list build its row components now, so they can be fetched by number below.
    outputs.updateContent();
    for (int row = 0; row < QFMidiManager::numLayers; ++row)
    {
        auto* item = dynamic_cast<QFSettingsPanel::MidiOutputsListItem*> (outputs.getComponentForRowNumber (row));
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->deviceCombo.getComponentID(), "OD" + juce::String (row));
        EXPECT_EQ (item->deviceCombo.getText(), "-");
        // Each layer starts on the channel one above its row: row 0 on 1, row 3 on 4.
        EXPECT_EQ (item->channelCombo.getSelectedId(), row + 1);
        // Picks a channel that differs from the starting one in every row, since 16 - row never
        // equals row + 1. Row 0 goes from 1 to 16 and row 3 from 4 to 13.
        item->channelCombo.setSelectedId (16 - row, juce::sendNotificationSync);
        // The routing is read under the manager's lock. It is released at the end of each pass,
        // before the next row's choice is made.
        const juce::ScopedLock sl (midi.getLock());
        EXPECT_EQ (midi.getOutputRouting (row).channel, 16 - row);
    }
}

TEST_F (SettingsPanelTest, MpeToggleStoresTheSettingAndTellsTheInstance)
{
    ManagerListener listener;
    manager().listeners.add (&listener);
    auto& toggle = panel->getMpeToggle();
    // The stored setting may be either way round at the start, so everything below is checked
    // against this value and not against a fixed one.
    const bool before = QFGlobalSettings::getInstance().mpeEnabled.load();
    EXPECT_EQ (toggle.getButtonText(), before ? "ON" : "OFF");

    // triggerClick() only posts the click, so nothing has changed until the messages are
    // delivered.
    toggle.triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (QFGlobalSettings::getInstance().mpeEnabled.load(), ! before);
    EXPECT_EQ (storedSettings()->mpeEnabled.load(), ! before);
    EXPECT_EQ (toggle.getButtonText(), before ? "OFF" : "ON");
    EXPECT_EQ (listener.calls, 1);
    manager().listeners.remove (&listener);
}

TEST_F (SettingsPanelTest, MappedRangeToggleAndEditorStateFollowEachOther)
{
    auto& state = manager().getEditorState();
    MapLinesListener listener;
    state.addListener (&listener);
    auto& toggle = panel->getMapLinesToggle();
    ASSERT_TRUE (state.getMapLines());
    EXPECT_EQ (toggle.getButtonText(), "ON");

    toggle.triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_FALSE (state.getMapLines());
    EXPECT_EQ (toggle.getButtonText(), "OFF");
    // Exactly one call with false; a second entry would mean that the toggle and the state set
    // each other off again.
    EXPECT_EQ (listener.seen, std::vector<bool> { false });

    state.setMapLines (true);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (toggle.getButtonText(), "ON");
    // The listener is a local and goes before the fixture's state does, so it has to be taken off
    // here.
    state.removeListener (&listener);
}

TEST_F (SettingsPanelTest, ARealClickOnTheMappedRangeToggleSwitchesIt)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    // Shows the fixture's panel in a window of its own, so the click takes the way through the
    // desktop and not a direct call on the button.
    testsupport::DesktopWindow window (*panel);
    auto& state = manager().getEditorState();
    auto& toggle = panel->getMapLinesToggle();
    ASSERT_TRUE (state.getMapLines());
    ASSERT_TRUE (toggle.isShowing());

    window.clickOn (toggle);
    testsupport::deliverPendingMessages();
    EXPECT_FALSE (state.getMapLines());
    window.clickOn (toggle);
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (state.getMapLines());
}

TEST_F (SettingsPanelTest, LibraryLocationRowAsksBeforeMovingAndRefusesWhatIsNoFolder)
{
    auto& library = manager().getLibraryManager();
    EXPECT_EQ (panel->getLocationField().getText(), library.libraryPath.getFullPathName());

    const testsupport::ScratchFolder scratch;
    // Two choices that must be refused: a folder that does not exist, and a URL that is no local
    // file. Each adds its own error message.
    panel->libraryFolderChosen (juce::URL (scratch.getFolder().getChildFile ("missing")));
    panel->libraryFolderChosen (juce::URL ("https://example.org/folder"));
    EXPECT_EQ (popupTypes(), (std::vector<QFPopupType> { QFPopupType::customError, QFPopupType::customError }));
    EXPECT_TRUE (manager().getPopupController().getMessages()[0].text.isNotEmpty());
    // One call for each of the two errors, so that the list checked next holds the question alone.
    manager().getPopupController().removePopupMessage (QFPopupType::customError, QFPopupController::resultOk);
    manager().getPopupController().removePopupMessage (QFPopupType::customError, QFPopupController::resultOk);

    panel->libraryFolderChosen (juce::URL (scratch.getFolder()));
    EXPECT_EQ (popupTypes(), std::vector<QFPopupType> { QFPopupType::confirmLibraryTransfer });
    // The answer is no, so the library stays where it is and the next step starts from the old
    // location.
    manager().getPopupController().removePopupMessage (QFPopupType::confirmLibraryTransfer,
                                                       QFPopupController::resultNo);

    // The field follows the library wherever it moves.
    library.libraryPath = scratch.getFolder();
    library.onLibraryPathChanged();
    EXPECT_EQ (panel->getLocationField().getText(), scratch.getFolder().getFullPathName());

    // Reset offers the default folder again.
    panel->getResetButton().triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (popupTypes(), std::vector<QFPopupType> { QFPopupType::confirmLibraryTransfer });
    manager().getPopupController().removePopupMessage (QFPopupType::confirmLibraryTransfer,
                                                       QFPopupController::resultNo);

    // The callback leads into the panel, so the panel must clear it when destroyed. Otherwise the
    // library could later call an object that is gone.
    panel.reset();
    EXPECT_FALSE (library.onLibraryPathChanged);
}

TEST_F (SettingsPanelTest, InitStateReplacesTheSoundSetUp)
{
    // Only the address is kept, to tell whether the live state is another object afterwards; the
    // old state is not read again.
    auto* before = &manager().getModel().getLiveState();
    panel->getInitButton().triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_NE (&manager().getModel().getLiveState(), before);
    // The new state starts with an empty history, so no undo step leads back to the sound before
    // it.
    EXPECT_EQ (manager().getUndoHistory().getNumUndoSteps(), 0);
}
