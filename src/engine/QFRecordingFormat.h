#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** What a recording's header must claim before the instance plays it. A header is outside input:
    a rate of 2 GHz or 1 Hz passes the framework's readers, and would hand the resamplers a ratio
    that stalls the audio thread; a file without channels or samples has nothing to play. */
struct QFRecordingFormat
{
    /** The range of rates that the framework's readers and writers deal in. */
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;

    static bool isUsable (const juce::AudioFormatReader& reader) noexcept;
};
