#include "core/QFColours.h"

namespace QFColours
{
// The inline theme colours are initialised before these copies: they come first in this unit.
const juce::Colour textEditorBackground = buttonFill;
const juce::Colour textEditorOutline = buttonFill;
const juce::Colour soundEditorBackground = darkBackground;
const juce::Colour valueBoxFill = buttonFill;

const juce::Array<juce::Colour> layerColours { juce::Colour (0xffa14dff), juce::Colour (0xffffb64d),
                                               juce::Colour (0xff655bfc), juce::Colour (0xffff6370),
                                               juce::Colour (0xff70cf97) };

juce::Colour getLayerColour (int index)
{
    return juce::isPositiveAndBelow (index, layerColours.size()) ? layerColours.getReference (index)
                                                                 : juce::Colours::transparentBlack;
}
} // namespace QFColours
