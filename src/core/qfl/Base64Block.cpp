/*
 * Checks the count, the length and then the characters of an encoded block, and hands the text to
 * JUCE's decoder only after that.
 */
#include "core/qfl/Base64Block.h"

namespace qfl
{
namespace
{
constexpr int bitsPerCharacter = 6;
constexpr int bitsPerByte = 8;
// Far more than any block a document holds, and small enough that the count cannot overflow.
constexpr int maxCountDigits = 12;
// The framework's alphabet, in value order.
constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

bool isAlphabetCharacter (juce::juce_wchar c)
{
    // The zero test is needed because strchr also finds the terminating zero of the alphabet.
    return c != 0 && std::strchr (alphabet, (int) c) != nullptr;
}

bool isDecimalCount (const juce::String& count)
{
    return count.isNotEmpty() && count.containsOnly ("0123456789");
}

juce::int64 charactersForBytes (juce::int64 numBytes)
{
    // Rounds up to whole characters: 1 byte needs (8 + 5) / 6 = 2, and 3 bytes need 29 / 6 = 4.
    return (numBytes * bitsPerByte + bitsPerCharacter - 1) / bitsPerCharacter;
}
} // namespace

std::optional<juce::MemoryBlock> decodeBase64Block (const juce::String& text)
{
    // The alphabet contains a dot too, so only the first one separates; later ones are data.
    const int dot = text.indexOfChar ('.');
    if (dot < 0)
        return std::nullopt;

    const auto count = text.substring (0, dot);
    const auto characters = text.substring (dot + 1);

    // Runs before the count is converted; digits only also rules out a minus sign.
    if (! isDecimalCount (count) || count.length() > maxCountDigits)
        return std::nullopt;

    if (charactersForBytes (count.getLargeIntValue()) != characters.length())
        return std::nullopt;

    for (auto c : characters)
        if (! isAlphabetCharacter (c))
            return std::nullopt;

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (text))
        return std::nullopt;
    return block;
}
} // namespace qfl
