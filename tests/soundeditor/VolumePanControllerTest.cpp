/*
 * Exercises four volume and pan controllers, bound one to a layer in the same live state. Slider
 * values are set with synchronous notification, so the handlers have run before the next line
 * reads the stored parameters. The tests compare three things that can differ: the value stored in
 * the layer, the value the slider shows, and the gain drawn over the volume bar. Undo steps come
 * from the drag start handlers, which the tests call directly.
 */
#include "soundeditor/QFVolumePanController.h"

#include "editor/QFSliderProperties.h"
#include "effects/QFEffectsStack.h"
#include "performance/QFXYPadEngine.h"
#include "support/EditorComponentFixture.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
class VolumePanTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    VolumePanTest()
    {
        // Controller i belongs to layer i, and the tests rely on this shared index. The
        // controllers sit side by side, 250 pixels apart.
        for (int i = 0; i < 4; ++i)
        {
            auto& controller = *controllers[(size_t) i];
            host (controller, { i * 250, 0, 250, 120 });
            controller.bind (live(), layer (i));
        }
    }

    // Unbinds while the layers still exist; the controllers themselves are destroyed afterwards,
    // ahead of the fixture base.
    ~VolumePanTest() override
    {
        for (auto& controller : controllers)
            controller->unbind();
    }

    // Reads the layer's own parameter and not the slider, so a test can tell a stored change from
    // one that is merely shown.
    float storedVolume (int i) { return layer (i).getEffects().getVolumePanState().volume.getStoredValue(); }
    float storedPan (int i) { return layer (i).getEffects().getVolumePanState().pan.getStoredValue(); }

    std::array<std::unique_ptr<QFVolumePanController>, 4> controllers { std::make_unique<QFVolumePanController>(),
                                                                        std::make_unique<QFVolumePanController>(),
                                                                        std::make_unique<QFVolumePanController>(),
                                                                        std::make_unique<QFVolumePanController>() };
};

// Linking counts from the edited layer's side. With layers 0 and 2 linked, an edit on 0 reaches
// both, while an edit on the unlinked layer 1 stays there and leaves the linked pair alone.
TEST_F (VolumePanTest, AnEditReachesEveryLinkedLayerAndTheirSlidersFollow)
{
    const struct
    {
        std::array<bool, 4> linked;
        int edited;
        std::array<bool, 4> reached;
    } cases[] = {
        { { false, false, false, false }, 1, { false, true, false, false } },
        { { true, false, true, false }, 0, { true, false, true, false } },
        { { true, false, true, false }, 1, { false, true, false, false } }, // unlinked: alone
        { { true, true, true, true }, 3, { true, true, true, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("edited layer " + juce::String (c.edited));
        for (int i = 0; i < 4; ++i)
        {
            // The parameters are written directly, which resets what the previous case left
            // behind. The call to layerChanged then brings the sliders in line before the edit.
            layer (i).linked.setStoredTyped (c.linked[(size_t) i]);
            layer (i).getEffects().getVolumePanState().volume.setStoredValue (0.75f);
            layer (i).getEffects().getVolumePanState().pan.setStoredValue (0.5f);
            controllers[(size_t) i]->layerChanged();
        }

        auto& edited = *controllers[(size_t) c.edited];
        // The two edits use values different from the reset ones, 0.75 and centre, so an unreached
        // layer can be told from a reached one.
        edited.volumeSlider->slider.setValue (0.2, juce::sendNotificationSync);
        edited.panSlider->setValue (-0.5, juce::sendNotificationSync);

        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE ("layer " + juce::String (i));
            const bool reached = c.reached[(size_t) i];
            EXPECT_FLOAT_EQ (storedVolume (i), reached ? 0.2f : 0.75f);
            // Pan is stored from 0 to 1 but shown from -1 to 1: (-0.5 + 1) / 2 = 0.25, and the
            // untouched 0.5 shows as 0.
            EXPECT_FLOAT_EQ (storedPan (i), reached ? 0.25f : 0.5f); // -0.5 in -1..1
            EXPECT_DOUBLE_EQ (controllers[(size_t) i]->volumeSlider->slider.getValue(), reached ? 0.2 : 0.75);
            EXPECT_DOUBLE_EQ (controllers[(size_t) i]->panSlider->getValue(), reached ? -0.5 : 0.0);
        }
    }
}

// Putting 0.3 at the middle of a power curve needs the exponent log 0.5 / log 0.3, about 0.576.
// Then 0.75 to that power is about 0.847, which gives the 85 percent in the table, while 0 and 1
// stay at the ends.
TEST_F (VolumePanTest, TheVolumeBarIsSkewedSoThatThirtyPercentGainSitsInTheMiddle)
{
    const struct
    {
        double value;
        int percent;
    } cases[] = { { 0.75, 85 }, { 0.3, 50 }, { 0.0, 0 }, { 1.0, 100 } };
    for (const auto& c : cases)
        EXPECT_EQ (controllers[0]->getVolumePercent (c.value), c.percent) << c.value;

    auto& slider = controllers[0]->volumeSlider->slider;
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 0.75);
    EXPECT_DOUBLE_EQ (controllers[0]->panSlider->getDoubleClickReturnValue(), 0.0);
}

