#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** One noise recording, decoded, as the sound of the noise synthesiser: it applies to every note.
    Copies share the decoded samples; each holds its own volume and tune, which the engine sets. */
class QFNoiseSound : public juce::SynthesiserSound
{
public:
    static constexpr int maxChannels = 2;
    /** Read beyond the recording's end; playback never reaches them. */
    static constexpr int extraSamples = 4;

    /** A sound without a recording (length 0): a voice that meets it stops. */
    QFNoiseSound();
    /** Decodes an embedded FLAC recording; bytes that do not decode leave the sound empty. */
    QFNoiseSound (const void* flacData, int numBytes);

    bool appliesToNote (int midiNoteNumber) override { return notes[midiNoteNumber]; }
    bool appliesToChannel (int) override { return true; }

    /** From now on plays the other sound's recording (its samples are shared, not copied). */
    void shareRecordingOf (const QFNoiseSound& other) noexcept;

    std::shared_ptr<juce::AudioBuffer<float>> data;
    double sampleRate = 0.0;
    juce::BigInteger notes;
    int length = 0;
    float volume = 1.0f;
    int tune = 0; // semitones
};
