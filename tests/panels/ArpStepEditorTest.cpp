/*
 * Checks the arpeggiator's step lanes in two layers: plain functions for texts, bar alpha and step
 * count run through tables of cases, then a whole row hosted in an editor. The row tests paint
 * through dragTo or made-up mouse events and read the result from the engine of layer 0, not from
 * the bars. A gesture keeps its last step between dragTo calls, so two calls form one stroke until
 * endDrag closes it. Where a test writes to the engine directly, it refreshes the row before the
 * next gesture.
 */
#include "panels/QFArpSequencer.h"
#include "panels/QFArpStepsSequencer.h"
#include "panels/QFArpTypeAndRateComponent.h"

#include "processor/QFManager.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using Lane = QFArpSequencerType;

TEST (ArpTypeAndRateTexts, RateNamesTheNoteLengthAndSwingIsAPercentage)
{
    // The value is rounded to an index and then held within the list: 12.6 becomes 13 and gives
    // "1/16", 25 is held at 20, and -3 at 0.
    const std::vector<std::pair<double, const char*>> rates { { 0, "1/1D" },    { 13, "1/16" },  { 20, "1/64T" },
                                                              { 12.6, "1/16" }, { 25, "1/64T" }, { -3, "1/1D" } };
    for (const auto& [value, text] : rates)
        EXPECT_EQ (QFArpTypeAndRateComponent::rateText (value), text) << value;
    EXPECT_EQ (QFArpTypeAndRateComponent::swingText (50), "50%");
    EXPECT_EQ (QFArpTypeAndRateComponent::swingText (0), "0%");
    // Rounded, not truncated: cutting off the fraction would show 99%.
    EXPECT_EQ (QFArpTypeAndRateComponent::swingText (99.6), "100%");
}

TEST (ArpLaneTexts, DensityAndPanBothWays)
{
    struct Case
    {
        Lane lane;
        double value;
        const char* text;
    };
    // A density value is an index, not the number shown: 0 to 3 give 1 to 4, but 4 gives 6 and 5
    // gives 8. Volume is shown in hundredths, so 0.42 reads "42". Each row is checked both ways,
    // so a new text format needs a matching parser.
    const std::vector<Case> cases { { Lane::density, 0, "1" },    { Lane::density, 1, "2" }, { Lane::density, 2, "3" },
                                    { Lane::density, 3, "4" },    { Lane::density, 4, "6" }, { Lane::density, 5, "8" },
                                    { Lane::pan, -20, "L20" },    { Lane::pan, 0, "C" },     { Lane::pan, 50, "R50" },
                                    { Lane::volume, 0.42, "42" }, { Lane::octave, -1, "-1" } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (QFArpSequencer::textFromValue (c.lane, c.value), c.text) << c.text;
        EXPECT_DOUBLE_EQ (QFArpSequencer::valueFromText (c.lane, c.text), c.value) << c.text;
    }
    // Pan texts carry L or R, yet typed input may also be a signed number, where negative means
    // left.
    EXPECT_DOUBLE_EQ (QFArpSequencer::valueFromText (Lane::pan, "-7"), -7.0) << "a plain number";
}

TEST (ArpLaneTexts, BarAlphaFollowsTheSequencerAndTheLength)
{
    struct Case
    {
        bool active;
        int step, length;
        float alpha;
    };
    // An inactive sequencer gives 0.5 whatever the step, even for step 20 of 16. When it is
    // active, the length is an exclusive bound: with 16 steps, step 15 is full and step 16 drops
    // to 0.35.
    for (const auto& c : std::vector<Case> { { false, 0, 16, 0.5f },
                                             { false, 20, 16, 0.5f },
                                             { true, 0, 16, 1.0f },
                                             { true, 15, 16, 1.0f },
                                             { true, 16, 16, 0.35f },
                                             { true, 31, 32, 1.0f } })
        EXPECT_FLOAT_EQ (QFArpSequencer::barAlpha (c.active, c.step, c.length), c.alpha) << c.step;
}

