#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <utility>
#include <vector>

/** Recordings for the benchmarks, written once per process into a temporary folder that is deleted
    at exit: 24-bit stereo at 44.1 kHz, each file its own tone with a little noise, so that no two
    are alike and FLAC has work to do. */
class BenchRecordings
{
public:
    enum class Format
    {
        wav,
        flac
    };

    static constexpr double sampleRate = 44100.0;
    static constexpr int numChannels = 2;
    static constexpr int bitsPerSample = 24;
    static constexpr int flacQualityIndex = 5;

    /** The first count recordings of this format and length, written on first use. */
    static const std::vector<juce::File>& get (Format format, int count, double seconds);

    ~BenchRecordings();

private:
    BenchRecordings();
    juce::File write (Format format, int index, double seconds) const;

    juce::File folder;
    std::map<std::pair<Format, double>, std::vector<juce::File>> sets;
};
