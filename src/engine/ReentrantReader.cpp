/*
 * Picks a reader for a sample stream and, when asked, wraps it so that threads can share it.
 * createSampleReader checks the container, then offers the stream to the two float readers and
 * last to the registered formats. The stream passes to whichever reader accepts it, and otherwise
 * is deleted on return.
 */
#include "engine/ReentrantReader.h"

#include "engine/FlacFloatReader.h"
#include "engine/PcmWavFloatReader.h"
#include "engine/QFSampleFileCheck.h"

// The base class gets no stream because the source owns its own. Callers read the format details
// as plain fields of the reader, so they are copied once here.
ReentrantReader::ReentrantReader (std::unique_ptr<juce::AudioFormatReader> sourceReader)
    : juce::AudioFormatReader (nullptr, {}), source (std::move (sourceReader))
{
    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    lengthInSamples = source->lengthInSamples;
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
    metadataValues = source->metadataValues;
}

bool ReentrantReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
}

std::unique_ptr<juce::AudioFormatReader> createSampleReader (juce::AudioFormatManager& formats,
                                                             std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr || QFSampleFileCheck::containerOf (*stream) == QFSampleFileCheck::Container::none)
        return nullptr;
    if (auto reader = FlacFloatReader::create (stream))
        return reader;
    if (auto reader = PcmWavFloatReader::create (stream))
        return reader;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        const auto start = stream->getPosition();
        // The false keeps a refusing format from deleting the stream, which the next one still
        // needs.
        if (auto* reader = formats.getKnownFormat (i)->createReaderFor (stream.get(), false))
        {
            stream.release(); // the reader owns it now
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
        stream->setPosition (start);
    }
    return nullptr;
}

bool givesStoredFloats (const juce::AudioFormatReader& reader)
{
    // The test looks at the object's own class, so it must be given the reader from
    // createSampleReader, not a ReentrantReader around it.
    return reader.usesFloatingPointData && dynamic_cast<const FlacFloatReader*> (&reader) == nullptr
           && dynamic_cast<const PcmWavFloatReader*> (&reader) == nullptr;
}

std::unique_ptr<ReentrantReader> createReentrantReader (juce::AudioFormatManager& formats,
                                                        std::unique_ptr<juce::InputStream> stream)
{
    auto reader = createSampleReader (formats, std::move (stream));
    return reader == nullptr ? nullptr : std::make_unique<ReentrantReader> (std::move (reader));
}
