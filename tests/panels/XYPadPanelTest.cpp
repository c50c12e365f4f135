/*
 * The XY pad panel is checked here at three depths. The first tests call the pad view's mouse
 * handlers directly and compare pixel positions, engine state and rendered pictures of the panel.
 * The tests on the window fixture send presses and drags through a desktop window, so hit testing
 * and undo recording take part as well. The last test renders audio and measures how dragging the
 * point shifts the level between two layers. Engine changes may reach the panel through queued
 * messages or timers, so tests deliver or pump messages before they look at the result.
 */
#include "core/QFColours.h"
#include "core/QFProcessIdentity.h"
#include "editor/QFProportions.h"
#include "model/QFState.h"
#include "panels/QFXYPadPanel.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

namespace
{
// Registered by address and usually local to a test, so it has to be removed from the engine's
// listeners before it goes out of scope.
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

    // Switches layers off and leaves the others as they are. Loops that call it repeatedly turn
    // all four layers on first.
    void useLayers (std::initializer_list<int> off)
    {
        for (int layer : off)
            engine().setLayerEnabled (layer, false);
    }

    // Calls the handlers directly with a point in the view's own coordinates, so no window or hit
    // test is involved.
    void press (juce::Point<float> p)
    {
        view().mouseDown (testsupport::makeMouseEvent (view(), p));
        view().mouseUp (testsupport::makeMouseEvent (view(), p));
    }

    juce::Point<float> pointOnScreen() { return view().getPointCentre(); }

    /** The switches glide to a new state on a timer: a picture shows them once they rest. */
    void waitForSwitchesAtRest()
    {
        // The timers run on the message loop, so simply waiting would not advance them. Running
        // out of time is reported as a failure, but the test goes on.
        EXPECT_TRUE (testsupport::pumpMessagesUntil (
            [this]
            {
                return ! panel.padSwitch.isTimerRunning() && ! panel.movementSwitch.isTimerRunning()
                       && ! panel.syncSwitch.isTimerRunning();
            }));
    }

    /** The box of the layer number at a place among the layers taking part, in the panel's coordinates. */
    juce::Rectangle<int> numberBox (int place, int numTaking)
    {
        // The view gives the centre in its own coordinates; adding its position moves it into the
        // panel's, which the snapshots use.
        const auto centre = view().getNumberCentre (place, numTaking) + view().getPosition().toFloat();
        const auto side = QFProportions::percentOf ((float) view().getHeight(), QFXYPadComponent::numberBoxPercent);
        // Rounds outwards, so a box with fractional edges still covers every pixel of the number's
        // area.
        return juce::Rectangle<float> (side, side).withCentre (centre).getSmallestIntegerContainer();
    }

    /** A place inside one of the panel's components, in the editor's coordinates (the window's). */
    juce::Point<int> inEditor (juce::Component& inside, juce::Point<float> local)
    {
        return editor().getLocalPoint (&inside, local).roundToInt();
    }

    // Constructed after the fixture base that supplies manager(), and destroyed before it.
    QFXYPadPanel panel { manager() };
};

TEST_F (XYPadPanelTest, PressesLandInsideTheOutlineOfTheLayersTakingPart)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> layersOff;
        // Independent of the pixel size, with y growing downwards: on a pad 400 pixels wide, {
        // 0.1, -0.3 } is 40 pixels right and 120 up.
        juce::Point<float> offsetInPadSides; // from the centre, in units of the pad's side
        juce::Point<float> expectedInPadSides;
    };
    // With two layers the outline is a horizontal line, so y becomes 0 and x stops at 0.5. With
    // four it is the square, so 0.9 is cut to 0.5 while y is kept. With three the triangle rises
    // above the square's top edge at -0.5, which is why -0.6 stays where it was pressed.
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
        // The engine is shared by all cases, so the layers that the previous case switched off
        // have to come back first.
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
    // The point stops half a side from the centre on screen, yet the engine reports about 0.7071,
    // which is half the diagonal of a unit square: the root of 0.5² + 0.5².
    EXPECT_NEAR (engine().getDistance(), 0.7071f, 0.01f);

    // Sent at the view's top left corner, so the return to the centre cannot come from the
    // position of the click.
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
        // Multiplying by the expected sign makes every correct side positive. For k = 0 the number
        // is left of the centre and below it, so a negative x times -1 and a positive y times 1
        // both exceed zero.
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
    // Added after two layers were switched off, so those changes are not part of the count.
    engine().listeners.add (&counter);

    panel.layerToggles[0].triggerClick();
    // triggerClick posts a message instead of acting at once, so without this the checks would run
    // before the click.
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (panel.layerToggles[0].getToggleState());
    EXPECT_TRUE (engine().isLayerEnabled (0));
    EXPECT_EQ (counter.layerChanges, 0);

    // Positive control: a third layer switches in and is reported.
    panel.layerToggles[2].triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (engine().isLayerEnabled (2));
    // Shows that the listener was attached and working, so the count of zero above means a refused
    // change rather than a missed one.
    EXPECT_EQ (counter.layerChanges, 1);
    engine().listeners.remove (&counter);
}

