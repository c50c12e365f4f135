/*
 * Tests small editor controls by what they draw, report and repaint. The noise selector is driven
 * by real clicks in a desktop window, the credit panel is judged by counting pixels in a snapshot,
 * and the property setters are watched through a cached image that counts repaint requests. The
 * clicks need a display, so that test skips itself without one.
 */
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFNoiseTypeSelector.h"
#include "editor/QFRizavoraInfo.h"
#include "editor/QFSliderProperties.h"

#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
namespace P = QFSliderProperties;

/** Counts the repaints asked of the component it is installed on: the framework hands every
    repaint of a component with a cached image to that image first. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return count(); }
    bool invalidate (const juce::Rectangle<int>&) override { return count(); }
    void releaseResources() override {}

    int repaints = 0;

private:
    // Returning false tells the framework that the cached image has dealt with the repaint, so
    // nothing is passed on to a parent or window; the target needs neither for the counting to
    // work.
    bool count()
    {
        ++repaints;
        return false;
    }
};
} // namespace

TEST (NoiseTypeSelector, ArrowsWrapOverTheFifteenTypesAndTheNameFollowsSetType)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";
    QFNoiseTypeSelector selector;
    selector.setBounds (0, 0, 200, 40);
    testsupport::DesktopWindow window (selector);
    EXPECT_EQ (selector.getLabel().getText(), "NOISE 1");

    // Without a handler the arrows step the stored type, not the name.
    window.clickOn (selector.getRightArrow());
    EXPECT_EQ (selector.getType(), 1);
    EXPECT_EQ (selector.getLabel().getText(), "NOISE 1");

    // The noise set's loop: take the reported type and show it.
    int reports = 0;
    // With a handler installed the selector leaves it to the handler to call setType, which is
    // what updates both the stored type and the name.
    selector.onTypeChanged = [&] (int type)
    {
        ++reports;
        selector.setType (type);
    };
    // Types count from 0 and names from 1. From 14 the right arrow wraps to 0 (NOISE 1), the left
    // arrow goes back to 14 (NOISE 15), and one more left gives 13 (NOISE 14).
    selector.setType (14);
    window.clickOn (selector.getRightArrow());
    EXPECT_EQ (selector.getType(), 0);
    EXPECT_EQ (selector.getLabel().getText(), "NOISE 1") << "past NOISE 15";
    window.clickOn (selector.getLeftArrow());
    EXPECT_EQ (selector.getType(), 14);
    EXPECT_EQ (selector.getLabel().getText(), "NOISE 15") << "before NOISE 1";
    window.clickOn (selector.getLeftArrow());
    EXPECT_EQ (selector.getLabel().getText(), "NOISE 14");
    // Only the three clicks may report. The direct setType (14) and the calls inside the handler
    // must not, or the handler would call itself again.
    EXPECT_EQ (reports, 3);
}

TEST (RizavoraInfo, CreditsTheKitOnlyWhenTheKitRunsTheReverb)
{
    const auto images = QFImages::getOrCreateSharedInstance();
    // Counts pixels near the dimmed text colour inside the text area only, so a logo drawn below
    // can't be mistaken for the credit.
    const auto dimmedPixels = [] (QFRizavoraInfo& info)
    {
        info.setBounds (0, 0, 300, 80);
        const auto picture = testsupport::snapshot (info);
        return testsupport::countPixelsLike (picture, info.getTextArea(), QFColours::textDimmed, 40);
    };

    QFRizavoraInfo ours;
    EXPECT_FALSE (ours.showsCredit()) << "this build's reverb is not the kit";
    EXPECT_EQ (dimmedPixels (ours), 0);
    ours.setBounds (0, 0, 300, 80);
    // The snapshot must stay fully transparent over the whole component, which rules out a
    // background or logo as well as text.
    EXPECT_EQ (testsupport::countPixelsUnlike (testsupport::snapshot (ours), ours.getLocalBounds(),
                                               juce::Colours::transparentBlack),
               0)
        << "no logo either";

    QFRizavoraInfo kit (true);
    EXPECT_GT (dimmedPixels (kit), 50) << "the layout holds the credit when the kit is there";
    // The 80 pixel height splits into 36 for the text and 44 for the logo beneath it, without a
    // gap.
    EXPECT_EQ (kit.getTextArea(), juce::Rectangle<int> (0, 0, 300, 36));
    EXPECT_EQ (kit.getLogoArea(), juce::Rectangle<float> (0.0f, 36.0f, 96.0f, 44.0f));
}

TEST (ControlProperties, RepaintOnlyWhenAValueChanged)
{
    juce::Component target;
    target.setBounds (0, 0, 100, 40);
    // A plain component starts invisible, and the framework drops repaints of invisible components
    // before they reach the cached image.
    target.setVisible (true);
    auto* counter = new RepaintCounter();
    target.setCachedComponentImage (counter); // owned by the component
    const auto repaintsAfter = [&] (const std::function<void()>& action)
    {
        const auto before = counter->repaints;
        action();
        return counter->repaints > before;
    };

    EXPECT_TRUE (repaintsAfter ([&] { target.repaint(); })) << "the counter sees repaints";
    EXPECT_TRUE (repaintsAfter ([&] { P::setCanDrawModulation (target, 1.0f); })) << "was absent";
    EXPECT_FALSE (repaintsAfter ([&] { P::setCanDrawModulation (target, 1.0f); }));
    EXPECT_TRUE (repaintsAfter ([&] { P::setCanDrawModulation (target, 0.0f); }));
    EXPECT_TRUE (repaintsAfter ([&] { P::setModulationValues (target, { 0.25f, 0.5f }); }));
    EXPECT_FALSE (repaintsAfter ([&] { P::setModulationValues (target, { 0.25f, 0.5f }); }));
    // Dropping the second position is a change even though the first stays at 0.25.
    EXPECT_TRUE (repaintsAfter ([&] { P::setModulationValues (target, { 0.25f }); }));
    // Unit and effect type are stored without a repaint even when they are new to the component;
    // the checks at the end confirm that they did arrive.
    EXPECT_FALSE (repaintsAfter ([&] { P::setUnitType (target, 2); }));
    EXPECT_FALSE (repaintsAfter ([&] { P::setEffectType (target, 8); }));

    const auto& properties = target.getProperties();
    EXPECT_EQ ((double) properties[P::canDrawModulation], 0.0);
    EXPECT_TRUE (P::getModulationPositions (properties).isEmpty()) << "0 hides the marks";
    // Switching drawing back on brings back the position stored last, so a value of 0 hides the
    // positions without erasing them.
    P::setCanDrawModulation (target, 1.0f);
    EXPECT_EQ (P::getModulationPositions (properties), juce::Array<double> { 0.25 });
    EXPECT_EQ (P::getUnitType (properties), 2);
    EXPECT_EQ ((int) properties[P::effectType], 8);
}
