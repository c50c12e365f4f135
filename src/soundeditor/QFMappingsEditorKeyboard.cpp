/*
 * Draws a keyboard whose white and black keys share one flat shape and differ in fill. The
 * constructor turns off the framework's own decoration, getKeyPosition places the columns, and the
 * two draw callbacks hand over to drawKey, after which a white key may get a label. Notes go
 * through the keyboard state passed in, which must outlive this component because the destructor
 * still uses it.
 */
#include "soundeditor/QFMappingsEditorKeyboard.h"

#include "editor/QFFonts.h"
#include "editor/QFValueText.h"

namespace
{
constexpr int notesPerOctave = 12;
constexpr float labelKerning = 0.1f;
} // namespace

QFMappingsEditorKeyboard::QFMappingsEditorKeyboard (juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent (state, juce::KeyboardComponentBase::horizontalKeyboard), keyboardState (state)
{
    setOpaque (false);
    setScrollButtonsVisible (false);
    // Black keys are as long and as wide as white ones: each key is a full column.
    setBlackNoteLengthProportion (1.0f);
    setBlackNoteWidthProportion (1.0f);
    // The map's grid shows through: no background, shadow or separator lines.
    setColour (whiteNoteColourId, juce::Colours::transparentBlack);
    setColour (shadowColourId, juce::Colours::transparentBlack);
    setColour (keySeparatorLineColourId, juce::Colours::transparentBlack);
}

QFMappingsEditorKeyboard::~QFMappingsEditorKeyboard()
{
    // The framework's keyboard listens through a private base; only a C-style cast may name it.
    keyboardState.removeListener ((juce::MidiKeyboardState::Listener*) this);
}

juce::String QFMappingsEditorKeyboard::labelOfKey (int midiNoteNumber)
{
    // Multiples of 12 get text: 60 does, while 61 leaves a remainder of 1 and stays empty.
    return midiNoteNumber % notesPerOctave == 0 ? formatNoteName (midiNoteNumber) : juce::String();
}

juce::Range<float> QFMappingsEditorKeyboard::getKeyPosition (int midiNoteNumber, float keyWidth) const
{
    // Key 60 at width 10 spans 600 to 610 and key 61 starts at 610, so neighbours meet without a
    // gap.
    return { (float) midiNoteNumber * keyWidth, (float) (midiNoteNumber + 1) * keyWidth };
}

void QFMappingsEditorKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool, juce::Colour, juce::Colour)
{
    drawKey (g, area, isDown ? heldKeyColour : whiteKeyColour);
    const auto label = labelOfKey (midiNoteNumber);
    if (label.isEmpty())
        return;
    g.setColour (labelColour);
    // A column 20 wide gets a label 10 high, so the text shrinks along with the columns.
    g.setFont (QFFonts::getSemiBoldFont (area.getWidth() * labelPercentOfWidth / 100.0f, labelKerning));
    g.drawText (label, area, juce::Justification::centredBottom, false);
}

void QFMappingsEditorKeyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool,
                                              juce::Colour)
{
    drawKey (g, area, isDown ? heldKeyColour : blackKeyColour);
}

void QFMappingsEditorKeyboard::drawKey (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill)
{
    // Square on top, rounded at the bottom.
    const auto corner = area.getHeight() * cornerPercentOfHeight / 100.0f;
    juce::Path key;
    // Both radii stop at half the side: a key of 12 x 200 asks for 10 and gets 6 across and 10
    // down.
    key.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             std::min (area.getWidth() / 2.0f, corner), std::min (area.getHeight() / 2.0f, corner),
                             false, false, true, true);
    g.setColour (fill);
    g.fillPath (key);
}
