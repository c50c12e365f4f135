#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reading and writing the library's XML documents (index, presets, and the pack, group and
    pattern documents).

    Every document is read through the guarded parser, since any of them may come from outside.
    Writing never leaves a half-written file in place of a good one: the text goes to a temporary
    sibling (whose extension no folder scan matches) that is then renamed over the file. */
class QFLibraryDocument
{
public:
    /** Larger files are refused unread: far beyond any document the instrument writes. */
    static constexpr juce::int64 maxDocumentBytes = 256 * 1024 * 1024;
    /** The document element's start tag must end within this many bytes of the file's start. */
    static constexpr size_t maxRootElementBytes = 1 << 20;
    /** Extension of the temporary sibling a document is written to before it replaces the file. */
    static constexpr const char* temporaryExtension = ".part";

    /** True for a file whose reading ends: a regular file, or a link to one. A device or a named
        pipe in a preset's place would never end a read, or never begin one. */
    static bool isRegularFile (const juce::File& file);

    /** The whole document, or null when the file is missing, not a regular file, unreadable, too
        large, refused by the guard or does not parse. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    /** The document element with its attributes but without its content; only the start of the
        file is read. Null as for read, and for a prolog holding anything but the XML declaration,
        processing instructions, comments and white space. */
    static std::unique_ptr<juce::XmlElement> readRootElement (const juce::File& file);

    /** Read and with the root tag equal to typeId exactly, else null. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file, const juce::String& typeId);
    static std::unique_ptr<juce::XmlElement> readRootElement (const juce::File& file, const juce::String& typeId);

    /** Writes the document in the framework's default text form (declaration naming UTF-8,
        attributes wrapped at 60 columns, "\r\n" line ends), creating missing parent folders. False
        when anything fails; the file then holds what it held before. */
    static bool write (const juce::XmlElement& document, const juce::File& file);

private:
    static std::unique_ptr<juce::XmlElement> ofType (std::unique_ptr<juce::XmlElement> element,
                                                     const juce::String& typeId);
    /** The end of the document element's start tag in the bytes (one past its '>'), 0 when more
        bytes are needed, and npos when the bytes cannot start a document the library reads. */
    static size_t findEndOfRootStartTag (const std::string& bytes);
};
