#pragma once

#include "library/QFLibraryManager.h"

#include <memory>
#include <vector>

namespace qfl
{
class ZipReader;
}

/** Switches a pack between loose sample files and one sample archive, "samples.pmsample", in its
    sample folder, and rewrites the sample references ("f" attributes of the sounds) of the pack's
    presets and of the groups they name to match.

    The archive stores every file of the folder without compression, so that voices read samples in
    place. A file in a subfolder is stored under its path relative to the folder ("Kit/Snare.wav"),
    and its archived reference carries that path as the entry name.

    At every moment each reference resolves: compacting writes and checks the archive before the
    documents are rewritten and removes the loose files only after all of them were; expanding
    unpacks before the documents are rewritten and removes the archive last. Documents are replaced
    whole, and when one cannot be written those already rewritten get their old text back and the
    samples stay as they were. Folders the job cannot switch without losing a file (an older
    archive, names that differ only in letter case, links, a damaged archive, entries that would
    replace files) are refused with a message. */
class QFLibraryManager::ArchiveSamplesJob : public juce::ThreadPoolJob
{
public:
    static constexpr const char* jobName = "archive-samples-job";

    /** What the job needs of the pack, copied when it is queued. */
    struct PackCopy
    {
        juce::String name;
        juce::File libraryFolder;
        /** The name as stored, and its folder (empty when the name is empty or unsafe). */
        juce::String sampleFolderName;
        juce::File sampleFolder;
        /** The presets of the pack and of every other pack that keeps its samples in that folder. */
        std::vector<juce::String> presetKeys;
    };

    /** The caller holds the manager lock. */
    static PackCopy copyPack (const QFLibraryManager& manager, const Pack& pack);

    /** True when the folder directly holds one file, the sample archive (folders not counted). */
    static bool holdsOnlyTheArchive (const juce::File& folder);

    ArchiveSamplesJob (QFLibraryManager& manager, QFLibraryContext& context, PackCopy pack, bool archive,
                       double* progress, std::shared_ptr<ScopedNoScreensaver> keepAwake);

    JobStatus runJob() override;

    /** Compacting: writes the archive and checks that it holds every file, stored. The loose files
        stay until the references point into the archive. */
    bool archiveFiles();
    /** Expanding: unpacks every entry; on failure removes what it unpacked. The archive stays until
        the references point at the loose files. */
    bool extractArchivedSamples();

    /** A reference to a file of the pack's sample folder becomes one into its archive; any other
        reference stays as it is. */
    juce::String makeArchivedSampleReference (const juce::String& reference) const;
    /** A reference into the pack's archive becomes one to the loose file; any other stays. */
    juce::String makeLooseSampleReference (const juce::String& reference) const;

    /** What went wrong, for the message; empty after success and after a silent failure (a pack
        without samples of its own). */
    const juce::String& getProblem() const noexcept { return problem; }

private:
    /** A preset or group document read before its rewrite, and the rewritten one. */
    struct Document
    {
        juce::File file;
        std::unique_ptr<juce::XmlElement> original;
        std::unique_ptr<juce::XmlElement> rewritten;
    };

    /** True when the samples and every document were switched. */
    bool switchSamples();
    bool compact();
    bool expand();
    void reportOutcome (bool switched) const;

    /** The files to archive, sorted by relative path; empty with a problem when the folder holds
        anything the archive cannot take without losing a file. */
    std::vector<juce::File> listSampleFiles();
    bool checkSampleNames (const std::vector<juce::File>& files);
    bool verifyArchive (const std::vector<juce::File>& files) const;
    bool checkEntries (qfl::ZipReader& reader);
    void removeExtractedFiles();

    std::vector<Document> rewriteDocuments();
    void rewritePreset (const juce::String& presetKey, QFKeySet& groupsSeen, std::vector<Document>& documents);
    void rewriteGroup (const juce::String& groupKey, std::vector<Document>& documents);
    /** Rewrites every attribute whose name begins with "f"; true when one changed. */
    bool rewriteReferences (juce::XmlElement& sound) const;
    /** Writes every rewritten document; when one fails, writes back the old ones already replaced. */
    bool saveDocuments (const std::vector<Document>& documents);
    /** Deletes files that are no longer needed; the names of those that stay go into the problem. */
    void removeFiles (const std::vector<juce::File>& files, const juce::String& what);

    juce::File getArchiveFile() const;
    juce::File resolveReference (const juce::String& reference) const;
    void advanceProgress (double step);
    void setProgress (double value);

    QFLibraryManager& manager;
    QFLibraryContext& context;
    const PackCopy pack;
    const bool archive;
    double* const progress;
    const std::shared_ptr<ScopedNoScreensaver> keepAwake;

    std::vector<juce::File> archivedFiles;
    std::vector<juce::File> extractedFiles;
    std::vector<juce::File> foldersMadeByExtraction;
    /** False when a document could not be given its old text back: then both the loose files and
        the archive stay, so that every reference still resolves. */
    bool documentsRestored = true;
    juce::String problem;
};
