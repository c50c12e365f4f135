#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Decides, from a sample file's own bytes and before any reader sees them, which reader may open
    it. Sample files come from outside (packs, presets, groups, dropped files), and the framework's
    readers trust what a file says: the MP3 reader hunts for frame syncs anywhere and so plays any
    bytes as noise, and the WAV and AIFF readers allocate and walk whatever size a chunk declares.

    A file whose first bytes name a container (RIFF or RF64 with WAVE, FORM with AIFF or AIFC, fLaC,
    OggS) is read only by that container's reader; a file is MP3 only when it starts like one: an
    ID3 tag or a valid frame header at the start, followed by further valid frames. Every chunk and
    block size, frame count and header field that a reader would act on is checked against the
    stream's real length, and encodings the readers would misread (ADPCM, MPEG or unknown WAV
    format tags, a float WAV of 16 bits, zero channels, bits or rate) are refused. FLAC files are
    read by FlacFloatReader alone (see QFGuardedAudioFormat), so only those it reads pass. */
class QFSampleFileCheck
{
public:
    enum class Container
    {
        none, // not a file any reader may open
        wav,
        aiff,
        flac,
        oggVorbis,
        mp3,
    };

    /** Channels beyond any recording, and beyond what the readers' fixed buffers take a frame of. */
    static constexpr int maxChannels = 64;
    /** Samples a compressed stream can hold per byte, with room to spare: a FLAC frame of 65535
        samples of one value takes about a dozen bytes, a Vorbis packet at least one byte for at
        most 4096 samples. */
    static constexpr juce::int64 maxSamplesPerByte = 8192;
    /** Chunks or metadata blocks in one file: real files hold a handful. */
    static constexpr int maxChunks = 1024;

    /** The container whose reader may read the stream from its position on; none when the bytes
        are not such a file. Reads only headers, and puts the stream back where it was. */
    static Container containerOf (juce::InputStream& stream);

    /** Whether what an opened reader claims fits the bytes it reads from: channels, a rate, and a
        length that a stream of that many bytes can hold. */
    static bool fitsStream (const juce::AudioFormatReader& reader, juce::int64 streamBytes);

    /** The WAV chunks that the framework's reader reads; at an empty chunk of any other kind it
        stops looking for chunks. */
    static bool isWavChunkTheFrameworkReads (juce::uint32 littleEndianId);

    QFSampleFileCheck() = delete;
};