TEST_F (XYPadPanelTest, AShapeClickStartsTheMovementOnlyWhileThePadIsOn)
{
    for (bool padOn : { false, true })
    {
        SCOPED_TRACE (padOn ? "pad on" : "pad off");
        // Both flags are set on each pass, because the pass before may have left the movement
        // running.
        engine().setActive (padOn);
        engine().setMovementActive (false);
        CountingListener counter;
        engine().listeners.add (&counter);
        auto& square = *panel.shapeButtons[(size_t) QFMovementShapes::square];
        testsupport::sendClick (square, square.getLocalBounds().getCentre().toFloat());
        testsupport::deliverPendingMessages();
        // The shape is selected in both passes; whether the pad is on decides only if the movement
        // starts too.
        EXPECT_EQ (engine().isMovementActive(), padOn);
        EXPECT_EQ (engine().getMovementShape(), QFMovementShapes::square);
        EXPECT_EQ (counter.shapeChanges, 1) << "the button the group turned off must not act";
        engine().listeners.remove (&counter);
        // Moves the selection away from the square, so the next pass's click is a real change
        // again. The counter is already removed and does not see it.
        engine().setMovementShapeSelected (QFMovementShapes::circle);
    }
}

TEST_F (XYPadPanelTest, TheStandAloneProgramDisablesTheSyncSwitch)
{
    engine().setActive (true);
    engine().setMovementActive (true);
    {
        // The override lasts for this block only, and the opposite one below starts after it has
        // ended. updateView is called under each, so the panel reads the current setting.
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
        bool padCornerFilled; // the top left corner of the pad's square lies inside the outline
    };
    const auto& library = manager().getLibraryManager();
    for (const auto& shot : { Shot { "xy_pad_four_layers", {}, true }, Shot { "xy_pad_three_layers", { 2 }, false },
                              Shot { "xy_pad_two_layers", { 2, 3 }, false } })
    {
        for (int layer = 0; layer < 4; ++layer)
            engine().setLayerEnabled (layer, true);
        useLayers (shot.layersOff);
        // The offset (40, -30) is 50 pixels long. With two layers the press drops onto the line
        // and 40 pixels remain, still beyond the 20 asked for further down.
        press (view().getPadCentre() + juce::Point<float> (40.0f, -30.0f));
        testsupport::deliverPendingMessages();
        // A switch still gliding would be caught halfway, and the gallery picture would differ
        // from run to run.
        waitForSwitchesAtRest();
        const auto image = testsupport::snapshot (panel);
        testsupport::writeGalleryImage (image, "xypad", shot.name);
        // The point is drawn in its light grey where the engine puts it.
        const auto p = (view().getPointCentre() + view().getPosition().toFloat()).toInt();
        // A 9 by 9 box around the point with a colour tolerance leaves room for rounding and for
        // softened edges.
        EXPECT_GT (testsupport::countPixelsLike (image, juce::Rectangle<int> (9, 9).withCentre (p),
                                                 QFXYPadComponent::pointColour, 40),
                   0)
            << shot.name;
        EXPECT_GT (pointOnScreen().getDistanceFrom (view().getPadCentre()), 20.0f) << "the point is off centre";

        // Each layer taking part has its number in its pack colour at its place; the others none.
        const int numTaking = engine().getNumLayersTakingPart();
        // Grown by 15% of the pad's width on each side, which is 30 pixels for a width of 200, so
        // a stray number beside the pad is searched for as well.
        const auto padAround =
            view().getPadArea().expanded (view().getPadArea().getWidth() * 0.15f).toNearestInt() + view().getPosition();
        // Counts only the layers taking part, so it can lag behind the layer index. With layer
        // index 2 off, index 3 is looked for at place 2 of 3. It advances only in the enabled
        // branch.
        int place = 0;
        for (int layer = 0; layer < 4; ++layer)
        {
            const auto colour = library.getCurrentPackColour ((juce::uint8) layer);
            if (engine().isLayerEnabled (layer))
                EXPECT_GT (testsupport::countPixelsLike (image, numberBox (place++, numTaking), colour, 30), 3)
                    << shot.name << " layer " << layer + 1;
            else
                EXPECT_EQ (testsupport::countPixelsLike (image, padAround, colour, 30), 0)
                    << shot.name << " layer " << layer + 1;
        }

        // The outline's fill: the square's corner is inside for four layers only.
        const auto corner =
            (view().getPadArea().getTopLeft() + view().getPosition().toFloat()).toInt() + juce::Point<int> (4, 4);
        const auto fill = shot.padCornerFilled ? QFColours::textEditorBackground : QFColours::panelBackground;
        // The box is centred 4 pixels in from the corner and covers offsets 3 to 5, which keeps it
        // off the outermost pixels. No pixel in it may differ from the expected fill.
        EXPECT_EQ (testsupport::countPixelsUnlike (image, juce::Rectangle<int> (3, 3).withCentre (corner), fill, 6), 0)
            << shot.name;
    }

    engine().setMovementActive (true);
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (view().isTimerRunning());
    // Starting the movement sets a switch gliding again, so the earlier wait does not cover this
    // picture.
    waitForSwitchesAtRest();
    const auto running = testsupport::snapshot (panel);
    testsupport::writeGalleryImage (running, "xypad", "xy_pad_movement_running");
    // No messages are pumped between the snapshot and this reading, so the view's timer cannot
    // move the point in between.
    const auto p = (view().getPointCentre() + view().getPosition().toFloat()).toInt();
    EXPECT_GT (testsupport::countPixelsLike (running, juce::Rectangle<int> (9, 9).withCentre (p),
                                             QFXYPadComponent::pointColour, 40),
               0);
}