TEST (ArpStepCount, DragClampsTheCountToTwoAndThirtyTwo)
{
    struct Case
    {
        int anchor, dx, expected;
    };
    // The last argument is the number of pixels per step, and the quotient is truncated towards
    // zero: 29 / 30 and -29 / 30 both leave 16, where rounding down would turn -29 into 15. The
    // clamp comes after the sum: 4 - 10 = -6 becomes 2, and 30 + 10 = 40 becomes 32.
    for (const auto& c : std::vector<Case> { { 16, 0, 16 },
                                             { 16, 29, 16 },
                                             { 16, 30, 17 },
                                             { 16, -30, 15 },
                                             { 16, -29, 16 },
                                             { 4, -300, 2 },
                                             { 30, 300, 32 } })
        EXPECT_EQ (QFArpStepsSequencer::draggedCount (c.anchor, c.dx, 30), c.expected) << c.dx;
}

/** A row inside an editor, so that it reaches the shown layer's arpeggiator and undo history. */
class ArpRowTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    // The row needs its size before a test calls at(), which reads the bars' bounds.
    ArpRowTest() { host (row, { 0, 0, 1000, 170 }); }

    QFArpEngine& engine() { return layer (0).getArpEngine(); }
    // Turns a step and a level into a mouse point. Levels count from the bottom but y grows
    // downwards, so the proportion is flipped: level 0.2 in a bar 100 pixels high gives y = 80.
    juce::Point<int> at (int step, float proportionFromBottom) const
    {
        const auto& bar = *row.bars[(size_t) step];
        return { bar.getX() + bar.getWidth() / 2,
                 juce::roundToInt ((1.0f - proportionFromBottom) * (float) bar.getHeight()) };
    }

    // As a member of the derived class, the row is destroyed before the fixture base that owns the
    // manager it was built with.
    QFArpSequencer row { Lane::volume, manager().getArpsManager(), true };
};

TEST_F (ArpRowTest, FastDragInterpolatesTheSkippedSteps)
{
    row.dragTo (at (2, 0.2f), false, false);
    row.dragTo (at (9, 0.9f), false, false);
    // The end levels are read back because whole pixels put them up to 0.01 off. The steps between
    // are held to the tighter 0.002 against these real ends: from 0.2 to 0.9 over seven intervals,
    // step 3 gets 0.3 and step 8 gets 0.8.
    const float start = engine().getVolumeForStep (2), end = engine().getVolumeForStep (9);
    EXPECT_NEAR (start, 0.2f, 0.01f);
    EXPECT_NEAR (end, 0.9f, 0.01f);
    for (int step = 3; step <= 8; ++step)
        EXPECT_NEAR (engine().getVolumeForStep (step), start + (step - 2) * (end - start) / 7.0f, 0.002f) << step;
    EXPECT_FLOAT_EQ (engine().getVolumeForStep (10), 1.0f) << "beyond the drag";
    EXPECT_FLOAT_EQ (engine().getVolumeForStep (1), 1.0f);
}

TEST_F (ArpRowTest, BeyondTheLastStepRemembersItAndTheLeftMarginTargetsStepZero)
{
    row.dragTo ({ row.getWidth(), at (0, 0.0f).y }, false, false); // the right edge lies past step 31
    for (int step = 0; step < QFArpSequencer::numSteps; ++step)
        ASSERT_FLOAT_EQ (engine().getVolumeForStep (step), 1.0f) << "nothing is set past the last step";
    // The half is the mean of step 31's untouched 1.0 and the 0.0 painted at step 29. Had the
    // cursor's level at the right edge been remembered instead, step 30 would have become 0.
    row.dragTo (at (29, 0.0f), false, false);
    EXPECT_NEAR (engine().getVolumeForStep (30), 0.5f, 0.01f) << "31 was remembered: 30 lies between";
    EXPECT_FLOAT_EQ (engine().getVolumeForStep (31), 1.0f);
    row.endDrag();

    const int stepWidth = row.bars[0]->getWidth();
    // Half a bar left of the first one is step -0.5, which truncates to 0; rounding down would
    // give -1 and paint nothing.
    row.dragTo ({ row.bars[0]->getX() - stepWidth / 2, at (0, 0.0f).y }, false, false);
    EXPECT_NEAR (engine().getVolumeForStep (0), 0.0f, 0.001f) << "truncation towards zero targets step 0";
    row.endDrag();
    // The lane goes back to 1.0 so that the zero just painted at step 0 cannot pass for a result
    // of the next gesture.
    engine().resetVolumeSequence();
    row.refresh();
    // Just over one bar width to the left truncates to -1: with bars 30 wide, -32 / 30. Step 1
    // then gets the mean of step 0's 1.0 and step 2's 0.0.
    row.dragTo ({ row.bars[0]->getX() - stepWidth - 2, at (0, 0.0f).y }, false, false);
    row.dragTo (at (2, 0.0f), false, false);
    EXPECT_FLOAT_EQ (engine().getVolumeForStep (0), 1.0f) << "-1 sets nothing";
    EXPECT_NEAR (engine().getVolumeForStep (1), 0.5f, 0.01f) << "and remembers 0";
}

