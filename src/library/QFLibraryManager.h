#pragma once

#include "core/QFConstants.h"
#include "core/qfl/File.h"
#include "core/qfl/ListenerList.h"
#include "library/QFKeySet.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFLibraryContext;
class QFLibraryIndex;
class QFLibraryJobs;
class QFLibraryRelocation;
class QFPackImageCache;
class QFPackStorage;
class QFPresetStore;

namespace qfl
{
class ThreadPool;
}

/** The instance's view of the sound library: the preset folders, the library index "library.qfx"
    (favourites, the packs with their presets, the sample library folder), what the browser shows
    (browser folder, selected pack, search and tag filters), the loaded and the opened preset, and
    the listeners that follow them.

    Everything runs on the message thread except the pool jobs. The key sets and the pack list are
    changed under the manager's re-entrant lock, since jobs read and change them too; the job that
    writes the index works on a copy and never takes the lock. Several instances and programs share
    the folders and the index file without coordinating beyond that.

    The manager keeps what the browser shows and the notifications; its collaborators do the work
    on the members it hands them, under its lock: the preset store (preset files and key lookups),
    the index, the pack image cache, the pack storage (sample folders, import names, what a removed
    pack takes along), the relocation of the sample library, and the bookkeeping of its pool jobs. */
class QFLibraryManager
{
public:
    static constexpr int numLayers = QFConstants::numLayers;
    using Tags = std::array<juce::uint8, 3>;

    /** The browser folder: every preset, the user's presets, or the favourites. */
    enum class FolderId : juce::uint8
    {
        sounds = 0,
        user = 1,
        favourites = 2,
    };

