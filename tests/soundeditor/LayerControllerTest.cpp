/*
 * Checks the header of one layer: its group label, its popup menu and its binding while layers are
 * replaced. The fixture hosts a header bound to layer 1 and listens to the manager, so it can
 * unbind the header before a swap and bind it to the new layer afterwards, logging both steps in
 * swapEvents. Menu choices are passed straight to handleMenuResult without opening a menu, and
 * their effects are read from the clipboard, the undo history, the group manager and the header's
 * buttons.
 */
#include "soundeditor/QFLayerController.h"

#include "processor/QFManager.h"
#include "soundeditor/GroupCleanup.h"
#include "support/EditorComponentFixture.h"

#include <gtest/gtest.h>

namespace
{
class LayerHeaderTest : public ::testing::Test, public testsupport::EditorComponentFixture, public QFManager::Listener
{
protected:
    LayerHeaderTest()
    {
        host (header, { 0, 0, 240, 30 });
        header.bind (layer (1));
        manager().listeners.add (this);
    }

    ~LayerHeaderTest() override
    {
        // Removed first, so that no swap during the rest of the teardown can call stateChanged and
        // bind the header again.
        manager().listeners.remove (this);
        header.unbind();
        groups.setCreateGroupActive (false, 1, false);
        groups.loadGroupWithName ({}, 1);
        closeAllPopups();
    }

    void stateAboutToChange() override
    {
        swapEvents += "about;";
        // The layer object is about to be replaced, so the header has to let go of it here.
        header.unbind();
    }
    void stateChanged() override
    {
        swapEvents += "changed;";
        // Asks for layer 1 afresh, because a paste or clear puts a different object into the slot.
        header.bind (layer (1));
    }

