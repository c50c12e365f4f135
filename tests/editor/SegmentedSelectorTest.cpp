/*
 * Exercises the sliding highlight of the segmented selectors and the way their buttons report
 * presses. Most slide tests call stepSlide() themselves and read the position after each tick, so
 * they do not depend on timing; two others pump the message loop and wait for the timer to finish
 * the slide. The filter-type selector differs from the other two: its highlight advances with each
 * paint, so its tests paint into an image. The mouse presses need a real window and are skipped
 * without a display.
 */
#include "core/QFMusicalVocabulary.h"
#include "editor/QFFilterTypeSelector.h"
#include "editor/QFPentaSelector.h"
#include "editor/QFVoiceModeSelector.h"

#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** The highlight's centre after each tick until the slide stops (at most maxTicks). */
std::vector<int> slideCentres (QFSegmentedSelector& selector, int maxTicks = 40)
{
    std::vector<int> centres;
    for (int tick = 0; tick < maxTicks; ++tick)
    {
        selector.stepSlide();
        // Recorded before the check for the end, so the landing tick is in the list and a selector
        // at rest still gives one entry.
        centres.push_back (selector.getHighlightCentre());
        if (! selector.isSliding())
            break;
    }
    return centres;
}

// A five-button selector with bounds and a log of the indices it reports. The default width of 203
// does not divide by five, which makes the distances between buttons uneven.
struct Penta
{
    Penta (int width = 203)
    {
        selector.setBounds (0, 0, width, 30);
        selector.onChange = [this] (int index) { changes.push_back (index); };
    }
    QFPentaSelector selector { QFMusicalVocabulary::transposeNames };
    std::vector<int> changes;
};
} // namespace

TEST (SegmentedSelector, SlidesInItsStepsAndTheLastTickLandsOnTheButton)
{
    // 203 / 5 gives buttons of 41 (rounded) at 0, 41, 81, 122, 162: uneven distances.
    Penta penta;
    const auto start = penta.selector.getButtonCentre (0);
    const auto end = penta.selector.getButtonCentre (3);
    // With an even distance the equal steps would reach the button by themselves, and the check of
    // the last tick would show nothing.
    ASSERT_NE ((end - start) % QFPentaSelector::animationSteps, 0) << "the case needs an uneven distance";
    ASSERT_EQ (penta.selector.getHighlightCentre(), start);

    penta.selector.setSelectedIndex (3);
    EXPECT_TRUE (penta.selector.isSliding());
    const auto centres = slideCentres (penta.selector);
    ASSERT_EQ ((int) centres.size(), QFPentaSelector::animationSteps);
    // Integer division drops the remainder, so the last tick has to cover one step plus what is
    // left. In 8 steps, say, 122 pixels make 15 a tick: 105 after seven, then 17.
    const auto step = (end - start) / QFPentaSelector::animationSteps;
    for (size_t i = 0; i + 1 < centres.size(); ++i)
        EXPECT_EQ (centres[i], start + (int) (i + 1) * step) << "tick " << i + 1;
    EXPECT_EQ (centres.back(), end);
    EXPECT_FALSE (penta.selector.isSliding());

    // The voice-mode selector slides in its own 8 steps, and back to the left too.
    QFVoiceModeSelector voice;
    voice.setBounds (0, 0, 200, 30);
    voice.setSelectedIndex (2);
    EXPECT_EQ ((int) slideCentres (voice).size(), QFVoiceModeSelector::animationSteps);
    voice.setSelectedIndex (0);
    const auto back = slideCentres (voice);
    EXPECT_EQ ((int) back.size(), QFVoiceModeSelector::animationSteps);
    EXPECT_EQ (back.back(), voice.getButtonCentre (0));
}

