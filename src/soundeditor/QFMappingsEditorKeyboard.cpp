#include "soundeditor/QFMappingsEditorKeyboard.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"

namespace
{
const juce::Colour whiteKeyColour { 0xffd9dbe6 };
const juce::Colour blackKeyColour { 0xff2b2c36 };
constexpr float labelHeightPercent = 60.0f;
} // namespace

QFMappingsEditorKeyboard::QFMappingsEditorKeyboard (juce::MidiKeyboardState& state, QFManager& owner)
    : juce::MidiKeyboardComponent (state, juce::KeyboardComponentBase::horizontalKeyboard),
      keyboardState (state),
      manager (owner)
{
    juce::ignoreUnused (manager);
    // Black keys are as long as white ones: each key is a full column.
    setBlackNoteLengthProportion (1.0f);
    setBlackNoteWidthProportion (1.0f);
    setScrollButtonsVisible (false);
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, QFColours::mappingBlue);
    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, QFColours::mappingBlue.withAlpha (0.3f));
}

QFMappingsEditorKeyboard::~QFMappingsEditorKeyboard()
{
    // The framework's keyboard listens through a private base; only a C-style cast may name it.
    keyboardState.removeListener ((juce::MidiKeyboardState::Listener*) this);
}

juce::Range<float> QFMappingsEditorKeyboard::getKeyPosition (int midiNoteNumber, float keyWidth) const
{
    return { (float) midiNoteNumber * keyWidth, (float) (midiNoteNumber + 1) * keyWidth };
}

void QFMappingsEditorKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour, juce::Colour)
{
    drawKey (midiNoteNumber, g, area, whiteKeyColour, isDown, isOver);
}

void QFMappingsEditorKeyboard::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour)
{
    drawKey (midiNoteNumber, g, area, blackKeyColour, isDown, isOver);
}

void QFMappingsEditorKeyboard::drawKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                        juce::Colour fill, bool isDown, bool isOver)
{
    g.setColour (fill);
    g.fillRect (area);
    if (isDown || isOver)
    {
        g.setColour (findColour (isDown ? keyDownOverlayColourId : mouseOverKeyOverlayColourId));
        g.fillRect (area);
    }
    g.setColour (QFColours::darkBackground);
    g.drawVerticalLine ((int) area.getRight() - 1, area.getY(), area.getBottom());

    // Every C carries its name, as the note names elsewhere do (C3 is 60).
    if (midiNoteNumber % 12 == 0 && area.getWidth() > 4.0f)
    {
        g.setColour (QFColours::darkBackground);
        g.setFont (QFFonts::getMediumFont (area.getWidth() * labelHeightPercent / 100.0f, 0.1f));
        g.drawText (getWhiteNoteText (midiNoteNumber), area.withTrimmedTop (area.getHeight() * 0.6f),
                    juce::Justification::centred, false);
    }
}
