#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class QFNoiseSound;

/** The one voice of a noise synthesiser: loops its sound's recording from the start of each note,
    at the sound's tune and volume, through an ADSR envelope. The nearest earlier sample is played,
    without interpolation, and the recording loops without end. */
class QFNoiseVoice : public juce::SynthesiserVoice
{
public:
    /** The recording reaches the output at half its level times the volume. */
    static constexpr float outputScale = 0.5f;

    QFNoiseVoice();

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheelPosition) override;
    /** Without tail the voice is free at once; with tail the envelope releases, and a release time
        of 0 frees the voice at once too. */
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    /** Adds the voice's sound to the output. */
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    const juce::ADSR::Parameters& getEnvelopeParameters() const noexcept { return envelopeParameters; }
    /** Gives the envelope new times and level, only when they differ from the current ones. */
    void setEnvelopeParameters (const juce::ADSR::Parameters& parameters);

private:
    void addSamples (const QFNoiseSound& sound, juce::AudioBuffer<float>& output, int startSample, int numSamples);

    double position = 0.0; // in samples of the recording
    double pitchRatio = 1.0;
    juce::ADSR envelope;
    // The framework's defaults (0.1 s, 0.1 s, 1.0, 0.1 s) until the first parameter sync.
    juce::ADSR::Parameters envelopeParameters;
};