TEST_F (ArpRowTest, ShiftSetsAllStepsAndRightPaintsTheDefault)
{
    // The two flags are the right button and shift, in that order.
    row.dragTo (at (5, 0.3f), false, true);
    for (int step = 0; step < QFArpSequencer::numSteps; ++step)
        ASSERT_NEAR (engine().getVolumeForStep (step), 0.3f, 0.01f) << step;
    // Without this, the next point would continue the stroke from step 5 to step 7 and could
    // repaint step 6, which is checked below.
    row.endDrag();
    // The point lies at the very bottom, where a plain drag paints 0, so a 1.0 shows that the
    // right button ignores the height.
    row.dragTo (at (7, 0.0f), true, false);
    EXPECT_FLOAT_EQ (engine().getVolumeForStep (7), 1.0f);
    EXPECT_NEAR (engine().getVolumeForStep (6), 0.3f, 0.01f);
}

TEST_F (ArpRowTest, RightShiftPressResetsTheLaneWithOneUndoStep)
{
    engine().setVolumeForStep (4, 0.25f);
    row.refresh();
    const int before = history().getNumUndoSteps();
    auto& bar = *row.bars[4];
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier);
    bar.mouseDown (testsupport::makeMouseEvent (bar, bar.getLocalBounds().getCentre().toFloat(), mods));
    testsupport::deliverPendingMessages();
    EXPECT_FLOAT_EQ (engine().getVolumeForStep (4), 1.0f);
    EXPECT_EQ (history().getNumUndoSteps(), before + 1);

    bar.mouseDown (testsupport::makeMouseEvent (bar, bar.getLocalBounds().getCentre().toFloat()));
    EXPECT_EQ (history().getNumUndoSteps(), before + 2) << "positive control: a plain press records one too";
}

TEST_F (ArpRowTest, DoubleClickSetsTheDefault)
{
    // A second row for the pan lane, placed below the first one; both work on the same engine.
    QFArpSequencer pan { Lane::pan, manager().getArpsManager(), true };
    host (pan, { 0, 200, 1000, 170 });
    engine().setPanForStep (3, 20.0f);
    pan.refresh();
    auto& bar = *pan.bars[3];
    // The click lands near the bar's top corner, far from the centre value, so the 0 cannot come
    // from the cursor's position.
    bar.mouseDoubleClick (testsupport::makeMouseEvent (bar, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (engine().getPanForStep (3), 0.0f);
}

TEST_F (ArpRowTest, RowHeightsMoveInStepsOfFour)
{
    QFArpSequencer collapsed { Lane::octave, manager().getArpsManager(), false };
    collapsed.setTargetHeightPercent (QFArpSequencer::expandedPercent);
    // The list starts with the collapsed height and grows only while a move is reported. That the
    // loop ends with 17 as the last entry means the move reaching the target still returns true
    // and the next one returns false.
    std::vector<int> heights { collapsed.getHeightPercent() };
    while (collapsed.moveHeightTowardsTarget())
        heights.push_back (collapsed.getHeightPercent());
    EXPECT_EQ (heights, (std::vector<int> { 5, 9, 13, 17 }));
    // The same step size applies on the way down: 17 - 4 = 13.
    collapsed.setTargetHeightPercent (QFArpSequencer::collapsedPercent);
    EXPECT_TRUE (collapsed.moveHeightTowardsTarget());
    EXPECT_EQ (collapsed.getHeightPercent(), 13);
}
} // namespace