    /** What the browser, the editor and the panels learn of the library. The loaded and preloaded
        keys are the manager's values when the call is delivered. What only the user interface
        tells itself goes through the editor state. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void loadedPresetChanged (juce::String /*presetKey*/) {}
        virtual void preloadedPresetChanged (juce::String /*presetKey*/) {}
        virtual void browserFolderChanged() {}
        virtual void selectedPackChanged() {}
        virtual void presetFilterChanged() {}
        virtual void favoritesChanged() {}
        virtual void packIconChanged (juce::int16 /*packIndex*/) {}
        virtual void currentPackChanged() {}
        virtual void packsUpdated() {}
    };

    /** One sound pack: its presets and its look (colours, icon, cover), as the index and a pack's
        "pack.qfx" store it. */
    struct Pack
    {
        /** One image of a pack: its file in the image cache folder and what makes it at a size. */
        struct ImageSlot
        {
            juce::String fileName;
            std::function<juce::Image (int width, int height)> getImage;

            void clear();
        };

        static constexpr std::array<juce::uint32, numLayers> defaultColours { 0xffff6370, 0xffffb46b, 0xff70cf97,
                                                                              0xff6561fc };
        static constexpr juce::uint32 defaultGradientTop = 0xff434153;
        static constexpr juce::uint32 defaultGradientBottom = 0xff32313e;
        static constexpr juce::uint32 defaultButtonBack = 0xff25252f;
        /** Any colour index above the last (6) paints white. */
        static constexpr juce::uint32 otherColour = 0xffffffff;
        static constexpr juce::uint8 gradientTopIndex = 4;
        static constexpr juce::uint8 gradientBottomIndex = 5;
        static constexpr juce::uint8 buttonBackIndex = 6;

        /** A new pack: the current user as author, the default colours, opaque panels. */
        Pack();

        /** Colour 0-3 a layer colour, 4 gradient top, 5 gradient bottom, 6 button back, else white. */
        juce::Colour getColour (juce::uint8 index) const noexcept;
        /** The same table for a pack with the defaults. */
        static juce::Colour getDefaultColour (juce::uint8 index) noexcept;

        juce::String name;
        juce::String author;
        juce::String description;
        /** The pack's folder below "Imported Samples"; empty for a pack made in the editor. */
        juce::String sampleFolder;
        QFKeySet presets;
        ImageSlot icon;
        ImageSlot cover;
        /** Follows the cover; not stored. */
        ImageSlot blurredCover;
        std::array<juce::Colour, numLayers> colours;
        juce::Colour gradientTop { defaultGradientTop };
        juce::Colour gradientBottom { defaultGradientBottom };
        juce::Colour buttonBack { defaultButtonBack };
        float panelAlpha = 1.0f;

        /** Reads the pack's attributes (not its preset keys) from its element. With an existing
            imageFolder the icon and cover are looked up there: a missing file, or a name that is
            not a single file name, clears the slot. */
        void loadFromXml (const juce::XmlElement* element, const juce::File& imageFolder);
        /** Writes the pack's attributes; the caller adds the preset keys. */
        void saveToXml (juce::XmlElement& element) const;

    private:
        void readImages (const juce::XmlElement& element, const juce::File& imageFolder);
    };

    /** Held by the archive and import jobs while they run; the manager keeps only a weak
        reference, so the last job to end destroys it. Making it has no effect here. */
    struct ScopedNoScreensaver
    {
    };

    /** Scales an icon for a stored pack into the image cache (pool job "create-pack-icon"). */
    class CreatePackImageJob;
    /** Copies a cover for the pack being edited into the image cache. */
    class CoverImageJob;
    /** Compacts a pack's sample folder into "samples.pmsample" or expands it back, rewriting the
        sample references of the pack's presets and their groups (pool job "archive-samples-job"). */
    class ArchiveSamplesJob;
    /** Unpacks a ".pmpack" file into the library as a new pack (pool job "import-pack_"). */
    class ImportPackJob;
    /** Writes a pack with its presets, groups, samples and images into a ".pmpack" file (pool job
        "export-pack"). */
    class ExportPackJob;

    static constexpr const char* indexFileName = "library.qfx";
    static constexpr const char* importedSamplesFolderName = "Imported Samples";
    /** Blurred pack covers are blurred with this radius. */
    static constexpr int coverBlurRadius = 20;
    /** The names a pack's images are cached under with their file. */
    static constexpr const char* iconImageName = "icon";
    static constexpr const char* coverImageName = "cover";
    static constexpr const char* blurredImageName = "blurred";
    /** The longer side of a pack icon, in pixels. */
    static constexpr float packIconSize = 200.0f;

    /** Creates the preset folders and reads the library; popup 0 when a folder cannot be made. */
    explicit QFLibraryManager (QFLibraryContext& owner);
    /** Waits for the pack jobs of this instance first. */
    ~QFLibraryManager();

    /** Blocks until every pack image and sample archive job this instance queued has ended. The
        owner calls it before it takes down what those jobs use. */
    void waitForJobs();

    //==============================================================================================
    // Content

    /** Rescans the user presets and re-reads the index. A missing or foreign index leaves the
        favourites, the packs and the sample library folder as they were. Notifies nothing. */
    void loadContent();
    /** Queues a write of the index from a copy of the current content, replacing a pending one. */
    void saveContent();

    /** Asks (popup 29) whether the sample library should move to the folder with its content, and
        on Yes transfers it there on the pool (popup 31). The library moves only once every file
        was copied; a file that cannot be copied, or a cancel, leaves the library where it was and
        takes the copies back. Nothing happens for the library folder itself (however spelled), an
        empty path, or a folder that does not exist. */
    void setLibraryPath (qfl::File&& newPath);
    /** The files a transfer moves: every registered audio format's, and sample archives. */
    juce::String getTransferPattern() const;

    /** The file of a preset key; a non-existent empty file for a key that is not safe. */
    juce::File getPresetFile (const juce::String& presetKey) const;
    /** The name the browser shows for a key. */
    static juce::String getPresetName (const juce::String& presetKey);

    /** The image of a file at the given size, through the process-wide image cache: an image
        cached under the file and name is reused unscaled while its width is 0.5 to 2 times the
        requested one. Invalid (and not cached) when the file does not load. */
    static juce::Image createCoverImage (const juce::File& file, const juce::String& name, int width, int height);
    /** The cover image blurred, cached under the file and blurName. */
    static juce::Image createBlurredImage (const juce::File& file, const juce::String& name,
                                           const juce::String& blurName, int width, int height);

    //==============================================================================================
    // What the browser shows

    void setBrowserFolder (FolderId folder);
    void setSelectedPackIndex (juce::int16 index);
    void setPresetFilterWildcard (const juce::String& text);
    void setPresetFilterTags (const Tags& tags);
    /** One tag code (128 + k for category k), 0 for none. */
    void setPresetFilterCategory (juce::uint8 tagCode);
    /** The pack editor changed the pack being edited. */
    void cachedPackUpdated();

    FolderId getBrowserFolder() const noexcept { return browserFolder; }
    juce::int16 getSelectedPackIndex() const noexcept { return selectedPackIndex; }
    juce::int16 getLoadedPresetPackIndex() const noexcept { return loadedPresetPackIndex; }
    const juce::String& getPresetFilterWildcard() const noexcept { return presetFilterWildcard; }
    const Tags& getPresetFilterTags() const noexcept { return presetFilterTags; }
    juce::uint8 getPresetFilterCategory() const noexcept { return presetFilterCategory; }

    //==============================================================================================
    // Presets

    /** Loads a preset into the instrument; popup 7 when its file is missing, unreadable or not a
        preset. A preset of a newer format is refused (popup 10) and changes nothing here. */
    void loadPreset (const juce::String& presetKey);
    /** Records which preset the sound came from without loading it (state restore, initial state);
        a key that is not safe is recorded as none. */
    void setLoadedPreset (const juce::String& presetKey);
    /** Saves the live sound as a preset with three tags; a user key joins userPresets and, with a
        pack index, that pack. False when the key is empty or not safe or the file was not written
        (the old file then stays); the caller reports. */
    bool savePreset (const juce::String& presetKey, const Tags& tags, juce::int16 packIndex);
    /** Moves a preset to a new key. Refused with popup 9 when the new key is taken (a user preset,
        a preset of the same pack, or a file already there); popup 8 when the file cannot be moved. */
    bool renamePreset (const juce::String& oldKey, const juce::String& newKey);
    /** Deletes a preset's file and its key from the sets; nothing changes when the file stays. */
    void deletePreset (const juce::String& presetKey, bool keepPackEntry, bool save);
    /** Opens a preset's details for the browser: its groups and sounds per layer, and its tags. */
    void preloadPreset (const juce::String& presetKey);
    /** The group key of each layer of a preset; empty texts for an unreadable one. */
    std::array<juce::String, numLayers> getPresetGroupNames (const juce::String& presetKey);
    /** Auditions a preset (layer 0..3 alone, any larger value all layers); the empty key stops it. */
    void previewPreset (const juce::String& presetKey, juce::uint8 layer);
    /** Whether a key passes the search text, the category and the tag filters. */
    bool presetMatchesFilter (const juce::String& presetKey);
    void setFavorite (const juce::String& presetKey, bool favourite);
    /** Rewrites a preset's tags; false when it is unreadable or cannot be written. */
    bool setTagsForPreset (const juce::String& presetKey, const Tags& tags);

    /** The first pack, in pack order, that holds the key; -1 when none does. */
    juce::int16 getPackIndexOfPreset (const juce::String& presetKey) const;
    /** The first pack key, in pack and key order, that ends with suffix (letter case counting). */
    juce::String findImportedPresetId (const juce::String& suffix) const;
    /** Loads a random group, from the groups sharing the loaded preset's tags (or from all groups
        when it has none), into every enabled layer (layerNumber 0) or into layer layerNumber. */
    void randomizeGroups (juce::uint8 layerNumber);

    /** The key a program change chooses: the preset at position program - 1 of userPresets for
        bank 0, of the pack at (number of packs - bank) for bank 1 to the number of packs; empty
        outside those (program 0 is the initial state, which the processor installs itself). */
    juce::String getProgramPresetKey (int bank, int program) const;
    /** The program (1-based place in its bank) of a preset, or 0 when it is in no bank. */
    int getProgramOfPreset (const juce::String& presetKey) const;

    const juce::String& getLoadedPreset() const noexcept { return loadedPresetId; }
    const Tags& getLoadedPresetTags() const noexcept { return loadedPresetTags; }
    const juce::String& getPreloadedPreset() const noexcept { return preloadedPresetId; }
    const Tags& getPreloadedPresetTags() const noexcept { return preloadedPresetTags; }

    /** The manager lock: held by every change of the key sets, the packs, the pack being edited
        and the sample library folder, and by code that walks them while a job may change them. */
    juce::CriticalSection& getLock() noexcept { return lock; }

    /** Copies taken under the lock, for readers (the browser's paint, the pool jobs) that must not
        see the list or the folder while an import or a relocation changes it. */
    std::vector<Pack> getPacks() const;
    /** A copy of the pack at the index; nothing for an index the list does not have. */
    std::optional<Pack> getPack (juce::int16 packIndex) const;
    int getNumPacks() const;
    QFKeySet getUserPresets() const;
    juce::File getLibraryPath() const;

    const juce::File& getUserPresetFolder() const noexcept;
    const juce::File& getImportedPresetFolder() const noexcept;
    const juce::File& getImageCacheFolder() const noexcept;
    const juce::File& getIndexFile() const noexcept;

    //==============================================================================================
    // Packs

    /** A colour of the current pack (0-3 layers, 4 gradient top, 5 gradient bottom, 6 button back),
        the default colours without one, white above 6. */
    juce::Colour getCurrentPackColour (juce::uint8 index) const;
    /** The current pack's cover at the size, or the default cover at its own size when it has none
        or its file does not decode. */
    juce::Image getCurrentPackCoverImage (int width, int height) const;
    /** The current pack's blurred cover at the size; a null image without a pack or a cover. */
    juce::Image getCurrentPackBlurredCoverImage (int width, int height) const;
    /** The current pack's panel opacity 0..1; 1 without a pack. */
    float getCurrentPackPanelAlpha() const;

    /** Starts editing a copy of the pack at packIndex, or a new pack for -1 (or no such pack). */
    Pack* createCachedPack (juce::int16 packIndex);
    /** Ends editing: -1 discards (with a cover copied during the edit), an index below the pack
        count replaces that pack (its older cover file goes), the pack count appends. */
    void releaseCachedPack (bool newPack, juce::int16 packIndex);
    /** Makes the icon of a stored pack from a file or an image in the background, or removes it
        when there is neither. */
    void setPackIconImage (juce::int16 packIndex, const juce::File& file, const juce::Image& image);
    /** Copies a cover for the pack being edited in the background, or clears it when there is
        neither a file nor an image. */
    void setCachedPackCoverImage (const juce::File& file, const juce::Image& image);
    /** Moves a user preset into the pack; pack presets stay where they are. The caller saves. */
    void addPresetToPack (const juce::String& presetKey, juce::int16 packIndex);

    /** The pack's folder in "Imported Samples"; empty when its sample folder name is empty or not
        a single folder name (the pack then has no samples of its own). */
    juce::File getPackSampleFolder (const Pack& pack) const;
    /** True when the pack's sample folder holds exactly one file, "samples.pmsample" (the files of
        subfolders not counted). */
    bool isPackUsingArchivedSamples (juce::int16 packIndex) const;
    /** Compacts (archived true) or expands the pack's samples in the background behind a progress
        popup; nothing when the pack is already in that state. */
    void setPackUsingArchivedSamples (juce::int16 packIndex, bool archived);

    /** Imports a ".pmpack" file (a file of this machine) as a new pack in the background behind
        popup 32; a pack being edited is discarded first. A pack of the same name (letter case
        aside) raises popup 5, a damaged or hostile file popup 3; either way nothing is left of
        the attempt. */
    bool importPack (const juce::URL& packUrl);
    /** Exports the pack to target in the background behind popup 33, its samples converted to FLAC
        when flac is set. onDone runs on the pool thread once the file is complete; a failure raises
        popup 4 instead and leaves what was at target before. */
    void exportPack (juce::int16 packIndex, const juce::File& target, std::function<void()> onDone, bool flac);
    /** Removes a pack: its own presets, its images, and the groups only its presets used; with
        alsoUserPresetsAndSamples also the user presets it holds and its sample folder. Nothing
        outside what the pack brought is deleted: not a group a remaining preset names or that was
        not made of the pack's samples, not the folders of another pack. */
    void removePack (juce::int16 packIndex, bool alsoUserPresetsAndSamples);
    /** Asks (popup 21) before removing a pack: Yes removes it with its user presets and samples; No,
        Cancel and a press outside the question keep everything. */
    void confirmRemovePack (juce::int16 packIndex);

    //==============================================================================================

    /** Called after the sample library folder changed. */
    std::function<void()> onLibraryPathChanged;

    /** The sample library folder: the default one, or the index's "path". Written on the message
        thread under the lock; other threads read it through getLibraryPath(). */
    juce::File libraryPath;
    /** Progress of the running library transfer (0..1), shown by popup 31; written through
        std::atomic_ref. */
    double transferProgress = 0.0;

    /** Keys of the user presets found on disk. Changed under the lock; see getUserPresets(). */
    QFKeySet userPresets;
    QFKeySet favorites;
    /** The packs in index order; a pack's position is its pack index. Changed under the lock, also
        by the import job on the pool; readers outside the lock use getPacks() or getPack(). */
    std::vector<Pack> packs;
    /** The pack being created or edited in the pack editor, or null. */
    std::unique_ptr<Pack> cachedPack;

    /** The progress of the running sample archive job, 0 to 1, shown by its popup. */
    double archiveProgress = 0.0;
    /** The progress of the running pack import and pack export, 0 to 1, shown by their popups;
        written through std::atomic_ref. */
    double importProgress = 0.0;
    double exportProgress = 0.0;

    /** Per layer, for the preloaded preset: the group it names when that group exists, whether the
        layer also carries sounds of its own, and the sounds it would load. */
    std::array<juce::String, numLayers> preloadedGroupIds;
    std::array<bool, numLayers> preloadedGroupEdited {};
    std::array<std::unique_ptr<juce::XmlElement>, numLayers> preloadedSounds;

    qfl::ListenerList<Listener> listeners;

