#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qfl
{
/** Reads a byte block from the text that juce::MemoryBlock::toBase64Encoding writes: the byte
    count in decimal, ".", then exactly one character of the encoding alphabet per 6 bits.

    Documents are outside input, and the framework's own reader trusts the count (a hostile count
    allocates gigabytes, a negative one wraps) and skips characters it does not know. This one
    refuses anything that is not exactly such a text, before it allocates; the empty optional means
    "not a byte block". */
std::optional<juce::MemoryBlock> decodeBase64Block (const juce::String& text);
} // namespace qfl
