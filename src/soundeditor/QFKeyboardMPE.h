#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class QFManager;

/** The MPE on-screen keyboard: the framework's MPE keyboard, with its own note circles and
    gestures, drawn in the plain keyboard's minimal look. */
class QFKeyboardMPE : public juce::MPEKeyboardComponent
{
public:
    static constexpr juce::uint32 circleFill = 0x80ffffff;
    static constexpr juce::uint32 circleOutline = 0xffffffff;

    QFKeyboardMPE (juce::MPEInstrument& instrument, QFManager& manager);

    void drawWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawBlackKey (int note, juce::Graphics& g, juce::Rectangle<float> area) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFKeyboardMPE)
};
