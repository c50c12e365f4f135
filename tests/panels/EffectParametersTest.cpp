/*
 * Checks that the effect panel's controls and the parameters in slot 0 of layer 0's effect stack
 * stay in step. A test selects an effect type, which sets it in the stack and then makes the panel
 * show it, and from there addresses a slider and its parameter by the same control index. Writing
 * goes from slider to normalised parameter, reading back goes through updateView. Further tests
 * cover scaled controls, the delay's sync layout, a slot whose type changes underneath the panel,
 * and undo steps.
 */
#include "panels/QFEffectParameters.h"

#include "core/QFEffectVocabulary.h"
#include "core/QFProcessIdentity.h"
#include "editor/QFSlider.h"
#include "effects/QFEffectDestinations.h"
#include "effects/QFEffectStateBase.h"
#include "effects/QFEffectsStack.h"
#include "model/QFModulationManager.h"
#include "panels/QFEffectControlValues.h"
#include "parameters/QFParameterRanged.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
using T = QFEffectType;

class EffectParametersTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    EffectParametersTest()
    {
        host (panel, { 0, 0, 253, 300 });
        panel.bind (live().getModulationManager(), stack(), 0);
    }
    // The panel lets go of the stack while the fixture base still keeps it alive.
    ~EffectParametersTest() override { panel.unbind(); }

    QFEffectsStack& stack() { return layer (0).getEffects(); }
    // Puts the effect in the slot before the panel is asked to show it, since the controls read
    // their values from that slot. The lock covers only the change of type and is released before
    // the panel's own calls.
    void select (QFEffectType type)
    {
        {
            const std::lock_guard<qfl::CheckedMutex> lock (live().getLock());
            stack().setEffectType (0, type);
        }
        stack().setSelectedSlot (0);
        panel.showEffectControls ((juce::uint8) type);
        panel.updateView();
    }
    // A control's position is not its parameter's index, so the rule table translates it. The
    // entry comes from whatever effect is in slot 0 now, so that type must have been set first;
    // otherwise the index picks a parameter of another effect.
    QFParameter& parameter (QFEffectType type, int control)
    {
        const auto index = QFEffectParameters::getControlRules (type)[(size_t) control].parameterIndex;
        return *stack().getSlot (0).getState().getEntries()[(size_t) index].parameter;
    }
    // The cast throws for a control that is not a slider, so pass only indices of sliders.
    juce::Slider& slider (QFEffectType type, int control)
    {
        return dynamic_cast<juce::Slider&> (*panel.getControls (type)[(size_t) control]);
    }

    QFEffectParameters panel;
};

TEST (EffectControlValuesTest, ConversionsFollowTheParameterKind)
{
    QFParameterRanged<float> continuous (0.0f, 0.1f, 1000.0f);
    // The range 1 to 33 makes 33 equal bins, and a value is stored at the middle of its bin: 1 at
    // 0.5 / 33, 33 at 32.5 / 33. Half a bin of margin keeps rounding errors from reading back a
    // neighbour. 32.7 is first cut to 32, which gives 31.5 / 33.
    QFParameterRanged<int> stepped (0.0f, 1, 33);
    // The continuous cases pin only the two ends of the range and leave the curve between them
    // open.
    const struct
    {
        const QFParameter& parameter;
        double value;
        float normalised;
        double readBack;
    } cases[] = {
        { continuous, 0.1, 0.0f, 0.1 },         { continuous, 1000.0, 1.0f, 1000.0 },
        { stepped, 1.0, 0.5f / 33.0f, 1.0 },    { stepped, 33.0, 32.5f / 33.0f, 33.0 },
        { stepped, 32.7, 31.5f / 33.0f, 32.0 }, // truncated
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_NEAR (QFEffectControlValues::toNormalised (c.parameter, c.value), c.normalised, 1e-6);
        EXPECT_NEAR (QFEffectControlValues::fromNormalised (c.parameter, c.normalised), c.readBack, 1e-3);
    }
}

