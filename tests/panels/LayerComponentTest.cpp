/*
 * Tests the strip of one layer, here index 2: its switch and buttons, which must write to the
 * layer and the undo history, and the ways a group can be dropped on it. Dropped files are group
 * documents or archives, written to a scratch folder outside the library with layer 3 as the
 * source; a drag from a preset row carries its sounds in its description. Root notes serve as
 * markers, since a different key per source shows which content the layer holds. Questions to the
 * user appear as popups that the tests answer themselves, and archives pass through a shared
 * thread pool that has to be waited for.
 */
#include "panels/QFLayerComponent.h"

#include "browser/QFGroupButton.h"
#include "core/QFDocumentTypes.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFLibraryDocument.h"
#include "processor/QFManager.h"
#include "soundeditor/GroupCleanup.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
using GroupButton = QFPresetList::PresetItem::PresetComponent::GroupButton;

// Registered with the layer by pointer to show whether a change was announced; the tests set the
// count back before the step they look at.
struct LayerNotices : QFLayer::Listener
{
    void layerChanged() override { ++changes; }
    void groupChanged() override { ++groupChanges; }
    int changes = 0;
    int groupChanges = 0;
};

class LayerStripTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    LayerStripTest()
    {
        host (strip, { 0, 0, 253, 128 });
        strip.bind (live(), layer (2));
        layer (2).listeners.add (&notices);
    }

    ~LayerStripTest() override
    {
        // The layer's listener list holds a pointer to a member of this fixture, so it is removed
        // while that member still exists. The group is then taken off the layer and open popups
        // are closed, so neither outlasts the test.
        layer (2).listeners.remove (&notices);
        strip.unbind();
        groups.loadGroupWithName ({}, 2);
        closeAllPopups();
    }

    bool controlsVisible() const
    {
        return strip.volumePan->isVisible() && strip.header->isVisible() && strip.soloButton->isVisible()
               && strip.linkButton->isVisible() && strip.diceButton->isVisible()
               && strip.soundEditorButton->isVisible();
    }

    // Not the opposite of controlsVisible: that one needs all six controls, this one a single one.
    // A strip with only some of them showing therefore fails the check for an awake layer as well
    // as the one for a sleeping layer.
    bool anyControlVisible() const
    {
        return strip.volumePan->isVisible() || strip.header->isVisible() || strip.soloButton->isVisible()
               || strip.linkButton->isVisible() || strip.diceButton->isVisible()
               || strip.soundEditorButton->isVisible();
    }

    /** A group document written outside the library, with one sound on the key. */
    juce::File writeGroupFile (const juce::String& fileName, int key)
    {
        // Layer 3 is only a workbench here: its sounds are replaced and stay changed afterwards,
        // while the strip's own layer is not touched.
        auto& source = layer (3);
        clearSounds (source);
        addSound (source, key, key + 1);
        juce::XmlElement group (QFDocumentTypes::groupTypeId);
        source.saveSounds (group);
        const auto file = outside.getFolder().getChildFile (fileName);
        // An EXPECT, because googletest's ASSERT macros return without a value and cannot be used
        // in a function that returns a file.
        EXPECT_TRUE (QFLibraryDocument::write (group, file));
        return file;
    }

    static void clearSounds (QFLayer& target)
    {
        // Loading replaces the layer's sounds, so an element without children leaves it empty.
        const juce::XmlElement none ("Sounds");
        target.loadSounds (none);
    }

    int rootOfFirstSound (int index)
    {
        // An empty layer gives -1, which is no MIDI key and so cannot be mistaken for one of the
        // roots the tests look for.
        return layer (index).sounds.empty() ? -1 : layer (index).sounds[0]->rootNote.load();
    }

    QFGroupManager& groups = manager().getGroupManager();
    // Declared before the strip and therefore destroyed after it, when the strip no longer uses
    // the groups.
    soundeditortest::GroupCleanup cleanup { groups };
    QFLayerComponent strip { manager(), 2 };
    LayerNotices notices;
    testsupport::ScratchFolder outside;
};

