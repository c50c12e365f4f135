#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The mapping editor's keyboard: every key, white or black, is a full-height column one key width
    wide at note × key width, so that each key lines up with its column of the map above it. It
    draws no background, shadow or separators of its own; held keys are white. It plays into the
    keyboard state it is built on (the MIDI manager's mapping keyboard state, which the state merges
    into the selected layer only); build it through QFMidiManager::makeKeyboardComponent. */
class QFMappingsEditorKeyboard : public juce::MidiKeyboardComponent
{
public:
    static inline const juce::Colour whiteKeyColour { 0xff9396aa };
    static inline const juce::Colour blackKeyColour { 0xff515360 };
    static inline const juce::Colour heldKeyColour { 0xffffffff };
    static inline const juce::Colour labelColour { 0xffffffff };
    /** The bottom corners' rounding, in percent of the key's height. */
    static constexpr float cornerPercentOfHeight = 5.0f;
    /** The label's height, in percent of the key's width. */
    static constexpr float labelPercentOfWidth = 50.0f;

    explicit QFMappingsEditorKeyboard (juce::MidiKeyboardState& state);
    /** Leaves the keyboard state first: the audio thread calls its listeners while it renders, and
        must not reach this object once its destruction has begun. */
    ~QFMappingsEditorKeyboard() override;

    /** "C" and the octave on every C, note 0 being C-2 (so 60 is C3); empty for the other notes. */
    static juce::String labelOfKey (int midiNoteNumber);

protected:
    juce::Range<float> getKeyPosition (int midiNoteNumber, float keyWidth) const override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

private:
    static void drawKey (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill);

    juce::MidiKeyboardState& keyboardState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFMappingsEditorKeyboard)
};
