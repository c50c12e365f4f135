#pragma once

#include "core/qfl/ZipReader.h"

#include <juce_core/juce_core.h>

namespace testsupport
{
/** size pseudo-random bytes from a seeded generator. */
juce::MemoryBlock randomBytes (size_t size, juce::int64 seed);

/** size bytes of repetitive text, which deflates well. */
juce::MemoryBlock textBytes (size_t size);

/** Every byte of a stream, read until it reports no more. */
juce::MemoryBlock readAll (juce::InputStream& stream);

/** The bytes of a stored entry read in place from the archive file. */
juce::MemoryBlock readStoredRange (const juce::File& archive, qfl::ZipReader::StoredEntryRange range);

/** A factory for ZipWriter entries over a copy of bytes. */
std::function<std::unique_ptr<juce::InputStream>()> streamOf (const juce::MemoryBlock& bytes);
} // namespace testsupport
