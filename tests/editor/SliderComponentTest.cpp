/*
 * Tests a component that draws a value bar and modulation dots around an inner slider which paints
 * nothing itself. Painting is checked by reading pixels from snapshots against the positions the
 * component reports. Mouse events go to the outer component, which makes them act on the slider;
 * wheel and magnify events the slider leaves unused have to travel on to the parent.
 */
#include "editor/QFSliderComponent.h"
#include "editor/QFSliderProperties.h"

#include "support/ComponentSnapshot.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
namespace P = QFSliderProperties;

const juce::Colour fill { 0xffff0000 };
const juce::Colour track { 0xff0000ff };

/** Sees what its child passes up. */
struct Parent : public juce::Component
{
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    void mouseMagnify (const juce::MouseEvent&, float) override { ++magnifies; }
    int wheels = 0, magnifies = 0;
};

/** A volume slider of 400 x 100 over 0..1: its bar runs from x 4 to 396 and y 47.3 to 52.7. */
struct SliderComponentFixture : public ::testing::Test
{
    SliderComponentFixture()
    {
        look.trackColour = track;
        component.slider.setRange (0.0, 1.0);
        component.slider.setColour (juce::Slider::thumbColourId, fill);
        component.setSize (400, 100);
        parent.addAndMakeVisible (component);
    }

    juce::Image paint() { return testsupport::snapshot (component); }

    /** Where the fill ends, read from the painted row through the bar's middle. */
    int paintedFillEnd()
    {
        const auto image = paint();
        // The result is one past the last pixel of the plain fill colour, to match getFillEnd(),
        // or 0 when there is none. A blended edge pixel is not counted, hence the tolerance of 1
        // in the tests.
        int end = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, 50) == fill)
                end = x + 1;
        return end;
    }

    int dotPixels()
    {
        return testsupport::countPixelsUnlike (paint(), { 0, 12, 400, 7 }, juce::Colours::transparentBlack);
    }

    juce::MouseEvent at (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return testsupport::makeMouseEvent (component, { x, y }, mods);
    }

    // The order matters: component is given a pointer to look and is a child of parent. Members
    // are destroyed in reverse, so component goes first and leaves its parent while both others
    // still exist.
    QFHorizontalSliderLAF look;
    Parent parent;
    QFSliderComponent component { "VOLUME", &look };
};
} // namespace

TEST_F (SliderComponentFixture, FillRunsFromTheLeftToTheShownValue)
{
    const auto bar = component.getBarArea();
    EXPECT_FLOAT_EQ (bar.getX(), 4.0f);
    EXPECT_FLOAT_EQ (bar.getY(), 47.3f);
    EXPECT_FLOAT_EQ (bar.getWidth(), 392.0f);
    EXPECT_NEAR (bar.getHeight(), 5.4f, 1.0e-4f);
    // The slider takes whole pixels: the bar's y 47.3 to 52.7 widens to 47 to 53, hence the height
    // of 6.
    EXPECT_EQ (component.slider.getBounds(), juce::Rectangle<int> (4, 47, 392, 6));

    component.slider.setValue (0.5);
    EXPECT_FLOAT_EQ (component.getFillEnd(), 200.0f);
    EXPECT_NEAR (paintedFillEnd(), 200, 1);

    // Below the minimum: still 2.5 bar heights from the component's left edge; at the top: the
    // bar's right end.
    component.setCanDrawControl (true);
    component.setControlValue (-0.5f);
    // 2.5 x 5.4 = 13.5, counted from x 0 and not from the bar's start at 4.
    EXPECT_NEAR (component.getFillEnd(), 13.5f, 1.0e-4f);
    component.setControlValue (1.0f);
    EXPECT_FLOAT_EQ (component.getFillEnd(), 396.0f);
    component.setControlValue (3.0f);
    EXPECT_FLOAT_EQ (component.getFillEnd(), 396.0f);
    EXPECT_EQ (paint().getPixelAt (394, 50), fill);
}

TEST_F (SliderComponentFixture, ControlValueReplacesTheSlidersValueWhileSwitchedOn)
{
    component.slider.setValue (0.25);
    // Stored, but not shown until switched on: the bar still ends at 4 + 0.25 x 392 = 102, and
    // afterwards at 4 + 0.75 x 392 = 298.
    component.setControlValue (0.75f);
    EXPECT_FLOAT_EQ (component.getControlValue(), 0.25f);
    EXPECT_NEAR (paintedFillEnd(), 102, 1);

    component.setCanDrawControl (true);
    EXPECT_FLOAT_EQ (component.getControlValue(), 0.75f);
    EXPECT_NEAR (paintedFillEnd(), 298, 1);
    EXPECT_EQ (component.slider.getValue(), 0.25);

    component.setCanDrawControl (false);
    EXPECT_FLOAT_EQ (component.getControlValue(), 0.25f);
}

