/*
 * Encodes the source into a temporary FLAC file the first time the stream is used, then serves
 * that file's bytes. The stream methods reach the data through converted(), which starts the
 * conversion once and afterwards hands out the same file stream, or null if it failed. Null makes
 * each of them answer as an empty stream would. The source is read from its first sample to its
 * last before a single byte can be returned, so the first call may take long.
 */
#include "library/QFFLACConverterInputStream.h"

#include "library/QFPackArchive.h"

namespace
{
constexpr int convertedBufferBytes = 16384;

/** Hands the FLAC writer a stream it may delete, while the file stream stays ours: its status
    tells afterwards whether every byte reached the disk. */
class BorrowedOutputStream : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream (juce::OutputStream& destination) : out (destination) {}

    void flush() override { out.flush(); }
    // Position calls are passed on as well, so a writer can go back and complete a header it wrote
    // earlier.
    bool setPosition (juce::int64 position) override { return out.setPosition (position); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write (const void* data, size_t size) override { return out.write (data, size); }

private:
    juce::OutputStream& out;
};
} // namespace

QFLibraryManager::ExportPackJob::FLACConverterInputStream::FLACConverterInputStream (
    std::unique_ptr<juce::AudioFormatReader> reader)
    : source (std::move (reader))
{
}

QFLibraryManager::ExportPackJob::FLACConverterInputStream::~FLACConverterInputStream()
{
    // The data stream closes before its file goes.
    convertedData.reset();
    temporaryFile.reset();
}

bool QFLibraryManager::ExportPackJob::FLACConverterInputStream::convertToFlac()
{
    // Set before anything can fail, so that converted() does not repeat a failed conversion on
    // each later call.
    attempted = true;
    // A repeated call starts afresh; the reader closes first, since some systems refuse to delete
    // an open file.
    convertedData.reset();
    temporaryFile.reset();
    if (source == nullptr)
        return false;

    temporaryFile = std::make_unique<juce::TemporaryFile> (QFPackArchive::flacExtension);
    bool written = false;
    {
        juce::FileOutputStream file (temporaryFile->getFile(), convertedBufferBytes);
        if (! file.openedOk())
            return false;

        // The depth is one the format writes, so the format owns the borrowed stream from here
        // on, also when it fails to make a writer.
        juce::FlacAudioFormat format;
        const auto depth = QFPackArchive::flacBitDepthFor ((int) source->bitsPerSample);
        jassert (format.getPossibleBitDepths().contains (depth));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new BorrowedOutputStream (file), source->sampleRate, source->numChannels, depth, {},
                                    compressionLevel));
        if (writer == nullptr)
            return false;

        // A length of -1 means up to the end of the source.
        written = writer->writeFromAudioReader (*source, 0, -1);
        writer.reset(); // finishes the stream
        file.flush();
        // The encoder may still write while it is being destroyed, so the file's status counts
        // only after the reset and the flush.
        written = written && file.getStatus().wasOk();
    }

    if (! written)
        return false;
    // Opened only after the block above has closed the output stream, so the whole file is on disk
    // by then.
    convertedData = std::make_unique<juce::FileInputStream> (temporaryFile->getFile());
    if (convertedData->openedOk())
        return true;
    // Dropping the stream that did not open makes the failure look like the others: converted()
    // returns null.
    convertedData.reset();
    return false;
}

juce::InputStream* QFLibraryManager::ExportPackJob::FLACConverterInputStream::converted()
{
    if (! attempted)
        convertToFlac();
    return convertedData.get();
}

juce::int64 QFLibraryManager::ExportPackJob::FLACConverterInputStream::getTotalLength()
{
    auto* data = converted();
    return data != nullptr ? data->getTotalLength() : 0;
}

bool QFLibraryManager::ExportPackJob::FLACConverterInputStream::isExhausted()
{
    auto* data = converted();
    // Without data the stream counts as exhausted, so a loop that reads until the end stops at
    // once.
    return data == nullptr || data->isExhausted();
}

int QFLibraryManager::ExportPackJob::FLACConverterInputStream::read (void* destination, int count)
{
    auto* data = converted();
    return data != nullptr ? data->read (destination, count) : 0;
}

juce::int64 QFLibraryManager::ExportPackJob::FLACConverterInputStream::getPosition()
{
    auto* data = converted();
    return data != nullptr ? data->getPosition() : 0;
}

bool QFLibraryManager::ExportPackJob::FLACConverterInputStream::setPosition (juce::int64 position)
{
    auto* data = converted();
    return data != nullptr && data->setPosition (position);
}
