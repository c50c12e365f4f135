/*
 * Checks both directions between a strip of layer controls and its layer. A control moved with
 * notification must write to its own layer and, if that layer is linked, to the other linked ones,
 * while a refresh from the layer must move the controls without writing anything. The fixture
 * binds four strips to layers 0 to 3; the tests move sliders, read the stored parameters back and
 * use the undo history to see whether an edit was recorded. The last test shows that unbinding
 * cuts both directions, for the strip and for the envelope inside it.
 */
#include "soundeditor/QFLayerControlsComponent.h"

#include "model/QFLayer.h"
#include "model/QFState.h"
#include "processor/QFUndoHistory.h"
#include "support/EditorComponentFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace
{
// Four strips of the live state's layers, inside the editor so that they find its undo history.
class LayerControlsTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    LayerControlsTest()
    {
        for (int i = 0; i < 4; ++i)
        {
            host (strip (i), { i * 200, 0, 200, 600 });
            strip (i).bind (live(), layer (i));
        }
    }

    ~LayerControlsTest() override
    {
        // This body runs before the members and the fixture base are destroyed, so the layers
        // still exist when the strips let go of them. A strip that a test has already unbound is
        // simply unbound once more.
        for (auto& s : strips)
            s.unbind();
    }

    QFLayerControlsComponent& strip (int i) { return strips[(size_t) i]; }

    void linkLayers (std::array<bool, 4> linked)
    {
        // Writes all four flags, so links from an earlier call do not survive.
        for (int i = 0; i < 4; ++i)
            layer (i).linked.setStoredTyped (linked[(size_t) i]);
    }

    /** Moves each slider of the strip from a stale value to its layer's with notification: what
        a refresh that writes back would do after the layer changed under it. */
    static void notifyingRefresh (QFLayerControlsComponent& s)
    {
        // The strip must be bound, since its layer is dereferenced without a check.
        auto& l = *s.getLayer();
        // All values are read before the first slider moves, because a notifying slider writes to
        // the layer while the loop is running.
        const std::pair<QFSlider*, double> shown[] = {
            { s.glideSlider.get(), (double) l.glide.getStoredValue() },
            { s.fineTuneSlider.get(), (double) l.fineTune.getStoredTyped() },
            { s.transposeSlider.get(), (double) l.transpose.getStoredTyped() },
        };
        for (const auto& [slider, value] : shown)
        {
            // JUCE sends nothing when a slider is set to the value it already has. Parking it
            // silently at its minimum turns the next call into a real change, unless the target is
            // the minimum itself.
            slider->setValue (slider->getMinimum(), juce::dontSendNotification);
            // Synchronous, so the layers have been written when this function returns and the
            // caller can check them at once.
            slider->setValue (value, juce::sendNotificationSync);
        }
    }

    std::array<QFLayerControlsComponent, 4> strips;
};

