/*
 * Generates recordings in memory and encodes them into a folder that is deleted with the object,
 * so the object must outlive any use of its files. writeWav goes through writeSine, and both
 * writeSine and writeConstant pass a filled buffer to write, which picks the format from the
 * extension.
 */
#include "support/SampleFolder.h"

#include "support/ScratchFolder.h"

#include <cmath>

SampleFolder::SampleFolder() : folder (testsupport::makeUniqueTemporaryFolder ("plinkmoor-samples")) {}

SampleFolder::~SampleFolder()
{
    folder.deleteRecursively();
}

juce::File SampleFolder::writeWav (const juce::String& relativePath, int numSamples, double sampleRate,
                                   int numChannels) const
{
    return writeSine (relativePath, 440.0, 0.5f, numSamples, sampleRate, numChannels, 16);
}

juce::File SampleFolder::write (const juce::String& relativePath, const juce::AudioBuffer<float>& audio,
                                double sampleRate, int bitsPerSample) const
{
    const auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so without this a second write to the
    // same path would land after the old recording.
    file.deleteFile();

    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
    jassert (writer != nullptr);
    if (writer == nullptr)
        return file;

    // Released only after the null check: a failed createWriterFor leaves the stream with the
    // caller, so the early return still closes it.
    stream.release(); // the writer owns it now
    if (audio.getNumSamples() > 0)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer is destroyed on return, which completes the header and closes the file before the
    // caller can open it.
    return file;
}

juce::File SampleFolder::writeConstant (const juce::String& relativePath, float level, int numSamples,
                                        double sampleRate) const
{
    juce::AudioBuffer<float> audio (1, std::max (0, numSamples));
    juce::FloatVectorOperations::fill (audio.getWritePointer (0), level, audio.getNumSamples());
    // The default depth of 32 bits stores floats in a WAV file, so level is read back exactly.
    return write (relativePath, audio, sampleRate);
}

juce::File SampleFolder::writeSine (const juce::String& relativePath, double frequency, float amplitude, int numSamples,
                                    double sampleRate, int numChannels, int bitsPerSample) const
{
    juce::AudioBuffer<float> audio (numChannels, std::max (0, numSamples));
    audio.clear();
    // The phase comes from the index, so no rounding error builds up: 11025 Hz at 44100 Hz
    // advances a quarter turn per sample.
    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            audio.setSample (channel, i,
                             amplitude
                                 * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return write (relativePath, audio, sampleRate, bitsPerSample);
}
