/*
 * Exercises the controls page inside a real editor, where strip i shows layer i. One test renders
 * the page and compares regions of pixels between strips that are on and one that is off. The
 * others put the editor in a desktop window, send clicks and drags in editor coordinates, and then
 * read the layer's values and the undo count. They are skipped where there is no display.
 */
#include "panels/QFControlsPanel.h"

#include "core/QFColours.h"
#include "model/QFLayer.h"
#include "model/QFState.h"
#include "processor/QFUndoHistory.h"
#include "session/QFEditorState.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"
#include "window/QFEditor.h"

#include <gtest/gtest.h>

namespace
{
// The editor's own CONTROLS page, shown, with its strips bound to the live state's layers.
class ControlsPanelTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    ControlsPanelTest()
    {
        editor().setSize (1024, 768);
        manager().getEditorState().setCurrentPanel (QFEditorPanel::controls);
        // Lets anything posted by the change of panel take effect before a test looks at the page.
        testsupport::deliverPendingMessages();
    }

    // Casting to a reference throws if the page has another type, so a wrong page fails here and
    // not at some later access.
    QFControlsPanel& page() { return dynamic_cast<QFControlsPanel&> (*editor().getPage (QFEditor::Page::controls)); }
    QFLayerControlsComponent& strip (int i) { return *page().layerControls[(size_t) i]; }

    /** Where a point of a component inside the page lies in the editor. */
    juce::Point<int> inEditor (juce::Component& inside, juce::Point<int> local)
    {
        return editor().getLocalPoint (&inside, local);
    }

    // Changes the layer without a click and without touching the undo history itself, then tells
    // the listeners by hand so that the strip takes on its off look.
    void switchOff (int index)
    {
        layer (index).enabled.setStoredTyped (false);
        layer (index).listeners.call (&QFLayer::Listener::layerChanged);
    }
};

TEST_F (ControlsPanelTest, GalleryShowsFourStripsWithOneLayerOff)
{
    ASSERT_TRUE (page().isVisible());
    switchOff (2);
    for (int i = 0; i < 4; ++i)
        strip (i).updateColours();
    const auto image = testsupport::snapshot (page());
    testsupport::writeGalleryImage (image, "panels", "controls_page");

    // The off strip shows neither its voice modes nor its envelope, only the "fx_off" picture.
    const auto areaOf = [this] (juce::Component& part)
    { return page().getLocalArea (&part, part.getLocalBounds()).reduced (2); };
    const auto background = juce::Colour (QFColours::panelBackground);
    const auto voiceModesOn = areaOf (*strip (0).voiceModeSelector);
    // The region is taken from strip 0 and shifted by the distance between the strips: with strips
    // at x = 0 and x = 500 it moves right by 500. This relies on both strips having the same
    // layout.
    const auto voiceModesOff = voiceModesOn + juce::Point<int> (strip (2).getX() - strip (0).getX(), 0);
    EXPECT_GT (testsupport::countPixelsUnlike (image, voiceModesOn, background, 8), 50);
    EXPECT_EQ (testsupport::countPixelsUnlike (image, voiceModesOff, background, 8), 0);
    const auto offCentre = (strip (2).getBounds().withSizeKeepingCentre (40, 40));
    EXPECT_GT (testsupport::countPixelsUnlike (image, offCentre, background, 8), 50) << "the fx_off picture";
    for (int i : { 0, 1, 3 })
        EXPECT_GT (testsupport::countPixelsUnlike (image, areaOf (*strip (i).envelope), background, 8), 200) << i;
}

class ControlsPanelInWindow : public ControlsPanelTest
{
protected:
    // A skip in SetUp also keeps the test body from running, so the tests below can use the window
    // without checking it for null.
    void SetUp() override
    {
        if (! testsupport::DesktopWindow::isDisplayAvailable())
            GTEST_SKIP() << "needs a display";
        window = std::make_unique<testsupport::DesktopWindow> (editor());
    }

    // Destroyed before the fixture base, and so before the editor it shows.
    std::unique_ptr<testsupport::DesktopWindow> window;
};

TEST_F (ControlsPanelInWindow, AClickOnAVoiceModeSetsItWithOneUndoStep)
{
    const int before = history().getNumUndoSteps();
    window->clickOn (strip (1).voiceModeSelector->getButton ((int) QFVoiceMode::legato));
    EXPECT_EQ (layer (1).voiceMode.getStoredTyped(), QFVoiceMode::legato);
    // Layer 0 has to keep its mode: the click may reach only the layer of its own strip.
    EXPECT_EQ (layer (0).voiceMode.getStoredTyped(), QFVoiceMode::poly);
    EXPECT_EQ (history().getNumUndoSteps(), before + 1);
}

TEST_F (ControlsPanelInWindow, AClickOnAnOffStripSwitchesItsLayerOn)
{
    switchOff (3);
    auto& s = strip (3);
    // Confirms the starting point; otherwise the checks after the click could pass on a strip that
    // had never looked off.
    ASSERT_TRUE (s.fxButton->isShowing());
    ASSERT_FALSE (s.glideSlider->isVisible());
    window->click (inEditor (s, s.getLocalBounds().getCentre()));
    // The effect of the click may arrive through later messages, so the test pumps them until the
    // flag is set.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this] { return layer (3).enabled.getStoredTyped(); }));
    EXPECT_TRUE (s.glideSlider->isShowing());
    EXPECT_FALSE (s.fxButton->isVisible());
}

TEST_F (ControlsPanelInWindow, AnAttackDragIsOneUndoStepAndUndoRestoresIt)
{
    auto& bar = *strip (0).envelope->attackSlider;
    const auto row = bar.getLocalBounds();
    const int before = history().getNumUndoSteps();
    const float attackBefore = layer (0).attack.getStoredValue();

    // Starts 4 pixels inside the left edge and moves by a tenth of the width eight times: in a row
    // 200 wide, from 4 to 164. The release repeats the last point, so it adds no movement of its
    // own.
    window->press (inEditor (bar, { row.getX() + 4, row.getCentreY() }));
    for (int step = 1; step <= 8; ++step)
        window->drag (inEditor (bar, { row.getX() + 4 + step * row.getWidth() / 10, row.getCentreY() }));
    window->release (inEditor (bar, { row.getX() + 4 + 8 * row.getWidth() / 10, row.getCentreY() }));

    EXPECT_GT (layer (0).attack.getStoredValue(), attackBefore + 0.1f);
    EXPECT_EQ (history().getNumUndoSteps(), before + 1) << "one step for the whole drag";
    // Layer 1 is compared with layer 0's old value, which works because both start with the same
    // attack.
    EXPECT_EQ (layer (1).attack.getStoredValue(), attackBefore) << "layer 0 is not linked";

    history().undo();
    testsupport::deliverPendingMessages();
    EXPECT_FLOAT_EQ (layer (0).attack.getStoredValue(), attackBefore);
    EXPECT_EQ (history().getNumUndoSteps(), before);
    // Strip, slider and layer are all looked up again after the undo instead of going through bar,
    // as the restored state may have brought other objects.
    EXPECT_EQ (strip (0).envelope->getLayer(), &layer (0)) << "the page follows the restored state";
    EXPECT_DOUBLE_EQ (strip (0).envelope->attackSlider->getValue(), (double) attackBefore);
}
} // namespace