TEST_F (LayerControlsTest, AnEditReachesExactlyTheLinkedLayers)
{
    using Strip = QFLayerControlsComponent;
    // Each row pairs an edit with a test of whether a layer received it. Glide is compared exactly
    // because 0.5 has an exact float value, and transpose and octave because they are whole
    // numbers; the others allow a small error. The octave row calls the selector's callback
    // directly instead of moving a slider.
    const struct
    {
        const char* name;
        std::function<void (Strip&)> edit;
        std::function<bool (QFLayer&)> reached;
    } edits[] = {
        { "glide", [] (Strip& s) { s.glideSlider->setValue (0.5, juce::sendNotificationSync); },
          [] (QFLayer& l) { return l.glide.getStoredValue() == 0.5f; } },
        { "fine tune", [] (Strip& s) { s.fineTuneSlider->setValue (30.0, juce::sendNotificationSync); },
          [] (QFLayer& l) { return std::abs (l.fineTune.getStoredTyped() - 30.0f) < 0.01f; } },
        { "transpose", [] (Strip& s) { s.transposeSlider->setValue (5.0, juce::sendNotificationSync); },
          [] (QFLayer& l) { return l.transpose.getStoredTyped() == 5; } },
        { "octave", [] (Strip& s) { s.octaveSelector->onChange (4); },
          [] (QFLayer& l) { return l.octave.getStoredTyped() == 4; } },
        { "attack", [] (Strip& s) { s.envelope->attackSlider->setValue (0.3, juce::sendNotificationSync); },
          [] (QFLayer& l) { return std::abs (l.attack.getStoredValue() - 0.3f) < 1.0e-4f; } },
        { "release", [] (Strip& s) { s.envelope->releaseSlider->setValue (0.6, juce::sendNotificationSync); },
          [] (QFLayer& l) { return std::abs (l.release.getStoredValue() - 0.6f) < 1.0e-4f; } },
    };
    // Layers 1 and 3 are linked, so an edit on either must reach both. Layer 2 is not, so its edit
    // stays there. Layer 0 is never edited and must never change.
    const struct
    {
        int edited;
        std::array<bool, 4> reached;
    } layers[] = {
        { 1, { false, true, false, true } },
        { 3, { false, true, false, true } },
        { 2, { false, false, true, false } },
    };

    linkLayers ({ false, true, false, true });
    for (const auto& e : edits)
        for (const auto& l : layers)
        {
            SCOPED_TRACE (juce::String (e.name) + " on layer " + juce::String (l.edited));
            // Puts all four layers back to values that differ from the edited ones, such as octave
            // 2 against 4 or release 0.1 against 0.6. Otherwise a value left by the previous run
            // would count as reached.
            for (int i = 0; i < 4; ++i)
            {
                auto& target = layer (i);
                for (auto* parameter : { &target.glide, &target.attack })
                    parameter->setStoredValue (0.0f);
                target.release.setStoredValue (0.1f);
                target.fineTune.setStoredTyped (0.0f);
                target.transpose.setStoredTyped (0);
                target.octave.setStoredTyped (2);
                // The sliders must follow the reset. One still standing at the last run's 0.5
                // would ignore being set to 0.5 again, and the edit would send nothing.
                strip (i).layerChanged();
                // The envelope listens to the layer on its own account, so it is refreshed
                // separately from its strip.
                strip (i).envelope->layerChanged();
            }
            e.edit (strip (l.edited));
            // Looks at all four layers, so a write to a layer that should be left alone fails just
            // like a missing one.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ (e.reached (layer (i)), l.reached[(size_t) i]) << "layer " << i;
        }
}

TEST_F (LayerControlsTest, TheEnvelopeBarsPutTheirMidPointValuesAtHalfTravel)
{
    auto& envelope = *strip (0).envelope;
    // The text expected when a bar stands at the middle of its travel. Only sustain is linear
    // there, at 50%; the other bars give more room to small values.
    const struct
    {
        QFSlider* bar;
        const char* shown;
    } cases[] = {
        { envelope.attackSlider.get(), "20%" },
        { envelope.decaySlider.get(), "20%" },
        { envelope.sustainSlider.get(), "50%" },
        { envelope.releaseSlider.get(), "15%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bar->getName());
        // proportionOfLengthToValue takes the slider's skew into account, so 0.5 means half the
        // distance on screen and not half the value range.
        c.bar->setValue (c.bar->proportionOfLengthToValue (0.5), juce::sendNotificationSync);
        EXPECT_EQ (envelope.sliderLAF->formatValueText (*c.bar), c.shown);
    }
    // Ties the text to the parameter: the attack bar showing 20% must have stored about 0.2.
    EXPECT_NEAR (layer (0).attack.getStoredValue(), 0.2f, 1.0e-3f);
}

TEST_F (LayerControlsTest, ARefreshNeverWritesOneLayersValuesIntoItsLinkedLayers)
{
    // Linked layers holding different values, as after a preset load or an undo.
    linkLayers ({ false, true, false, true });
    // The two sets differ in every value, so a copy in either direction between layers 1 and 3
    // would be noticed.
    const struct
    {
        float glide, fineTune;
        int transpose;
    } stored[] = { { 0.2f, 10.0f, 3 }, { 0.7f, -40.0f, -5 } };
    const int linked[] = { 1, 3 };
    for (int k = 0; k < 2; ++k)
    {
        auto& target = layer (linked[k]);
        target.glide.setStoredValue (stored[k].glide);
        target.fineTune.setStoredTyped (stored[k].fineTune);
        target.transpose.setStoredTyped (stored[k].transpose);
    }
    // The first way to refresh: the layers announce a change while both strips are listening.
    for (int k : linked)
        layer (k).listeners.call (&QFLayer::Listener::layerChanged);
    // The second way: binding again, to the same layer and without an unbind in between.
    for (int k : linked)
        strip (k).bind (live(), layer (k));
    // Lets anything the refreshes have posted run first, so a delayed write would also be caught
    // by the checks.
    testsupport::deliverPendingMessages();

    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE ("layer " + juce::String (linked[k]));
        auto& target = layer (linked[k]);
        EXPECT_FLOAT_EQ (target.glide.getStoredValue(), stored[k].glide);
        EXPECT_NEAR (target.fineTune.getStoredTyped(), stored[k].fineTune, 0.01f);
        EXPECT_EQ (target.transpose.getStoredTyped(), stored[k].transpose);
        // The sliders must show the new values. Without this check, a refresh that did nothing at
        // all would pass too.
        EXPECT_NEAR (strip (linked[k]).glideSlider->getValue(), stored[k].glide, 1.0e-6);
        EXPECT_EQ (strip (linked[k]).transposeSlider->getValue(), stored[k].transpose);
    }
    // Neither the direct writes to the parameters nor the refreshes may appear as user edits in
    // the undo history.
    EXPECT_EQ (history().getNumUndoSteps(), 0);

    // A refresh that notifies copies layer 1's values into layer 3: the fault the silent one avoids.
    for (auto* slider :
         { strip (1).glideSlider.get(), strip (1).fineTuneSlider.get(), strip (1).transposeSlider.get() })
        slider->setValue (0.0, juce::dontSendNotification);
    notifyingRefresh (strip (1));
    // Layer 3 has gone from 0.7, -40 and -5 to layer 1's 0.2, 10 and 3. This proves that the
    // checks above are able to see such a copy.
    EXPECT_FLOAT_EQ (layer (3).glide.getStoredValue(), stored[0].glide);
    EXPECT_NEAR (layer (3).fineTune.getStoredTyped(), stored[0].fineTune, 0.01f);
    EXPECT_EQ (layer (3).transpose.getStoredTyped(), stored[0].transpose);
}

