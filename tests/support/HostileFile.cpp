/*
 * Builds files that a loader should refuse, and describes what lies at a path so that a test can
 * compare it before and after. makeHostileFile clears the path, then either wraps a valid document
 * in troublesome markup or creates a FIFO, link or folder there. describePath walks the result
 * without following links, and patchWavFormat overwrites two header fields of an existing WAV file
 * in place.
 */
#include "support/HostileFile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
constexpr int nestingDepth = 200000;
constexpr int oversizedBytes = 4 << 20;

/** validDocument with an entity reference as an extra attribute of its root element. */
juce::String withEntityReference (const juce::String& validDocument)
{
    // The first space, slash or closing bracket is taken as the end of the root's name, so the
    // document must begin with the root tag itself, without an XML declaration. For a root named A
    // with an attribute b, the new attribute lands between A and b.
    const auto tagEnd = validDocument.indexOfAnyOf (" />");
    return validDocument.substring (0, tagEnd) + " hostile=\"&e;\"" + validDocument.substring (tagEnd);
}

juce::String rootTagOf (const juce::String& validDocument)
{
    // Starts at 1 to skip the opening bracket. The DOCTYPE has to name the same element as the
    // root.
    return validDocument.substring (1, validDocument.indexOfAnyOf (" />"));
}

bool makeSymbolicLink (const juce::File& path, const char* target)
{
    // The target is stored as plain text and need not exist. The call fails when something already
    // has the link's name.
    return ::symlink (target, path.getFullPathName().toRawUTF8()) == 0;
}

bool makeFifo (const juce::File& path)
{
    return ::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
}

// std::hash promises equal values only within one run of a program, so compare these hashes within
// a run and don't store them.
juce::String hashOfContent (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    const auto* bytes = static_cast<const char*> (content.getData());
    return juce::String::toHexString ((juce::int64) std::hash<std::string_view> {}({ bytes, content.getSize() }));
}

juce::String typeOf (const struct stat& info)
{
    // A link is recognised only because the caller fills info with lstat; stat would report the
    // type of the link's target.
    if (S_ISLNK (info.st_mode))
        return "link";
    if (S_ISFIFO (info.st_mode))
        return "fifo";
    if (S_ISDIR (info.st_mode))
        return "folder";
    if (S_ISREG (info.st_mode))
        return "file";
    return "other";
}
} // namespace

std::vector<HostileFileKind> allHostileFileKinds()
{
    return {
        HostileFileKind::internalDoctype,     HostileFileKind::deeplyNested,    HostileFileKind::externalDtdToDevice,
        HostileFileKind::externalDtdFromFifo, HostileFileKind::oversized,       HostileFileKind::fifo,
        HostileFileKind::symlinkToDevice,     HostileFileKind::symlinkToFolder, HostileFileKind::folder
    };
}

const char* nameOf (HostileFileKind kind)
{
    switch (kind)
    {
        case HostileFileKind::internalDoctype:
            return "InternalDoctype";
        case HostileFileKind::deeplyNested:
            return "DeeplyNested";
        case HostileFileKind::externalDtdToDevice:
            return "ExternalDtdToDevice";
        case HostileFileKind::externalDtdFromFifo:
            return "ExternalDtdFromFifo";
        case HostileFileKind::oversized:
            return "Oversized";
        case HostileFileKind::fifo:
            return "Fifo";
        case HostileFileKind::symlinkToDevice:
            return "SymlinkToDevice";
        case HostileFileKind::symlinkToFolder:
            return "SymlinkToFolder";
        case HostileFileKind::folder:
            return "Folder";
    }
    return "";
}