TEST (SegmentedSelector, InterruptedSlidesLandOnTheChosenButton)
{
    const struct
    {
        const char* name;
        int ticksBefore;
        bool resize;
        // -1 in the resize rows, which continue before it is read.
        int newChoice;
    } cases[] {
        { "a resize jumps", 3, true, -1 },
        { "a resize before the first tick jumps", 0, true, -1 },
        { "a new choice slides there from where the highlight is", 4, false, 1 },
        { "a choice back to the start", 6, false, 0 },
    };
    for (const auto& c : cases)
    {
        Penta penta;
        penta.selector.setSelectedIndex (4);
        for (int i = 0; i < c.ticksBefore; ++i)
            penta.selector.stepSlide();
        if (c.resize)
        {
            penta.selector.setBounds (0, 0, 300, 30);
            // A resize moves the buttons, so positions worked out for the old width no longer fit;
            // the highlight has to stand on button 4 at its new place without a tick.
            EXPECT_FALSE (penta.selector.isSliding()) << c.name;
            EXPECT_EQ (penta.selector.getHighlightCentre(), penta.selector.getButtonCentre (4)) << c.name;
            continue;
        }
        const auto midway = penta.selector.getHighlightCentre();
        penta.selector.setSelectedIndex (c.newChoice);
        const auto centres = slideCentres (penta.selector);
        EXPECT_EQ ((int) centres.size(), QFPentaSelector::animationSteps) << c.name;
        EXPECT_EQ (centres.back(), penta.selector.getButtonCentre (c.newChoice)) << c.name;
        // The first tick is one step away from where the slide began. Begun at the old target, it
        // would lie close to button 4 instead of close to midway.
        EXPECT_LT (std::abs (centres.front() - midway), std::abs (centres.front() - penta.selector.getButtonCentre (4)))
            << c.name << ": starts from the highlight, not from the old target";
    }

    // Hidden mid-slide, the highlight stands on its button without another tick.
    Penta hidden;
    // A juce::Component starts out invisible. Without this call the later setVisible (false) would
    // change nothing, and the selector would not be told that it was hidden.
    hidden.selector.setVisible (true);
    hidden.selector.setSelectedIndex (2);
    hidden.selector.stepSlide();
    hidden.selector.setVisible (false);
    EXPECT_FALSE (hidden.selector.isSliding());
    EXPECT_EQ (hidden.selector.getHighlightCentre(), hidden.selector.getButtonCentre (2));
}

TEST (SegmentedSelector, TheSameChoiceStopsAfterOneTickWithoutMoving)
{
    Penta penta;
    penta.selector.setSelectedIndex (0);
    const auto centres = slideCentres (penta.selector);
    // Braces around one int make a one-element list, so this checks the number of ticks and the
    // position together.
    EXPECT_EQ (centres, std::vector<int> { penta.selector.getButtonCentre (0) });
    EXPECT_FALSE (penta.selector.isSliding());

    // With no voice-mode button on, the highlight sits under "MONO".
    QFVoiceModeSelector voice;
    voice.setBounds (0, 0, 150, 30);
    EXPECT_EQ (voice.getSelectedIndex(), 0);
    EXPECT_EQ (voice.getHighlightCentre(), voice.getButtonCentre (0));
}

TEST (SegmentedSelector, TheTimerCarriesTheSlideToItsEnd)
{
    Penta penta;
    penta.selector.setSelectedIndex (4);
    // Nothing calls stepSlide() here, so the slide can end only through the timer callbacks the
    // message loop delivers.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! penta.selector.isSliding(); }));
    EXPECT_EQ (penta.selector.getHighlightCentre(), penta.selector.getButtonCentre (4));
}

