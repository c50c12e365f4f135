/*
 * Turns a group document and its samples into one zip archive and back. For export,
 * prepareForExport replaces sample references by positions and returns the samples in that order,
 * and write must get the same list, since a position is all that links a reference to its entry.
 * For import, open checks the sizes and parses the document, and extractSamples then uses the
 * reader and the group it returned. The functions keep no state between calls; everything passes
 * through their arguments and results.
 */
#include "library/QFGroupArchive.h"

#include "core/QFDocumentTypes.h"
#include "core/QFStoredNames.h"
#include "core/qfl/GuardedXml.h"
#include "core/qfl/SafePath.h"
#include "core/qfl/ZipWriter.h"
#include "engine/QFSoundResource.h"
#include "library/QFLibraryDocument.h"
#include "library/QFPackArchive.h"

#include <algorithm>

namespace
{
/** Positions beyond this are no positions of a real archive; longer digit runs would overflow. */
constexpr int maxPositionDigits = 9;
} // namespace

juce::String QFGroupArchive::fileNameOf (const juce::String& fullPath)
{
    // Archive entries sit behind a backslash, folders behind either separator.
    const auto afterSlash = fullPath.fromLastOccurrenceOf ("/", false, false);
    // Both cuts leave a text without the separator as it is: "a/b\c.wav" becomes "b\c.wav", then
    // "c.wav".
    return afterSlash.fromLastOccurrenceOf ("\\", false, false);
}

//==================================================================================================
std::vector<qfl::File> QFGroupArchive::prepareForExport (juce::XmlElement& group, const SampleResolver& resolve)
{
    std::vector<qfl::File> samples;
    for (auto* child : group.getChildIterator())
    {
        // Collected first: removing an attribute moves the ones after it.
        juce::StringArray references;
        // The names are gathered before any is handled, because the loop below may remove
        // attributes and so shift the indexes.
        for (int index = 0; index < child->getNumAttributes(); ++index)
            if (QFStoredNames::isSampleReference (child->getAttributeName (index)))
                references.add (child->getAttributeName (index));

        for (const auto& name : references)
        {
            const auto sample = resolve (child->getStringAttribute (name));
            if (! getContainerLocation (sample).getFile().existsAsFile())
            {
                child->removeAttribute (name);
                continue;
            }

            const auto found = std::find_if (samples.begin(), samples.end(),
                                             [&sample] (const qfl::File& listed)
                                             { return listed.getFullPathName() == sample.getFullPathName(); });
            // Computed before push_back, which may invalidate the iterator. For a new sample it
            // equals the old size, which is its index after the push: references to a, b, a become
            // 0, 1, 0.
            const auto position = (int) std::distance (samples.begin(), found);
            if (found == samples.end())
                samples.push_back (sample);
            child->setAttribute (name, position);
        }
    }

    // Added after the loop, so the list is not itself searched for references. It is appended even
    // when there are no samples.
    auto* list = group.createNewChildElement (samplesTag);
    for (const auto& sample : samples)
        list->createNewChildElement (sampleTag)->addTextElement (fileNameOf (sample.getFullPathName()));
    return samples;
}

bool QFGroupArchive::write (const juce::XmlElement& group, const std::vector<qfl::File>& samples,
                            const juce::File& workFile, juce::OutputStream& out)
{
    qfl::ZipWriter writer;
    for (size_t position = 0; position < samples.size(); ++position)
    {
        const auto& sample = samples[position];
        const auto time = getContainerLocation (sample).getFile().getLastModificationTime().toMilliseconds();
        // The opener captures its own copy of the sample, so it does not depend on the loop's
        // reference. The entry name carries the list index, the same number the rewritten
        // references hold.
        writer.addEntry ([sample] { return openSoundStream (sample); }, qfl::ZipWriter::storeLevel,
                         sampleEntryPrefix + juce::String ((int) position), time);
    }

    // The document is written out in full before it is added as a file; workFile stays the
    // caller's to delete.
    if (! QFLibraryDocument::write (group, workFile))
        return false;
    writer.addFile (workFile, qfl::ZipWriter::storeLevel, documentEntryName);
    return writer.writeToStream (out, nullptr, { 0.0, 1.0 });
}

