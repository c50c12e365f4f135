/*
 * Sets the caption colours and sizes the font by the label: at 40 percent, a label 20 pixels high
 * gets text 8 high.
 */
#include "panels/QFLabelLAF.h"

#include "editor/QFFonts.h"
#include "editor/QFProportions.h"

QFLabelLAF::QFLabelLAF()
{
    setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00000000));
}

juce::Font QFLabelLAF::getLabelFont (juce::Label& label)
{
    return QFFonts::getSemiBoldFont (QFProportions::percentOf ((float) label.getHeight(), fontHeightPercent), 0.1f);
}