TEST_F (EffectParametersTest, EveryControlWritesItsParameterAndReadsItBack)
{
    // Both doubleClick and value are in the slider's units, not normalised. Delay control 6 is
    // missing because it is the SYNC switch, and noise controls 3 and 6 because their scaling has
    // a test of its own.
    const struct
    {
        QFEffectType type;
        int control;
        const char* id;
        double doubleClick;
        double value;
    } cases[] = {
        { T::reverb, 4, "dry_wet", 0.1, 0.4 },
        { T::delay, 0, "delay_time_left", 500.0, 250.0 },
        { T::delay, 1, "delay_rate_left", 7.0, 3.0 },
        { T::delay, 2, "delay_time_right", 500.0, 750.0 },
        { T::delay, 3, "delay_rate_right", 4.0, 12.0 },
        { T::delay, 4, "feedback", 0.5, 0.25 },
        { T::delay, 5, "spread", 0.75, 0.3 },
        { T::delay, 7, "dry_wet", 0.1, 0.6 },
        { T::filter, 0, "frequency", 15001.0, 2000.0 },
        { T::filter, 1, "resonance", 1.0, 7.5 },
        { T::distortion, 0, "drive", 0.7, 0.2 },
        { T::distortion, 1, "dry_wet", 0.15, 0.9 },
        { T::chorus, 0, "rate", 2.0, 40.0 },
        { T::chorus, 1, "depth", 0.02, 0.5 },
        { T::chorus, 2, "dry_wet", 0.75, 0.1 },
        { T::phaser, 0, "rate", 2.0, 10.0 },
        { T::phaser, 1, "depth", 0.5, 0.1 },
        { T::phaser, 2, "centre_freq", 25.0, 50.0 },
        { T::phaser, 3, "feedback", 0.5, -0.5 },
        { T::phaser, 4, "dry_wet", 0.75, 0.3 },
        { T::lofi, 0, "noise_amount", 0.0, 0.3 },
        { T::lofi, 1, "bit", 32.0, 8.0 },
        { T::lofi, 2, "dry_wet", 0.5, 0.2 },
        { T::compressor, 0, "threshold", 0.22387, 0.5 },
        { T::compressor, 1, "ratio", 2.0, 4.0 },
        { T::compressor, 2, "attack", 2.0, 10.0 },
        { T::compressor, 3, "release", 300.0, 500.0 },
        { T::compressor, 4, "dry_wet", 1.0, 0.5 },
        { T::limiter, 0, "threshold", 1.0, 0.5 },
        { T::limiter, 1, "release", 100.0, 200.0 },
        { T::limiter, 3, "dry_wet", 1.0, 0.25 },
        { T::eq, 0, "freq_1", 20000.0, 8000.0 },
        { T::eq, 1, "gain_1", 1.0, 0.5 },
        { T::eq, 2, "freq_2", 2000.0, 1000.0 },
        { T::eq, 3, "gain_2", 1.0, 1.5 },
        { T::eq, 4, "freq_3", 200.0, 100.0 },
        { T::eq, 5, "gain_3", 1.0, 0.2 },
        { T::noise, 1, "volume", 0.5, 0.25 },
        { T::noise, 2, "tune", 0.0, -12.0 },
        { T::noise, 4, "decay", 0.0, 0.5 },
        { T::noise, 5, "sustain", 1.0, 0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (QFEffectVocabulary::getEffectTypeName ((int) c.type)) + " " + c.id);
        select (c.type);
        const auto& rule = QFEffectParameters::getControlRules (c.type)[(size_t) c.control];
        // Ties the control's position to a parameter name, so that swapping two rules fails here
        // even if both parameters have the same range.
        EXPECT_EQ (QFEffectVocabulary::effectParameterIds (c.type).getId (rule.parameterIndex), c.id);
        auto& s = slider (c.type, c.control);
        EXPECT_NEAR (s.getDoubleClickReturnValue(), c.doubleClick, 1e-4);
        // The delay is exempt because its time and rate sliders share their places, and sync
        // decides which of them show.
        EXPECT_TRUE (s.isVisible() || c.type == T::delay);

        s.setValue (c.value, juce::sendNotificationSync);
        // The checks below use this snapped value, because the requested one need not lie on the
        // slider's grid.
        const auto written = s.getValue(); // snapped to the slider's interval
        EXPECT_NEAR (written, c.value, 0.11);
        auto& p = parameter (c.type, c.control);
        EXPECT_NEAR (p.getStoredValue(), QFEffectControlValues::toNormalised (p, s.getValue()), 1e-6);
        // Moves the slider away without notifying, which leaves the parameter as it was. Without
        // this, the last check would pass even if updateView did nothing.
        s.setValue (s.getMinimum(), juce::dontSendNotification);
        panel.updateView();
        EXPECT_NEAR (s.getValue(), written, 1e-3);
    }
}

