#pragma once

#include "engine/QFSampleFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** One of the framework's audio formats that opens a stream only when the stream's own bytes say
    it is that format's kind of file and its headers fit the stream (QFSampleFileCheck), and keeps
    a reader only when what the reader claims fits the stream too. FLAC files are read by
    FlacFloatReader, which stands damaged frames: those it does not read (more than two channels, no
    length in the stream info) are refused. Writing and everything else is the framework format's
    own. */
class QFGuardedAudioFormat : public juce::AudioFormat
{
public:
    QFGuardedAudioFormat (std::unique_ptr<juce::AudioFormat> format, QFSampleFileCheck::Container container);

    /** Registers the framework's basic formats (WAV first, the default, then AIFF, FLAC, Ogg Vorbis
        and MP3), each guarded. */
    static void registerBasicFormats (juce::AudioFormatManager& formats);

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::Array<int> getPossibleSampleRates() override { return format->getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return format->getPossibleBitDepths(); }
    bool canDoStereo() override { return format->canDoStereo(); }
    bool canDoMono() override { return format->canDoMono(); }
    bool isCompressed() override { return format->isCompressed(); }
    bool isChannelLayoutSupported (const juce::AudioChannelSet& channels) override
    {
        return format->isChannelLayoutSupported (channels);
    }
    juce::StringArray getQualityOptions() override { return format->getQualityOptions(); }

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadata,
                                              int qualityOptionIndex) override;

private:
    /** A reader on the stream, not owning it when refused. */
    std::unique_ptr<juce::AudioFormatReader> openReader (juce::InputStream& stream);

    const std::unique_ptr<juce::AudioFormat> format;
    const QFSampleFileCheck::Container container;
};
