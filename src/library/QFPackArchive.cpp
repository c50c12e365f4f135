/*
 * Opens pack files and supplies the naming rules for their entries and samples. open works in
 * steps: it checks every entry name and declared size, then reads the pack document, and raises
 * the result from unreadable to notAPack to opened as each step passes. The name helpers are
 * stateless apart from the set of used names, which the caller passes in and keeps from one call
 * to the next.
 */
#include "library/QFPackArchive.h"

#include "core/QFDocumentTypes.h"
#include "core/qfl/GuardedXml.h"
#include "core/qfl/SafePath.h"
#include "library/QFPresetKey.h"

namespace
{
constexpr int lowFlacDepth = 16;
constexpr int highFlacDepth = 24;
} // namespace

QFPackArchive::Opened QFPackArchive::open (const juce::File& packFile, juce::int64 freeBytes)
{
    Opened opened;
    if (! packFile.existsAsFile())
        return opened;
    auto stream = std::make_unique<juce::FileInputStream> (packFile);
    if (! stream->openedOk())
        return opened;

    // The reader stays in the returned value even when a later check fails, so callers must go by
    // result and not by this pointer.
    opened.reader = std::make_unique<qfl::ZipReader> (stream.release(), true);
    // Names and sizes are checked before any entry's content is read.
    if (! entriesAreTrustworthy (*opened.reader, freeBytes)
        || opened.reader->getIndexOfFileName (documentEntryName) < 0)
        return opened;

    // From here on the archive itself has passed, and a failure concerns only its document.
    opened.result = OpenResult::notAPack;
    auto document = readDocument (*opened.reader, documentEntryName);
    if (document == nullptr || document->getTagName() != QFDocumentTypes::packTypeId)
        return opened;

    opened.result = OpenResult::opened;
    opened.pack = std::move (document);
    return opened;
}

bool QFPackArchive::entriesAreTrustworthy (qfl::ZipReader& reader, juce::int64 freeBytes)
{
    const auto count = reader.getNumEntries();
    // An archive without entries is refused here, since the checks below would pass it.
    if (count == 0)
        return false;

    // Lookups ignore letter case: of two such names a reader would only ever find the first.
    std::set<juce::String> lowerCaseNames;
    for (int index = 0; index < count; ++index)
    {
        const auto name = reader.getEntryName (index);
        // insert reports false for a name already present, so "Kick.wav" followed by "kick.WAV" is
        // refused.
        if (! isSafeEntryName (name) || ! lowerCaseNames.insert (name.toLowerCase()).second)
            return false;
    }
    return declaredSizesFit (reader, freeBytes);
}

bool QFPackArchive::declaredSizesFit (qfl::ZipReader& reader, juce::int64 freeBytes)
{
    juce::int64 declaredBytes = 0;
    for (int index = 0; index < reader.getNumEntries(); ++index)
    {
        const auto size = reader.getEntrySize (index);
        // Subtracting from freeBytes avoids the overflow that adding up huge declared sizes could
        // cause. With 100 bytes free and entries of 60 and 50, the second fails because 50 is more
        // than the 40 left.
        if (size < 0 || size > freeBytes - declaredBytes)
            return false;
        declaredBytes += size;
    }
    return true;
}

juce::int64 QFPackArchive::freeBytesFor (juce::File folder)
{
    // Climbs to the nearest folder that exists; a root is its own parent, which ends the loop. If
    // only "/data" exists, "/data/packs/new" is measured at "/data".
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    return folder.getBytesFreeOnVolume();
}

