#pragma once

#include "core/qfl/File.h"
#include "library/QFLibraryManager.h"

#include <functional>
#include <map>
#include <vector>

namespace qfl
{
class ZipWriter;
}

/** Writes one pack into a ".pmpack" file (pool job "export-pack"): its images, its presets, the
    groups they use and every sample they reference, with the references turned into positions in
    the pack's sample list; on request each sample is converted to FLAC while it is written.

    The job works on a copy of the pack made when it was queued. The archive is written beside the
    target and moved over it only when it is complete, so a failure (a sample that cannot be read or
    decoded, a write error) leaves no half-written pack and whatever was at the target before; it
    raises popup 4 and onDone is not called. */
class QFLibraryManager::ExportPackJob : public juce::ThreadPoolJob
{
public:
    static constexpr const char* jobName = "export-pack";

    /** A sample stream converted to FLAC in a temporary file on first use. */
    class FLACConverterInputStream;

    ExportPackJob (QFLibraryManager& manager, QFLibraryContext& context, Pack pack, juce::File target,
                   std::function<void()> onDone, double* progress, bool flac);

    JobStatus runJob() override;

    /** The position of the referenced sample in the sample list, appending it when new; -1 when
        the sample (or the archive entry holding it) cannot be found. */
    int addSample (const juce::String& reference);

private:
    /** Builds the pack document and queues every entry; false when nothing can be written. */
    bool collectEntries (qfl::ZipWriter& writer, juce::XmlElement& root, const juce::File& workFile);
    void addImages (qfl::ZipWriter& writer, juce::XmlElement& root);
    /** Adds an image under an entry name that differs, ignoring letter case, from those in
        usedEntries (the same image twice is added once), and names the entry in the attribute. */
    void addImage (qfl::ZipWriter& writer, juce::XmlElement& root, const juce::String& attribute,
                   const juce::String& fileName, std::map<juce::String, juce::String>& usedEntries);
    void addPresets (qfl::ZipWriter& writer, juce::XmlElement& root, QFKeySet& groupsToExport);
    void rewritePresetLayers (juce::XmlElement& preset, QFKeySet& groupsToExport);
    void addGroups (juce::XmlElement& root, const QFKeySet& groupsToExport);
    void addSamples (qfl::ZipWriter& writer, juce::XmlElement& root);
    /** Turns every "f" attribute of the element into a sample position, removing unknown ones. */
    void rewriteReferences (juce::XmlElement& sound);
    std::unique_ptr<juce::InputStream> openSample (const qfl::File& sample);
    bool writeArchive (qfl::ZipWriter& writer, const juce::File& temporaryArchive);
    void finish (bool written, bool targetFolderMade);

    QFLibraryManager& manager;
    QFLibraryContext& context;
    const Pack pack;
    const juce::File target;
    const std::function<void()> onDone;
    double* const progress;
    const bool flac;

    std::vector<qfl::File> samples;
};
