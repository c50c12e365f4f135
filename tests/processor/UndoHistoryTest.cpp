/*
 * Drives the undo history of a full manager and checks the state it brings back, the number of
 * steps on either side and the messages raised. An edit here is a snapshot of the live state
 * followed by a change to the master volume, so the volume tells which snapshot came back. Undo
 * and redo replace the live state object instead of writing into it, so the tests compare its
 * address to tell whether a swap took place, and fetch the state anew through the fixture
 * afterwards.
 */
#include "engine/QFSoundDescription.h"
#include "library/QFGroupManager.h"
#include "processor/QFUndoHistory.h"
#include "session/QFPopupController.h"
#include "support/RenderFixture.h"
#include "support/SampleFolder.h"

#include <gtest/gtest.h>

#include <vector>

struct QFUndoHistoryTestAccess
{
    // The newest step sits at the back of its list. The list must hold one, so a test makes an
    // edit or an undo first.
    static juce::XmlElement& newestUndo (QFUndoHistory& history) { return *history.undoList.back(); }
    static juce::XmlElement& newestRedo (QFUndoHistory& history) { return *history.redoList.back(); }
};

namespace
{
struct SwapCounter : QFManager::Listener
{
    // Stays registered for its whole lifetime, so it must be destroyed before the manager; swaps
    // made before its construction are not in events.
    explicit SwapCounter (QFManager& m) : manager (m) { manager.listeners.add (this); }
    ~SwapCounter() override { manager.listeners.remove (this); }
    void stateAboutToChange() override { events.push_back ("about"); }
    void stateChanged() override { events.push_back ("changed"); }

    QFManager& manager;
    std::vector<std::string> events;
};

struct UndoFixture : ::testing::Test
{
    // The references below point into this fixture, so it must be declared first: members are
    // initialised in the order of declaration.
    testsupport::RenderFixture fixture;
    QFManager& manager = fixture.manager();
    QFUndoHistory& history = manager.getUndoHistory();

    float masterVolume() { return fixture.live().getMasterEffects().getVolumePanState().volume.getStoredTyped(); }
    void setMasterVolume (float v) { fixture.live().getMasterEffects().getVolumePanState().volume.setStoredTyped (v); }

    /** One user edit as the editor makes it: a snapshot first, then the change. */
    void edit (float volume)
    {
        // The snapshot must hold the state before the change; taken afterwards, an undo would
        // bring back the value just set.
        history.recordState();
        setMasterVolume (volume);
    }

    // The whole state as text, so that a comparison covers more than the volume.
    juce::String document()
    {
        juce::XmlElement element ("history");
        manager.getState (element, QFSerializationMode::history);
        return element.toString();
    }

    size_t numMessages() { return manager.getPopupController().getMessages().size(); }
};
} // namespace

TEST_F (UndoFixture, SixtyEditsKeepTheNewestFifty)
{
    for (int i = 1; i <= 60; ++i)
        edit ((float) i / 100.0f);
    EXPECT_EQ (history.getNumUndoSteps(), QFUndoHistory::maxSnapshots);

    for (int i = 0; i < QFUndoHistory::maxSnapshots; ++i)
        history.undo();
    // Edit i stores the volume (i - 1) / 100 before it sets i / 100. The first ten snapshots are
    // dropped, so the oldest one left is that of edit 11, with 10 / 100.
    EXPECT_FLOAT_EQ (masterVolume(), 0.10f) << "the state before the 11th edit";
    EXPECT_EQ (history.getNumUndoSteps(), 0);
    EXPECT_EQ (history.getNumRedoSteps(), QFUndoHistory::maxSnapshots);

    const auto* live = &fixture.live();
    history.undo();
    EXPECT_EQ (&fixture.live(), live) << "the 51st undo does nothing";
    EXPECT_EQ (history.getNumRedoSteps(), QFUndoHistory::maxSnapshots);

    history.redo();
    EXPECT_FLOAT_EQ (masterVolume(), 0.11f);
    EXPECT_EQ (history.getNumUndoSteps() + history.getNumRedoSteps(), QFUndoHistory::maxSnapshots);
}

