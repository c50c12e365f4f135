/*
 * Checks two small box controls: one that shows a loop position either as beats or as a
 * percentage, and one that holds a lower and an upper value. The tests convert between values and
 * text, compare child bounds with fixed rectangles and read single pixels from snapshots.
 * Switching the sync mode from code must change the look without running the click handler.
 */
#include "soundeditor/QFLoopPositionBoxSlider.h"
#include "soundeditor/QFRangeSlidersBox.h"

#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

TEST (LoopPositionBoxSlider, ShowsAndReadsValuesInBothModes)
{
    struct Case
    {
        bool sync;
        int beatLimit;
        double value;
        const char* text;
    };
    // In sync mode a value counts from 1.1 in groups of four: 6 is one group and two more, hence
    // 2.3, and 100 gives 26.1. Fractions are rounded, so 5.6 also reads 2.3. The limit itself is
    // still shown as a number, and only values above it become MAX.
    const Case shown[] = {
        { true, 100, 0, "1.1" },    { true, 100, 6, "2.3" },   { true, 7, 7, "2.4" },        { true, 7, 8, "MAX" },
        { true, 100, 100, "26.1" }, { true, 100, 5.6, "2.3" }, { false, 100, 12, "12.00%" }, { false, 100, 0, "0.00%" },
    };
    for (const auto& c : shown)
    {
        QFLoopPositionBoxSlider box ("START LOOP");
        box.beatLimit = c.beatLimit;
        box.setSyncMode (c.sync);
        EXPECT_EQ (box.slider.getTextFromValue (c.value), juce::String (c.text)) << c.value << " limit " << c.beatLimit;
    }

    struct Typed
    {
        bool sync;
        const char* text;
        double value;
    };
    // In sync mode the whole part of the typed text is the value, so 2.3 gives 2. In percent mode
    // the sign is dropped and the fraction is kept.
    const Typed typed[] = { { true, "2.3", 2 }, { true, "3.2", 3 }, { false, "12%", 12 }, { false, "7.5", 7.5 } };
    for (const auto& t : typed)
    {
        QFLoopPositionBoxSlider box ("END LOOP");
        box.setSyncMode (t.sync);
        EXPECT_DOUBLE_EQ (box.slider.getValueFromText (t.text), t.value) << t.text;
    }
}

TEST (LoopPositionBoxSlider, SyncModeTurnsTheTitleGreenWithoutAClick)
{
    QFLoopPositionBoxSlider box ("START LOOP");
    int clicks = 0;
    box.onClick = [&clicks] { ++clicks; };
    box.setSyncMode (true);
    EXPECT_TRUE (box.getToggleState());
    EXPECT_EQ (box.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xff00ffae));
    box.setSyncMode (false);
    EXPECT_EQ (box.titleLabel.findColour (juce::Label::textColourId), QFColours::textDimmed);
    EXPECT_EQ (clicks, 0);
    // Positive control: a real click runs the handler and toggles.
    box.triggerClick();
    // triggerClick is asynchronous, so messages are pumped until the handler has run.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&clicks] { return clicks == 1; }));
    EXPECT_EQ (clicks, 1);
    // The box was switched off above, so one click must leave it on.
    EXPECT_TRUE (box.getToggleState());
}

TEST (LoopPositionBoxSlider, LayoutKeepsTheTitleWidthNonNegativeAndPaintsTheBox)
{
    QFLoopPositionBoxSlider box ("START LOOP");
    // One pixel is far less than the slider's 100 plus its margin of 8, so a title width found by
    // plain subtraction would be negative.
    box.setSize (1, 40);
    EXPECT_GE (box.titleLabel.getWidth(), 0);
    box.setSize (200, 40);
    EXPECT_EQ (box.titleLabel.getBounds(), juce::Rectangle<int> (8, 0, 110, 40));
    EXPECT_EQ (box.slider.getBounds(), juce::Rectangle<int> (200 - (8 + 100), 0, 100, 40));
    box.setSyncMode (false);
    const auto picture = testsupport::snapshot (box);
    EXPECT_EQ (picture.getPixelAt (100, 2), QFColours::darkBackground);
    EXPECT_EQ (picture.getPixelAt (0, 0), QFColours::buttonFill) << "the rounded corner shows the background";
}

TEST (RangeSlidersBox, LaysOutTitleTwoValuesAndTheDash)
{
    QFRangeSlidersBox box ("VELOCITY");
    box.setSize (200, 40);
    EXPECT_EQ (box.titleLabel.getBounds(), juce::Rectangle<int> (0, 0, 97, 40));
    // The parts meet without a gap: 97 + 51 + 52 = 200, the upper slider taking the odd pixel.
    EXPECT_EQ (box.lowerSlider.getBounds(), juce::Rectangle<int> (97, 0, 51, 40));
    EXPECT_EQ (box.upperSlider.getBounds(), juce::Rectangle<int> (148, 0, 52, 40));
    // With the children hidden, the snapshot holds only what the box paints itself.
    box.lowerSlider.setVisible (false);
    box.upperSlider.setVisible (false);
    box.titleLabel.setVisible (false);
    const auto picture = testsupport::snapshot (box);
    // Column 147 is the last one before the upper slider, and y 20 is half the height. Ten pixels
    // higher there must be plain background.
    EXPECT_EQ (picture.getPixelAt (147, 20), QFColours::text) << "the dash between the values";
    EXPECT_EQ (picture.getPixelAt (147, 10), QFColours::darkBackground);
}
