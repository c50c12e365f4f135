/*
 * Paints a labelled value bar around an inner juce::Slider that keeps the value and interprets
 * gestures but draws nothing itself. Mouse events land on the outer component, are moved into the
 * slider's bounds and handed on; a changed value comes back through the listener. getBarArea is
 * the base for the slider's bounds, the painting and the repaint regions, so these move together.
 * Properties stored on the slider can replace the value shown without touching the value held.
 */
#include "editor/QFSliderComponent.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"
#include "editor/QFSliderProperties.h"

namespace
{
constexpr float nameWidthShare = 0.75f;
constexpr float valueWidthShare = 0.25f;
constexpr float valueRepaintWidthShare = 0.1f;
constexpr float valueRepaintHeightFactor = 1.2f;

/** Rounded outward and kept inside the component. */
juce::Rectangle<int> containedIn (juce::Rectangle<float> area, juce::Rectangle<int> bounds)
{
    // An area from 1.2 to 3.7 becomes 1 to 4, and one wholly outside the bounds becomes empty,
    // which the repaint methods test for.
    return area.getSmallestIntegerContainer().getIntersection (bounds);
}
} // namespace

QFSliderComponent::QFSliderComponent (const juce::String& nameToShow, QFHorizontalSliderLAF* look)
    : name (nameToShow), lookAndFeel (look)
{
    jassert (lookAndFeel != nullptr);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The slider asks this object for its thumb radius and its drawing, which is how the two
    // overrides further down come into play.
    slider.setLookAndFeel (this);
    slider.addListener (this);
    // With clicks off for the slider and its children, the mouse hits this component even over the
    // bar, and the handlers below decide what the slider gets.
    slider.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (slider);
}

QFSliderComponent::~QFSliderComponent()
{
    // Both links point back at this object, so they are cut while it is still whole; the slider
    // member is destroyed after this body.
    slider.removeListener (this);
    slider.setLookAndFeel (nullptr);
}

void QFSliderComponent::setCanDrawControl (bool shouldDraw)
{
    // set() returns true only when the stored value was added or changed, so repeating the same
    // setting costs no repaint.
    if (slider.getProperties().set (QFSliderProperties::canDrawControl, shouldDraw))
        repaint();
}

void QFSliderComponent::setControlValue (float value)
{
    if (slider.getProperties().set (QFSliderProperties::controlValue, (double) value))
        repaint();
}

void QFSliderComponent::setCanDrawModulation (bool shouldDraw)
{
    if (slider.getProperties().set (QFSliderProperties::canDrawModulation, shouldDraw))
        repaintModulationMarks();
}

void QFSliderComponent::setModulationValues (const std::vector<float>& values)
{
    juce::Array<juce::var> array;
    for (auto value : values)
        array.add ((double) value);
    // Arrays compare by content, so a newly built array with the same numbers in the same order
    // counts as unchanged.
    if (slider.getProperties().set (QFSliderProperties::modulationValues, array))
        repaintModulationMarks();
}

float QFSliderComponent::getControlValue() const
{
    // A missing canDrawControl reads as false and gives the slider's value. If it is true before
    // any controlValue was stored, the result is 0.
    const auto& properties = slider.getProperties();
    if ((bool) properties[QFSliderProperties::canDrawControl])
        return (float) (double) properties[QFSliderProperties::controlValue];
    return (float) slider.getValue();
}

int QFSliderComponent::getValuePercent (double value)
{
    // On an unskewed range of 0 to 2, a value of 0.5 has the proportion 0.25 and gives 25.
    return juce::roundToInt (slider.valueToProportionOfLength (value) * 100.0);
}

juce::Rectangle<float> QFSliderComponent::getBarArea() const
{
    // At 200 by 40 with a trackInsetPercent of 45, the side inset is 2 and the top inset 18, so
    // the bar is 196 wide and 4 high at (2, 18). An inset of 50 percent or more leaves a height of
    // 0, not a negative one.
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto inset = height * lookAndFeel->trackInsetPercent / 100.0f;
    return { width / 100.0f, inset, juce::jmax (0.0f, width - 2.0f * width / 100.0f),
             juce::jmax (0.0f, height - 2.0f * inset) };
}