std::unique_ptr<juce::XmlElement> QFPackArchive::readDocument (qfl::ZipReader& reader, const juce::String& entryName)
{
    const auto index = reader.getIndexOfFileName (entryName);
    std::unique_ptr<qfl::ZipInputStream> entry (index < 0 ? nullptr : reader.createStreamForEntry (index));
    // The declared length is checked first, so an oversized document is refused before memory is
    // spent on it.
    if (entry == nullptr || entry->getTotalLength() > maxDocumentBytes)
        return nullptr;

    juce::MemoryOutputStream text;
    text.writeFromInputStream (*entry, maxDocumentBytes);
    // A stream that ends early need not report a failure, so the position is compared with the
    // declared length too. Without this a truncated document would reach the parser.
    if (entry->hasFailed() || entry->getPosition() != entry->getTotalLength())
        return nullptr;
    return qfl::GuardedXml::parse (text.toUTF8());
}

juce::String QFPackArchive::presetEntryName (int position)
{
    return presetEntryPrefix + juce::String (position) + presetEntrySuffix;
}

juce::String QFPackArchive::sampleEntryName (int position)
{
    return sampleEntryPrefix + juce::String (position);
}

bool QFPackArchive::isSafeEntryName (const juce::String& name)
{
    // A folder entry ends with "/"; its parts must be as safe as a file's.
    const auto path = name.endsWithChar ('/') ? name.dropLastCharacters (1) : name;
    // A lone "/" is empty after the cut above and is refused here.
    if (path.isEmpty() || juce::File::isAbsolutePath (path))
        return false;
    for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
        if (! qfl::SafePath::isSafeName (part))
            return false;
    return true;
}

int QFPackArchive::flacBitDepthFor (int bitsPerSample) noexcept
{
    // 20 bits is 4 away from both and gives 16; 21 gives 24, as do 24 and 32; 8 gives 16.
    return std::abs (bitsPerSample - highFlacDepth) < std::abs (bitsPerSample - lowFlacDepth) ? highFlacDepth
                                                                                              : lowFlacDepth;
}

juce::String QFPackArchive::listedSampleName (const juce::String& samplePath, bool flac)
{
    // Both separators are cut because a path may come from either kind of platform. A path without
    // one is kept whole.
    const auto name = samplePath.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    if (! flac)
        return name;
    const auto dot = name.lastIndexOfChar ('.');
    // Only the last extension is replaced: "kick.v2.wav" becomes "kick.v2.flac". A dot in first
    // place starts no extension, so ".pad" becomes ".pad.flac".
    return (dot > 0 ? name.substring (0, dot) : name) + flacExtension;
}

juce::String QFPackArchive::makeUniqueName (const juce::String& name, std::set<juce::String>& used,
                                            const juce::File& folder)
{
    return makeUniqueName (name, used,
                           [&used, &folder] (const juce::String& candidate) {
                               // used holds lower-case names, so the candidate is lowered for the
                               // lookup. exists also counts folders as taken.
                               return used.count (candidate.toLowerCase()) > 0
                                      || folder.getChildFile (candidate).exists();
                           });
}

juce::String QFPackArchive::makeUniqueName (const juce::String& name, std::set<juce::String>& used)
{
    return makeUniqueName (name, used,
                           [&used] (const juce::String& candidate)
                           { return used.count (candidate.toLowerCase()) > 0; });
}

juce::String QFPackArchive::makeUniqueName (const juce::String& name, std::set<juce::String>& used,
                                            const std::function<bool (const juce::String&)>& isTaken)
{
    auto unique = name;
    if (isTaken (unique))
    {
        const auto dot = name.lastIndexOfChar ('.');
        const auto stem = dot > 0 ? name.substring (0, dot) : name;
        const auto extension = dot > 0 ? name.substring (dot) : juce::String();
        // Each try is built from the original name, so suffixes do not pile up: with "kick.wav"
        // and "kick(1).wav" taken, "Kick.wav" becomes "Kick(2).wav".
        for (int n = 1; isTaken (unique); ++n)
            unique = stem + "(" + juce::String (n) + ")" + extension;
    }
    // Recording the result keeps the next call with the same set from handing it out again.
    used.insert (unique.toLowerCase());
    return unique;
}
