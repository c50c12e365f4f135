#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <mutex>

/** An audio reader that several threads may share (the audio thread and the preload thread): it
    forwards each whole readSamples call to its source reader under a mutex. Taken before the
    mutex of the stream beneath, never the other way round. */
class ReentrantReader : public juce::AudioFormatReader
{
public:
    explicit ReentrantReader (std::unique_ptr<juce::AudioFormatReader> sourceReader);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> source;
    std::mutex mutex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReentrantReader)
};

/** Tries the manager's formats in order, putting the stream back where it was after each refusal;
    null (and the stream deleted) when none reads it. */
std::unique_ptr<ReentrantReader> createReentrantReader (juce::AudioFormatManager& formats,
                                                        std::unique_ptr<juce::InputStream> stream);