// The snapshot belongs to the start of a drag. Recording on value changes instead would fill the
// history with one step per mouse movement.
TEST_F (VolumePanTest, DragStartsRecordOneUndoStepAndValueChangesNone)
{
    const auto before = history().getNumUndoSteps();
    controllers[0]->volumeSlider->slider.onDragStart();
    controllers[0]->volumeSlider->slider.setValue (0.5, juce::sendNotificationSync);
    controllers[0]->volumeSlider->slider.setValue (0.6, juce::sendNotificationSync);
    EXPECT_EQ (history().getNumUndoSteps(), before + 1);
    controllers[0]->panSlider->onDragStart();
    EXPECT_EQ (history().getNumUndoSteps(), before + 2);
}

TEST_F (VolumePanTest, ThePadGainShowsOnTheBarWhileTheStoredVolumeStays)
{
    auto& controller = *controllers[2];
    auto& pad = live().getXYPad();
    const auto stored = storedVolume (2);

    // The display flags change when this update is called, so it is repeated after each change to
    // the pad.
    controller.updateModulationDisplay();
    EXPECT_FALSE ((bool) controller.volumeSlider->slider.getProperties()[QFSliderProperties::canDrawControl]);
    EXPECT_FALSE ((bool) controller.volumeSlider->slider.getProperties()[QFSliderProperties::canDrawModulation])
        << "no modulation of the volume: no dots";
    EXPECT_FALSE ((bool) controller.panSlider->getProperties()[QFSliderProperties::canDrawModulation]);

    pad.setActive (true);
    pad.setPosition (0.3f, 0.8f);
    controller.updateModulationDisplay();
    EXPECT_TRUE ((bool) controller.volumeSlider->slider.getProperties()[QFSliderProperties::canDrawControl]);
    // The bar shows the gain the pad works out for this layer, and the stored volume must not be
    // overwritten by it.
    EXPECT_FLOAT_EQ (controller.volumeSlider->getControlValue(), pad.getLayerGain (2));
    EXPECT_FLOAT_EQ (storedVolume (2), stored);

    // The pad is still active here. A layer that is switched off in it loses the drawn gain just
    // as if the pad were inactive.
    pad.setLayerEnabled (2, false);
    controller.updateModulationDisplay();
    EXPECT_FALSE ((bool) controller.volumeSlider->slider.getProperties()[QFSliderProperties::canDrawControl]);
    pad.setLayerEnabled (2, true);
    pad.setActive (false);
}

TEST_F (VolumePanTest, AfterUnbindingTheSlidersNoLongerReachTheLayer)
{
    // The sliders still exist and can be moved after this, but their handlers have no layer to
    // write to.
    controllers[1]->unbind();
    const auto stored = storedVolume (1);
    controllers[1]->volumeSlider->slider.setValue (0.1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (storedVolume (1), stored);
    EXPECT_FALSE (controllers[1]->meter->isBound());
    // Counted after the unbound slider has moved, so the comparison below covers the two drag
    // starts alone.
    const auto steps = history().getNumUndoSteps();
    controllers[1]->volumeSlider->slider.onDragStart();
    controllers[1]->panSlider->onDragStart();
    EXPECT_EQ (history().getNumUndoSteps(), steps) << "an unbound controller records nothing";

    // The same handlers reach the layer bound next.
    controllers[1]->bind (live(), layer (1));
    // Binding again is enough to bring the handlers back: the drag start records a step and the
    // new value is stored.
    controllers[1]->volumeSlider->slider.onDragStart();
    controllers[1]->volumeSlider->slider.setValue (0.2, juce::sendNotificationSync);
    EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
    EXPECT_NE (storedVolume (1), stored);
}
} // namespace
