#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qfl
{
/** True when the path, its symbolic links followed, names a regular file: not a folder, FIFO,
    socket or device. A FIFO blocks whoever opens it until a writer comes, a device such as
    /dev/zero never ends, and a folder opens but fails every read: none of them is a document or a
    recording. */
bool isRegularFile (const juce::File& file);

/** The whole content of a regular file of at most maxBytes bytes; nothing for anything else
    (missing, not a regular file, larger, unreadable). The file is opened without waiting for a
    writer and checked after it is open, so a FIFO or device put in its place is never read, and
    no more than maxBytes + 1 bytes are read even from a file that grows meanwhile. */
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes);
} // namespace qfl
