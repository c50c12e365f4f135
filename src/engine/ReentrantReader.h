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

/** The reader the caches and the audio thread read a sound file with: nothing when the bytes are
    not a sample file that a reader may open (QFSampleFileCheck); plain WAV and FLAC files go
    straight to floats through our own readers; anything else goes to the manager's formats, tried
    in order with the stream put back where it was after each refusal. Null (and the stream
    deleted) when none reads it. */
std::unique_ptr<juce::AudioFormatReader> createSampleReader (juce::AudioFormatManager& formats,
                                                             std::unique_ptr<juce::InputStream> stream);

/** Whether the reader hands on floats as the file stores them, which may be anything: not floats
    that one of our readers makes from the file's integers, which are finite and within full scale. */
bool givesStoredFloats (const juce::AudioFormatReader& reader);

/** A sample reader (as above) that several threads may share. */
std::unique_ptr<ReentrantReader> createReentrantReader (juce::AudioFormatManager& formats,
                                                        std::unique_ptr<juce::InputStream> stream);
