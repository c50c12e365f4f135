#include "library/QFLibraryDocument.h"

#include "core/qfl/GuardedXml.h"

#include <filesystem>

namespace
{
constexpr size_t needMoreBytes = 0;
constexpr size_t refused = std::string::npos;
constexpr int readChunkBytes = 4096;

bool isXmlSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** Past the UTF-8 byte-order mark, when the bytes start with one. */
size_t startOfText (const std::string& bytes)
{
    static const std::string byteOrderMark ("\xEF\xBB\xBF");
    return bytes.compare (0, byteOrderMark.size(), byteOrderMark) == 0 ? byteOrderMark.size() : 0;
}

/** The end of a start tag beginning at '<' (one past its '>'), outside quoted attribute values. */
size_t findEndOfStartTag (const std::string& bytes, size_t tagStart)
{
    char quote = 0;
    for (size_t i = tagStart + 1; i < bytes.size(); ++i)
    {
        const char c = bytes[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            return i + 1;
        }
        else if (c == '<')
        {
            return refused;
        }
    }
    return needMoreBytes;
}

/** The start tag as an element without content, through the guarded parser. */
std::unique_ptr<juce::XmlElement> parseStartTag (const std::string& bytes)
{
    if (! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return {};

    auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    if (! text.endsWith ("/>"))
        text = text.dropLastCharacters (1) + "/>";
    return qfl::GuardedXml::parse (text);
}
} // namespace

bool QFLibraryDocument::isRegularFile (const juce::File& file)
{
    std::error_code error;
    return file != juce::File()
           && std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error);
}

std::unique_ptr<juce::XmlElement> QFLibraryDocument::read (const juce::File& file)
{
    if (! isRegularFile (file) || file.getSize() > maxDocumentBytes)
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    // The size may change between the look and the read: never more than the limit is read.
    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, maxDocumentBytes + 1) > (size_t) maxDocumentBytes)
        return {};
    return qfl::GuardedXml::parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

std::unique_ptr<juce::XmlElement> QFLibraryDocument::readRootElement (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    std::string bytes;
    char buffer[readChunkBytes];
    while (bytes.size() < maxRootElementBytes)
    {
        const auto numRead = in.read (buffer, readChunkBytes);
        if (numRead <= 0)
            return {};

        bytes.append (buffer, (size_t) numRead);
        const auto end = findEndOfRootStartTag (bytes);
        if (end == refused)
            return {};
        if (end != needMoreBytes)
        {
            const auto start = startOfText (bytes);
            return parseStartTag (bytes.substr (start, end - start));
        }
    }
    return {};
}

std::unique_ptr<juce::XmlElement> QFLibraryDocument::read (const juce::File& file, const juce::String& typeId)
{
    return ofType (read (file), typeId);
}

std::unique_ptr<juce::XmlElement> QFLibraryDocument::readRootElement (const juce::File& file,
                                                                      const juce::String& typeId)
{
    return ofType (readRootElement (file), typeId);
}

std::unique_ptr<juce::XmlElement> QFLibraryDocument::ofType (std::unique_ptr<juce::XmlElement> element,
                                                             const juce::String& typeId)
{
    // Exact text: the framework's tag test ignores letter case.
    if (element == nullptr || element->getTagName() != typeId)
        return {};
    return element;
}

size_t QFLibraryDocument::findEndOfRootStartTag (const std::string& bytes)
{
    size_t i = startOfText (bytes);

    for (;;)
    {
        while (i < bytes.size() && isXmlSpace (bytes[i]))
            ++i;
        if (i + 4 > bytes.size())
            return needMoreBytes;
        if (bytes[i] != '<')
            return refused;

        if (bytes[i + 1] == '?' || bytes.compare (i, 4, "<!--") == 0)
        {
            const bool declaration = bytes[i + 1] == '?';
            const auto end = bytes.find (declaration ? "?>" : "-->", i + 2);
            if (end == std::string::npos)
                return needMoreBytes;
            i = end + (declaration ? 2 : 3);
            continue;
        }

        // A DOCTYPE, CDATA or any other markup before the document element is never ours.
        if (bytes[i + 1] == '!')
            return refused;
        return findEndOfStartTag (bytes, i);
    }
}

bool QFLibraryDocument::write (const juce::XmlElement& document, const juce::File& file)
{
    if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::MemoryOutputStream text;
    document.writeTo (text, {});

    // A random name, so that two instances writing the same file never share a temporary one (a
    // generator of its own: the shared one is not safe to use from several threads).
    const auto temporary = file.getSiblingFile (
        file.getFileName() + "-" + juce::String::toHexString (juce::Random().nextInt64()) + temporaryExtension);

    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            written = out.write (text.getData(), text.getDataSize());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    // A short write (a full disk, a size limit) is not reported by the stream: the size on disk is
    // the proof that every byte arrived.
    written = written && temporary.getSize() == (juce::int64) text.getDataSize();
    if (written && temporary.replaceFileIn (file))
        return true;

    temporary.deleteFile();
    return false;
}
