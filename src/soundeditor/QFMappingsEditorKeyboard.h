#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class QFManager;

/** The mapping editor's keyboard: every key, white or black, takes one key width, so that each key
    is one column of the map above it. It plays into the keyboard state it is built on (the MIDI
    manager's mapping keyboard state, which the state merges into the selected layer only); build it
    through QFMidiManager::makeKeyboardComponent. */
class QFMappingsEditorKeyboard : public juce::MidiKeyboardComponent
{
public:
    QFMappingsEditorKeyboard (juce::MidiKeyboardState& state, QFManager& manager);
    /** Leaves the keyboard state first: the audio thread calls its listeners while it renders, and
        must not reach this object once its destruction has begun. */
    ~QFMappingsEditorKeyboard() override;

protected:
    juce::Range<float> getKeyPosition (int midiNoteNumber, float keyWidth) const override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

private:
    void drawKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill, bool isDown,
                  bool isOver);

    juce::MidiKeyboardState& keyboardState;
    QFManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFMappingsEditorKeyboard)
};