TEST_F (UndoFixture, UndoAndRedoSwapWithTheFadeAndReturnToTheSameState)
{
    edit (0.2f);
    edit (0.4f);
    const auto edited = document();

    SwapCounter swaps (manager);
    const auto* before = &fixture.live();
    history.undo();
    EXPECT_FLOAT_EQ (masterVolume(), 0.2f);
    EXPECT_NE (&fixture.live(), before);
    EXPECT_EQ (fixture.model().getNumFadingStates(), 1) << "the old state fades out";
    EXPECT_EQ (swaps.events, (std::vector<std::string> { "about", "changed" }));

    history.redo();
    EXPECT_EQ (document(), edited);
    EXPECT_EQ (history.getNumUndoSteps(), 2) << "as long as before the undo";
    EXPECT_EQ (history.getNumRedoSteps(), 0);

    // A new edit after an undo drops the redo steps.
    history.undo();
    // The undo above left one step on either side; recording adds an undo step and empties the
    // redo list, which gives two and none.
    edit (0.9f);
    EXPECT_EQ (history.getNumRedoSteps(), 0);
    EXPECT_EQ (history.getNumUndoSteps(), 2);

    manager.loadInitState();
    EXPECT_EQ (history.getNumUndoSteps(), 0);
    EXPECT_EQ (history.getNumRedoSteps(), 0);
}

TEST_F (UndoFixture, SnapshotsKeepSoundsThatTheGroupWouldOtherwiseSupply)
{
    SampleFolder samples;
    QFSoundDescription description;
    description.files.push_back ({ qfl::File (samples.writeWav ("a.wav", 1000, 44100.0).getFullPathName()), 120 });
    auto& layer = fixture.live().getLayer (2);
    layer.addSound (description, 0, 0, false);
    manager.getGroupManager().setGroupName (2, "Gnowhere"); // an untouched layer of a group no file holds

    history.recordState();
    layer.loadSounds (juce::XmlElement ("Sounds"));
    ASSERT_TRUE (layer.sounds.empty());

    const auto messages = numMessages();
    history.undo();
    // The reference layer belongs to the state that was swapped out, so the restored layer is
    // fetched again.
    EXPECT_EQ (fixture.live().getLayer (2).sounds.size(), 1u);
    EXPECT_EQ (numMessages(), messages) << "no failed group load";
}

TEST_F (UndoFixture, NewerSnapshotIsRefusedAndDropped)
{
    edit (0.2f);
    edit (0.4f);
    // The undo list holds 0.75 and 0.2; the mark goes on the snapshot with 0.2, which the next
    // undo takes.
    QFUndoHistoryTestAccess::newestUndo (history).setAttribute ("v", 2);

    const auto* live = &fixture.live();
    const auto messages = numMessages();
    history.undo();
    EXPECT_EQ (&fixture.live(), live);
    EXPECT_FLOAT_EQ (masterVolume(), 0.4f);
    ASSERT_EQ (numMessages(), messages + 1);
    EXPECT_EQ (manager.getPopupController().getMessages().back().type, QFPopupType::savedWithNewerVersion);
    EXPECT_EQ (history.getNumUndoSteps(), 1) << "the refused snapshot is gone";
    EXPECT_EQ (history.getNumRedoSteps(), 1) << "the current state was kept for redo";

    QFUndoHistoryTestAccess::newestRedo (history).setAttribute ("v", "7");
    history.redo();
    EXPECT_EQ (&fixture.live(), live);
    EXPECT_EQ (numMessages(), messages + 2);
    EXPECT_EQ (history.getNumRedoSteps(), 0);
    // The refused redo stored the current 0.4 as an undo step, on top of the one with 0.75.
    EXPECT_EQ (history.getNumUndoSteps(), 2);

    history.undo(); // the step kept by the refused redo: the current state again
    history.undo();
    EXPECT_FLOAT_EQ (masterVolume(), 0.75f) << "the state before the first edit";
}