TEST_F (LayerStripTest, AnOffLayerShowsOnlyItsSwitchAndWakesUpWithOneUndoStep)
{
    layer (2).enabled.setStoredTyped (false);
    // The value was stored without a notice, so binding again makes the strip read that the layer
    // is off.
    strip.bind (live(), layer (2));
    EXPECT_TRUE (strip.layerSwitch->isVisible());
    EXPECT_FALSE (anyControlVisible());
    EXPECT_TRUE (strip.wakeUpButton->isVisible());
    EXPECT_EQ (strip.wakeUpButton->getBounds(), strip.getLocalBounds());

    const auto steps = history().getNumUndoSteps();
    // Has to be read while the switch is still off, since the resting place depends on its state;
    // it is the start of the slide checked below.
    const auto offX = strip.layerSwitch->getKnobRestX();
    strip.wakeUpButton->onClick();

    EXPECT_TRUE (layer (2).enabled.getStoredTyped());
    EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
    EXPECT_TRUE (controlsVisible());
    EXPECT_FALSE (strip.wakeUpButton->isVisible());

    // The knob slides to its new end in eight equal steps and stops there.
    auto& knob = *strip.layerSwitch;
    ASSERT_TRUE (knob.isTimerRunning());
    const auto onX = knob.getKnobRestX();
    EXPECT_GT (onX, offX);
    // Ticks the timer by hand. With eight steps, the fourth tick has to put the knob halfway
    // between the two resting places.
    for (int step = 1; step <= knob.animationSteps; ++step)
    {
        knob.timerCallback();
        EXPECT_NEAR (knob.knobX, offX + (onX - offX) * (float) step / (float) knob.animationSteps, 0.01f) << step;
    }
    EXPECT_FLOAT_EQ (knob.knobX, onX);
    EXPECT_FALSE (knob.isTimerRunning());
}

TEST_F (LayerStripTest, SoloAndLinkRecordAStepButNotifyNobody)
{
    const struct
    {
        QFTextButton* button;
        QFParameterBool* parameter;
    } cases[] = { { strip.soloButton.get(), &layer (2).solo }, { strip.linkButton.get(), &layer (2).linked } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button->getButtonText());
        for (bool on : { true, false })
        {
            const auto steps = history().getNumUndoSteps();
            // Set to zero in every round, so that a notice from an earlier button or direction is
            // not blamed on this one.
            notices.changes = 0;
            c.button->setToggleState (on, juce::sendNotificationSync);
            EXPECT_EQ (c.parameter->getStoredTyped(), on);
            EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
            EXPECT_EQ (notices.changes, 0);
        }
    }
}

TEST_F (LayerStripTest, TheLayerViewFollowsItsParameters)
{
    layer (2).solo.setStoredTyped (true);
    layer (2).enabled.setStoredTyped (false);
    // Storing the values does not refresh the strip; this notice does. Sending it once for off and
    // once for on shows that the controls come back as well as go.
    layer (2).listeners.call (&QFLayer::Listener::layerChanged);
    EXPECT_TRUE (strip.soloButton->getToggleState());
    EXPECT_FALSE (strip.layerSwitch->getToggleState());
    EXPECT_FALSE (anyControlVisible());
    layer (2).solo.setStoredTyped (false);
    layer (2).enabled.setStoredTyped (true);
    layer (2).listeners.call (&QFLayer::Listener::layerChanged);
    EXPECT_TRUE (controlsVisible());
}

