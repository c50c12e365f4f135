#pragma once

#include "core/QFColours.h"
#include <juce_audio_utils/juce_audio_utils.h>

class QFManager;

/** The MPE on-screen keyboard: the framework's MPE keyboard, with its own note circles and
    gestures, drawn in the plain keyboard's minimal look. */
class QFKeyboardMPE : public juce::MPEKeyboardComponent
{
public:
    static inline const juce::Colour circleFill = QFColours::text.withAlpha ((juce::uint8) 0x80);
    static inline const juce::Colour circleOutline = QFColours::text;

    QFKeyboardMPE (juce::MPEInstrument& instrument, QFManager& manager);

    void drawWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawBlackKey (int note, juce::Graphics& g, juce::Rectangle<float> area) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFKeyboardMPE)
};
