/*
 * Steps through the noise types with two arrows around a label. An arrow click goes to step, which
 * moves the stored type and reports the wrapped number through onTypeChanged. The owner answers
 * with setType, which brings the stored type back into range and updates the label.
 */
#include "editor/QFNoiseTypeSelector.h"

#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"

namespace
{
void setUpArrow (QFDrawableButton& arrow, const juce::String& imagePrefix, int imageOffsetPercent)
{
    arrow.drawBackground = false;
    arrow.imageOffsetXPercent = imageOffsetPercent;
    arrow.setImages (QFImages::getDrawable (imagePrefix + "_off"), nullptr,
                     QFImages::getDrawable (imagePrefix + "_on"));
}
} // namespace

QFNoiseTypeSelector::QFNoiseTypeSelector()
{
    setUpArrow (leftArrow, "pointer_left", -arrowImageOffsetPercent);
    setUpArrow (rightArrow, "pointer_right", arrowImageOffsetPercent);
    leftArrow.onClick = [this] { step (-1); };
    rightArrow.onClick = [this] { step (1); };
    // The label takes no clicks, so only the arrows react to the mouse.
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, QFColours::text);
    label.setText (getTypeName (type), juce::dontSendNotification);
    addAndMakeVisible (leftArrow);
    addAndMakeVisible (rightArrow);
    addAndMakeVisible (label);
}

juce::String QFNoiseTypeSelector::getTypeName (int noiseType)
{
    return "NOISE " + juce::String (noiseType + 1);
}

void QFNoiseTypeSelector::setType (int newType)
{
    type = newType;
    label.setText (getTypeName (type), juce::dontSendNotification);
}

void QFNoiseTypeSelector::step (int delta)
{
    // Changed before the callback, so a setType made inside it has the last word.
    type += delta;
    // The remainder of a negative number is negative in C++, hence the added numTypes: from 0 a
    // left step gives -1, then 14, and from 14 a right step gives 15, then 0.
    if (onTypeChanged)
        onTypeChanged (((type % numTypes) + numTypes) % numTypes);
}

void QFNoiseTypeSelector::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (QFColours::textEditorBackground);
    g.fillRoundedRectangle (bounds, QFProportions::percentOf (bounds.getHeight(), cornerPercent));
}

void QFNoiseTypeSelector::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // The cast rounds down: width 90 gives arrows of 22 and leaves 46 for the label.
    const auto arrowWidth = juce::jmin (width, (int) ((float) width * arrowWidthShare));
    leftArrow.setBounds (0, 0, arrowWidth, height);
    rightArrow.setBounds (width - arrowWidth, 0, arrowWidth, height);
    label.setBounds (arrowWidth, 0, juce::jmax (0, width - 2 * arrowWidth), height);

    const auto font = QFFonts::getSemiBoldFont (QFProportions::percentOf ((float) height, fontHeightPercent), 0.1f);
    // Comparing whole fonts also catches a changed text size setting when the height is the same.
    if (label.getFont() != font)
        label.setFont (font);
}