TEST_F (LayerStripTest, DropAcceptanceTable)
{
    // Only the first file counts, and its extension has to match in case too, so Bass.PMGRP is
    // refused. An empty list has no first file and is refused as well.
    const struct
    {
        juce::StringArray files;
        bool accepted;
    } fileCases[] = {
        { { "/x/Bass.pmgrp" }, true },
        { { "/x/Bass.pmgroup" }, true },
        { { "/x/Bass.pmgrp", "/x/other.wav" }, true }, // the first file decides
        { { "/x/other.wav", "/x/Bass.pmgrp" }, false },
        { { "/x/Bass.PMGRP" }, false },
        { { "/x/Bass.pmpack" }, false },
        { {}, false },
    };
    for (const auto& c : fileCases)
        EXPECT_EQ (strip.isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (",");

    // The component ID of the drag's source decides, with upper and lower case told apart; the
    // description is left empty here and plays no part.
    const struct
    {
        const char* sourceId;
        bool accepted;
    } dragCases[] = { { "Group", true }, { "group", false }, { "Preset", false }, { "", false } };
    for (const auto& c : dragCases)
    {
        juce::Component source;
        source.setComponentID (c.sourceId);
        const juce::DragAndDropTarget::SourceDetails details (juce::var(), &source, {});
        EXPECT_EQ (strip.isInterestedInDragSource (details), c.accepted) << c.sourceId;
    }
}

TEST_F (LayerStripTest, ADroppedGroupDocumentIsWhatTheLayerLoads)
{
    const auto file = writeGroupFile ("Bass.pmgrp", 40);
    strip.filesDropped ({ file.getFullPathName() }, 10, 10);
    // The group's name is the file name without its extension and with a G in front, so Bass.pmgrp
    // becomes GBass. The document is also stored in the library, not just loaded into the layer.
    EXPECT_EQ (groups.getGroupName (2), "GBass");
    EXPECT_EQ (rootOfFirstSound (2), 40);
    EXPECT_TRUE (groups.getGroupFile ("GBass").existsAsFile());
    EXPECT_FALSE (strip.dragHighlighted);
}

TEST_F (LayerStripTest, ADroppedDocumentAsksBeforeReplacingALibraryGroupOfItsName)
{
    // The library's GLead holds root 70 and the dropped Lead holds root 30, so the root of the
    // first sound tells which of the two the layer has.
    addSound (layer (2), 70, 71);
    ASSERT_TRUE (groups.saveGroupWithName ("GLead", 2));
    const auto libraryFile = groups.getGroupFile ("GLead");
    const auto stored = libraryFile.loadFileAsString();
    const auto dropped = writeGroupFile ("Lead.pmgrp", 30);

    // No comes first because it must leave the layer and the file as they were, so that yes starts
    // from the same conflict.
    for (int answer : { QFPopupController::resultNo, QFPopupController::resultYes })
    {
        SCOPED_TRACE (answer == QFPopupController::resultYes ? "yes" : "no");
        strip.filesDropped ({ dropped.getFullPathName() }, 0, 0);
        ASSERT_NE (newestPopup(), nullptr);
        EXPECT_EQ (newestPopup()->type, QFPopupType::confirmOverwriteGroup);
        EXPECT_EQ (newestPopup()->text, "Lead");
        answerNewest (answer);
        if (answer == QFPopupController::resultNo)
        {
            EXPECT_EQ (libraryFile.loadFileAsString(), stored);
            EXPECT_EQ (rootOfFirstSound (2), 70);
        }
        else
        {
            EXPECT_EQ (rootOfFirstSound (2), 30) << "the dropped content loads";
            EXPECT_EQ (groups.getGroupName (2), "GLead");
            EXPECT_NE (libraryFile.loadFileAsString(), stored);
        }
    }

    // The library's own file of the group simply loads.
    clearSounds (layer (2));
    strip.filesDropped ({ libraryFile.getFullPathName() }, 0, 0);
    EXPECT_EQ (newestPopup(), nullptr);
    EXPECT_EQ (rootOfFirstSound (2), 30);
}

TEST_F (LayerStripTest, ADroppedArchiveIsImportedAndLoadedAskingBeforeItReplacesAGroup)
{
    const auto pool = qfl::ThreadPool::getSharedInstance();
    // Waits with the message loop running, so that work which the jobs hand back to the message
    // thread can be carried out meanwhile.
    const auto finishJobs = [&pool]
    { return testsupport::pumpMessagesUntil ([&pool] { return pool->getNumJobs() == 0; }, 30000); };

    clearSounds (layer (3));
    addSound (layer (3), 33, 34);
    ASSERT_TRUE (groups.saveGroupWithName ("GArch", 3));
    const auto archive = outside.getFolder().getChildFile ("Arch.pmgroup");
    groups.exportGroup (archive, {}, 3);
    // The export runs on the pool. It has to be finished before the group is unloaded and removed
    // below, as it still needs the group.
    ASSERT_TRUE (finishJobs());
    ASSERT_TRUE (archive.existsAsFile());
    groups.loadGroupWithName ({}, 3);
    // Frees the name, so that the first drop is an import without a conflict; the exported archive
    // is then the only source of the content.
    groups.removeGroup ("GArch");

    // A new name: imported, made the layer's group and loaded.
    strip.filesDropped ({ archive.getFullPathName() }, 0, 0);
    ASSERT_TRUE (finishJobs());
    // An empty pool does not yet mean that the sounds have reached the layer, so their arrival is
    // awaited separately.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return rootOfFirstSound (2) == 33; }));
    EXPECT_EQ (groups.getGroupName (2), "GArch");

    // The name is taken now: the user is asked; no leaves everything, yes replaces and loads.
    clearSounds (layer (2));
    for (int answer : { QFPopupController::resultNo, QFPopupController::resultYes })
    {
        strip.filesDropped ({ archive.getFullPathName() }, 0, 0);
        ASSERT_NE (newestPopup(), nullptr);
        EXPECT_EQ (newestPopup()->type, QFPopupType::confirmOverwriteGroup);
        answerNewest (answer);
        // Pool work started by one answer has to end before the archive is dropped again or the
        // result is read.
        ASSERT_TRUE (finishJobs());
    }
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return rootOfFirstSound (2) == 33; }));
    EXPECT_EQ (newestPopup(), nullptr) << "no name clash is reported after the user agreed";
}

