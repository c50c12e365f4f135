#pragma once

#include <juce_core/juce_core.h>

/** Which pack colour a colour row edits; the same numbers index the library's current pack
    colours. */
enum QFColourDestinations : juce::uint8
{
    layer1Colour = 0,
    layer2Colour = 1,
    layer3Colour = 2,
    layer4Colour = 3,
    panelTopColour = 4,
    panelBottomColour = 5,
    buttonColour = 6,
};
