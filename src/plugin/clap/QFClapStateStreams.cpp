/*
 * Loops over the host's stream calls until a whole state chunk has been moved, checking each
 * returned count before using it.
 */
#include "plugin/clap/QFClapStateStreams.h"

#include <limits>
#include <vector>

namespace
{
constexpr size_t readStep = 64 * 1024;
// The processor takes a chunk's size as an int.
constexpr size_t largestChunk = (size_t) std::numeric_limits<int>::max();
} // namespace

bool QFClapStateStreams::writeAll (const qfclap::OutputStream& stream, const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    size_t written = 0;
    while (written < data.getSize())
    {
        const int64_t result = stream.write (&stream, bytes + written, (uint64_t) (data.getSize() - written));
        // Zero counts as failure too, since retrying a stream that takes nothing could loop
        // forever. A count above what was offered would push written past the end.
        if (result <= 0 || (uint64_t) result > data.getSize() - written)
            return false;
        written += (size_t) result;
    }
    return true;
}

bool QFClapStateStreams::readAll (const qfclap::InputStream& stream, juce::MemoryBlock& data)
{
    data.reset();
    std::vector<char> step (readStep);
    for (;;)
    {
        const int64_t result = stream.read (&stream, step.data(), step.size());
        if (result == 0)
            return true;
        // The total is checked before appending, so data never grows beyond largestChunk. On
        // failure it may hold a partial chunk.
        if (result < 0 || (uint64_t) result > step.size() || data.getSize() + (size_t) result > largestChunk)
            return false;
        data.append (step.data(), (size_t) result);
    }
}