TEST (SegmentedSelector, OnlyARealLeftPressOfAPentaButtonReportsIt)
{
    Penta penta;
    // Programmatic clicks and toggles report nothing, though they toggle the button.
    penta.selector.getButton (2).triggerClick();
    // triggerClick() only posts a message. Without delivering it, the check for no reports would
    // pass before the click had happened.
    testsupport::deliverPendingMessages();
    penta.selector.getButton (3).setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (penta.changes.empty());

    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";
    penta.selector.getButton (0).setToggleState (true, juce::dontSendNotification);
    testsupport::DesktopWindow window (penta.selector);
    const auto centreOf = [&] (int i) { return penta.selector.getButton (i).getBounds().getCentre(); };

    window.click (centreOf (1), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (penta.changes.empty()) << "a right click does nothing";
    EXPECT_FALSE (penta.selector.getButton (1).getToggleState());

    window.click (centreOf (1));
    window.click (centreOf (1));
    window.click (centreOf (4));
    EXPECT_EQ (penta.changes, (std::vector<int> { 1, 1, 4 })) << "once per press, again when already on";
    EXPECT_TRUE (penta.selector.getButton (4).getToggleState());
    EXPECT_FALSE (penta.selector.getButton (1).getToggleState());
    EXPECT_EQ (penta.selector.getSelectedIndex(), 0) << "the owner moves the highlight, not the press";
}

TEST (SegmentedSelector, EitherMouseButtonPressesAVoiceModeButton)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";
    QFVoiceModeSelector voice;
    voice.setBounds (0, 0, 240, 30);
    std::vector<int> clicks;
    for (int i = 0; i < voice.getNumButtons(); ++i)
        voice.getButton (i).onClick = [&clicks, i] { clicks.push_back (i); };
    testsupport::DesktopWindow window (voice);

    window.click (voice.getButton (2).getBounds().getCentre(), juce::ModifierKeys::rightButtonModifier);
    window.click (voice.getButton (1).getBounds().getCentre());
    // Only the first and the last entry are compared, so the test does not fix how many clicks a
    // single press may give.
    ASSERT_FALSE (clicks.empty());
    EXPECT_EQ (clicks.front(), 2);
    EXPECT_EQ (clicks.back(), 1);
    // Here the press itself moves the selected index, unlike the penta selector, whose index stays
    // put until its owner sets it.
    EXPECT_EQ (voice.getSelectedIndex(), 1);
}

TEST (FilterTypeSelector, EachPaintTakesAStepAndTheLastLandsOnTheType)
{
    QFFilterTypeSelector selector;
    selector.setBounds (0, 0, 150, 30);
    ASSERT_EQ (selector.getHighlightX(), 0.0f);
    juce::Image image (juce::Image::ARGB, 150, 30, true);
    juce::Graphics g (image);

    selector.getButton (2).setToggleState (true, juce::dontSendNotification);
    // This call picks up the new target without moving the highlight yet: paint 1 then stands at
    // one step, paint 2 at two.
    selector.stepSlide();
    const auto target = (float) selector.getButton (2).getX();
    const auto step = target / (float) QFFilterTypeSelector::slideSteps;
    for (int paint = 1; paint < QFFilterTypeSelector::slideSteps; ++paint)
    {
        selector.paint (g);
        EXPECT_NEAR (selector.getHighlightX(), (float) paint * step, 1.0e-3f) << "paint " << paint;
    }
    selector.paint (g);
    // Compared exactly, unlike the steps before: the last paint must set the target itself rather
    // than add another rounded float step.
    EXPECT_EQ (selector.getHighlightX(), target);
    selector.paint (g);
    EXPECT_EQ (selector.getHighlightX(), target) << "at rest it stays";

    // A resize in the middle of a slide jumps to the end.
    selector.getButton (0).setToggleState (true, juce::dontSendNotification);
    selector.stepSlide();
    selector.paint (g);
    // The highlight must still be on its way, since at 0 already the jump checked below could not
    // be told from standing still.
    ASSERT_GT (selector.getHighlightX(), 0.0f);
    // One pixel is enough: JUCE calls resized() only when the size has changed.
    selector.setBounds (0, 0, 151, 30);
    EXPECT_EQ (selector.getHighlightX(), 0.0f);
    EXPECT_FALSE (selector.isSliding());
}

TEST (FilterTypeSelector, ASlideThatIsNotPaintedStillEndsOnTheType)
{
    // Paints take the steps; a selector that is not showing gets none, and its timer puts the
    // highlight in place instead of ticking on.
    QFFilterTypeSelector selector;
    selector.setBounds (0, 0, 150, 30);
    selector.getButton (1).setToggleState (true, juce::dontSendNotification);
    selector.startSlide();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! selector.isSliding(); }));
    EXPECT_EQ (selector.getHighlightX(), (float) selector.getButton (1).getX());

    // Hidden mid-slide, it stands on its type at once.
    selector.setVisible (true);
    selector.getButton (2).setToggleState (true, juce::dontSendNotification);
    selector.stepSlide();
    ASSERT_TRUE (selector.isSliding() || selector.getHighlightTargetX() > 0.0f);
    selector.setVisible (false);
    EXPECT_EQ (selector.getHighlightX(), (float) selector.getButton (2).getX());
    EXPECT_FALSE (selector.isSliding());
}
