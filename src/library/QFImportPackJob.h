#pragma once

#include "library/QFLibraryManager.h"
#include "library/QFPackArchive.h"

#include <map>
#include <set>
#include <vector>

/** Unpacks a ".pmpack" file into the library (pool job "import-pack_"): the images into the image
    cache, the samples into "Imported Samples" / pack name, the groups into the Groups folder and
    the presets into the imported preset folder / pack name, with their sample references pointing
    at the unpacked samples; then the pack joins the library.

    Only a file of this machine is imported, and nothing in it is trusted: every name it gives (pack,
    images, sounds, presets, groups, entries) must be one safe path component, or the import fails.
    Nothing of the user's is ever replaced: samples and images that meet an existing file take a
    free name, an icon or cover that does not decode is left out (the pack shows the default
    picture), groups that meet an existing group a free key (the imported presets follow), and a
    preset file that was already there is put aside and given back if the import fails. A failure
    takes back everything the import wrote, so the library's folders are left as they were. */
class QFLibraryManager::ImportPackJob : public juce::ThreadPoolJob
{
public:
    static constexpr const char* jobName = "import-pack_";

    ImportPackJob (QFLibraryManager& manager, QFLibraryContext& context, juce::URL packUrl, double* progress,
                   std::shared_ptr<ScopedNoScreensaver> keepAwake);

    JobStatus runJob() override;

    /** Takes back everything written so far; with showError raises popup 3 first. */
    void abortImport (bool showError);

private:
    /** What went wrong: popup 3, popup 5 (the name is taken), or a stop without a message. */
    enum class Failure
    {
        damaged,
        nameTaken,
        stopped,
    };

    /** Every step in order; false after a failure was handled. */
    bool importPack();
    bool openArchive();
    bool readPackRecord();
    bool claimPackName();
    void releasePackName();
    bool makeFolders();
    bool extractImages();
    bool extractImage (const juce::String& attribute, Pack::ImageSlot& slot, bool cover);
    bool extractSamples();
    bool storeGroups();
    bool storeGroup (juce::XmlElement& group, QFKeySet& takenKeys);
    bool storePresets();
    bool storePreset (const juce::String& name, juce::XmlElement& preset);
    void finishImport();

    /** The library-relative path of the unpacked sample a stored position names; empty when there
        is none. */
    juce::String resolveSample (const juce::String& position) const;
    /** Rewrites every "f" attribute of the element; true when one named an unpacked sample. */
    bool rewriteReferences (juce::XmlElement& sound) const;
    void rewritePreset (juce::XmlElement& preset) const;
    juce::String importedGroupKey (const juce::String& groupKey) const;
    QFKeySet existingGroupKeys() const;

    bool fail (Failure failure);
    bool stopRequested();
    void rememberCreatedFolder (const juce::File& folder);
    void advanceProgress (double step);

    QFLibraryManager& manager;
    QFLibraryContext& context;
    const juce::URL packUrl;
    double* const progress;
    const std::shared_ptr<ScopedNoScreensaver> keepAwake;
    const juce::WeakReference<QFLibraryManager> managerAlive;

    juce::String errorText;
    juce::Array<juce::File> createdFiles;
    juce::StringArray createdGroups;
    /** The topmost folders this import made, taken back whole on failure. */
    juce::Array<juce::File> createdFolders;
    /** Preset files that were there before, each with where it waits until the import ended. */
    std::vector<std::pair<juce::File, juce::File>> putAside;
    bool nameClaimed = false;
    /** An icon or cover that did not decode was left out: popup 2 when the pack arrives. */
    bool imageRefused = false;

    QFPackArchive::Opened archive;
    Pack pack;
    juce::File libraryFolder;
    juce::File presetFolder;
    juce::File sampleFolder;
    /** Per position of "Sounds", the unpacked file; empty where the pack holds no data. */
    std::vector<juce::File> soundFiles;
    /** Lower-case key of each group the pack carries -> the key it was stored under, empty when it
        was not stored. */
    std::map<juce::String, juce::String> groupKeys;
    /** Lower-case preset name -> the file written for it. */
    std::map<juce::String, juce::File> presetFiles;
};