TEST_F (EffectParametersTest, NoiseAttackAndReleaseAreScaled)
{
    select (T::noise);
    // These sliders run up to 1, but a full slider stores 4 as the attack and 10 as the release,
    // so the plain conversion checked above does not hold for them.
    slider (T::noise, 3).setValue (1.0, juce::sendNotificationSync);
    slider (T::noise, 6).setValue (1.0, juce::sendNotificationSync);
    const auto& attack = dynamic_cast<QFParameterRanged<float>&> (parameter (T::noise, 3));
    const auto& release = dynamic_cast<QFParameterRanged<float>&> (parameter (T::noise, 6));
    EXPECT_NEAR (attack.getStoredTyped(), 4.0f, 1e-4);
    EXPECT_NEAR (release.getStoredTyped(), 10.0f, 1e-3);
    // Only the attack slider is moved away. updateView has to divide the stored 4 by its scale to
    // get back to 1, and must leave the release slider at 1.
    slider (T::noise, 3).setValue (0.0, juce::dontSendNotification);
    panel.updateView();
    EXPECT_NEAR (slider (T::noise, 3).getValue(), 1.0, 1e-3);
    EXPECT_NEAR (slider (T::noise, 6).getValue(), 1.0, 1e-3);
}

TEST_F (EffectParametersTest, DelaySyncSwapsTimeAndRateOnlyInAPlugIn)
{
    for (bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "stand-alone" : "plug-in");
        // Has to be in place before select, which brings the panel's view up to date, and ends
        // with each round of the loop.
        QFProcessIdentity::ScopedStandaloneOverride program (standalone);
        select (T::delay); // sync is on by default
        const auto controls = panel.getControls (T::delay);
        EXPECT_EQ (controls[6]->isVisible(), ! standalone) << "SYNC";
        EXPECT_EQ (controls[0]->isVisible(), standalone) << "TIME LEFT";
        EXPECT_EQ (controls[1]->isVisible(), ! standalone) << "RATE LEFT";
        // The two controls take turns in one place, so the swap changes visibility and not layout.
        EXPECT_EQ (controls[1]->getBounds(), controls[0]->getBounds());
    }
}

TEST_F (EffectParametersTest, AControlWritesNothingOnceItsSlotChangedType)
{
    select (T::chorus);
    auto& depth = slider (T::chorus, 1);
    {
        const std::lock_guard<qfl::CheckedMutex> lock (live().getLock());
        // The stack changes without the panel being told, so the chorus slider is still there to
        // be moved. The phaser has a depth at the same control position, which is where a write
        // that ignored the change of type could land.
        stack().setEffectType (0, T::phaser);
    }
    // Read after the change, so it is the phaser's own starting value.
    const auto before = parameter (T::phaser, 1).getStoredValue();
    depth.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (parameter (T::phaser, 1).getStoredValue(), before);
}

TEST_F (EffectParametersTest, OneSnapshotPerDragAndPerDoubleClick)
{
    select (T::distortion);
    auto& drive = slider (T::distortion, 0);
    const auto centre = drive.getLocalBounds().getCentre().toFloat();
    const int before = history().getNumUndoSteps();
    // The events go straight to the slider: a press, three moves and a release. Each move may
    // change the value, but only one undo step may come of them. No messages are delivered before
    // the count is read, so the step has to be recorded within these calls.
    drive.mouseDown (testsupport::makeMouseEvent (drive, centre));
    for (float dx : { 5.0f, 10.0f, 20.0f })
        drive.mouseDrag (testsupport::makeDragEvent (drive, centre, centre + juce::Point<float> (dx, 0.0f)));
    drive.mouseUp (testsupport::makeMouseEvent (drive, centre + juce::Point<float> (20.0f, 0.0f)));
    EXPECT_EQ (history().getNumUndoSteps(), before + 1);

    drive.mouseDoubleClick (testsupport::makeMouseEvent (drive, centre, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (history().getNumUndoSteps(), before + 2);
    // For the drive, slider value and normalised value coincide, so its double-click value of 0.7
    // can be compared directly.
    EXPECT_NEAR (parameter (T::distortion, 0).getStoredValue(), 0.7f, 1e-6);
}

TEST_F (EffectParametersTest, TheMasterPanelAsksForTheTablesHash)
{
    // Feedback is entry 4 of the delay's table. The destination built from the name has to equal
    // the one built from that entry's hash, or the two would not count as the same target.
    const auto destination = makeMasterEffectDestDescriptor (2, T::delay, "feedback");
    EXPECT_EQ (destination, QFModulationDestDescriptor::masterEffect (
                                2, T::delay, QFEffectVocabulary::effectParameterIds (T::delay).getHash (4)));
}
} // namespace
