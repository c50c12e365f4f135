#pragma once

#include "core/qfl/ZipReader.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <set>

/** The pack file ".pmpack": a zip of stored entries holding the pack's images (under their file
    names), its presets ("_presets/p0.pmset", ...), its samples ("_samples/s0", ...) and last the
    pack document "pack.qfx", whose "Presets", "Groups" and "Sounds" children (named in
    QFStoredNames) tie them together; sample references inside the presets and groups are positions
    in "Sounds".

    Packs come from other machines, so opening one trusts nothing in it: every entry name must be a
    relative path that stays inside any folder, no two entries may share a name (lookups ignore
    letter case, so neither may two names that differ only in case), what the entries declare must
    fit on the disk, and documents are parsed through the guarded reader. */
class QFPackArchive
{
public:
    static constexpr const char* documentEntryName = "pack.qfx";
    static constexpr const char* presetEntryPrefix = "_presets/p";
    static constexpr const char* presetEntrySuffix = ".pmset";
    static constexpr const char* sampleEntryPrefix = "_samples/s";
    static constexpr const char* flacExtension = ".flac";
    /** Pack and preset documents larger than this are refused unread. */
    static constexpr juce::int64 maxDocumentBytes = 64 * 1024 * 1024;

    enum class OpenResult
    {
        opened,
        /** Not a zip archive, no "pack.qfx", or entries that cannot be trusted. */
        unreadable,
        /** "pack.qfx" too large, not XML, or not a pack document. */
        notAPack,
    };

    struct Opened
    {
        OpenResult result = OpenResult::unreadable;
        std::unique_ptr<qfl::ZipReader> reader;
        std::unique_ptr<juce::XmlElement> pack;
    };

    /** Opens a pack file whose entries are to be unpacked onto a volume with freeBytes left. */
    static Opened open (const juce::File& packFile, juce::int64 freeBytes);

    /** True when every entry declares its size and all of them together fit in freeBytes. */
    static bool declaredSizesFit (qfl::ZipReader& reader, juce::int64 freeBytes);
    /** The free bytes of the volume that holds the folder, or would hold it once created. */
    static juce::int64 freeBytesFor (juce::File folder);

    /** An entry's whole text, or null when the entry is missing, a folder, damaged or larger than
        maxDocumentBytes. */
    static std::unique_ptr<juce::XmlElement> readDocument (qfl::ZipReader& reader, const juce::String& entryName);

    static juce::String presetEntryName (int position);
    static juce::String sampleEntryName (int position);

    /** A zip entry name that lands inside any folder: "/"-separated parts, each a safe file name. */
    static bool isSafeEntryName (const juce::String& name);

    /** The bit depth a sample is written to FLAC with: of 16 and 24 the nearer, 16 on a tie. */
    static int flacBitDepthFor (int bitsPerSample) noexcept;

    /** The name a sample is listed under: the part of its path after the last "/" or "\", with the
        FLAC extension when the export converts. */
    static juce::String listedSampleName (const juce::String& samplePath, bool flac);

    /** The name with "(n)" before its extension (n = 1, 2, ...) when the name, ignoring letter
        case, is in used or names something in folder; adds the result to used (in lower case). */
    static juce::String makeUniqueName (const juce::String& name, std::set<juce::String>& used,
                                        const juce::File& folder);
    /** The same for a name that only has to differ from those in used. */
    static juce::String makeUniqueName (const juce::String& name, std::set<juce::String>& used);

private:
    static bool entriesAreTrustworthy (qfl::ZipReader& reader, juce::int64 freeBytes);
    static juce::String makeUniqueName (const juce::String& name, std::set<juce::String>& used,
                                        const std::function<bool (const juce::String&)>& isTaken);
};