float QFSliderComponent::getFillEnd() const
{
    const auto bar = getBarArea();
    // getPositionOfValue counts from the slider's left edge, so the slider's x is added to reach
    // this component's coordinates. A low position is raised to a minimum tied to the bar's
    // height. A high one stops at the bar's right end, which the slider's whole-pixel bounds can
    // overshoot by a fraction.
    const auto position = (float) slider.getX() + slider.getPositionOfValue (getControlValue());
    const auto shortest = QFHorizontalSliderLAF::minimumFillTrackHeights * bar.getHeight();
    return position < shortest ? shortest : juce::jmin (bar.getRight(), position);
}

juce::Rectangle<int> QFSliderComponent::getValueTextArea() const
{
    // Covers the right end of the box in which paintTexts right-aligns the percentage: at width
    // 200 the bar ends at 198 and this strip starts at 178.
    const auto bar = getBarArea();
    const auto height = (float) getHeight();
    const auto width = juce::jmax (0.0f, valueRepaintWidthShare * (float) getWidth());
    const auto textHeight =
        juce::jmax (0.0f, valueRepaintHeightFactor * lookAndFeel->labelFontPercent * height / 100.0f);
    return containedIn ({ bar.getRight() - width, height * lookAndFeel->textTopPercent / 100.0f, width, textHeight },
                        getLocalBounds());
}

juce::Rectangle<int> QFSliderComponent::getModulationMarksArea() const
{
    // The bar's extent, widened to where the dots can reach: they are placed from the
    // component's left edge and stand out by their size past the end of the bar.
    const auto bar = getBarArea();
    // This must match the dot placement in paintModulationMarks. With a bar from 2 to 198 that is
    // 4 high and a modulationDotXPercent of 1, the shift is 1.96 and the last dot can end at
    // 201.96, which containedIn cuts to the component's 200.
    const auto shift = lookAndFeel->modulationDotXPercent * bar.getWidth() / 100.0f;
    const auto left = juce::jmin (bar.getX(), shift);
    const auto right = juce::jmax (bar.getRight(), bar.getWidth() + shift + bar.getHeight());
    const auto top = (float) getHeight() * lookAndFeel->modulationDotYPercent / 100.0f;
    return containedIn ({ left, top, right - left, bar.getHeight() }, getLocalBounds());
}

void QFSliderComponent::repaintValueText()
{
    if (const auto area = getValueTextArea(); ! area.isEmpty())
        repaint (area);
}

void QFSliderComponent::repaintModulationMarks()
{
    if (const auto area = getModulationMarksArea(); ! area.isEmpty())
        repaint (area);
}

void QFSliderComponent::sliderValueChanged (juce::Slider*)
{
    // The slider repaints its own bounds when its value changes, and the bar beneath shows through
    // it, so only the text needs a request here.
    repaintValueText();
}

void QFSliderComponent::paint (juce::Graphics& g)
{
    // paintBar has to come last: it narrows the clip region and does not restore it, so texts or
    // dots drawn after it would be cut to the capsule. It also covers any part of a dot that
    // overlaps the bar.
    paintTexts (g, getControlValue());
    paintModulationMarks (g);
    paintBar (g);
}

void QFSliderComponent::paintTexts (juce::Graphics& g, float shownValue)
{
    const auto bar = getBarArea();
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto top = height * lookAndFeel->textTopPercent / 100.0f;
    g.setColour (lookAndFeel->textColour);
    g.setFont (QFFonts::getMediumFont (height * lookAndFeel->labelFontPercent / 100.0f, 0.1f));
    g.drawText (name, juce::Rectangle<float> (bar.getX(), top, juce::jmax (0.0f, nameWidthShare * width), height),
                juce::Justification::topLeft, true);
    // The box hangs from the bar's right end, so the percent sign stays in place while the number
    // of digits changes.
    const auto valueWidth = juce::jmax (0.0f, valueWidthShare * width);
    g.drawText (juce::String (getValuePercent (shownValue)) + "%",
                juce::Rectangle<float> (bar.getRight() - valueWidth, top, valueWidth, height),
                juce::Justification::topRight, true);
}