TEST_F (XYPadPanelTest, APackColourChangeRecoloursTheLayerNumbers)
{
    engine().setActive (true);
    // The layer index can serve as the place only because all four layers take part in this test.
    const auto numberArea = [this] (int layer) { return numberBox (layer, 4); };
    const std::array<juce::Colour, 4> fresh { juce::Colour (0xff10e0f0), juce::Colour (0xffe010f0),
                                              juce::Colour (0xff20f020), juce::Colour (0xfff0f010) };
    // None of the new colours may be near the numbers beforehand; otherwise finding them
    // afterwards would prove nothing.
    const auto before = testsupport::snapshot (panel);
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (testsupport::countPixelsLike (before, numberArea (layer), fresh[(size_t) layer], 40), 0) << layer;

    auto& library = manager().getLibraryManager();
    auto* edited = library.createCachedPack (-1);
    for (size_t layer = 0; layer < 4; ++layer)
        edited->colours[layer] = fresh[layer];
    // Sent once all four colours are written, so a listener that reads the pack in response finds
    // the complete set.
    library.listeners.call (&QFLibraryManager::Listener::currentPackChanged);
    const auto after = testsupport::snapshot (panel);
    for (int layer = 0; layer < 4; ++layer)
    {
        const auto area = numberArea (layer);
        EXPECT_GT (testsupport::countPixelsLike (after, area, fresh[(size_t) layer], 40), 3) << layer;
        EXPECT_EQ (testsupport::countPixelsLike (after, area,
                                                 QFLibraryManager::Pack::getDefaultColour ((juce::uint8) layer), 40),
                   0)
            << layer;
    }
    // Ends the edit begun by createCachedPack with the same -1. It comes after the last snapshot,
    // which needs the edited colours to be in place.
    library.releaseCachedPack (false, -1);
}

//==================================================================================================
// Through the window: real mouse events at real positions

class XYPadPanelInWindow : public XYPadPanelTest
{
protected:
    void SetUp() override
    {
        // The base places and binds the panel first, since its size is used for the editor below.
        // A skip returns from here with the window still null, and the test body is then not run.
        XYPadPanelTest::SetUp();
        if (! testsupport::DesktopWindow::isDisplayAvailable())
            GTEST_SKIP() << "needs a display";
        editor().setSize (panel.getWidth(), panel.getHeight());
        window = std::make_unique<testsupport::DesktopWindow> (editor());
        engine().setActive (true);
    }

    /** Where the pad view sits at an offset from the pad's centre, in units of the pad's side. */
    juce::Point<int> onPad (juce::Point<float> offsetInPadSides)
    {
        const auto local = view().getPadCentre() + offsetInPadSides * view().getPadArea().getWidth();
        const auto at = inEditor (view(), local);
        // Hit testing from the editor down catches a component lying over the pad, which would
        // otherwise take the mouse events and make later checks fail for an unclear reason.
        EXPECT_EQ (editor().getComponentAt (at), &view()) << "the press reaches the pad";
        return at;
    }

