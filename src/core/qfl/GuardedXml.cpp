#include "core/qfl/GuardedXml.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace qfl
{
/** Walks a text through the same tokens as the framework's parser and counts how deep it nests.

    Anything the scan does not recognise refuses the text, so for every text it accepts its count
    equals the parser's depth. Besides markup it does not know, it refuses what would make the
    parser expand text into markup (entities other than the named five and well-formed numeric
    references, which a DOCTYPE could define to expand into elements, or to itself) and processing
    instructions inside elements (on which the parser loops forever).

    The parser builds an attribute's value by appending to a string, which copies the whole value
    so far, once for each reference in it (and each run of text between them): a value of a few
    megabytes made of references costs it hours. The scan adds up what those copies would cost and
    refuses a text whose total exceeds a budget that grows with the text's length, so everything it
    accepts parses in time linear in its size. What the instance writes stays far below: it writes
    references only for the few characters that need them.

    Two more limits keep the parse and the readers linear. The parser puts every tag and attribute
    name into the framework's process-wide string pool, a sorted array into which each new name is
    inserted: a document of a few megabytes made of distinct names costs it minutes. And an
    element's attributes can only be listed by index, each found by walking the list from its
    start. So a document with more distinct names, or an element with more attributes, than the
    limits below is refused; the instance's documents hold about a hundred distinct names and
    elements of at most about twenty attributes. */
class GuardedXml::Scanner
{
public:
    Scanner (const juce::String& text, int maxNestingToAllow)
        : p (text.getCharPointer()),
          maxNesting (maxNestingToAllow),
          copyBudget (copyBudgetFloor + copyBudgetPerByte * (juce::int64) text.getNumBytesAsUTF8())
    {
    }

    bool scanDocument()
    {
        if (! skipProlog())
            return false;

        bool selfClosing = false;
        if (! scanOpeningTag (selfClosing))
            return false;

        // The parser stops at the end of the document element; what follows is never read.
        return selfClosing || (maxNesting >= 1 && scanContent());
    }

private:
    static constexpr juce::int64 maxCodePoint = 0x10ffff;
    static constexpr juce::int64 firstSurrogate = 0xd800;
    static constexpr juce::int64 lastSurrogate = 0xdfff;
    static constexpr int maxHexDigits = 8;      // as many as the parser reads
    static constexpr int maxDecimalDigits = 12; // as many as the parser reads
    // Bytes the parser may copy while it builds attribute values: a fixed floor (well under a
    // second of copying) and a multiple of the text's length.
    static constexpr juce::int64 copyBudgetFloor = juce::int64 (1) << 28;
    static constexpr juce::int64 copyBudgetPerByte = 64;
    static constexpr size_t maxDistinctNames = 1 << 14;
    static constexpr int maxAttributesPerElement = 256;

    static bool isSpace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    /** The ASCII part of the parser's name characters; a name with any other character is refused. */
    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        return (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c)) || c == '_' || c == '-' || c == ':'
               || c == '.';
    }

    static bool isUsableCodePoint (juce::int64 code) noexcept
    {
        return code > 0 && code <= maxCodePoint && (code < firstSurrogate || code > lastSurrogate);
    }

    bool startsWith (const char* prefix) const noexcept
    {
        const auto length = (int) std::strlen (prefix);
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (prefix), length) == 0;
    }

    /** Moves past the first terminator found from offset characters on, as the parser does. */
    bool skipPast (int offset, const char* terminator)
    {
        const auto from = p + offset;
        const int index = from.indexOf (juce::CharPointer_ASCII (terminator));
        if (index < 0)
            return false;

        p = from + (index + (int) std::strlen (terminator));
        return true;
    }

    void skipSpaces() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    /** White space, comments and processing instructions (the XML declaration) before the element. */
    bool skipProlog()
    {
        for (;;)
        {
            skipSpaces();
            if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast (2, "?>"))
                    return false;
            }
            else
                return true;
        }
    }

    /** A tag or attribute name, noted among the document's distinct names. */
    bool scanName()
    {
        if (! isNameChar (*p))
            return false;

        const auto* start = p.getAddress();
        while (isNameChar (*p))
            ++p;

        // Names hold ASCII characters only, one byte each.
        distinctNames.emplace (start, (size_t) (p.getAddress() - start));
        return distinctNames.size() <= maxDistinctNames;
    }

    /** From "<" to past ">" or "/>". */
    bool scanOpeningTag (bool& selfClosing)
    {
        if (*p != '<')
            return false;

        ++p;
        if (! scanName())
            return false;

        for (int numAttributes = 0;; ++numAttributes)
        {
            skipSpaces();
            if (*p == '>')
            {
                ++p;
                selfClosing = false;
                return true;
            }
            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                selfClosing = true;
                return true;
            }
            if (numAttributes == maxAttributesPerElement || ! scanAttribute())
                return false;
        }
    }

    bool scanAttribute()
    {
        if (! scanName())
            return false;

        skipSpaces();
        if (*p != '=')
            return false;

        ++p;
        skipSpaces();
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;

        const auto* valueStart = (++p).getAddress();
        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return false;
            if (c == quote)
            {
                ++p;
                return true;
            }
            if (c == '&')
            {
                // The value so far is at most this long: references only shorten the text.
                copyCost += p.getAddress() - valueStart;
                if (copyCost > copyBudget || ! scanReference())
                    return false;
            }
            else
                ++p;
        }
    }

    /** From "&" to past ";": one of the five named entities or a numeric character reference. */
    bool scanReference()
    {
        ++p;
        for (const auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWith (named))
            {
                p += (int) std::strlen (named);
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        juce::int64 code = 0;
        int digits = 0;
        for (; *p != ';'; ++p)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                  : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);
            if (digit < 0 || ++digits > (hex ? maxHexDigits : maxDecimalDigits))
                return false;
            code = code * (hex ? 16 : 10) + digit;
        }

        ++p;
        return digits > 0 && isUsableCodePoint (code);
    }

    /** The content of the document element, up to its end tag. */
    bool scanContent()
    {
        int depth = 1;
        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return false;

            if (c == '&')
            {
                if (! scanReference())
                    return false;
                continue;
            }
            if (c != '<')
            {
                ++p;
                continue;
            }

            if (p[1] == '/')
            {
                if (! skipPast (0, ">"))
                    return false;
                if (--depth == 0)
                    return true;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast (9, "]]>"))
                    return false;
            }
            else
            {
                bool selfClosing = false;
                if (! scanOpeningTag (selfClosing))
                    return false;
                if (! selfClosing && ++depth > maxNesting)
                    return false;
            }
        }
    }

    juce::String::CharPointerType p;
    const int maxNesting;
    const juce::int64 copyBudget;
    juce::int64 copyCost = 0;
    std::unordered_set<std::string_view> distinctNames;
};

bool GuardedXml::isSafeToParse (const juce::String& text, int maxNesting)
{
    return Scanner (text, maxNesting).scanDocument();
}

std::unique_ptr<juce::XmlElement> GuardedXml::parse (const juce::String& text, int maxNesting)
{
    if (! isSafeToParse (text, maxNesting))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> GuardedXml::parseBinary (const void* data, size_t sizeInBytes, int maxNesting)
{
    if (data == nullptr || sizeInBytes <= (size_t) binaryHeaderSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryMagic)
        return {};

    const auto declaredLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto* text = bytes + binaryHeaderSize;
    const auto available = std::min (declaredLength, sizeInBytes - (size_t) binaryHeaderSize);
    const auto length = (size_t) (std::find (text, text + available, '\0') - text);

    if (length == 0 || length > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    return parse (juce::String::fromUTF8 (text, (int) length), maxNesting);
}
} // namespace qfl
