#pragma once

#include "library/QFExportPackJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The bytes of a sample converted to FLAC (16 or 24 bits, the nearer to the source's depth,
    compression level 5). The conversion runs on the first use of the stream, into a temporary file
    that lives as long as the stream, so an export holds one converted sample at a time on disk and
    none in memory. A stream whose conversion failed reads as empty. */
class QFLibraryManager::ExportPackJob::FLACConverterInputStream : public juce::InputStream
{
public:
    /** FLAC's compression level as the framework's quality option. */
    static constexpr int compressionLevel = 5;

    explicit FLACConverterInputStream (std::unique_ptr<juce::AudioFormatReader> reader);
    ~FLACConverterInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int count) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 position) override;

    /** Converts the whole source; false when there is none or it cannot be decoded or written. */
    bool convertToFlac();

private:
    juce::InputStream* converted();

    std::unique_ptr<juce::AudioFormatReader> source;
    std::unique_ptr<juce::TemporaryFile> temporaryFile;
    std::unique_ptr<juce::FileInputStream> convertedData;
    bool attempted = false;

    JUCE_DECLARE_NON_COPYABLE (FLACConverterInputStream)
};
