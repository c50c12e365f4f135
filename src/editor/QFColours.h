#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's palette. Only the theme colours that other code copies at load live here so far;
    they are inline so that they are set before any code that copies them runs. */
namespace QFColours
{
inline const juce::Colour buttonFill { 0xff25252f };
inline const juce::Colour darkBackground { 0xff1c1c23 };
} // namespace QFColours
