#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qfl
{
/** Parses XML that comes from outside the instance (host chunks, state files, documents) without
    letting it crash the process.

    The framework's parser recurses once per nesting level and once per entity that expands to
    markup, so a hostile text nested deeply enough, or with a self-referring entity in a DOCTYPE,
    overflows the stack. Before parsing, a scan walks the text token by token as the parser would
    and refuses it when it nests deeper than the limit or holds anything whose parse the scan
    cannot predict exactly: a DOCTYPE, an entity other than the five named ones and numeric
    character references, markup it does not recognise. Documents written by juce::XmlElement
    never contain those, so every text this instance wrote passes. It also refuses what the parser
    or the readers would not get through in time linear in the text's size (see the scanner):
    attribute values so full of references that the parser, which copies a value once per
    reference, would copy far more than the text; more than 16384 distinct tag and attribute
    names; an element with more than 256 attributes. */
class GuardedXml
{
public:
    /** Far deeper than any document the instance writes (about six levels). */
    static constexpr int defaultMaxNesting = 64;
    /** "VC2!": the framework's binary XML form starts with this 32-bit little-endian value. */
    static constexpr juce::uint32 binaryMagic = 0x21324356;
    static constexpr int binaryHeaderSize = 8;

    /** The document element, or null when the text is refused or does not parse. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int maxNesting = defaultMaxNesting);

    /** Reads the framework's binary form (magic, 32-bit little-endian length N, N bytes of UTF-8
        text, a zero byte): only when longer than the header, with the magic and N > 0; the text is
        at most the bytes present and ends at the first zero byte. Text that is not valid UTF-8 is
        refused. */
    static std::unique_ptr<juce::XmlElement> parseBinary (const void* data, size_t sizeInBytes,
                                                          int maxNesting = defaultMaxNesting);

    /** True when the scan predicts a parse no deeper than maxNesting. */
    static bool isSafeToParse (const juce::String& text, int maxNesting = defaultMaxNesting);

private:
    class Scanner;
};
} // namespace qfl
