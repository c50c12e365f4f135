/*
 * Tests the slider class and the look-and-feels that draw it. A look reads the unit, the effect
 * type and the modulation settings from the slider's properties, so the tests set those and then
 * check the text from formatValueText() or the pixels of a snapshot. Track, thumb and dot
 * positions are also asked for directly, without painting. The mouse tests send events straight to
 * the slider and need no window.
 */
#include "core/QFColours.h"
#include "core/QFEffectType.h"
#include "editor/QFDotSliderWithTransparntBackgroundLAF.h"
#include "editor/QFHorizontalWithCentredThumbSliderLAF.h"
#include "editor/QFSlider.h"
#include "editor/QFSliderProperties.h"
#include "editor/QFValueText.h"

#include "support/ComponentSnapshot.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
namespace P = QFSliderProperties;
using U = QFUnitType;

const juce::Colour thumb { 0xffff0000 };

/** A titled bar slider (the panels' usual style, whose value position spans its whole width) of
    400 x 100 over 0..1; the plain look's track runs from x 4 to 396, y 47.3 to 52.7. */
struct SliderFixture : public ::testing::Test
{
    SliderFixture()
    {
        slider.setRange (0.0, 1.0);
        slider.setSize (400, 100);
        slider.setColour (juce::Slider::thumbColourId, thumb);
    }
    ~SliderFixture() override { slider.setLookAndFeel (nullptr); }

    juce::Image paint (juce::LookAndFeel& look)
    {
        slider.setLookAndFeel (&look);
        // At scale 1 a pixel of the image is a point of the slider, so tests can look up positions
        // straight from the geometry.
        return slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
    }

    // The second argument picks the style: false gives LinearBar, true LinearHorizontal.
    QFSlider slider { "CUTOFF", false };
};
} // namespace