TEST_F (LayerControlsTest, NothingHappensAfterUnbind)
{
    auto& s = strip (2);
    const auto editEverything = [&]
    {
        s.glideSlider->setValue (0.8, juce::sendNotificationSync);
        s.transposeSlider->setValue (-7.0, juce::sendNotificationSync);
        s.envelope->sustainSlider->setValue (0.25, juce::sendNotificationSync);
        // JUCE delivers triggerClick through the message queue, so its effect can only be checked
        // after pending messages have been delivered.
        s.fxButton->triggerClick();
    };
    // While bound the same edits reach the layer.
    layer (2).enabled.setStoredTyped (false);
    // Makes the button show the disabled state first, so that the click turns the layer on.
    s.layerChanged();
    editEverything();
    EXPECT_FLOAT_EQ (layer (2).glide.getStoredValue(), 0.8f);
    EXPECT_EQ (layer (2).transpose.getStoredTyped(), -7);
    EXPECT_NEAR (layer (2).sustain.getStoredValue(), 0.25f, 1.0e-4f);
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (layer (2).enabled.getStoredTyped());

    // Moves the layer away from the edited values, 0.1 against 0.8 for glide, and the refresh
    // below takes the sliders along. The same edits are then real changes again and would be
    // written if the strip were still connected.
    layer (2).glide.setStoredValue (0.1f);
    layer (2).transpose.setStoredTyped (2);
    layer (2).sustain.setStoredValue (1.0f);
    s.layerChanged();
    layer (2).enabled.setStoredTyped (false);
    s.unbind();
    // Unbinding twice must be harmless.
    s.unbind();
    EXPECT_EQ (s.getLayer(), nullptr);
    EXPECT_EQ (s.envelope->getLayer(), nullptr);
    const auto stored = [this]
    {
        auto& l = layer (2);
        return std::vector<float> { l.glide.getStoredValue(), l.transpose.getStoredValue(), l.sustain.getStoredValue(),
                                    l.attack.getStoredValue() };
    };
    const auto before = stored();
    const int steps = history().getNumUndoSteps();
    // Calls every listener of the layer and counts those whose address is the strip or its
    // envelope. Other listeners may remain; these two must be gone.
    int listening = 0;
    layer (2).listeners.call ([&] (QFLayer::Listener& l)
                              { listening += (&l == &s || &l == s.envelope.get()) ? 1 : 0; });
    EXPECT_EQ (listening, 0);

    editEverything();
    // Attack is not among the edits above, so this covers one more envelope bar, and stored()
    // includes it for that reason.
    s.envelope->attackSlider->setValue (0.9, juce::sendNotificationSync);
    // Delivers the click posted by editEverything, which would otherwise arrive only after the
    // checks.
    testsupport::deliverPendingMessages();
    EXPECT_EQ (stored(), before);
    EXPECT_FALSE (layer (2).enabled.getStoredTyped());
    EXPECT_EQ (history().getNumUndoSteps(), steps);
}
} // namespace
