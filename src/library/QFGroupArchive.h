#pragma once

#include "core/qfl/File.h"
#include "core/qfl/ZipReader.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/** The group archive ".pmgroup": a zip of stored entries, first "_samples/s0", "_samples/s1", ...
    with the bytes of each sample the group uses (each distinct sample once, in order of first
    use), then "group.qfx", the group document whose sample references are positions in its last
    child "Samples" (one "S" per archived sample, its text the sample's file name).

    Archives come from other machines, so reading trusts nothing in them: the document is parsed
    through the guarded reader, and samples are written only into the import folder, under names
    reduced to one safe file name. */
class QFGroupArchive
{
public:
    static constexpr const char* documentEntryName = "group.qfx";
    static constexpr const char* sampleEntryPrefix = "_samples/s";
    static constexpr const char* samplesTag = "Samples";
    /** One entry of samplesTag. */
    static constexpr const char* sampleTag = "S";
    /** "group.qfx" larger than this is refused unread. */
    static constexpr juce::int64 maxDocumentBytes = 64 * 1024 * 1024;

    /** A stored sample reference resolved to the file it names. */
    using SampleResolver = std::function<qfl::File (const juce::String& reference)>;

    //==============================================================================================
    // Writing

    /** Rewrites a group document for the archive: every sample reference of the root's children
        becomes the position of its sample in the returned list, and a reference whose file (or
        sample archive) does not exist is removed. Appends the "Samples" list. */
    static std::vector<qfl::File> prepareForExport (juce::XmlElement& group, const SampleResolver& resolve);

    /** Writes the archive: the samples (read through the sample stream opener, so that samples
        inside a pack's sample archive are read from there), then the document, which goes through
        workFile. False when anything fails. */
    static bool write (const juce::XmlElement& group, const std::vector<qfl::File>& samples, const juce::File& workFile,
                       juce::OutputStream& out);

    //==============================================================================================
    // Reading

    enum class OpenResult
    {
        opened,
        /** Not a zip archive, no "group.qfx" in it, or entries too large for the disk. */
        unreadable,
        /** "group.qfx" is too large, not XML, or not a group document. */
        notAGroup,
    };

    /** An archive opened for import. */
    struct Opened
    {
        OpenResult result = OpenResult::unreadable;
        std::unique_ptr<qfl::ZipReader> reader;
        std::unique_ptr<juce::XmlElement> group;
    };

    /** Opens an archive whose entries are to be unpacked onto a volume with freeBytes left; one
        whose entries declare more, or no size, is unreadable. */
    static Opened open (const juce::File& archive, juce::int64 freeBytes);

    /** Extracts the archived samples into importFolder (each under its listed name reduced to a
        safe file name, or the next free name beside an existing file) and points the group's
        sample references at them, relative to libraryFolder. A reference to a sample that could not
        be extracted becomes empty. Removes "Samples". afterEachSample runs after each listed sample
        and returns false to stop; false then, with everything extracted so far deleted again.
        Fills extracted with the files written. */
    static bool extractSamples (qfl::ZipReader& reader, juce::XmlElement& group, const juce::File& importFolder,
                                const juce::File& libraryFolder, const std::function<bool()>& afterEachSample,
                                juce::Array<juce::File>& extracted);

    /** The file name a listed sample is extracted under: the text after its last "/" or "\", and
        "s" + position where that is empty, "." or "..", or holds a character no file name may. */
    static juce::String safeSampleName (const juce::String& listedName, int position);

    /** The position a rewritten reference names: its leading decimal digits; -1 without digits or
        for a number too large to be a position. */
    static int positionOf (const juce::String& reference);

    /** The text after the last "/" or "\" of a path (the whole path without either). */
    static juce::String fileNameOf (const juce::String& fullPath);
};
