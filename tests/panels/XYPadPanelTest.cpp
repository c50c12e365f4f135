#include "core/QFProcessIdentity.h"
#include "model/QFState.h"
#include "panels/QFXYPadPanel.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
struct CountingListener : QFXYPadEngine::Listener
{
    void xyLayersEnabledChanged() override { ++layerChanges; }
    void xyMovementShapeChanged (QFMovementShapes) override { ++shapeChanges; }
    int layerChanges = 0;
    int shapeChanges = 0;
};

class XYPadPanelTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    void SetUp() override
    {
        host (panel, { 0, 0, 1070, 640 });
        panel.bind (engine());
    }

    QFXYPadEngine& engine() { return live().getXYPad(); }
    QFXYPadComponent& view() { return panel.padView; }

    void useLayers (std::initializer_list<int> off)
    {
        for (int layer : off)
            engine().setLayerEnabled (layer, false);
    }

    void press (juce::Point<float> p)
    {
        view().mouseDown (testsupport::makeMouseEvent (view(), p));
        view().mouseUp (testsupport::makeMouseEvent (view(), p));
    }

    juce::Point<float> pointOnScreen() { return view().getPointCentre(); }

    QFXYPadPanel panel { manager() };
};

TEST_F (XYPadPanelTest, PressesLandInsideTheOutlineOfTheLayersTakingPart)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> layersOff;
        juce::Point<float> offsetInPadSides; // from the centre, in units of the pad's side
        juce::Point<float> expectedInPadSides;
    };
    const Case cases[] = {
        { "two layers: a press above lands on the line", { 2, 3 }, { 0.1f, -0.3f }, { 0.1f, 0.0f } },
        { "two layers: far right ends at the line's end", { 2, 3 }, { 2.0f, 0.2f }, { 0.5f, 0.0f } },
        { "four layers: inside keeps its place", {}, { 0.2f, 0.1f }, { 0.2f, 0.1f } },
        { "four layers: outside lands on the right edge", {}, { 0.9f, 0.1f }, { 0.5f, 0.1f } },
        { "three layers: above the square, inside the triangle", { 2 }, { 0.0f, -0.6f }, { 0.0f, -0.6f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int layer = 0; layer < 4; ++layer)
            engine().setLayerEnabled (layer, true);
        useLayers (c.layersOff);
        const auto side = view().getPadArea().getWidth();
        press (view().getPadCentre() + c.offsetInPadSides * side);
        const auto expected = view().getPadCentre() + c.expectedInPadSides * side;
        EXPECT_NEAR (pointOnScreen().x, expected.x, 1.0f);
        EXPECT_NEAR (pointOnScreen().y, expected.y, 1.0f);
    }
}

TEST_F (XYPadPanelTest, TwoLayersReachAboutHalfTheDiagonalAndADoubleClickRecentres)
{
    useLayers ({ 2, 3 });
    press (view().getPadCentre() + juce::Point<float> (1000.0f, 0.0f));
    EXPECT_NEAR (engine().getDistance(), 0.7071f, 0.01f);

    view().mouseDoubleClick (testsupport::makeMouseEvent (view(), {}));
    EXPECT_FLOAT_EQ (engine().getDistance(), 0.0f);
}

TEST_F (XYPadPanelTest, LayerNumbersSitAtTheCornersInLayerOrder)
{
    const auto centre = view().getPadCentre();
    // Four layers: bottom-left, bottom-right, top-right, top-left.
    const std::pair<float, float> signs[] = { { -1, 1 }, { 1, 1 }, { 1, -1 }, { -1, -1 } };
    for (int k = 0; k < 4; ++k)
    {
        const auto at = view().getNumberCentre (k, 4) - centre;
        EXPECT_GT (at.x * signs[k].first, 0.0f) << k;
        EXPECT_GT (at.y * signs[k].second, 0.0f) << k;
    }
    // Three layers: lower left, lower right, top.
    EXPECT_LT (view().getNumberCentre (0, 3).x, centre.x);
    EXPECT_GT (view().getNumberCentre (1, 3).x, centre.x);
    EXPECT_LT (view().getNumberCentre (2, 3).y, centre.y);
    // Two layers: the left and right ends of the line.
    EXPECT_LT (view().getNumberCentre (0, 2).x, centre.x);
    EXPECT_GT (view().getNumberCentre (1, 2).x, centre.x);
}

