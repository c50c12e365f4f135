#include "support/SampleFolder.h"

#include "support/ScratchFolder.h"

#include <cmath>

SampleFolder::SampleFolder()
    : folder (testsupport::makeUniqueTemporaryFolder ("plinkmoor-samples"))
{
}

SampleFolder::~SampleFolder()
{
    folder.deleteRecursively();
}

juce::File SampleFolder::writeWav (const juce::String& relativePath, int numSamples, double sampleRate, int numChannels) const
{
    const auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::AudioBuffer<float> buffer (numChannels, std::max (1, numSamples));
    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned int) numChannels, 16, {}, 0));
    jassert (writer != nullptr);
    if (writer != nullptr && numSamples > 0)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file;
}
