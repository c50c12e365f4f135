/*
 * Opening a stream has to pass two tests: the container recognised in its bytes must be the one
 * this format was made for, and the reader then made must fit the bytes that remain. When either
 * fails, the result is null and the stream is deleted only if the caller asked for that. Until a
 * reader is accepted, the stream must have exactly one owner, which is what most of the steps here
 * look after.
 */
#include "engine/QFGuardedAudioFormat.h"

#include "engine/FlacFloatReader.h"

// The base class is initialised first, so the name and extensions are read before framework is
// moved from. It must not be null.
QFGuardedAudioFormat::QFGuardedAudioFormat (std::unique_ptr<juce::AudioFormat> framework,
                                            QFSampleFileCheck::Container kind)
    : juce::AudioFormat (framework->getFormatName(), framework->getFileExtensions()),
      format (std::move (framework)),
      container (kind)
{
}

void QFGuardedAudioFormat::registerBasicFormats (juce::AudioFormatManager& formats)
{
    using Container = QFSampleFileCheck::Container;
    // The format manager takes ownership of each format it is given; true marks the default one.
    formats.registerFormat (new QFGuardedAudioFormat (std::make_unique<juce::WavAudioFormat>(), Container::wav), true);
    formats.registerFormat (new QFGuardedAudioFormat (std::make_unique<juce::AiffAudioFormat>(), Container::aiff),
                            false);
    formats.registerFormat (new QFGuardedAudioFormat (std::make_unique<juce::FlacAudioFormat>(), Container::flac),
                            false);
    formats.registerFormat (new QFGuardedAudioFormat (std::make_unique<juce::OggVorbisAudioFormat>(),
                                                      Container::oggVorbis),
                            false);
    formats.registerFormat (new QFGuardedAudioFormat (std::make_unique<juce::MP3AudioFormat>(), Container::mp3), false);
}

juce::AudioFormatReader* QFGuardedAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // Measured before anything reads from the stream. A stream of 1000 bytes standing at 100 has
    // 900 for the reader to fit, and 100 is where a refusal returns to.
    const auto start = sourceStream->getPosition();
    const auto streamBytes = sourceStream->getTotalLength() - start;
    if (QFSampleFileCheck::containerOf (*sourceStream) == container)
    {
        auto reader = openReader (*sourceStream);
        if (reader != nullptr && QFSampleFileCheck::fitsStream (*reader, streamBytes))
            return reader.release();
        // A reader deletes its input when destroyed, so this must come before reader goes out of
        // scope at the end of the block.
        if (reader != nullptr)
            reader->input = nullptr; // the stream is still the caller's to keep or delete
        // Also reached when no reader could be made, since the attempt may have moved the
        // position.
        sourceStream->setPosition (start);
    }

    // Every refusal of a stream ends here, a container that does not match included, so the
    // caller's flag is honoured in one place.
    if (deleteStreamIfOpeningFails)
        delete sourceStream;
    return nullptr;
}

std::unique_ptr<juce::AudioFormatReader> QFGuardedAudioFormat::openReader (juce::InputStream& stream)
{
    // Passing false keeps the framework from deleting the stream on failure; createReaderFor still
    // uses it afterwards and would delete it a second time.
    if (container != QFSampleFileCheck::Container::flac)
        return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (&stream, false));

    // The framework's FLAC reader reads channels past those a frame holds when the frame
    // contradicts the stream info; ours leaves such frames out.
    std::unique_ptr<juce::InputStream> owned (&stream);
    auto reader = FlacFloatReader::create (owned);
    owned.release(); // null when the reader took it; the caller's again when refused
    return reader;
}

juce::AudioFormatWriter* QFGuardedAudioFormat::createWriterFor (juce::OutputStream* stream, double sampleRate,
                                                                unsigned int numChannels, int bitsPerSample,
                                                                const juce::StringPairArray& metadata,
                                                                int qualityOptionIndex)
{
    return format->createWriterFor (stream, sampleRate, numChannels, bitsPerSample, metadata, qualityOptionIndex);
}
