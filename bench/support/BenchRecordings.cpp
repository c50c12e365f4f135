/*
 * Synthesises recordings on demand and keeps them for reuse. A request looks up the list for its
 * format and length, encodes the files still lacking and returns the list. One function-local
 * instance owns the lists and the folder, so its destruction at exit removes the files.
 */
#include "BenchRecordings.h"

#include <cmath>
#include <unistd.h>

const std::vector<juce::File>& BenchRecordings::get (Format format, int count, double seconds)
{
    static BenchRecordings instance;
    auto& files = instance.sets[{ format, seconds }];
    // Asking for 1 file and later 32 writes only indices 1 to 31. Growth may move the elements, so
    // references to them don't outlast a larger request.
    while ((int) files.size() < count)
        files.push_back (instance.write (format, (int) files.size(), seconds));
    return files;
}

// The process id keeps benchmarks that run side by side from writing each other's files.
BenchRecordings::BenchRecordings()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("plinkmoor-bench-recordings-" + juce::String (::getpid()), {}, false))
{
    folder.createDirectory();
}

BenchRecordings::~BenchRecordings()
{
    folder.deleteRecursively();
}

juce::File BenchRecordings::write (Format format, int index, double seconds) const
{
    constexpr int distinctTones = 13;
    constexpr double lowestTone = 110.0;
    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (index + 1);
    // Index 0 gives 110 Hz and index 12 gives 1430 Hz; index 13 returns to 110 Hz, differing from
    // 0 only in its noise.
    const auto phaseStep = juce::MathConstants<double>::twoPi * lowestTone * (1 + index % distinctTones) / sampleRate;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, 0.4f * (float) std::sin (phaseStep * i) + 0.03f * (random.nextFloat() - 0.5f));

    const bool wav = format == Format::wav;
    const auto file = folder.getChildFile (juce::String (wav ? "wav" : "flac") + "-" + juce::String (seconds) + "-"
                                           + juce::String (index) + (wav ? ".wav" : ".flac"));
    std::unique_ptr<juce::AudioFormat> writerFormat;
    if (wav)
        writerFormat = std::make_unique<juce::WavAudioFormat>();
    else
        writerFormat = std::make_unique<juce::FlacAudioFormat>();
    // The writer owns the stream, and its destructor completes the file on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        writerFormat->createWriterFor (new juce::FileOutputStream (file), sampleRate, numChannels, bitsPerSample, {},
                                       wav ? 0 : flacQualityIndex));
    writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    return file;
}