TEST_F (LayerStripTest, AFileThatIsNoGroupIsRefusedWithAMessage)
{
    const auto file = outside.getFolder().getChildFile ("Fake.pmgrp");
    // The extension is that of a group, so the drop is accepted, but the root element belongs to
    // another document type. Only reading the content can refuse it.
    ASSERT_TRUE (file.replaceWithText ("<Quillfen.Plinkmoor_Preset/>"));
    addSound (layer (2), 70, 71);
    strip.filesDropped ({ file.getFullPathName() }, 0, 0);
    ASSERT_NE (newestPopup(), nullptr);
    EXPECT_EQ (newestPopup()->type, QFPopupType::failedToImportGroup);
    EXPECT_FALSE (groups.containsGroup ("GFake"));
    // The layer keeps the sound it had: the refusal comes before anything is replaced.
    EXPECT_EQ (rootOfFirstSound (2), 70);
}

TEST_F (LayerStripTest, AGroupDraggedFromAPresetRowAppliesItsSoundsAndGroup)
{
    addSound (layer (3), 55, 58);
    juce::XmlElement sounds ("Sounds");
    layer (3).saveSounds (sounds);
    // Packs the group's name, a flag and the sounds as XML text into one value, so the drop does
    // not need the group to exist in the library.
    const auto description = GroupButton::makeGroupDragDescription ("GStrings", true, sounds);

    const auto steps = history().getNumUndoSteps();
    // The source component is null, so the drop has to work from the description alone.
    strip.itemDropped ({ description, nullptr, {} });
    EXPECT_EQ (rootOfFirstSound (2), 55);
    EXPECT_EQ (groups.getGroupName (2), "GStrings");
    EXPECT_TRUE (layer (2).touched);
    EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
    // The header drops the leading G of the group's name and marks the touched layer with the
    // suffix.
    EXPECT_EQ (strip.header->groupNameButton->getButtonText(), "Strings (edit)");

    // A description whose sounds do not parse changes nothing.
    juce::Array<juce::var> broken { juce::var ("GOther"), juce::var (false), juce::var ("<not xml") };
    strip.itemDropped ({ juce::var (broken), nullptr, {} });
    EXPECT_EQ (groups.getGroupName (2), "GStrings");
    EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
}

TEST_F (LayerStripTest, TheSoundEditorButtonOpensAndClosesTheSoundEditorForItsLayer)
{
    auto& editorState = manager().getEditorState();
    // The first click both selects the strip's layer and opens the panel; the second finds it open
    // for that same layer and closes it.
    strip.soundEditorButton->onClick();
    EXPECT_EQ (editorState.getSelectedLayer(), 2);
    EXPECT_EQ (editorState.getCurrentPanel(), QFEditorPanel::soundEditor);
    strip.soundEditorButton->onClick();
    EXPECT_EQ (editorState.getCurrentPanel(), QFEditorPanel::none);
}

TEST_F (LayerStripTest, RealClicksWakeTheLayerAndOpenItsSoundEditor)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    testsupport::DesktopWindow window (editor());
    layer (2).enabled.setStoredTyped (false);
    strip.bind (live(), layer (2));

    window.clickOn (*strip.wakeUpButton);
    EXPECT_TRUE (layer (2).enabled.getStoredTyped());
    // The button is hidden while the layer is off, so the next click can only reach it once the
    // first one has really woken the layer.
    ASSERT_TRUE (strip.soundEditorButton->isShowing());

    auto& editorState = manager().getEditorState();
    window.clickOn (*strip.soundEditorButton);
    EXPECT_EQ (editorState.getSelectedLayer(), 2);
    EXPECT_EQ (editorState.getCurrentPanel(), QFEditorPanel::soundEditor);
}
} // namespace