TEST_F (SliderComponentFixture, PercentFollowsTheSkewedRange)
{
    // Puts 0.3 at the middle of the slider's travel, so it reads 50 % where an even range would
    // give 30 %.
    component.slider.setSkewFactorFromMidPoint (0.3);
    EXPECT_EQ (component.getValuePercent (0.3), 50);
    EXPECT_EQ (component.getValuePercent (0.0), 0);
    EXPECT_EQ (component.getValuePercent (1.0), 100);
    EXPECT_EQ (component.getValuePercent (2.0), 100);
}

TEST_F (SliderComponentFixture, ModulationDotsAreDrawnUnlessSwitchedOff)
{
    look.textColour = juce::Colours::transparentBlack;
    EXPECT_EQ (dotPixels(), 0);

    // Never switched: the values are drawn, clamped to the bar, placed from the left edge.
    component.setModulationValues ({ -0.2f, 1.7f });
    const auto image = paint();
    // The dots are as wide as the bar is high, 5.4. -0.2 clamps to 0 and covers x 0 to 5.4; 1.7
    // clamps to 1 and covers 392 to 397.4.
    EXPECT_EQ (image.getPixelAt (2, 15), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (394, 15), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (200, 15).getAlpha(), 0);
    EXPECT_TRUE (component.getModulationMarksArea().contains (juce::Rectangle<int> (392, 13, 5, 5)));

    component.setCanDrawModulation (false);
    EXPECT_EQ (dotPixels(), 0);
    component.setCanDrawModulation (true);
    EXPECT_GT (dotPixels(), 0);

    const auto* stored = component.slider.getProperties().getVarPointer (P::modulationValues);
    ASSERT_NE (stored, nullptr);
    ASSERT_TRUE (stored->isArray());
    // The property keeps the value as given; the clamping to the bar happens only in drawing.
    EXPECT_DOUBLE_EQ ((double) (*stored)[1], (double) 1.7f);
}

TEST_F (SliderComponentFixture, InnerSliderPaintsNothingOfItsOwn)
{
    component.slider.setValue (0.5);
    const auto inner = testsupport::snapshot (component.slider);
    EXPECT_EQ (testsupport::countPixelsUnlike (inner, inner.getBounds(), juce::Colours::transparentBlack), 0);
}

TEST_F (SliderComponentFixture, PressAnywhereActsAtTheNearestPointOfTheBar)
{
    // On the name, far above the bar.
    component.mouseDown (at (200.0f, 20.0f));
    component.mouseUp (at (200.0f, 20.0f));
    // Only x counts: (200 - 4) / 392 = 0.5, whatever the height of the press.
    EXPECT_NEAR (component.slider.getValue(), 0.5, 0.01);

    // Dragged past the right end.
    component.mouseDown (at (100.0f, 90.0f));
    component.mouseDrag (testsupport::makeDragEvent (component, { 100.0f, 90.0f }, { 900.0f, 90.0f }));
    component.mouseUp (at (900.0f, 90.0f));
    EXPECT_EQ (component.slider.getValue(), 1.0);

    // The right button never moves it.
    const auto right = juce::ModifierKeys::rightButtonModifier;
    component.mouseDown (at (50.0f, 50.0f, right));
    component.mouseDrag (testsupport::makeDragEvent (component, { 50.0f, 50.0f }, { 10.0f, 50.0f }, right));
    component.mouseUp (at (10.0f, 50.0f, right));
    EXPECT_EQ (component.slider.getValue(), 1.0);
}

TEST_F (SliderComponentFixture, WheelAndMagnifyTheSliderDoesNotUseGoToTheParentOnce)
{
    // With its wheel off, the slider passes the event up to its own parent, which is the component
    // that sent it. A count of exactly 1 shows that this round trip neither loses nor repeats the
    // event.
    component.slider.setScrollWheelEnabled (false);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    // No button may be held here: juce::Slider does not move its value by the wheel while one is
    // down, and at() presses the left one by default.
    const juce::ModifierKeys noButton;
    component.mouseWheelMove (at (200.0f, 50.0f, noButton), wheel);
    EXPECT_EQ (parent.wheels, 1);

    component.mouseMagnify (at (200.0f, 50.0f, noButton), 1.5f);
    EXPECT_EQ (parent.magnifies, 1);

    // A wheel the slider uses moves the value and stays with it.
    component.slider.setScrollWheelEnabled (true);
    component.slider.setValue (0.5);
    component.mouseWheelMove (at (200.0f, 50.0f, noButton), wheel);
    EXPECT_NE (component.slider.getValue(), 0.5);
    EXPECT_EQ (parent.wheels, 1);
}
