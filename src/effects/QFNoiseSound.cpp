/*
 * Decodes a FLAC recording held in memory into a float buffer that several sounds can share. The
 * decoding constructor runs the default one first and sets its fields last, so a failed decode
 * leaves a sound with no data and length 0.
 */
#include "effects/QFNoiseSound.h"

#include "core/QFConstants.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

namespace
{
constexpr int numMidiNotes = QFConstants::numMidiNotes;
}

QFNoiseSound::QFNoiseSound()
{
    notes.setRange (0, numMidiNotes, true);
}

QFNoiseSound::QFNoiseSound (const void* flacData, int numBytes) : QFNoiseSound()
{
    juce::FlacAudioFormat flac;
    // The stream reads the caller's bytes without copying them; the reader owns the stream, and a
    // failed creation deletes it.
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (flacData, (size_t) juce::jmax (0, numBytes), false), true));

    // The upper limit keeps the length plus the extra samples within int.
    const bool usable = reader != nullptr && reader->sampleRate > 0.0 && reader->lengthInSamples > 0
                        && reader->numChannels > 0
                        && reader->lengthInSamples < std::numeric_limits<int>::max() - extraSamples;
    if (! usable)
        return;

    const int recordingLength = (int) reader->lengthInSamples;
    const int numChannels = juce::jmin ((int) reader->numChannels, maxChannels);
    auto decoded = std::make_shared<juce::AudioBuffer<float>> (numChannels, recordingLength + extraSamples);
    // Past the end the reader fills zeros.
    reader->read (decoded.get(), 0, recordingLength + extraSamples, 0, true, numChannels > 1);

    data = std::move (decoded);
    sampleRate = reader->sampleRate;
    length = recordingLength;
}

void QFNoiseSound::shareRecordingOf (const QFNoiseSound& other) noexcept
{
    // Volume and tune stay as they are; only the recording changes.
    data = other.data;
    sampleRate = other.sampleRate;
    length = other.length;
}