    void clickOn (juce::Component& inside)
    {
        window->clickOn (inside);
        testsupport::deliverPendingMessages();
    }

    // Belongs to the derived fixture, so it is destroyed before the panel and the editor it shows.
    std::unique_ptr<testsupport::DesktopWindow> window;
};

TEST_F (XYPadPanelInWindow, APressDragHoldsAndMovesThePointWithOneSnapshot)
{
    // Read before the press, so the one step expected at the end covers the press, all three drags
    // and the release.
    const auto steps = history().getNumUndoSteps();
    window->press (onPad ({ -0.2f, 0.1f }));
    EXPECT_FALSE (engine().isNotHeld()) << "held while pressed";
    EXPECT_NEAR (pointOnScreen().x, view().getPadCentre().x - 0.2f * view().getPadArea().getWidth(), 1.5f);

    const auto end = onPad ({ 0.3f, -0.25f });
    window->drag (onPad ({ 0.1f, -0.1f }));
    window->drag (end);
    // The expected place is converted back from the whole pixel that was sent, not from the
    // fraction 0.3, so rounding in onPad does not count as an error.
    EXPECT_NEAR (pointOnScreen().x, (float) view().getLocalPoint (&editor(), end).x, 1.5f);
    EXPECT_NEAR (pointOnScreen().y, (float) view().getLocalPoint (&editor(), end).y, 1.5f);

    // Dragged out past the right edge: the point stays on the square.
    window->drag (onPad ({ 0.7f, -0.25f }));
    // The drag asks for 0.7 of a side, but the square ends at 0.5, so the point rests on the right
    // edge.
    EXPECT_NEAR (pointOnScreen().x, view().getPadArea().getRight(), 1.5f);
    window->release (onPad ({ 0.7f, -0.25f }));
    EXPECT_TRUE (engine().isNotHeld());
    EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
}

TEST_F (XYPadPanelInWindow, EachHzOrAmountDragRecordsOneSnapshot)
{
    engine().setMovementActive (true);
    // Movement on and sync off is the state in which both sliders are expected to be showing and
    // enabled, as asserted in the loop.
    engine().setMovementSyncActive (false);
    engine().setMovementFrequency (2.0f);
    engine().setMovementShapeAmplitud (0.5f);
    for (auto* slider : std::initializer_list<juce::Slider*> { &panel.frequencySlider, &panel.amplitudeSlider })
    {
        SCOPED_TRACE (slider == &panel.frequencySlider ? "Hz" : "amount");
        ASSERT_TRUE (slider->isShowing() && slider->isEnabled());
        const auto before = slider->getValue();
        const auto steps = history().getNumUndoSteps();
        const auto start = inEditor (*slider, slider->getLocalBounds().getCentre().toFloat());
        window->press (start);
        // Goes right and up together, from (6, -6) to (24, -24), and the release repeats the last
        // position. Four drag events must still give a single undo step.
        for (int step = 1; step <= 4; ++step)
            window->drag (start + juce::Point<int> (6 * step, -6 * step));
        window->release (start + juce::Point<int> (24, -24));
        EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
        EXPECT_GT (slider->getValue(), before);
    }
    // Checked after both drags, so it also shows that moving the second slider left the first
    // one's value in agreement with the engine.
    EXPECT_NEAR (engine().getMovementFrequency(), panel.frequencySlider.getValue(), 1.0e-4);
    EXPECT_NEAR (engine().getShapeAmplitud(), panel.amplitudeSlider.getValue(), 1.0e-4);
}

TEST_F (XYPadPanelInWindow, ADoubleClickPutsThePointBackInTheCentre)
{
    window->click (onPad ({ 0.3f, 0.2f }));
    // Without a point clearly off centre, the zero distance after the double click could pass with
    // nothing having happened.
    ASSERT_GT (engine().getDistance(), 0.3f) << "a single click moves the point off centre";
    window->doubleClick (onPad ({ -0.1f, 0.3f }));
    EXPECT_FLOAT_EQ (engine().getDistance(), 0.0f);
    EXPECT_TRUE (engine().isNotHeld());
}

