/*
 * Gives the framework's MPE keyboard the plain keyboard's look by handing key drawing to
 * QFKeyboard's static painters. Notes and gestures stay with the base class, which is steered here
 * only through its colours.
 */
#include "soundeditor/QFKeyboardMPE.h"

#include "soundeditor/QFKeyboard.h"

QFKeyboardMPE::QFKeyboardMPE (juce::MPEInstrument& instrument, QFManager&)
    : juce::MPEKeyboardComponent (instrument, juce::KeyboardComponentBase::horizontalKeyboard)
{
    setScrollButtonsVisible (false);
    setBlackNoteLengthProportion (QFKeyboard::blackNoteLength);
    setColour (whiteNoteColourId, juce::Colours::transparentBlack);
    setColour (blackNoteColourId, juce::Colours::transparentBlack);
    setColour (textLabelColourId, juce::Colours::transparentBlack);
    // The note circles keep visible colours, as they are the only sign of a held note.
    setColour (noteCircleFillColourId, juce::Colour (circleFill));
    setColour (noteCircleOutlineColourId, juce::Colour (circleOutline));
}

void QFKeyboardMPE::drawWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    QFKeyboard::paintWhiteKey (note, g, area);
}

void QFKeyboardMPE::drawBlackKey (int, juce::Graphics& g, juce::Rectangle<float> area)
{
    QFKeyboard::paintBlackKey (g, area);
}
