/*
 * Tells which container a stream holds from its headers and chunk sizes alone, without decoding
 * any audio, and answers none when the structure does not hold together. containerOf wraps the
 * stream in Bytes, containerAtStart picks a check by the first bytes, and each check walks its
 * format through Bytes, which refuses reads that leave the stream. A matching mark decides: a RIFF
 * file that fails its walk is not tried as anything else. Apart from that, fitsStream weighs what
 * an opened reader declares against the stream's size.
 */
#include "engine/QFSampleFileCheck.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace
{
using Container = QFSampleFileCheck::Container;
using juce::int64;
using juce::uint32;
using juce::uint8;

/** The stream's bytes from where it stood, read at positions relative to there. A read succeeds
    only when all of it lies within the stream. */
class Bytes
{
public:
    // base is initialised before length because it is declared first, and length needs it. A
    // stream of unknown length reports -1, which becomes length 0, so every read of at least one
    // byte fails.
    explicit Bytes (juce::InputStream& source)
        : stream (source), base (source.getPosition()), length (juce::jmax ((int64) 0, source.getTotalLength() - base))
    {
    }

    int64 size() const { return length; }

    bool fits (int64 start, int64 count) const
    {
        // Compares with length - start rather than adding start and count, so that huge values
        // from a header cannot overflow the sum.
        return start >= 0 && count >= 0 && start <= length && count <= length - start;
    }

    bool read (int64 position, void* destination, int count)
    {
        return fits (position, count) && stream.setPosition (base + position)
               && stream.read (destination, count) == count;
    }

    bool startsWith (int64 position, const char* text)
    {
        const auto count = (int) std::strlen (text);
        uint8 found[16] = {};
        return count <= (int) sizeof (found) && read (position, found, count)
               && std::memcmp (found, text, (size_t) count) == 0;
    }

private:
    juce::InputStream& stream;
    const int64 base;
    const int64 length;
};

bool isId (const uint8* bytes, const char* id)
{
    return std::memcmp (bytes, id, 4) == 0;
}

constexpr int chunkHeaderBytes = 8;

bool isPcmBitDepth (uint32 bits)
{
    // Whole bytes only, which keeps the channels × bits / 8 of the frame sizes exact and, with one
    // channel or more, at least 1.
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool hasUsableChannels (uint32 channels)
{
    return channels >= 1 && channels <= (uint32) QFSampleFileCheck::maxChannels;
}

//==================================================================================================
// WAV

constexpr int wavPcmTag = 1;
constexpr int wavFloatTag = 3;
constexpr int wavExtensibleTag = 0xfffe;
constexpr int wavPlainFormatBytes = 16;
constexpr int wavExtensibleFormatBytes = 40;
constexpr int wavSubFormatOffset = 24;

// The sub-formats of an extensible format chunk that the framework's reader reads, as stored.
constexpr uint8 wavPcmSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr uint8 wavFloatSubFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr uint8 wavAmbisonicSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                              0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

/** The encoding of a format chunk's sub-format: PCM, float, or 0 for one the reader cannot read. */
int extensibleEncoding (const uint8* subFormat)
{
    if (std::memcmp (subFormat, wavPcmSubFormat, 16) == 0 || std::memcmp (subFormat, wavAmbisonicSubFormat, 16) == 0)
        return wavPcmTag;
    return std::memcmp (subFormat, wavFloatSubFormat, 16) == 0 ? wavFloatTag : 0;
}

/** The bytes of one frame, from a format chunk the framework's reader reads as it says; 0 when
    it does not. */
int wavBytesPerFrame (Bytes& in, int64 body, uint32 size)
{
    if (size < wavPlainFormatBytes)
        return 0;
    uint8 format[wavExtensibleFormatBytes] = {};
    if (! in.read (body, format, (int) std::min (size, (uint32) wavExtensibleFormatBytes)))
        return 0;

    auto encoding = (int) (uint32) juce::ByteOrder::littleEndianShort (format);
    // An extensible tag only points to the sub-format; a chunk under 40 bytes does not hold all of
    // that, and encoding 0 makes the depth test below fail.
    if (encoding == wavExtensibleTag)
        encoding = size >= wavExtensibleFormatBytes ? extensibleEncoding (format + wavSubFormatOffset) : 0;

    const auto channels = (uint32) juce::ByteOrder::littleEndianShort (format + 2);
    const auto rate = juce::ByteOrder::littleEndianInt (format + 4);
    const auto bits = (uint32) juce::ByteOrder::littleEndianShort (format + 14);
    const auto bitsFit = encoding == wavPcmTag ? isPcmBitDepth (bits) : encoding == wavFloatTag && bits == 32;
    if (! bitsFit || ! hasUsableChannels (channels) || rate == 0 || rate > (uint32) INT_MAX)
        return 0;
    // Derived from channels and bits, not from the chunk's own block size field: 2 channels of 24
    // bits give 6 bytes.
    return (int) (channels * bits / 8);
}

/** Walks the chunks as the framework's reader does: every chunk lies within the stream, the
    format chunk is one the reader reads, and one data chunk after it holds at least one frame. */
bool isReadableWav (Bytes& in)
{
    uint8 riff[12];
    if (! in.read (0, riff, sizeof (riff)))
        return false;

    const auto isRf64 = isId (riff, "RF64");
    // The size field counts what follows it, hence the 8 bytes more: a field of 36 ends the
    // container at byte 44.
    juce::uint64 riffEnd = chunkHeaderBytes + (juce::uint64) juce::ByteOrder::littleEndianInt (riff + 4);
    juce::uint64 rf64DataBytes = 0;
    int64 position = sizeof (riff);
    if (isRf64)
    {
        constexpr uint32 ds64Bytes = 28;
        uint8 ds64[chunkHeaderBytes + ds64Bytes];
        if (! in.read (position, ds64, sizeof (ds64)) || ! isId (ds64, "ds64"))
            return false;
        const auto size = juce::ByteOrder::littleEndianInt (ds64 + 4);
        if (size < ds64Bytes || ! in.fits (position + chunkHeaderBytes, size))
            return false;
        // RF64 keeps its true sizes as 64-bit values in ds64. One close to the 64-bit limit wraps
        // round when 8 is added, to between 0 and 7, and the test against position below then
        // refuses it.
        riffEnd = chunkHeaderBytes + juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        rf64DataBytes = juce::ByteOrder::littleEndianInt64 (ds64 + 16);
        position += chunkHeaderBytes + size + (size & 1);
    }
    if (riffEnd < (juce::uint64) position)
        return false;

    // A container size beyond the stream (a file cut short, a careless writer) only ends the walk
    // where the stream ends, as it ends the framework reader's: every chunk is checked on its own.
    const auto end = (int64) std::min (riffEnd, (juce::uint64) in.size());
    // 0 stands for no format chunk so far, and frames at -1 for no data chunk so far, which lets
    // the walk refuse a second of either and a data chunk ahead of its format.
    int bytesPerFrame = 0;
    int64 frames = -1;
    for (int chunks = 0; position + chunkHeaderBytes <= end; ++chunks)
    {
        uint8 header[chunkHeaderBytes];
        if (chunks == QFSampleFileCheck::maxChunks || ! in.read (position, header, chunkHeaderBytes))
            return false;

        const auto id = juce::ByteOrder::littleEndianInt (header);
        const auto body = position + chunkHeaderBytes;
        auto size = (juce::uint64) juce::ByteOrder::littleEndianInt (header + 4);
        // In RF64 the chunk's own 32-bit size cannot hold a large length, so the ds64 value takes
        // its place unless it is 0.
        if (isId (header, "data") && isRf64 && rf64DataBytes > 0)
            size = rf64DataBytes;
        if (size > (juce::uint64) in.size() || ! in.fits (body, (int64) size))
            return false;

        if (isId (header, "fmt "))
        {
            if (bytesPerFrame != 0)
                return false;
            bytesPerFrame = wavBytesPerFrame (in, body, (uint32) size);
            if (bytesPerFrame == 0)
                return false;
        }
        else if (isId (header, "data"))
        {
            if (bytesPerFrame == 0 || frames >= 0)
                return false;
            frames = (int64) size / bytesPerFrame;
        }
        else if (size == 0 && ! QFSampleFileCheck::isWavChunkTheFrameworkReads (id))
        {
            // An empty chunk with an unfamiliar id, such as zero padding after the audio, ends the
            // walk; stepping through padding 8 bytes at a time could run into the chunk limit.
            // What was found so far still counts.
            break;
        }
        // Chunks of odd size are followed by a pad byte: one of 5 bytes takes 8 + 5 + 1 = 14.
        position = body + (int64) size + (int64) (size & 1);
    }
    return frames > 0;
}

//==================================================================================================
// AIFF

constexpr uint32 aiffCommonBytes = 18;
constexpr uint32 aiffCompressedCommonBytes = 22;
constexpr uint32 aiffSoundDataHeaderBytes = 8;
constexpr uint32 aiffSmallestMarkerBytes = 8;
constexpr uint32 aiffSmallestCommentBytes = 8;

struct AiffCommon
{
    uint32 channels = 0;
    int64 frames = -1;
    uint32 bits = 0;
};

/** The rate of an 80-bit extended float as the framework's reader decodes it; 0 where it refuses. */
int64 aiffSampleRate (const uint8* extended)
{
    // Only exponents from 0x4000 to 0x401c pass, so the shift stays between 30 and 2 bits. For
    // 44100 the first two bytes are 0x400e (16398) and the mantissa's top half is 0xac440000;
    // shifted right by 16414 - 16398 = 16 it gives 0xac44, which is 44100. Any fraction is cut
    // off.
    const int exponentHigh = extended[0];
    if ((exponentHigh & 0x80) != 0 || exponentHigh != 0x40 || extended[1] > 0x1c)
        return 0;
    return (int64) (juce::ByteOrder::bigEndianInt (extended + 2)
                    >> (16414 - (int) (uint32) juce::ByteOrder::bigEndianShort (extended)));
}

bool isAiffEncodingReadable (Bytes& in, int64 body, uint32 size, uint32 bits)
{
    if (size <= aiffCommonBytes)
        return isPcmBitDepth (bits); // no compression type: big-endian integers
    uint8 type[4];
    if (size < aiffCompressedCommonBytes || ! in.read (body + aiffCommonBytes, type, 4))
        return false;
    if (isId (type, "NONE") || isId (type, "twos") || isId (type, "sowt"))
        return isPcmBitDepth (bits);
    return (isId (type, "fl32") || isId (type, "FL32")) && bits == 32;
}

std::optional<AiffCommon> readAiffCommon (Bytes& in, int64 body, uint32 size)
{
    uint8 common[aiffCommonBytes];
    if (size < aiffCommonBytes || ! in.read (body, common, sizeof (common)))
        return {};
    AiffCommon result;
    result.channels = (uint32) juce::ByteOrder::bigEndianShort (common);
    // Read as signed, so a count of 2^31 or more comes out negative and is refused below. A count
    // of 0 passes here; isReadableAiff turns it down at the end.
    result.frames = (int64) (juce::int32) juce::ByteOrder::bigEndianInt (common + 2);
    result.bits = (uint32) juce::ByteOrder::bigEndianShort (common + 6);
    if (! hasUsableChannels (result.channels) || result.frames < 0 || aiffSampleRate (common + 8) <= 0
        || ! isAiffEncodingReadable (in, body, size, result.bits))
        return {};
    return result;
}

/** A chunk that holds a count and then that many entries of at least a given size. */
bool countFits (Bytes& in, int64 body, uint32 size, uint32 smallestEntryBytes)
{
    uint8 count[2];
    // size >= 2 is tested first because size - 2 is unsigned and would wrap. The product is at
    // most 65535 × 8 with the entry sizes in use, so it cannot overflow. Three entries of 8 bytes
    // need a chunk of at least 26 bytes.
    return size >= 2 && in.read (body, count, 2)
           && (uint32) juce::ByteOrder::bigEndianShort (count) * smallestEntryBytes <= size - 2;
}

/** Walks the chunks as the framework's reader does: every chunk lies within the stream, the
    common chunk is one the reader reads, and the sound data holds every frame it declares. */
bool isReadableAiff (Bytes& in)
{
    uint8 form[12];
    if (! in.read (0, form, sizeof (form)))
        return false;
    const auto formEnd = chunkHeaderBytes + (juce::uint64) juce::ByteOrder::bigEndianInt (form + 4);
    if (formEnd < sizeof (form))
        return false;

    const auto end = (int64) std::min (formEnd, (juce::uint64) in.size()); // as for WAV
    std::optional<AiffCommon> common;
    int64 soundBytes = -1;
    int64 position = sizeof (form);
    for (int chunks = 0; position + chunkHeaderBytes <= end; ++chunks)
    {
        uint8 header[chunkHeaderBytes];
        if (chunks == QFSampleFileCheck::maxChunks || ! in.read (position, header, chunkHeaderBytes))
            return false;
        const auto body = position + chunkHeaderBytes;
        const auto size = juce::ByteOrder::bigEndianInt (header + 4);
        if (! in.fits (body, size))
            return false;

        if (isId (header, "COMM"))
        {
            if (common.has_value())
                return false;
            common = readAiffCommon (in, body, size);
            if (! common.has_value())
                return false;
        }
        else if (isId (header, "SSND"))
        {
            uint8 offset[4];
            // The size is tested before 8 is subtracted from it, as the unsigned difference would
            // wrap. The offset skips bytes ahead of the first frame: a chunk of 1008 bytes with
            // offset 0 leaves 1000 bytes of sound.
            if (soundBytes >= 0 || size < aiffSoundDataHeaderBytes || ! in.read (body, offset, 4)
                || juce::ByteOrder::bigEndianInt (offset) > size - aiffSoundDataHeaderBytes)
                return false;
            soundBytes = size - aiffSoundDataHeaderBytes - juce::ByteOrder::bigEndianInt (offset);
        }
        else if ((isId (header, "MARK") && ! countFits (in, body, size, aiffSmallestMarkerBytes))
                 || (isId (header, "COMT") && ! countFits (in, body, size, aiffSmallestCommentBytes)))
        {
            return false;
        }
        const auto next = body + size;
        position = next + (next & 1);
    }
    // COMM and SSND may come in either order, so they are compared only after the walk. With
    // 16-bit stereo, 1000 bytes hold 250 frames; declaring 251 fails. The divisor is at least 1
    // because readAiffCommon has checked channels and bits.
    return common.has_value() && soundBytes >= 0 && common->frames > 0
           && common->frames <= soundBytes / (int64) (common->channels * common->bits / 8);
}

//==================================================================================================
// ID3 tags, FLAC, Ogg Vorbis, MP3

constexpr int id3HeaderBytes = 10;
constexpr int id3FooterFlag = 0x10;

/** Where the data after an ID3v2 tag at the position starts: the position itself when there is
    no tag, nothing when a tag is there but does not fit the stream. */
std::optional<int64> skipId3Tag (Bytes& in, int64 position)
{
    uint8 tag[id3HeaderBytes];
    if (! in.read (position, tag, sizeof (tag)) || std::memcmp (tag, "ID3", 3) != 0)
        return position;
    const auto majorVersion = tag[3];
    if (majorVersion < 2 || majorVersion > 4 || tag[4] == 0xff || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
        return {};
    // Each size byte carries 7 bits, which is why a set top bit was refused above: 0, 0, 2, 1
    // means 2 × 128 + 1 = 257, so a tag at 0 ends at byte 267. A version 4 footer adds 10 more.
    auto size = (int64) tag[6] << 21 | (int64) tag[7] << 14 | (int64) tag[8] << 7 | (int64) tag[9];
    if (majorVersion == 4 && (tag[5] & id3FooterFlag) != 0)
        size += id3HeaderBytes;
    const auto end = position + id3HeaderBytes + size;
    if (end > in.size())
        return {};
    return end;
}

constexpr int flacStreamInfoBytes = 34;
constexpr int flacInvalidBlockType = 127;
constexpr uint32 flacSmallestBlockSize = 16;
constexpr int flacBlockHeaderBytes = 4;
constexpr uint32 flacReadableChannels = 2;
/** Fewer bytes than the smallest frame a FLAC stream can hold: header, one subframe per channel and
    the checksum. */
constexpr int64 flacSmallestFrameBytes = 8;

bool isReadableFlac (Bytes& in, int64 start)
{
    if (! in.startsWith (start, "fLaC"))
        return false;

    int64 position = start + 4;
    uint8 streamInfo[flacStreamInfoBytes] = {};
    for (int blocks = 0;; ++blocks)
    {
        uint8 header[flacBlockHeaderBytes];
        if (blocks == QFSampleFileCheck::maxChunks || ! in.read (position, header, flacBlockHeaderBytes))
            return false;
        const auto type = header[0] & 0x7f;
        const auto size = (int64) header[1] << 16 | (int64) header[2] << 8 | (int64) header[3];
        const auto body = position + flacBlockHeaderBytes;
        const auto isFirst = blocks == 0;
        // Stream info must be the first block and may not come again: isFirst and type == 0 have
        // to agree for every block.
        if (type == flacInvalidBlockType || isFirst != (type == 0) || ! in.fits (body, size)
            || (isFirst && (size != flacStreamInfoBytes || ! in.read (body, streamInfo, flacStreamInfoBytes))))
            return false;
        position = body + size;
        if ((header[0] & 0x80) != 0)
            break;
    }

    const auto minBlockSize = (uint32) juce::ByteOrder::bigEndianShort (streamInfo);
    const auto maxBlockSize = (uint32) juce::ByteOrder::bigEndianShort (streamInfo + 2);
    // The fields straddle bytes: 0x0a, 0xc4, 0x42, 0xf0 at offsets 10 to 13 give the rate 0xac44 =
    // 44100, then 1 + 1 = 2 channels, then 15 + 1 = 16 bits. The low half of byte 13 begins the
    // 36-bit sample count.
    const auto rate = (uint32) streamInfo[10] << 12 | (uint32) streamInfo[11] << 4 | (uint32) streamInfo[12] >> 4;
    const auto channels = (((uint32) streamInfo[12] >> 1) & 7) + 1;
    const auto bits = (((uint32) streamInfo[12] & 1) << 4 | (uint32) streamInfo[13] >> 4) + 1;
    const auto totalSamples =
        ((int64) streamInfo[13] & 0xf) << 32 | (int64) juce::ByteOrder::bigEndianInt (streamInfo + 14);
    // The sample count is held against what the bytes after the metadata could carry: 800 bytes
    // allow at most 101 frames of the largest block, which at 4096 samples is 413696 in all. A
    // count of 0, meaning unknown, is refused.
    const auto audioBytes = in.size() - position;

    // A frame opens with 0xff and then 0xf8 or 0xf9; the lowest bit only tells fixed from variable
    // block sizes.
    uint8 frameSync[2];
    // Read only by FlacFloatReader, which reads one or two channels of a known length.
    return maxBlockSize >= flacSmallestBlockSize && minBlockSize <= maxBlockSize && rate > 0 && bits >= 4
           && channels <= flacReadableChannels && totalSamples > 0
           && totalSamples <= (int64) maxBlockSize * (audioBytes / flacSmallestFrameBytes + 1)
           && in.read (position, frameSync, 2) && frameSync[0] == 0xff && (frameSync[1] & 0xfe) == 0xf8;
}

constexpr int oggPageHeaderBytes = 27;
constexpr int oggBeginsStream = 0x02;
constexpr int vorbisIdentificationBytes = 30;
constexpr int vorbisSmallestBlockExponent = 6;
constexpr int vorbisLargestBlockExponent = 13;

/** The first page begins a logical stream with a whole Vorbis identification header. */
bool isReadableOggVorbis (Bytes& in)
{
    uint8 page[oggPageHeaderBytes];
    if (! in.read (0, page, sizeof (page)) || page[4] != 0 || (page[5] & oggBeginsStream) == 0)
        return false;
    // The page's body is as long as its segment table adds up to, and starts after the table: a
    // page with one segment of 30 bytes has its body at 27 + 1 = 28.
    const int segments = page[26];
    uint8 lacing[255];
    if (! in.read (oggPageHeaderBytes, lacing, segments))
        return false;
    int64 bodyBytes = 0;
    for (int i = 0; i < segments; ++i)
        bodyBytes += lacing[i];
    const auto body = oggPageHeaderBytes + segments;

    uint8 id[vorbisIdentificationBytes];
    if (bodyBytes < vorbisIdentificationBytes || ! in.fits (body, bodyBytes) || ! in.read (body, id, sizeof (id))
        || std::memcmp (id, "\x01vorbis", 7) != 0)
        return false;
    // One byte holds both block sizes as powers of two: 0xb8 means 256 and 2048 samples.
    const auto smallBlock = id[28] & 0xf;
    const auto largeBlock = id[28] >> 4;
    return juce::ByteOrder::littleEndianInt (id + 7) == 0 && hasUsableChannels (id[11])
           && juce::ByteOrder::littleEndianInt (id + 12) > 0
           && juce::ByteOrder::littleEndianInt (id + 12) <= (uint32) INT_MAX
           && smallBlock >= vorbisSmallestBlockExponent && smallBlock <= largeBlock
           && largeBlock <= vorbisLargestBlockExponent && (id[29] & 1) != 0;
}

/** An MPEG audio frame header's layout and length. */
struct MpegFrame
{
    uint32 layout = 0; // version, layer, rate and whether mono: what every frame of a file shares
    int64 bytes = 0;
};

std::optional<MpegFrame> mpegFrameAt (Bytes& in, int64 position)
{
    uint8 bytes[4];
    if (! in.read (position, bytes, 4))
        return {};
    const auto header = juce::ByteOrder::bigEndianInt (bytes);
    const auto version = (header >> 19) & 3;   // 0: 2.5, 2: 2, 3: 1
    const auto layerBits = (header >> 17) & 3; // 3: layer I, 2: layer II, 1: layer III
    const auto bitrateIndex = (header >> 12) & 15;
    const auto rateIndex = (header >> 10) & 3;
    // Besides checking the sync bits, this keeps the table lookups below in range: bitrate index 1
    // to 14, rate index 0 to 2, layer 1 to 3. Bitrate index 0 (free format) names no bitrate, so
    // no frame length could be worked out.
    if ((header >> 21) != 0x7ff || version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15
        || rateIndex == 3 || (header & 3) == 2)
        return {};

    static constexpr int bitrates[2][3][15] = {
        { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
          { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
          { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
        { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } },
    };
    static constexpr int mpeg1Rates[3] = { 44100, 48000, 32000 };
    const auto isMpeg1 = version == 3;
    const auto layer = 4 - (int) layerBits;
    const auto bitsPerSecond = (int64) bitrates[isMpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    // The later versions halve and quarter the MPEG-1 rates: 44100 becomes 22050, then 11025.
    const auto rate = (int64) mpeg1Rates[rateIndex] >> (isMpeg1 ? 0 : version == 2 ? 1 : 2);
    const auto padding = (int64) ((header >> 9) & 1);

    MpegFrame frame;
    // Of the channel mode only mono against the rest is kept, so a file may change between stereo
    // and joint stereo from frame to frame.
    frame.layout = ((header >> 17) & 0xf) | ((header >> 10) & 3) << 4 | (((header >> 6) & 3) == 3 ? 1u : 0u) << 6;
    if (layer == 1)
        frame.bytes = (12 * bitsPerSecond / rate + padding) * 4;
    else
        frame.bytes = (layer == 3 && ! isMpeg1 ? 72 : 144) * bitsPerSecond / rate + padding;
    return frame;
}

/** Frames that an MP3 file must start with, one after the other, unless the file ends first. */
constexpr int mp3FramesToCheck = 3;

bool isTrailingTag (Bytes& in, int64 position)
{
    return in.startsWith (position, "TAG") || in.startsWith (position, "APETAGEX");
}

/** A valid frame header at the start, followed by further frames of the same layout. */
bool isReadableMp3 (Bytes& in, int64 start)
{
    const auto first = mpegFrameAt (in, start);
    if (! first.has_value())
        return false;
    auto position = start + first->bytes;
    int frames = 1;
    while (frames < mp3FramesToCheck)
    {
        const auto next = mpegFrameAt (in, position);
        // Fewer than three frames are enough only after two matching ones, when the next position
        // is at or past the stream's end or a tag follows. A lone frame header turns up too easily
        // in other data to count as proof.
        if (! next.has_value() || next->layout != first->layout)
            return frames >= 2 && (position >= in.size() || isTrailingTag (in, position));
        position += next->bytes;
        ++frames;
    }
    return true;
}

Container containerAtStart (Bytes& in)
{
    uint8 magic[12] = {};
    if (! in.read (0, magic, 4))
        return Container::none;
    const auto hasForm = [&] (const char* form) { return in.read (8, magic + 8, 4) && isId (magic + 8, form); };

    if (isId (magic, "RIFF") || isId (magic, "RF64"))
        return hasForm ("WAVE") && isReadableWav (in) ? Container::wav : Container::none;
    if (isId (magic, "FORM"))
        return (hasForm ("AIFF") || hasForm ("AIFC")) && isReadableAiff (in) ? Container::aiff : Container::none;
    if (isId (magic, "OggS"))
        return isReadableOggVorbis (in) ? Container::oggVorbis : Container::none;

    // An ID3v2 tag is skipped before FLAC as well as MP3. MP3 has no fixed opening mark, so
    // whatever is left at the end is tried as MP3 and judged by its frame headers.
    const auto afterTag = skipId3Tag (in, 0);
    if (! afterTag.has_value())
        return Container::none;
    if (in.startsWith (*afterTag, "fLaC"))
        return isReadableFlac (in, *afterTag) ? Container::flac : Container::none;
    return isReadableMp3 (in, *afterTag) ? Container::mp3 : Container::none;
}
} // namespace

QFSampleFileCheck::Container QFSampleFileCheck::containerOf (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    Bytes in (stream);
    const auto container = containerAtStart (in);
    // The position is put back here, behind all of the check's early returns, so that the caller
    // finds the stream where it stood.
    stream.setPosition (start);
    return container;
}

bool QFSampleFileCheck::fitsStream (const juce::AudioFormatReader& reader, juce::int64 streamBytes)
{
    // Divides the length instead of multiplying streamBytes, which could overflow. A length of 0
    // passes, and a NaN rate fails the test for being above 0.
    return reader.numChannels >= 1 && reader.numChannels <= (unsigned int) maxChannels && reader.sampleRate > 0
           && reader.lengthInSamples >= 0 && reader.lengthInSamples / maxSamplesPerByte <= streamBytes;
}

bool QFSampleFileCheck::isWavChunkTheFrameworkReads (juce::uint32 id)
{
    static constexpr const char* readChunks[] = { "fmt ", "data", "bext", "smpl", "inst", "INST",
                                                  "cue ", "axml", "iXML", "LIST", "acid", "Trkn" };
    const auto matches = [id] (const char* name)
    {
        const auto* bytes = reinterpret_cast<const uint8*> (name);
        return juce::ByteOrder::littleEndianInt (bytes) == id;
    };
    return std::any_of (std::begin (readChunks), std::end (readChunks), matches);
}
