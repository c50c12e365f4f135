#include "panels/QFEffectParameters.h"

#include "effects/QFEffectsStack.h"
#include "model/QFModulationManager.h"
#include "support/MouseEvents.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numeric>

namespace
{
using T = QFEffectType;

// Layer 0 plays a constant through a distortion in its first slot; the parameter panel bound to
// that stack is on the desktop, so its DRY/WET slider takes the mouse's real route.
class EffectDryWetSound : public ::testing::Test
{
protected:
    static constexpr float level = 0.3f;
    static constexpr int measured = 4096;

    void SetUp() override
    {
        if (! testsupport::DesktopWindow::isDisplayAvailable())
            GTEST_SKIP() << "needs a display";
        rendering.playConstant (rendering.live(), 0, level);
        panel.setBounds (0, 0, 253, 300);
        panel.bind (rendering.live().getModulationManager(), stack(), 0);
        window = std::make_unique<testsupport::DesktopWindow> (panel);
    }

    void putDistortionInTheFirstSlot()
    {
        {
            const std::lock_guard<qfl::CheckedMutex> lock (rendering.live().getLock());
            stack().setEffectType (0, T::distortion);
        }
        stack().setSelectedSlot (0);
        panel.showEffectControls ((juce::uint8) T::distortion);
        panel.updateView();
    }

    void TearDown() override
    {
        window.reset();
        panel.unbind();
    }

    QFEffectsStack& stack() { return rendering.live().getLayer (0).getEffects(); }
    juce::Slider& dryWet() { return dynamic_cast<juce::Slider&> (*panel.getControls (T::distortion)[1]); }

    /** Drags the DRY/WET slider from its middle well past one of its ends. */
    void dragDryWetTo (bool right)
    {
        auto& slider = dryWet();
        const auto row = panel.getLocalArea (&slider, slider.getLocalBounds());
        const auto from = row.getCentre();
        const int reach = row.getWidth() * 2;
        window->press (from);
        for (int step = 1; step <= 8; ++step)
            window->drag (from + juce::Point<int> ((right ? reach : -reach) * step / 8, 0));
        window->release (from + juce::Point<int> (right ? reach : -reach, 0));
    }

    /** The mean level of the output once the effect's ramps have settled. */
    float renderedLevel()
    {
        rendering.renderSamples (measured);
        const auto samples = rendering.renderSamples (measured);
        const auto sum = std::accumulate (samples.begin(), samples.end(), 0.0,
                                          [] (double total, float s) { return total + std::abs (s); });
        return (float) (sum / (double) samples.size());
    }

    testsupport::RenderFixture rendering;
    QFEffectParameters panel;
    std::unique_ptr<testsupport::DesktopWindow> window;
};

// Fully dry, the distortion passes the constant through as the empty slot did; fully wet, the
// shaped signal replaces it, and the rendered level moves far off.
TEST_F (EffectDryWetSound, ADraggedDryWetSliderChangesTheRenderedLevelOfTheEffect)
{
    const auto withoutEffect = renderedLevel();
    putDistortionInTheFirstSlot();
    dragDryWetTo (false);
    ASSERT_EQ (dryWet().getValue(), 0.0);
    const auto dry = renderedLevel();

    dragDryWetTo (true);
    ASSERT_EQ (dryWet().getValue(), 1.0);
    const auto wet = renderedLevel();

    EXPECT_GT (withoutEffect, level * 0.5f) << "the constant reaches the output";
    EXPECT_NEAR (dry, withoutEffect, 1e-3f);
    EXPECT_GT (std::abs (wet - dry), withoutEffect * 0.3f) << "dry " << dry << ", wet " << wet;

    // Back to dry: the level follows the control, not a one-way change of the effect.
    dragDryWetTo (false);
    EXPECT_NEAR (renderedLevel(), dry, 1e-3f);
}
} // namespace
