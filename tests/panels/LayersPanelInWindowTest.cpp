/*
 * Checks the layers panel as a page of the editor window. The fixture gives the editor the panel
 * and the hooks to bind, unbind and recolour it, then does the first bind itself. One test
 * replaces the live state twice and expects the strips to follow; the other clicks the same spot
 * with the sound editor open and then closed.
 */
#include "panels/QFLayersPanel.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
// The layers panel in the window's place for it, with the hooks the window calls: it follows state
// swaps and is painted with the whole frame for a person to look at.
class LayersPanelInWindow : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    LayersPanelInWindow()
    {
        editor().setSize (1024, 768);
        auto owned = std::make_unique<QFLayersPanel> (manager(), nullptr);
        // Taken before ownership moves to the editor, which keeps the panel from then on. The
        // hooks go through this pointer, so it must be set before one of them runs.
        panel = owned.get();
        QFEditor::PageHooks hooks;
        hooks.bind = [this] (QFState& state) { panel->bind (state); };
        hooks.unbind = [this] { panel->unbind(); };
        hooks.updateColours = [this] { panel->updateColours(); };
        editor().installPage (QFEditor::Page::layers, std::move (owned), std::move (hooks));
        panel->bind (live());
        panel->updateColours();
    }

    QFLayersPanel* panel = nullptr;
};

TEST_F (LayersPanelInWindow, StripsFollowEveryStateSwap)
{
    EXPECT_EQ (panel->getBounds(), QFEditor::layoutFor (1024, 768).layersPanel);
    for (int swap = 0; swap < 2; ++swap)
    {
        // Kept only to compare addresses; the old state may be gone after the load.
        auto* before = &live();
        manager().loadInitState();
        testsupport::deliverPendingMessages();
        ASSERT_NE (&live(), before);
        EXPECT_EQ (panel->getState(), &live());
        EXPECT_EQ (panel->keyboardStrip->getState(), &live());
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (panel->getStrip (i).getLayer(), &layer (i)) << i;
            EXPECT_EQ (panel->getStrip (i).volumePan->getLayer(), &layer (i)) << i;
            EXPECT_EQ (panel->getStrip (i).header->getLayer(), &layer (i)) << i;
        }
    }
    EXPECT_TRUE (testsupport::writeGallerySnapshot (editor(), "panels", "window-with-layers-panel").existsAsFile());
}

TEST_F (LayersPanelInWindow, TheOpenSoundEditorTakesTheClicksOverTheStripsBelowIt)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    testsupport::DesktopWindow window (editor());
    auto& editorState = manager().getEditorState();
    auto& button = *panel->getStrip (0).soundEditorButton;
    const auto centre = editor().getLocalPoint (&button, button.getLocalBounds().getCentre());

    // Strip 0's button selects layer 0, so starting from layer 1 makes a click that slips through
    // visible.
    editorState.setSelectedLayer (1);
    editorState.setCurrentPanel (QFEditorPanel::soundEditor);
    auto& soundsEditor = *editor().getPage (QFEditor::Page::soundsEditor);
    ASSERT_TRUE (soundsEditor.isShowing());
    ASSERT_TRUE (soundsEditor.isParentOf (editor().getComponentAt (centre))) << "the sound editor lies over the strip";
    window.clickOn (button);
    EXPECT_EQ (editorState.getSelectedLayer(), 1) << "the click went to the sound editor, not the strip";

    editorState.setCurrentPanel (QFEditorPanel::none);
    // With the sound editor closed, the same click must reach the strip.
    ASSERT_TRUE (button.isShowing());
    window.clickOn (button);
    EXPECT_EQ (editorState.getCurrentPanel(), QFEditorPanel::soundEditor);
    EXPECT_EQ (editorState.getSelectedLayer(), 0);
}
} // namespace
