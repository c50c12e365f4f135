#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** A fresh temporary folder for generated sample files, deleted with the object. */
class SampleFolder
{
public:
    SampleFolder();
    ~SampleFolder();

    /** Writes a 16-bit WAV file of a 440 Hz sine (numSamples frames, each channel alike) at a path
        relative to the folder, creating subfolders; returns the file. */
    juce::File writeWav (const juce::String& relativePath, int numSamples, double sampleRate,
                         int numChannels = 1) const;

    /** Writes audio as a file of the path's format: ".wav" (bitsPerSample 32 writes floats, which
        keep every value exactly) or ".flac" (16 or 24 bits). */
    juce::File write (const juce::String& relativePath, const juce::AudioBuffer<float>& audio, double sampleRate,
                      int bitsPerSample = 32) const;
    /** A recording that holds one value throughout. */
    juce::File writeConstant (const juce::String& relativePath, float level, int numSamples, double sampleRate) const;
    /** A sine of the given frequency and amplitude on every channel. */
    juce::File writeSine (const juce::String& relativePath, double frequency, float amplitude, int numSamples,
                          double sampleRate, int numChannels = 1, int bitsPerSample = 32) const;

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (SampleFolder)
};