void QFSliderComponent::paintModulationMarks (juce::Graphics& g) const
{
    const auto positions = QFSliderProperties::getModulationPositions (slider.getProperties());
    const auto bar = getBarArea();
    const auto y = (float) getHeight() * lookAndFeel->modulationDotYPercent / 100.0f;
    g.setColour (QFColours::text);
    for (auto position : positions)
    {
        // Out-of-range positions are held at the ends, 1.4 becoming 100 percent, which also keeps
        // the dots within the area that getModulationMarksArea repaints.
        const auto percent = juce::jlimit (0.0f, 100.0f, (float) position * 100.0f);
        const auto x = percent * bar.getWidth() / 100.0f + lookAndFeel->modulationDotXPercent * bar.getWidth() / 100.0f;
        g.fillEllipse (x, y, bar.getHeight(), bar.getHeight());
    }
}

void QFSliderComponent::paintBar (juce::Graphics& g) const
{
    const auto bar = getBarArea();
    const auto corner = bar.getHeight() / 2.0f;
    juce::Path capsule;
    capsule.addRoundedRectangle (bar, corner);
    // A fill shorter than the rounded end would otherwise stick out past the capsule's curve.
    g.reduceClipRegion (capsule);

    g.setColour (lookAndFeel->trackColour);
    g.fillRoundedRectangle (bar, corner);

    const auto end = getFillEnd();
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // If the fill ends left of the bar, the width becomes 0 and nothing is filled.
    g.fillRoundedRectangle ({ juce::jmin (end, bar.getX()), bar.getY(), juce::jmax (0.0f, end - bar.getX()),
                              bar.getHeight() },
                            corner);
}

void QFSliderComponent::resized()
{
    // Component bounds are whole pixels, so the bar is rounded outward. The look's
    // trackInsetPercent is read here as well as in painting: after changing it, call resized() or
    // the slider stays where the old bar was.
    slider.setBounds (getBarArea().getSmallestIntegerContainer());
}

int QFSliderComponent::getSliderThumbRadius (juce::Slider&)
{
    return 0;
}

void QFSliderComponent::drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                                          juce::Slider::SliderStyle, juce::Slider&)
{
}

juce::MouseEvent QFSliderComponent::toSlider (const juce::MouseEvent& event)
{
    // With the slider at (2, 18) and 4 high, a press at (50, 5) is clamped to (50, 18) and reaches
    // the slider as (48, 0). Only the current position is clamped; the mouse-down position just
    // changes coordinates.
    const auto here = event.getEventRelativeTo (this);
    const auto area = slider.getBounds().toFloat();
    const juce::Point<float> clamped (juce::jlimit (area.getX(), area.getRight(), here.position.x),
                                      juce::jlimit (area.getY(), area.getBottom(), here.position.y));
    return here.withNewPosition (clamped).getEventRelativeTo (&slider);
}

void QFSliderComponent::mouseMove (const juce::MouseEvent& event)
{
    slider.mouseMove (toSlider (event));
}

void QFSliderComponent::mouseEnter (const juce::MouseEvent& event)
{
    slider.mouseEnter (toSlider (event));
}

void QFSliderComponent::mouseExit (const juce::MouseEvent& event)
{
    slider.mouseExit (toSlider (event));
}

void QFSliderComponent::mouseDown (const juce::MouseEvent& event)
{
    // Press, drag and release use the same test, so the slider sees no part of a right-button
    // gesture.
    if (! event.mods.isRightButtonDown())
        slider.mouseDown (toSlider (event));
}

void QFSliderComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        slider.mouseDrag (toSlider (event));
}

void QFSliderComponent::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        slider.mouseUp (toSlider (event));
}

void QFSliderComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    slider.mouseDoubleClick (toSlider (event));
}

void QFSliderComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // juce::Slider passes an unused wheel move to its parent, which is this component. That second
    // entry finds the flag set and goes to the base class, which hands it further up; without the
    // flag the two would call each other endlessly.
    if (forwarding)
    {
        juce::Component::mouseWheelMove (event, wheel);
        return;
    }
    // The setter puts the flag back when the scope ends, so the next wheel event is offered to the
    // slider again.
    const juce::ScopedValueSetter<bool> handing (forwarding, true);
    slider.mouseWheelMove (toSlider (event), wheel);
}

void QFSliderComponent::mouseMagnify (const juce::MouseEvent& event, float scaleFactor)
{
    // The slider does not use a pinch, so it comes straight back here and leaves through this
    // branch.
    if (forwarding)
    {
        juce::Component::mouseMagnify (event, scaleFactor);
        return;
    }
    const juce::ScopedValueSetter<bool> handing (forwarding, true);
    slider.mouseMagnify (toSlider (event), scaleFactor);
}