private:
    bool createFolders();
    /** The pack whose colours and cover the editor paints with, or null; the caller holds the lock. */
    const Pack* getCurrentPack() const;
    /** Deletes an image file of the cache that no pack names any more. */
    void deleteUnusedImage (const juce::String& fileName);
    juce::File getImageFile (const juce::String& fileName) const;
    std::shared_ptr<ScopedNoScreensaver> keepAwake();
    /** Appends the cached pack (under the lock) and returns its index. */
    juce::int16 appendCachedPack();
    /** Writes an image as PNG to a new file; false (and no file) when that fails. */
    static bool writePng (const juce::Image& image, const juce::File& target);
    void startJob (juce::ThreadPoolJob* job);
    void jobEnded (juce::ThreadPoolJob* job);

    /** Replaces oldKey by newKey in the sets after a rename; true when the index must be saved. */
    bool renameInSets (const juce::String& oldKey, const juce::String& newKey);
    void preloadLayer (int layer, const juce::XmlElement* layerElement, const juce::String& groupKey);
    std::vector<juce::String> collectRandomGroupCandidates();

    void setLoadedPresetPackIndex (juce::int16 index);

    /** Deletes the preset keys a removed pack takes with it; collects the groups they name. */
    void deletePresetsOfPack (const Pack& pack, juce::int16 packIndex, bool alsoUserPresets, QFKeySet& groupsNamed);
    /** Moves the browser's pack indices after a removed pack down by one. */
    void followRemovedPack (juce::int16 packIndex);
    void sendLoadedPresetChanged();
    void sendPreloadedPresetChanged();
    /** The relocation finished: the index and the owner learn the new folder. */
    void libraryMoved();

    QFLibraryContext& context;

    FolderId browserFolder = FolderId::sounds;
    juce::int16 selectedPackIndex = -1;
    juce::int16 loadedPresetPackIndex = -1;
    juce::String presetFilterWildcard;
    Tags presetFilterTags {};
    juce::uint8 presetFilterCategory = 0;

    juce::String loadedPresetId;
    Tags loadedPresetTags {};
    juce::String preloadedPresetId;
    Tags preloadedPresetTags {};

    mutable juce::CriticalSection lock;
    /** Counts the pack editor's sessions, so that a cover job finishing late finds out whether
        the pack it was made for is still the one being edited. */
    juce::uint32 cachedPackSession = 0;

    std::unique_ptr<QFLibraryJobs> jobs;
    std::unique_ptr<QFPresetStore> presetStore;
    std::unique_ptr<QFPackImageCache> imageCache;
    std::unique_ptr<QFLibraryIndex> libraryIndex;
    std::unique_ptr<QFPackStorage> packStorage;
    std::unique_ptr<QFLibraryRelocation> relocation;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QFLibraryManager)
    JUCE_DECLARE_NON_COPYABLE (QFLibraryManager)
};