    // Must stay above cleanup, which is constructed from this reference.
    QFGroupManager& groups = manager().getGroupManager();
    soundeditortest::GroupCleanup cleanup { groups };
    QFLayerController header { manager() };
    juce::String swapEvents;
};

TEST (LayerHeaderLabel, ShowsTheGroupNameMarkedWhenTouchedOrADash)
{
    // The label drops the first character of the key, so GBass reads as Bass. Without a key there
    // is nothing to mark as edited, and the dash stays plain even when touched is set.
    const struct
    {
        const char* key;
        bool touched;
        const char* shown;
    } cases[] = {
        { "GBass", false, "Bass" },
        { "GBass", true, "Bass (edit)" },
        { "", false, "-" },
        { "", true, "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QFLayerController::labelFor (c.key, c.touched), c.shown) << c.key << " " << c.touched;
}

TEST_F (LayerHeaderTest, FollowsTheLayersGroupAndTouchedFlag)
{
    EXPECT_EQ (header.groupNameButton->getButtonText(), "-");
    addSound (layer (1), 60, 61);
    ASSERT_TRUE (groups.saveGroupWithName ("GPads", 1));
    // The test calls nothing on the header here: saving the group alone has to update the button.
    EXPECT_EQ (header.groupNameButton->getButtonText(), "Pads");

    layer (1).touched = true;
    // Assigning the flag tells nobody, so the notification is sent by hand before the text is
    // checked.
    layer (1).listeners.call (&QFLayer::Listener::groupChanged);
    EXPECT_EQ (header.groupNameButton->getButtonText(), "Pads (edit)");

    // A header that was never bound has its own text, unlike a bound one whose layer has no group,
    // which shows a dash.
    QFLayerController unbound (manager());
    EXPECT_EQ (unbound.groupNameButton->getButtonText(), "LOAD SAMPLER");
}

TEST_F (LayerHeaderTest, TheGroupButtonMirrorsTheGroupListOfItsOwnLayer)
{
    // The button is on only if the list is shown and belongs to layer 1. The second case follows
    // one that switched the button on, so it also proves that a list opened for another layer
    // switches it off.
    const struct
    {
        bool show;
        int layer;
        bool on;
    } cases[] = { { true, 1, true }, { true, 2, false }, { false, 1, false } };
    for (const auto& c : cases)
    {
        header.showGroupPopupChanged (c.show, &header, (juce::int8) c.layer);
        EXPECT_EQ (header.groupNameButton->getToggleState(), c.on) << c.show << " " << c.layer;
    }
}

TEST_F (LayerHeaderTest, PasteIsOfferedOnlyWithACopiedLayer)
{
    const auto pasteEnabled = [this]
    {
        header.fillLayerMenu();
        for (juce::PopupMenu::MenuItemIterator items (*header.layerMenu); items.next();)
            if (items.getItem().itemID == QFLayerController::pasteLayerItem)
                return items.getItem().isEnabled;
        // Without this failure a missing paste item would read as a disabled one and satisfy the
        // first check below.
        ADD_FAILURE() << "no paste item";
        return false;
    };

    manager().layerClipboard.reset();
    EXPECT_FALSE (pasteEnabled());
    manager().copyLayer (1);
    EXPECT_TRUE (pasteEnabled());
}

TEST_F (LayerHeaderTest, MenuResultsActOnTheLayerOfTheHeader)
{
    // Paste and clear swap the layer and record one undo step each. Creating a source records a
    // step too but keeps the layer object. Result 0 is what JUCE reports for a menu dismissed
    // without a choice, and it is the only row that switches the menu button off.
    const struct
    {
        int result;
        bool copied;          // the clipboard holds a layer afterwards
        int undoSteps;        // recorded by the choice
        const char* swap;     // the manager's swap notifications
        bool layerReplaced;   // layer 1 is a new object
        bool createGroupMode; // create-group mode afterwards
        bool menuButtonOn;
    } cases[] = {
        { QFLayerController::copyLayerItem, true, 0, "", false, false, true },
        { QFLayerController::pasteLayerItem, true, 1, "about;changed;", true, false, true },
        { QFLayerController::clearLayerItem, false, 1, "about;changed;", true, false, true },
        { QFLayerController::createNewSourceItem, false, 1, "", false, true, true },
        { 0, false, 0, "", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("result " + juce::String (c.result));
        manager().layerClipboard.reset();
        // Pasting needs something to paste, so layer 0 is copied first. The clipboard is still
        // filled afterwards, as the table expects.
        if (c.result == QFLayerController::pasteLayerItem)
            manager().copyLayer (0);
        // Filled again for each case, because an earlier paste or clear has replaced the layer.
        // The clear case also needs a sound and a group name that can disappear.
        addSound (layer (1), 50, 52);
        ASSERT_TRUE (groups.saveGroupWithName ("GKeys", 1));
        // The create-source case leaves this mode on, and the case after it expects it off.
        groups.setCreateGroupActive (false, 1, false);
        header.menuButton->setToggleState (true, juce::dontSendNotification);
        // Kept only to compare addresses. After a paste or clear it no longer points to the layer
        // in the slot, so it must not be dereferenced.
        auto* layerBefore = &layer (1);
        // Taken after the preparation, so that any steps recorded by it do not count towards the
        // choice. The swap log is emptied here for the same reason.
        const auto stepsBefore = history().getNumUndoSteps();
        swapEvents.clear();

        header.handleMenuResult (c.result);

        EXPECT_EQ (manager().layerClipboard != nullptr, c.copied);
        EXPECT_EQ (history().getNumUndoSteps() - stepsBefore, c.undoSteps);
        EXPECT_EQ (swapEvents, c.swap);
        EXPECT_EQ (&layer (1) != layerBefore, c.layerReplaced);
        EXPECT_EQ (groups.isCreateGroupActive(), c.createGroupMode);
        EXPECT_EQ (header.menuButton->getToggleState(), c.menuButtonOn);
        EXPECT_EQ (header.getLayer(), &layer (1)) << "bound to the layer in the slot";
        if (c.result == QFLayerController::clearLayerItem)
        {
            EXPECT_TRUE (layer (1).sounds.empty());
            EXPECT_EQ (groups.getGroupName (1), "");
            EXPECT_EQ (header.groupNameButton->getButtonText(), "-");
        }
    }
}

TEST_F (LayerHeaderTest, ClearLayerCanBeUndone)
{
    addSound (layer (1), 40, 45);
    header.handleMenuResult (QFLayerController::clearLayerItem);
    ASSERT_TRUE (layer (1).sounds.empty());
    history().undo();
    testsupport::deliverPendingMessages();
    // The layer is fetched again after the undo, and the single sound added at the start must be
    // back in it.
    EXPECT_EQ (layer (1).sounds.size(), 1u);
}
} // namespace
