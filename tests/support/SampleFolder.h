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
    juce::File writeWav (const juce::String& relativePath, int numSamples, double sampleRate, int numChannels = 1) const;

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (SampleFolder)
};