bool makeHostileFile (const juce::File& path, HostileFileKind kind, const juce::String& validDocument)
{
    // mkfifo and symlink fail on a name that is taken, so whatever an earlier call left here has
    // to go first.
    path.deleteRecursively();
    const auto root = rootTagOf (validDocument);

    switch (kind)
    {
        case HostileFileKind::internalDoctype:
            return path.replaceWithText ("<!DOCTYPE " + root + " [<!ENTITY e \"1\">]>"
                                         + withEntityReference (validDocument));
        case HostileFileKind::deeplyNested:
            // Cutting off the root's self-closing end and adding a plain bracket leaves the root
            // open. The 200000 elements after it nest inside one another and are never closed.
            return path.replaceWithText (validDocument.upToLastOccurrenceOf ("/>", false, false) + ">"
                                         + juce::String::repeatedString ("<a>", nestingDepth));
        case HostileFileKind::externalDtdToDevice:
            return path.replaceWithText ("<!DOCTYPE " + root + " SYSTEM \"/dev/zero\">"
                                         + withEntityReference (validDocument));
        case HostileFileKind::externalDtdFromFifo:
        {
            // For settings.xml the FIFO is settings.xml.dtd. The DOCTYPE gives only that file
            // name, which resolves relative to the document's own folder.
            const auto dtd = path.getSiblingFile (path.getFileName() + ".dtd");
            dtd.deleteFile();
            return makeFifo (dtd)
                   && path.replaceWithText ("<!DOCTYPE " + root + " SYSTEM \"" + dtd.getFileName() + "\">"
                                            + withEntityReference (validDocument));
        }
        case HostileFileKind::oversized:
            // 4 << 20 is 4194304 bytes of padding. It sits in a comment after the root, so the
            // document stays well formed and only its size is unusual.
            return path.replaceWithText (validDocument + "<!--" + juce::String::repeatedString ("x", oversizedBytes)
                                         + "-->");
        case HostileFileKind::fifo:
            return makeFifo (path);
        case HostileFileKind::symlinkToDevice:
            return makeSymbolicLink (path, "/dev/zero");
        case HostileFileKind::symlinkToFolder:
        {
            // Only the path itself was cleared above, so this folder may remain from an earlier
            // call; creating it again and rewriting its file still succeed.
            const auto target = path.getSiblingFile (path.getFileName() + ".target");
            return target.createDirectory() && target.getChildFile ("keep").replaceWithText (validDocument)
                   && makeSymbolicLink (path, target.getFullPathName().toRawUTF8());
        }
        case HostileFileKind::folder:
            return path.createDirectory() && path.getChildFile ("keep").replaceWithText (validDocument);
    }
    return false;
}

bool patchWavFormat (const juce::File& wav, int numChannels, juce::uint32 sampleRate)
{
    juce::MemoryBlock bytes;
    if (! wav.loadFileAsData (bytes))
        return false;
    auto* begin = static_cast<char*> (bytes.getData());
    auto* end = begin + bytes.getSize();
    const char tag[] = "fmt ";
    // tag + 4 leaves out the terminating zero of the literal. The first match anywhere in the
    // bytes is taken, without walking the chunks.
    auto* format = std::search (begin, end, tag, tag + 4);
    // Without a match, search returns end and the difference is 0. With one, 16 bytes cover the
    // tag (4), chunk size (4), format code (2), channels (2) and rate (4), so both writes below
    // stay inside the buffer.
    if (end - format < 16)
        return false;
    // WAV fields are little-endian. The count keeps only its low 16 bits, so 65537 would be
    // written as 1.
    const auto channels = juce::ByteOrder::swapIfBigEndian ((juce::uint16) numChannels);
    const auto rate = juce::ByteOrder::swapIfBigEndian (sampleRate);
    std::memcpy (format + 10, &channels, sizeof (channels));
    std::memcpy (format + 12, &rate, sizeof (rate));
    return wav.replaceWithData (bytes.getData(), bytes.getSize());
}

juce::String describePath (const juce::File& path)
{
    struct stat info;
    // Each failure of lstat reads as missing, not just an absent path.
    if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return "missing";

    // Only a regular file's bytes are read: opening a FIFO without a writer would block, and a
    // device such as /dev/zero has no end. A link adds its target's path and is not entered, so a
    // link back to a parent folder cannot make the recursion endless.
    auto description = typeOf (info);
    if (S_ISLNK (info.st_mode))
        description << " to " << path.getLinkedTarget().getFullPathName();
    else if (S_ISREG (info.st_mode))
        description << " of " << path.getSize() << " bytes, " << hashOfContent (path);
    else if (S_ISDIR (info.st_mode))
        for (const auto& child : path.findChildFiles (juce::File::findFilesAndDirectories, false))
            description << " " << child.getFileName() << ":" << describePath (child);
    return description;
}
} // namespace testsupport