TEST_F (XYPadPanelTest, TheLastTwoLayersStayOnAndNothingIsSent)
{
    engine().setActive (true);
    useLayers ({ 2, 3 });
    CountingListener counter;
    engine().listeners.add (&counter);

    panel.layerToggles[0].triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (panel.layerToggles[0].getToggleState());
    EXPECT_TRUE (engine().isLayerEnabled (0));
    EXPECT_EQ (counter.layerChanges, 0);

    // Positive control: a third layer switches in and is reported.
    panel.layerToggles[2].triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (engine().isLayerEnabled (2));
    EXPECT_EQ (counter.layerChanges, 1);
    engine().listeners.remove (&counter);
}

TEST_F (XYPadPanelTest, AShapeClickStartsTheMovementOnlyWhileThePadIsOn)
{
    for (bool padOn : { false, true })
    {
        SCOPED_TRACE (padOn ? "pad on" : "pad off");
        engine().setActive (padOn);
        engine().setMovementActive (false);
        CountingListener counter;
        engine().listeners.add (&counter);
        auto& square = *panel.shapeButtons[(size_t) QFMovementShapes::square];
        testsupport::sendClick (square, square.getLocalBounds().getCentre().toFloat());
        testsupport::deliverPendingMessages();
        EXPECT_EQ (engine().isMovementActive(), padOn);
        EXPECT_EQ (engine().getMovementShape(), QFMovementShapes::square);
        EXPECT_EQ (counter.shapeChanges, 1) << "the button the group turned off must not act";
        engine().listeners.remove (&counter);
        engine().setMovementShapeSelected (QFMovementShapes::circle);
    }
}

TEST_F (XYPadPanelTest, TheStandAloneProgramDisablesTheSyncSwitch)
{
    engine().setActive (true);
    engine().setMovementActive (true);
    {
        QFProcessIdentity::ScopedStandaloneOverride standalone (true);
        panel.updateView();
        EXPECT_FALSE (panel.syncSwitch.isEnabled());
        EXPECT_NEAR (panel.syncSwitch.getAlpha(), 0.5f, 0.01f);
    }
    QFProcessIdentity::ScopedStandaloneOverride plugin (false);
    panel.updateView();
    EXPECT_TRUE (panel.syncSwitch.isEnabled());
}

TEST_F (XYPadPanelTest, GalleryOfLayerCountsAndARunningMovement)
{
    engine().setActive (true);
    struct Shot
    {
        const char* name;
        std::initializer_list<int> layersOff;
    };
    for (const auto& shot : { Shot { "xy_pad_four_layers", {} }, Shot { "xy_pad_three_layers", { 2 } },
                              Shot { "xy_pad_two_layers", { 2, 3 } } })
    {
        for (int layer = 0; layer < 4; ++layer)
            engine().setLayerEnabled (layer, true);
        useLayers (shot.layersOff);
        press (view().getPadCentre() + juce::Point<float> (40.0f, -30.0f));
        testsupport::deliverPendingMessages();
        const auto image = testsupport::snapshot (panel);
        testsupport::writeGalleryImage (image, "xypad", shot.name);
        // The point is drawn in its light grey where the engine puts it.
        const auto p = (view().getPointCentre() + view().getPosition().toFloat()).toInt();
        EXPECT_GT (testsupport::countPixelsLike (image, juce::Rectangle<int> (9, 9).withCentre (p),
                                                 QFXYPadComponent::pointColour, 40),
                   0)
            << shot.name;
    }

    engine().setMovementActive (true);
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (view().isTimerRunning());
    testsupport::writeGallerySnapshot (panel, "xypad", "xy_pad_movement_running");
}
} // namespace