TEST_F (XYPadPanelInWindow, EachShapeButtonSelectsItsShapeOnce)
{
    engine().setMovementActive (true);
    CountingListener counter;
    engine().listeners.add (&counter);
    // Index 0 comes last, when 7 is selected, so that click is a change as well and can be
    // counted.
    for (int k : { 1, 2, 3, 4, 5, 6, 7, 0 })
    {
        SCOPED_TRACE (k);
        counter.shapeChanges = 0;
        clickOn (*panel.shapeButtons[(size_t) k]);
        EXPECT_EQ ((int) engine().getMovementShape(), k);
        EXPECT_EQ (counter.shapeChanges, 1);
        for (int other = 0; other < QFXYPadPanel::numShapes; ++other)
            EXPECT_EQ (panel.shapeButtons[(size_t) other]->getToggleState(), other == k) << other;
    }
    engine().listeners.remove (&counter);
}

TEST_F (XYPadPanelInWindow, LayerTogglesSwitchLayersDownToTheLastTwo)
{
    struct Step
    {
        int toggle;
        std::array<bool, 4> enabledAfter;
    };
    // The steps build on each other from all four layers on. Switching off 3 and then 0 leaves 1
    // and 2, so clicks on either of these are refused. Switching 0 back on makes three.
    const Step steps[] = {
        { 3, { true, true, true, false } },  { 0, { false, true, true, false } },
        { 1, { false, true, true, false } }, // the last two stay on
        { 2, { false, true, true, false } }, { 0, { true, true, true, false } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.toggle);
        clickOn (panel.layerToggles[(size_t) step.toggle]);
        for (int layer = 0; layer < 4; ++layer)
        {
            EXPECT_EQ (engine().isLayerEnabled (layer), step.enabledAfter[(size_t) layer]) << layer;
            EXPECT_EQ (panel.layerToggles[(size_t) layer].getToggleState(), step.enabledAfter[(size_t) layer]) << layer;
        }
    }

    // With the pad off the toggles take no clicks.
    engine().setActive (false);
    clickOn (panel.layerToggles[3]);
    // Layer index 3 has been off since the first step, so a click that did act would have turned
    // it on.
    EXPECT_FALSE (engine().isLayerEnabled (3));
}

//==================================================================================================
// Rendered

TEST (XYPadViewRender, DraggingThePointTowardLayerTwoMakesItLouderAndLayerOneQuieter)
{
    testsupport::RenderFixture fixture;
    auto& pad = fixture.live().getXYPad();
    testsupport::RenderFixture::prepareForMeasuring (fixture.live());
    // Both layers play the same constant, so a difference between their levels has to come from
    // the pad.
    fixture.playConstant (fixture.live(), 0, 0.5f);
    fixture.playConstant (fixture.live(), 1, 0.5f);
    pad.setActive (true);
    pad.setLayerEnabled (2, false);
    pad.setLayerEnabled (3, false);

    QFXYPadComponent view (fixture.manager());
    view.setBounds (0, 0, 640, 480);
    view.bind (pad);

    // The level of each of the first two layers over the last 256 samples of 2048.
    const auto levels = [&fixture]
    {
        std::array<float, 2> rms {};
        // Renders whole blocks until at least 2048 samples are done, and the buffers are then
        // measured at the end of the last block. With a block of 512 that is four renders and
        // samples 256 to 511; a block shorter than 256 would give a negative start.
        for (int done = 0; done < 2048; done += fixture.blockSize)
            fixture.render (fixture.blockSize);
        for (size_t layer = 0; layer < rms.size(); ++layer)
            rms[layer] = fixture.layerBuffers[layer].getRMSLevel (0, fixture.blockSize - 256, 256);
        return rms;
    };
    const auto centred = levels();
    // Rules out silence, in which two equal levels would pass the next check without meaning
    // anything.
    EXPECT_GT (centred[0], 0.1f);
    EXPECT_NEAR (centred[0], centred[1], 1.0e-4f) << "the centre plays both alike";

    const auto centre = view.getPadCentre();
    const auto towardTwo = view.getNumberCentre (1, 2);
    view.mouseDown (testsupport::makeMouseEvent (view, centre));
    // Every drag event carries the original press position along with the current one. The shares
    // stop at 0.75, short of the end, so the first layer can still be heard.
    for (float share : { 0.25f, 0.5f, 0.75f })
        view.mouseDrag (testsupport::makeDragEvent (view, centre, centre + (towardTwo - centre) * share));
    view.mouseUp (testsupport::makeMouseEvent (view, centre + (towardTwo - centre) * 0.75f));

    const auto dragged = levels();
    EXPECT_GT (dragged[1], centred[1] * 1.1f) << "layer 2 louder";
    EXPECT_LT (dragged[0], centred[0] * 0.9f) << "layer 1 quieter";
    EXPECT_GT (dragged[0], 0.0f) << "three quarters of the way, layer 1 still sounds";
}
} // namespace