TEST (QFSlider, StyleTitleAndNoTextBox)
{
    QFSlider horizontal ("GAIN", true);
    QFSlider bar ("GAIN", false);
    EXPECT_EQ (horizontal.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (bar.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (horizontal.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (horizontal.getTitle(), "GAIN");
    EXPECT_TRUE (horizontal.ignoreRightButton);
}

TEST_F (SliderFixture, RightButtonNeverMovesTheValue)
{
    slider.setValue (0.5);
    const auto right = juce::ModifierKeys::rightButtonModifier;
    // On this bar x 20 stands for 20 / 400 = 0.05, far from 0.5, so a press that was followed
    // would show clearly in the value.
    slider.mouseDown (testsupport::makeMouseEvent (slider, { 20.0f, 50.0f }, right));
    slider.mouseDrag (testsupport::makeDragEvent (slider, { 20.0f, 50.0f }, { 30.0f, 50.0f }, right));
    slider.mouseUp (testsupport::makeMouseEvent (slider, { 30.0f, 50.0f }, right));
    EXPECT_EQ (slider.getValue(), 0.5);

    // The left button moves it, and a right drag after that still does not.
    slider.mouseDown (testsupport::makeMouseEvent (slider, { 20.0f, 50.0f }));
    slider.mouseUp (testsupport::makeMouseEvent (slider, { 20.0f, 50.0f }));
    const auto afterLeft = slider.getValue();
    EXPECT_LT (afterLeft, 0.1);
    // No right press comes before this drag, so it meets the state the left press left behind.
    // Followed, it would take the value to about 0.95.
    slider.mouseDrag (testsupport::makeDragEvent (slider, { 20.0f, 50.0f }, { 380.0f, 50.0f }, right));
    EXPECT_EQ (slider.getValue(), afterLeft);
}

TEST_F (SliderFixture, ValueTextFollowsTheSlidersOwnUnitOnly)
{
    QFHorizontalSliderLAF look;
    QFSlider other ("DECAY", true);
    other.setRange (0.0, 1.0);
    other.setValue (0.5);
    other.getProperties().set (P::unitType, (int) U::decibels);
    EXPECT_EQ (look.formatValueText (other), "-6.0db");
    EXPECT_EQ (look.rememberedUnitType, (int) U::decibels);

    // A slider without the property reads in percent, whatever the look drew before.
    slider.setValue (0.25);
    EXPECT_EQ (look.formatValueText (slider), "25%");
    EXPECT_EQ (look.valueText, "25%");
    // A slider without a unit leaves the remembered one as it was, and that one does not reach the
    // text: decibels is still stored here although the slider read in percent.
    EXPECT_EQ (look.rememberedUnitType, (int) U::decibels);

    slider.getProperties().set (P::unitType, (int) U::rateHertz);
    EXPECT_EQ (look.formatValueText (slider), "0.25hz");
    EXPECT_EQ (look.rememberedUnitType, (int) U::rateHertz);
}

TEST_F (SliderFixture, LoFiControlReadsOffAtTheTopOfItsRange)
{
    QFHorizontalSliderLAF look;
    QFHorizontalWithCentredThumbSliderLAF centred;
    centred.formatAsPan = false;
    slider.getProperties().set (P::unitType, (int) U::hertz);
    // The range has to be widened before the value is set, because setValue() clamps to the
    // current range, 0..1 from the fixture.
    slider.setRange (100.0, 20000.0);
    slider.setValue (20000.0);
    EXPECT_EQ (look.formatValueText (slider), "20000hz");

    slider.getProperties().set (P::effectType, (int) QFEffectType::lofi);
    EXPECT_EQ (look.formatValueText (slider), "OFF");
    // The centred look has no OFF reading: the same slider, effect and value still give the
    // number.
    EXPECT_EQ (centred.formatValueText (slider), "20000hz");
    slider.setValue (19999.0);
    EXPECT_EQ (look.formatValueText (slider), "19999hz");

    slider.getProperties().set (P::effectType, (int) QFEffectType::delay);
    slider.setValue (20000.0);
    EXPECT_EQ (look.formatValueText (slider), "20000hz");
}

TEST_F (SliderFixture, CentredLookReadsPanOrItsUnit)
{
    QFHorizontalWithCentredThumbSliderLAF look;
    slider.setRange (-1.0, 1.0);
    slider.setValue (-0.3);
    // Pan counts to 50 on each side: 0.3 x 50 = 15, and the minus sign makes it left.
    EXPECT_EQ (look.formatValueText (slider), "L15");
    look.formatAsPan = false;
    // Percent is the place in the range, not the value: (-0.3 + 1) / 2 = 0.35.
    EXPECT_EQ (look.formatValueText (slider), "35%");
    slider.getProperties().set (P::unitType, (int) U::number);
    EXPECT_EQ (look.formatValueText (slider), "-0.3");
}

TEST_F (SliderFixture, FillNeverEndsBeforeTwoAndAHalfTrackHeights)
{
    QFHorizontalSliderLAF look;
    look.trackColour = juce::Colours::blue;
    slider.setValue (0.0);
    auto image = paint (look);
    // At value 0 the fill still reaches 2.5 x 5.4 = 13.5, so x 8 is filled while x 20 shows the
    // track.
    EXPECT_EQ (image.getPixelAt (8, 50), thumb);
    EXPECT_EQ (image.getPixelAt (20, 50), juce::Colours::blue);

    slider.setValue (1.0);
    image = paint (look);
    EXPECT_EQ (image.getPixelAt (393, 50), thumb);
    EXPECT_EQ (image.getPixelAt (200, 50), thumb);
    EXPECT_EQ (image.getPixelAt (397, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (200, 45).getAlpha(), 0);
}

TEST_F (SliderFixture, ModulationDotsUnlessSwitchedOff)
{
    QFHorizontalSliderLAF look;
    look.textColour = juce::Colours::transparentBlack;
    // Dots of the track's height (5.4) at 12.7 % of the height, from the slider's left edge.
    const auto dotPixels = [this, &look] {
        // Paints afresh on each call, so a property changed between two calls shows in the next
        // count.
        return testsupport::countPixelsUnlike (paint (look), { 0, 12, 400, 7 }, juce::Colours::transparentBlack);
    };
    EXPECT_EQ (dotPixels(), 0);

    slider.getProperties().set (P::modulationValues, juce::Array<juce::var> { -0.2, 0.5, 1.7 });
    const auto image = paint (look);
    EXPECT_EQ (image.getPixelAt (2, 15), juce::Colours::white);   // -0.2: at 0 %
    EXPECT_EQ (image.getPixelAt (198, 15), juce::Colours::white); // 0.5: at 196
    EXPECT_EQ (image.getPixelAt (394, 15), juce::Colours::white); // 1.7: at 100 %, 392
    EXPECT_EQ (image.getPixelAt (100, 15).getAlpha(), 0);

    slider.getProperties().set (P::canDrawModulation, true);
    EXPECT_GT (dotPixels(), 0);
    slider.getProperties().set (P::canDrawModulation, false);
    EXPECT_EQ (dotPixels(), 0);
    // A numeric zero switches the dots off just as false does; a missing property leaves them on.
    slider.getProperties().set (P::canDrawModulation, 0.0);
    EXPECT_EQ (dotPixels(), 0);
}

TEST_F (SliderFixture, CentredThumbIsFlushAtTheEndsAndCentredBetween)
{
    QFHorizontalWithCentredThumbSliderLAF look;
    slider.setRange (-1.0, 1.0);
    const auto track = look.getTrackArea (400.0f, 100.0f);
    EXPECT_FLOAT_EQ (track.getX(), 10.0f);
    EXPECT_FLOAT_EQ (track.getWidth(), 380.0f);
    EXPECT_NEAR (track.getHeight(), 5.4f, 1.0e-4f);

    slider.setValue (-1.0);
    // getThumbX() gives the thumb's left edge. The thumb is 20 wide: at the minimum it starts with
    // the track at 10, at the maximum it ends with it at 370 + 20 = 390, and in the middle 190 +
    // 10 puts its centre on the value at 200.
    EXPECT_FLOAT_EQ (look.getThumbX (slider, track, 0.0f), 10.0f);
    slider.setValue (1.0);
    EXPECT_FLOAT_EQ (look.getThumbX (slider, track, 400.0f), 370.0f);
    slider.setValue (0.0);
    EXPECT_FLOAT_EQ (look.getThumbX (slider, track, 200.0f), 190.0f);

    // Painted: the thumb at the middle, the track either side.
    look.trackColour = juce::Colours::blue;
    const auto image = paint (look);
    EXPECT_EQ (image.getPixelAt (200, 50), thumb);
    EXPECT_EQ (image.getPixelAt (150, 50), juce::Colours::blue);
}

TEST_F (SliderFixture, CentredLookFillsFromTheCentreOrShowsTheModulationDepth)
{
    const juce::Colour depth (QFHorizontalWithCentredThumbSliderLAF::centreFillColour);
    QFHorizontalWithCentredThumbSliderLAF look;
    look.trackColour = juce::Colours::blue;
    slider.setRange (-1.0, 1.0);
    slider.setValue (0.0);
    slider.getProperties().set (P::modulationAmount, 0.5);
    // A bar a quarter of the track wide on each side of the value.
    auto image = paint (look);
    // A quarter of the track is 380 / 4 = 95, so the bar covers about 105 to 295 around x 200: 150
    // and 250 lie inside it, 100 outside.
    EXPECT_EQ (image.getPixelAt (150, 50), depth);
    EXPECT_EQ (image.getPixelAt (250, 50), depth);
    EXPECT_EQ (image.getPixelAt (100, 50), juce::Colours::blue);

    look.fillFromCentre = true;
    slider.setValue (0.5);
    image = paint (look);
    // The value 0.5 stands near x 300, so a fill from the centre at 200 covers 250 and leaves 150,
    // on the other side, as plain track.
    EXPECT_EQ (image.getPixelAt (250, 50), depth);
    EXPECT_EQ (image.getPixelAt (150, 50), juce::Colours::blue);
}

TEST (DotSliderLAF, DotIsAtTheValueKeptOffTheEnds)
{
    using L = QFDotSliderWithTransparntBackgroundLAF;
    const auto centreOf = [] (float position) { return L::getDotArea (200.0f, 100.0f, position).getCentre(); };
    EXPECT_EQ (L::getDotArea (200.0f, 100.0f, 50.0f).getWidth(), 7.0f);
    EXPECT_FLOAT_EQ (centreOf (50.0f).x, 50.0f);
    EXPECT_NEAR (centreOf (50.0f).y, 41.72f, 1.0e-4f);
    // The centre stays half the dot's width of 7 away from either end: 3.5 on the left, 200 - 3.5
    // = 196.5 on the right.
    EXPECT_EQ (centreOf (0.0f).x, 3.5f);
    EXPECT_EQ (centreOf (250.0f).x, 196.5f);
}

TEST (QFSlider, EveryUnitTypeSetOnASliderReadsAsItsTableSays)
{
    // The units do not shorten numbers alike: milliseconds round, 12.6 to 13, while hertz cuts
    // off, 440.7 to 440. Rate hertz drops decimals as the value grows: 0.50, 5.0, 50. Note lengths
    // use the value as an index, from 0 for 1/1D to 20 for 1/64T.
    const struct
    {
        U unit;
        // Decibels take the value itself as the gain, whatever the range: 0.5 reads -6.0 on 0..1
        // and on 0..2 alike. The reading stops at -100.0, which 0.00001 just reaches and 0 would
        // otherwise pass without end.
        double minimum, maximum, value;
        int effect; // -1: no effectType
        const char* text;
    } cases[] {
        { U::percent, 0.0, 1.0, 0.254, -1, "25%" },
        { U::milliseconds, 0.0, 2000.0, 12.6, -1, "13ms" },
        { U::decibels, 0.0, 1.0, 0.0, -1, "-100.0db" },
        { U::decibels, 0.0, 1.0, 0.00001, -1, "-100.0db" },
        { U::decibels, 0.0, 2.0, 0.5, -1, "-6.0db" },
        { U::hertz, 20.0, 20000.0, 440.7, -1, "440hz" },
        { U::rateHertz, 0.0, 100.0, 0.5, -1, "0.50hz" },
        { U::rateHertz, 0.0, 100.0, 5.0, -1, "5.0hz" },
        { U::rateHertz, 0.0, 100.0, 50.0, -1, "50hz" },
        { U::number, 0.0, 33.0, 33.0, -1, "33" },
        { U::number, 0.0, 33.0, 33.0, (int) QFEffectType::lofi, "OFF" },
        { U::number, 0.0, 33.0, 32.0, (int) QFEffectType::lofi, "32" },
        { U::noteLength, 0.0, 20.0, 0.0, -1, "1/1D" },
        { U::noteLength, 0.0, 20.0, 10.0, -1, "1/8" },
        { U::noteLength, 0.0, 20.0, 20.0, -1, "1/64T" },
        { U::ratio, 1.0, 20.0, 4.0, -1, "4:1" },
    };
    // One look serves all rows, so a unit remembered from an earlier row would show up as a wrong
    // text in a later one.
    QFHorizontalSliderLAF look;
    for (const auto& c : cases)
    {
        QFSlider slider ("BIT", true);
        slider.setRange (c.minimum, c.maximum);
        slider.setValue (c.value, juce::dontSendNotification);
        P::setUnitType (slider, (int) c.unit);
        // Rows with -1 leave the effect type unset, so they also cover a slider that has no such
        // property.
        if (c.effect >= 0)
            P::setEffectType (slider, c.effect);
        EXPECT_EQ (look.formatValueText (slider), c.text) << "unit " << (int) c.unit << " at " << c.value;
    }
}