//==================================================================================================
QFGroupArchive::Opened QFGroupArchive::open (const juce::File& archive, juce::int64 freeBytes)
{
    // The result starts as unreadable, so each early return before the document entry is opened
    // reports that.
    Opened opened;
    if (! archive.existsAsFile())
        return opened;
    auto stream = std::make_unique<juce::FileInputStream> (archive);
    if (! stream->openedOk())
        return opened;

    opened.reader = std::make_unique<qfl::ZipReader> (stream.release(), true);
    // Checked before any entry is unpacked, including the document.
    if (! QFPackArchive::declaredSizesFit (*opened.reader, freeBytes))
        return opened;
    const int index = opened.reader->getIndexOfFileName (documentEntryName);
    std::unique_ptr<juce::InputStream> entry (index < 0 ? nullptr : opened.reader->createStreamForEntry (index));
    if (entry == nullptr)
        return opened;

    // From here on the zip and its document entry could be opened, so a failure now concerns the
    // document.
    opened.result = OpenResult::notAGroup;
    const auto length = entry->getTotalLength();
    if (length > maxDocumentBytes)
        return opened;

    // Read to the end whatever the entry claims, but never beyond the limit.
    juce::MemoryOutputStream text;
    // One byte more than the limit is requested: a text of exactly maxDocumentBytes passes, while
    // a longer one yields a count above the limit and is refused.
    if (text.writeFromInputStream (*entry, maxDocumentBytes + 1) > maxDocumentBytes)
        return opened;

    auto document = qfl::GuardedXml::parse (text.toUTF8());
    if (document == nullptr || document->getTagName() != QFDocumentTypes::groupTypeId)
        return opened;

    opened.result = OpenResult::opened;
    opened.group = std::move (document);
    return opened;
}

juce::String QFGroupArchive::safeSampleName (const juce::String& listedName, int position)
{
    // At position 3, "../../kick.wav" becomes "kick.wav", while "kicks/.." leaves ".." and becomes
    // "s3".
    const auto name = fileNameOf (listedName);
    return qfl::SafePath::isSafeName (name) ? name : "s" + juce::String (position);
}

int QFGroupArchive::positionOf (const juce::String& reference)
{
    // "12abc" gives 12, "-1" gives -1 because it has no leading digit, and any run of ten digits
    // gives -1, even one with leading zeros. Nine digits reach 999999999 at most, which fits an
    // int.
    const auto digits = reference.initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty() || digits.length() > maxPositionDigits)
        return -1;
    return digits.getIntValue();
}

bool QFGroupArchive::extractSamples (qfl::ZipReader& reader, juce::XmlElement& group, const juce::File& importFolder,
                                     const juce::File& libraryFolder, const std::function<bool()>& afterEachSample,
                                     juce::Array<juce::File>& extracted)
{
    // Only files this import wrote are referenced: a listed name never points anywhere else.
    std::vector<juce::File> written;
    if (const auto* list = group.getChildByName (samplesTag))
    {
        // Counts the children of the list, not the successful extractions, so that it matches the
        // numbers in the references.
        int position = 0;
        for (const auto* listed : list->getChildIterator())
        {
            juce::File target;
            const int index = reader.getIndexOfFileName (sampleEntryPrefix + juce::String (position));
            if (index >= 0)
            {
                const auto named =
                    qfl::SafePath::join (importFolder, safeSampleName (listed->getAllSubText(), position));
                // Samples from different folders may share a file name; the second then gets a
                // free name beside the first instead of overwriting it.
                const auto file = named == juce::File() ? named : named.getNonexistentSibling (true);
                if (file != juce::File() && reader.uncompressEntryToFile (index, file))
                {
                    target = file;
                    extracted.add (file);
                }
            }
            // A sample that failed still takes its place as an empty file. If the second of three
            // fails, the third stays at index 2 and its references still find it.
            written.push_back (target);
            ++position;

            if (afterEachSample && ! afterEachSample())
            {
                // Asked after the last sample too, so a stop at that point also undoes everything.
                // The group's references have not been touched yet.
                for (const auto& file : extracted)
                    file.deleteFile();
                extracted.clear();
                return false;
            }
        }
    }

    for (auto* sound : group.getChildWithTagNameIterator (QFStoredNames::soundTag))
    {
        // Setting an existing attribute neither adds nor moves one, so this loop can change values
        // while it counts through them.
        for (int attribute = 0; attribute < sound->getNumAttributes(); ++attribute)
        {
            if (! QFStoredNames::isSampleReference (sound->getAttributeName (attribute)))
                continue;
            const int position = positionOf (sound->getAttributeValue (attribute));
            // Catches the -1 of positionOf, a position past the end of the list and the empty
            // place of a failed sample.
            const bool named =
                juce::isPositiveAndBelow (position, (int) written.size()) && written[(size_t) position].existsAsFile();
            sound->setAttribute (sound->getAttributeName (attribute),
                                 named ? written[(size_t) position].getRelativePathFrom (libraryFolder)
                                       : juce::String());
        }
    }

    // The list goes last, once its positions have been turned into paths; the saved group document
    // has no use for it.
    if (auto* list = group.getChildByName (samplesTag))
        group.removeChildElement (list, true);
    return true;
}
