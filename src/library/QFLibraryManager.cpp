#include "library/QFLibraryManager.h"

#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFGroupManager.h"
#include "library/QFImageBlur.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryDocument.h"
#include "library/QFLibraryTransfer.h"
#include "library/QFPresetKey.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "session/QFPopupController.h"

#include <atomic>

namespace
{
const juce::Identifier versionAttribute ("v");
const juce::Identifier productVersionAttribute ("pv");
const juce::Identifier pathAttribute ("path");
const juce::Identifier packNameAttribute ("name");
const juce::String favouritesTag ("Favorite");
const juce::String favouriteTag ("F");
const juce::String packsTag ("Packs");
const juce::String packTag ("Pack");
const juce::String packPresetTag ("P");
const juce::String layersTag ("Layers");
const juce::String soundsTag ("Sounds");
const std::array<juce::Identifier, 3> tagAttributes { "t0", "t1", "t2" };
const std::array<juce::Identifier, QFLibraryManager::numLayers> groupAttributes { "g0", "g1", "g2", "g3" };
constexpr juce::int16 noPack = -1;

/** A cached image serves requests from half to twice its own width. */
bool isReusable (const juce::Image& cached, int width)
{
    if (! cached.isValid())
        return false;
    const auto ratio = (double) cached.getWidth() / (double) width;
    return ratio >= 0.5 && ratio <= 2.0;
}

juce::int64 imageCacheKey (const juce::File& file, const juce::String& name)
{
    return (file.getFullPathName() + name).hashCode64();
}

const juce::File& defaultLibraryFolder()
{
    return QFDefaultFolders::get().defaultLibraryFolder;
}
} // namespace

//==================================================================================================

class QFLibraryManager::SaveContentJob : public juce::ThreadPoolJob
{
public:
    SaveContentJob (juce::File target, std::unique_ptr<juce::XmlElement> snapshot)
        : juce::ThreadPoolJob (qfl::ThreadPool::libraryIndexSaveJobName),
          file (std::move (target)),
          document (std::move (snapshot))
    {
    }

    JobStatus runJob() override
    {
        // Nothing is shown: the index follows the model and every later change writes it again.
        // A failed write leaves the previous index in place.
        if (! QFLibraryDocument::write (*document, file))
            juce::Logger::writeToLog ("The library index could not be written: " + file.getFullPathName());
        return jobHasFinished;
    }

private:
    juce::File file;
    std::unique_ptr<juce::XmlElement> document;
};

//==================================================================================================

class QFLibraryManager::LibraryTransferJob : public juce::ThreadPoolJob
{
public:
    LibraryTransferJob (QFLibraryManager& owner, std::shared_ptr<QFLibraryTransfer> work, double* progressValue)
        : juce::ThreadPoolJob (qfl::ThreadPool::libraryTransferJobName),
          manager (&owner),
          transfer (std::move (work)),
          progress (progressValue)
    {
    }

    JobStatus runJob() override
    {
        setProgress (0.0);
        auto& popups = manager->context.getPopupController();
        juce::File failedFile;
        const auto outcome = transfer->copyAll ([this] { return shouldExit(); },
                                                [this] (double done) { setProgress (done); }, failedFile);

        switch (outcome)
        {
            case QFLibraryTransfer::Outcome::copied:
                popups.removePopupMessage (QFPopupType::libraryTransferProgress, QFPopupController::resultYes);
                break;
            case QFLibraryTransfer::Outcome::stopped:
                // Cancelled: the copies go on a job of their own, so the canceller need not wait.
                if (transfer->claimSettlement())
                    manager->pool->addJob ([work = transfer] { work->rollBack(); });
                break;
            case QFLibraryTransfer::Outcome::failed:
                if (transfer->claimSettlement())
                    transfer->rollBack();
                popups.removePopupMessage (QFPopupType::libraryTransferProgress, QFPopupController::resultNo);
                popups.addPopupMessage (QFPopupType::customError,
                                        "The sample library was not moved: this file could not be copied."
                                        "\r\n\r\n"
                                            + failedFile.getFullPathName());
                break;
        }
        return jobHasFinished;
    }

    /** Selects the transfer jobs of one manager. */
    class OfManager : public juce::ThreadPool::JobSelector
    {
    public:
        explicit OfManager (const QFLibraryManager& owner) : manager (&owner) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override
        {
            const auto* transferJob = dynamic_cast<LibraryTransferJob*> (job);
            return transferJob != nullptr && transferJob->manager == manager;
        }

    private:
        const QFLibraryManager* manager;
    };

private:
    void setProgress (double value) { std::atomic_ref<double> (*progress).store (value); }

    QFLibraryManager* manager;
    std::shared_ptr<QFLibraryTransfer> transfer;
    double* progress;
};

//==================================================================================================

void QFLibraryManager::Pack::loadFromXml (const juce::XmlElement* element, const juce::File& /*imageFolder*/)
{
    if (element != nullptr)
        name = element->getStringAttribute (packNameAttribute);
}

void QFLibraryManager::Pack::saveToXml (juce::XmlElement& element) const
{
    element.setAttribute (packNameAttribute, name);
}

//==================================================================================================

QFLibraryManager::QFLibraryManager (QFLibraryContext& owner)
    : libraryPath (defaultLibraryFolder()),
      context (owner),
      userPresetFolder (QFDefaultFolders::get().presetsFolder.getChildFile ("User")),
      importedPresetFolder (QFDefaultFolders::get().presetsFolder.getChildFile ("Imported")),
      imageCacheFolder (QFDefaultFolders::get().presetsFolder.getChildFile ("ImageCache")),
      indexFile (QFDefaultFolders::get().presetsFolder.getChildFile (indexFileName)),
      pool (qfl::ThreadPool::getSharedInstance())
{
    if (! createFolders())
    {
        context.getPopupController().addPopupMessage (QFPopupType::failedToCreatePresetSystem, {});
        return;
    }

    loadContent();

    // The samples of imported packs and groups land here; the presets do not depend on it.
    const auto importedSamples =
        libraryPath == juce::File() ? juce::File() : libraryPath.getChildFile (importedSamplesFolderName);
    if (importedSamples != juce::File() && ! importedSamples.isDirectory())
        importedSamples.createDirectory();
}

QFLibraryManager::~QFLibraryManager()
{
    // A transfer still running stops at its next file and takes its copies back.
    stopTransferJobs();
}

bool QFLibraryManager::createFolders()
{
    for (const auto* folder : { &userPresetFolder, &importedPresetFolder, &imageCacheFolder })
        if (! folder->createDirectory().wasOk())
            return false;
    return true;
}

//==================================================================================================

void QFLibraryManager::loadContent()
{
    const juce::ScopedLock sl (lock);

    userPresets.clear();
    for (const auto& entry :
         juce::RangedDirectoryIterator (userPresetFolder, false, "*" + QFDocumentTypes::presetFileExtension,
                                        juce::File::findFiles))
    {
        const auto key =
            juce::String::charToString (QFPresetKey::userPrefix) + entry.getFile().getFileNameWithoutExtension();
        if (QFPresetKey::isSafe (key))
            userPresets.insert (key);
    }

    if (const auto index = QFLibraryDocument::read (indexFile, QFDocumentTypes::presetLibraryTypeId))
        readIndex (*index);
}

void QFLibraryManager::readIndex (const juce::XmlElement& index)
{
    const auto path = index.getStringAttribute (pathAttribute);
    libraryPath = juce::File::isAbsolutePath (path) ? juce::File (path) : defaultLibraryFolder();

    // Keys come from a file anyone may have edited: one that could leave its folder is dropped.
    favorites.clear();
    if (const auto* favouriteList = index.getChildByName (favouritesTag))
        for (const auto* entry : favouriteList->getChildIterator())
            if (const auto key = entry->getAllSubText(); QFPresetKey::isSafe (key))
                favorites.insert (key);

    packs.clear();
    if (const auto* packList = index.getChildByName (packsTag))
    {
        for (const auto* element : packList->getChildIterator())
        {
            Pack pack;
            pack.loadFromXml (element, imageCacheFolder);
            for (const auto* entry : element->getChildIterator())
                if (const auto key = entry->getAllSubText(); getPresetFile (key).existsAsFile())
                    pack.presets.insert (key);
            packs.push_back (std::move (pack));
        }
    }
}

std::unique_ptr<juce::XmlElement> QFLibraryManager::createIndexDocument() const
{
    auto document = std::make_unique<juce::XmlElement> (QFDocumentTypes::presetLibraryTypeId);
    document->setAttribute (versionAttribute, QFDocumentTypes::formatVersion);
    document->setAttribute (productVersionAttribute, QFDocumentTypes::productVersion);
    if (libraryPath.getFullPathName() != defaultLibraryFolder().getFullPathName())
        document->setAttribute (pathAttribute, libraryPath.getFullPathName());

    auto* favouriteList = document->createNewChildElement (favouritesTag);
    for (const auto& key : favorites)
        favouriteList->createNewChildElement (favouriteTag)->addTextElement (key);

    auto* packList = document->createNewChildElement (packsTag);
    for (const auto& pack : packs)
    {
        auto* element = packList->createNewChildElement (packTag);
        pack.saveToXml (*element);
        for (const auto& key : pack.presets)
            element->createNewChildElement (packPresetTag)->addTextElement (key);
    }
    return document;
}

void QFLibraryManager::saveContent()
{
    std::unique_ptr<juce::XmlElement> snapshot;
    {
        const juce::ScopedLock sl (lock);
        snapshot = createIndexDocument();
    }

    // Drops a save still queued and waits for a running one (which never takes the lock).
    context.getThreadPool().addNamedJob (new SaveContentJob (indexFile, std::move (snapshot)));
}

juce::File QFLibraryManager::getPresetFile (const juce::String& presetKey) const
{
    if (! QFPresetKey::isSafe (presetKey))
        return {};

    const auto& folder = QFPresetKey::isUserKey (presetKey) ? userPresetFolder : importedPresetFolder;
    const auto file = folder.getChildFile (presetKey.substring (1) + QFDocumentTypes::presetFileExtension);
    return file.isAChildOf (folder) ? file : juce::File();
}

juce::String QFLibraryManager::getPresetName (const juce::String& presetKey)
{
    return QFPresetKey::getDisplayName (presetKey);
}

//==================================================================================================

juce::Image QFLibraryManager::createCoverImage (const juce::File& file, const juce::String& name, int width, int height)
{
    if (width < 1 || height < 1)
        return {};

    const auto key = imageCacheKey (file, name);
    if (auto cached = juce::ImageCache::getFromHashCode (key); isReusable (cached, width))
        return cached;

    const auto loaded = juce::ImageFileFormat::loadFrom (file);
    if (! loaded.isValid())
        return {};

    auto image = loaded.rescaled (width, height, juce::Graphics::mediumResamplingQuality);
    juce::ImageCache::addImageToCache (image, key);
    return image;
}

juce::Image QFLibraryManager::createBlurredImage (const juce::File& file, const juce::String& name,
                                                  const juce::String& blurName, int width, int height)
{
    const auto key = imageCacheKey (file, blurName);
    if (auto cached = juce::ImageCache::getFromHashCode (key); width > 0 && isReusable (cached, width))
        return cached;

    const auto cover = createCoverImage (file, name, width, height);
    if (! cover.isValid())
        return {};

    // The cover itself stays cached unblurred: the blur works on a private copy of its pixels.
    auto blurred = cover.createCopy();
    QFImageBlur::apply (blurred, coverBlurRadius);
    juce::ImageCache::addImageToCache (blurred, key);
    return blurred;
}

//==================================================================================================

void QFLibraryManager::setBrowserFolder (FolderId folder)
{
    if (folder == browserFolder)
        return;
    browserFolder = folder;
    listeners.call (&Listener::browserFolderChanged);
}

void QFLibraryManager::setSelectedPackIndex (juce::int16 index)
{
    if (index == selectedPackIndex)
        return;
    selectedPackIndex = index;
    listeners.call (&Listener::selectedPackChanged);
}

void QFLibraryManager::setPresetFilterWildcard (const juce::String& text)
{
    if (text == presetFilterWildcard)
        return;
    presetFilterWildcard = text;
    listeners.call (&Listener::presetFilterChanged);
}

void QFLibraryManager::setPresetFilterTags (const Tags& tags)
{
    if (tags == presetFilterTags)
        return;
    presetFilterTags = tags;
    listeners.call (&Listener::presetFilterChanged);
}

void QFLibraryManager::setPresetFilterCategory (juce::uint8 tagCode)
{
    if (tagCode == presetFilterCategory)
        return;
    presetFilterCategory = tagCode;
    listeners.call (&Listener::presetFilterChanged);
}

void QFLibraryManager::closeColourPicker (bool cancel)
{
    listeners.call ([this, cancel] (Listener& l) { l.colourPickerCloseRequested (cancel, pickerColourIndex); });
}

void QFLibraryManager::cachedPackUpdated()
{
    listeners.call (&Listener::currentPackChanged);
}

//==================================================================================================

void QFLibraryManager::loadPreset (const juce::String& presetKey)
{
    const auto preset = readPreset (presetKey);
    if (preset == nullptr)
    {
        context.getPopupController().addPopupMessage (QFPopupType::failedToLoadPreset, getPresetName (presetKey));
        return;
    }

    // A preset of a newer format is refused there (with its popup); the loaded preset stays.
    if (! context.setState (preset.get(), QFSerializationMode::preset))
        return;

    loadedPresetId = storedSpelling (presetKey);
    loadedPresetTags = readTags (*preset);
    sendLoadedPresetChanged();

    // The selected pack wins, even when it does not hold the preset (opened from the favourites).
    setLoadedPresetPackIndex (selectedPackIndex >= 0 ? selectedPackIndex : getPackIndexOfPreset (presetKey));
}

void QFLibraryManager::setLoadedPreset (const juce::String& presetKey)
{
    const auto key = QFPresetKey::isSafe (presetKey) ? presetKey : juce::String();
    if (key == loadedPresetId)
        return;

    Tags tags {};
    auto packIndex = noPack;
    if (const auto root = readPresetRoot (key))
    {
        tags = readTags (*root);
        packIndex = getPackIndexOfPreset (key);
    }

    loadedPresetTags = tags;
    loadedPresetPackIndex = packIndex;
    loadedPresetId = key;
    sendLoadedPresetChanged();
    listeners.call (&Listener::currentPackChanged);
}

bool QFLibraryManager::savePreset (const juce::String& presetKey, const Tags& tags, juce::int16 packIndex)
{
    if (! QFPresetKey::isSafe (presetKey))
        return false;

    const auto key = storedSpelling (presetKey);
    juce::XmlElement preset (QFDocumentTypes::presetTypeId);
    context.getState (preset, QFSerializationMode::preset);
    writeTags (preset, tags);
    if (! QFLibraryDocument::write (preset, getPresetFile (key)))
        return false;

    loadedPresetId = key;
    loadedPresetTags = tags;

    bool intoPack = false;
    {
        const juce::ScopedLock sl (lock);
        // An index outside the pack list is taken as no pack.
        intoPack = juce::isPositiveAndBelow ((int) packIndex, (int) packs.size());
        if (QFPresetKey::isUserKey (key))
        {
            userPresets.insert (key);
            if (intoPack)
            {
                if (auto* previous = findPackHolding (key))
                    previous->presets.erase (key);
                packs[(size_t) packIndex].presets.insert (key);
                saveContent();
            }
        }
    }

    setLoadedPresetPackIndex (intoPack ? packIndex : noPack);
    sendLoadedPresetChanged();
    return true;
}

bool QFLibraryManager::renamePreset (const juce::String& oldKey, const juce::String& newKey)
{
    auto& popups = context.getPopupController();
    if (! QFPresetKey::isSafe (oldKey) || ! QFPresetKey::isSafe (newKey))
    {
        popups.addPopupMessage (QFPopupType::failedToSavePreset, getPresetName (oldKey));
        return false;
    }

    // Never onto another preset: nothing is deleted to make room.
    const auto storedOldKey = storedSpelling (oldKey);
    const auto source = getPresetFile (storedOldKey);
    const auto target = getPresetFile (newKey);
    if (isKeyTaken (storedOldKey, newKey) || target.exists())
    {
        popups.addPopupMessage (QFPopupType::presetAlreadyExists, newKey.substring (1));
        return false;
    }

    if (! source.existsAsFile() || ! target.getParentDirectory().createDirectory().wasOk()
        || ! source.moveFileTo (target))
    {
        popups.addPopupMessage (QFPopupType::failedToSavePreset, getPresetName (oldKey));
        return false;
    }

    if (renameInSets (storedOldKey, newKey))
        saveContent();
    return true;
}

bool QFLibraryManager::isKeyTaken (const juce::String& oldKey, const juce::String& newKey)
{
    const juce::ScopedLock sl (lock);
    if (userPresets.count (newKey) > 0)
        return true;
    const auto* pack = findPackHolding (oldKey);
    return pack != nullptr && pack->presets.count (newKey) > 0;
}

bool QFLibraryManager::renameInSets (const juce::String& oldKey, const juce::String& newKey)
{
    bool indexChanged = false;
    {
        const juce::ScopedLock sl (lock);
        if (QFPresetKey::isUserKey (oldKey))
        {
            userPresets.erase (oldKey);
            if (QFPresetKey::isUserKey (newKey))
                userPresets.insert (newKey);
        }
        if (auto* pack = findPackHolding (oldKey))
        {
            pack->presets.erase (oldKey);
            pack->presets.insert (newKey);
            indexChanged = true;
        }
        if (favorites.erase (oldKey) > 0)
        {
            favorites.insert (newKey);
            indexChanged = true;
        }
    }

    if (isSameKey (loadedPresetId, oldKey))
    {
        loadedPresetId = newKey;
        sendLoadedPresetChanged();
    }
    if (isSameKey (preloadedPresetId, oldKey))
        preloadedPresetId = newKey;
    return indexChanged;
}

void QFLibraryManager::deletePreset (const juce::String& presetKey, bool keepPackEntry, bool save)
{
    if (! QFPresetKey::isSafe (presetKey))
        return;

    const auto key = storedSpelling (presetKey);
    const auto file = getPresetFile (key);
    if (file.existsAsFile() && ! file.deleteFile())
        return;

    const juce::ScopedLock sl (lock);
    if (QFPresetKey::isUserKey (key))
        userPresets.erase (key);
    bool indexChanged = favorites.erase (key) > 0;
    if (! keepPackEntry)
    {
        if (auto* pack = findPackHolding (key))
        {
            pack->presets.erase (key);
            indexChanged = true;
        }
    }
    if (save && indexChanged)
        saveContent();
}

void QFLibraryManager::preloadPreset (const juce::String& presetKey)
{
    const auto preset = readPreset (presetKey);
    if (preset == nullptr)
    {
        context.getPopupController().addPopupMessage (QFPopupType::failedToLoadPreset, getPresetName (presetKey));
        return;
    }

    preloadedPresetId = storedSpelling (presetKey);
    const auto* layers = preset->getChildByName (layersTag);
    for (int layer = 0; layer < numLayers; ++layer)
        preloadLayer (layer, layers != nullptr ? layers->getChildElement (layer) : nullptr,
                      preset->getStringAttribute (groupAttributes[(size_t) layer]));

    preloadedPresetTags = readTags (*preset);
    sendPreloadedPresetChanged();
}

void QFLibraryManager::preloadLayer (int layer, const juce::XmlElement* layerElement, const juce::String& groupKey)
{
    auto& groupManager = context.getGroupManager();
    const bool groupExists = groupKey.isNotEmpty() && groupManager.containsGroup (groupKey);
    preloadedGroupIds[(size_t) layer] = groupExists ? groupKey : juce::String();
    preloadedGroupEdited[(size_t) layer] = false;
    auto& sounds = preloadedSounds[(size_t) layer];
    sounds.reset();

    if (layerElement == nullptr)
        return;

    // The layer's own sounds win over its group's; with both it shows the group as edited.
    if (const auto* ownSounds = layerElement->getChildByName (soundsTag))
    {
        if (ownSounds->getNumChildElements() > 0)
        {
            sounds = std::make_unique<juce::XmlElement> (*ownSounds);
            preloadedGroupEdited[(size_t) layer] = groupExists;
        }
        return;
    }

    if (groupExists)
        sounds = QFLibraryDocument::read (groupManager.getGroupFile (groupKey), QFDocumentTypes::groupTypeId);
}

std::array<juce::String, QFLibraryManager::numLayers>
QFLibraryManager::getPresetGroupNames (const juce::String& presetKey)
{
    std::array<juce::String, numLayers> names;
    if (const auto preset = readPreset (presetKey))
        for (size_t layer = 0; layer < names.size(); ++layer)
            names[layer] = preset->getStringAttribute (groupAttributes[layer]);
    return names;
}

void QFLibraryManager::previewPreset (const juce::String& presetKey, juce::uint8 layer)
{
    if (presetKey.isEmpty())
    {
        context.getModel().stopPreview();
        return;
    }

    if (const auto preset = readPreset (presetKey))
        context.previewPreset (preset.get(), layer);
}

bool QFLibraryManager::presetMatchesFilter (const juce::String& presetKey)
{
    // The search covers the whole key, so the "U" and "I" prefixes and the pack name count too.
    if (presetFilterWildcard.isNotEmpty() && ! presetKey.containsIgnoreCase (presetFilterWildcard))
        return false;
    if (! hasAnyTag (presetFilterTags) && presetFilterCategory == 0)
        return true;

    const auto root = readPresetRoot (presetKey);
    if (root == nullptr)
        return false;

    const auto tags = readTags (*root);
    if (presetFilterCategory != 0 && ! holdsTag (tags, presetFilterCategory))
        return false;
    if (! hasAnyTag (presetFilterTags))
        return true;

    for (const auto tag : presetFilterTags)
        if (tag != 0 && holdsTag (tags, tag))
            return true;
    return false;
}

void QFLibraryManager::setFavorite (const juce::String& presetKey, bool favourite)
{
    if (! QFPresetKey::isSafe (presetKey))
        return;

    {
        const juce::ScopedLock sl (lock);
        if ((favorites.count (presetKey) > 0) == favourite)
            return;
        if (favourite)
            favorites.insert (presetKey);
        else
            favorites.erase (presetKey);
    }

    listeners.call (&Listener::favoritesChanged);
    saveContent();
}

bool QFLibraryManager::setTagsForPreset (const juce::String& presetKey, const Tags& tags)
{
    const auto file = getPresetFile (storedSpelling (presetKey));
    auto preset = QFLibraryDocument::read (file, QFDocumentTypes::presetTypeId);
    if (preset == nullptr)
        return false;

    writeTags (*preset, tags);
    if (! QFLibraryDocument::write (*preset, file))
        return false;

    if (isSameKey (preloadedPresetId, presetKey))
    {
        preloadedPresetTags = tags;
        sendPreloadedPresetChanged();
    }
    if (isSameKey (loadedPresetId, presetKey))
        loadedPresetTags = tags;
    return true;
}

juce::int16 QFLibraryManager::getPackIndexOfPreset (const juce::String& presetKey) const
{
    const juce::ScopedLock sl (lock);
    for (size_t index = 0; index < packs.size(); ++index)
        if (packs[index].presets.count (presetKey) > 0)
            return (juce::int16) index;
    return noPack;
}

juce::String QFLibraryManager::findImportedPresetId (const juce::String& suffix) const
{
    const juce::ScopedLock sl (lock);
    for (const auto& pack : packs)
        for (const auto& key : pack.presets)
            if (QFPresetKey::isPackKey (key) && key.endsWith (suffix))
                return key;
    return {};
}

void QFLibraryManager::randomizeGroups (juce::uint8 layerNumber)
{
    const auto candidates = collectRandomGroupCandidates();
    if (candidates.empty())
        return;

    context.sendStateAboutToChange();
    for (int layer = 0; layer < numLayers; ++layer)
    {
        if (layerNumber != 0 && layer + 1 != layerNumber)
            continue;
        if (! context.getModel().getLiveState().getLayer (layer).enabled.getStoredTyped())
            continue;

        juce::Random random;
        random.setSeedRandomly();
        const auto& groupKey = candidates[(size_t) random.nextInt ((int) candidates.size())];
        context.getGroupManager().loadGroupWithName (groupKey, (juce::uint8) layer);
    }
    context.sendStateChanged();
}

std::vector<juce::String> QFLibraryManager::collectRandomGroupCandidates()
{
    const auto groups = context.getGroupManager().getGroups();
    if (! hasAnyTag (loadedPresetTags))
        return { groups.begin(), groups.end() };

    // The keys are copied under the lock; the files are read without it.
    std::vector<juce::String> presets;
    {
        const juce::ScopedLock sl (lock);
        presets.assign (userPresets.begin(), userPresets.end());
        for (const auto& pack : packs)
            presets.insert (presets.end(), pack.presets.begin(), pack.presets.end());
    }

    // A preset sharing two tags with the loaded one offers its groups twice.
    std::vector<juce::String> candidates;
    for (const auto& key : presets)
    {
        const auto root = readPresetRoot (key);
        if (root == nullptr)
            continue;

        const auto tags = readTags (*root);
        for (const auto tag : loadedPresetTags)
        {
            if (tag == 0 || ! holdsTag (tags, tag))
                continue;
            for (const auto& attribute : groupAttributes)
                if (const auto group = root->getStringAttribute (attribute);
                    group.isNotEmpty() && groups.count (group) > 0)
                    candidates.push_back (group);
        }
    }
    return candidates;
}

juce::String QFLibraryManager::getProgramPresetKey (int bank, int program) const
{
    if (bank < 0 || program < 1)
        return {};

    const juce::ScopedLock sl (lock);
    const QFKeySet* presets = nullptr;
    if (bank == 0)
        presets = &userPresets;
    else if (bank <= (int) packs.size())
        presets = &packs[packs.size() - (size_t) bank].presets;
    else
        return {};

    if (program > (int) presets->size())
        return {};
    return *std::next (presets->begin(), program - 1);
}

int QFLibraryManager::getProgramOfPreset (const juce::String& presetKey) const
{
    if (presetKey.isEmpty())
        return 0;

    const auto placeIn = [&presetKey] (const QFKeySet& presets)
    {
        const auto found = presets.find (presetKey);
        return found == presets.end() ? 0 : (int) std::distance (presets.begin(), found) + 1;
    };

    const juce::ScopedLock sl (lock);
    int program = placeIn (userPresets);
    for (size_t pack = 0; program == 0 && pack < packs.size(); ++pack)
        program = placeIn (packs[pack].presets);
    return program;
}

//==================================================================================================

juce::String QFLibraryManager::storedSpelling (const juce::String& presetKey) const
{
    const juce::ScopedLock sl (lock);
    const auto findIn = [&presetKey] (const QFKeySet& set) -> const juce::String*
    {
        const auto found = set.find (presetKey);
        return found != set.end() ? &*found : nullptr;
    };

    if (QFPresetKey::isUserKey (presetKey))
        if (const auto* stored = findIn (userPresets))
            return *stored;

    // Filtering asks for every preset of the library: a pack's preset is looked for in the pack of
    // its name first.
    const auto packName = presetKey.substring (1).upToFirstOccurrenceOf ("/", false, false);
    for (const auto& pack : packs)
        if (pack.name == packName)
            if (const auto* stored = findIn (pack.presets))
                return *stored;

    for (const auto& pack : packs)
        if (const auto* stored = findIn (pack.presets))
            return *stored;
    return presetKey;
}

std::unique_ptr<juce::XmlElement> QFLibraryManager::readPreset (const juce::String& presetKey) const
{
    return QFLibraryDocument::read (getPresetFile (storedSpelling (presetKey)), QFDocumentTypes::presetTypeId);
}

std::unique_ptr<juce::XmlElement> QFLibraryManager::readPresetRoot (const juce::String& presetKey) const
{
    return QFLibraryDocument::readRootElement (getPresetFile (storedSpelling (presetKey)),
                                               QFDocumentTypes::presetTypeId);
}

QFLibraryManager::Tags QFLibraryManager::readTags (const juce::XmlElement& preset)
{
    // Kept as the low byte of the number written: "300" reads as 44.
    Tags tags {};
    for (size_t slot = 0; slot < tags.size(); ++slot)
        tags[slot] = (juce::uint8) (preset.getStringAttribute (tagAttributes[slot]).getLargeIntValue() & 0xff);
    return tags;
}

void QFLibraryManager::writeTags (juce::XmlElement& preset, const Tags& tags)
{
    for (size_t slot = 0; slot < tags.size(); ++slot)
        preset.setAttribute (tagAttributes[slot], (int) tags[slot]);
}

bool QFLibraryManager::holdsTag (const Tags& tags, juce::uint8 tag)
{
    return std::find (tags.begin(), tags.end(), tag) != tags.end();
}

bool QFLibraryManager::hasAnyTag (const Tags& tags)
{
    return std::any_of (tags.begin(), tags.end(), [] (juce::uint8 tag) { return tag != 0; });
}

QFLibraryManager::Pack* QFLibraryManager::findPackHolding (const juce::String& presetKey)
{
    const juce::ScopedLock sl (lock);
    for (auto& pack : packs)
        if (pack.presets.count (presetKey) > 0)
            return &pack;
    return nullptr;
}

void QFLibraryManager::setLoadedPresetPackIndex (juce::int16 index)
{
    if (index == loadedPresetPackIndex)
        return;
    loadedPresetPackIndex = index;
    listeners.call (&Listener::currentPackChanged);
}

void QFLibraryManager::sendLoadedPresetChanged()
{
    // The key is read when the call is delivered, not when it is made.
    listeners.call ([this] (Listener& l) { l.loadedPresetChanged (loadedPresetId); });
}

void QFLibraryManager::sendPreloadedPresetChanged()
{
    listeners.call ([this] (Listener& l) { l.preloadedPresetChanged (preloadedPresetId); });
}

//==================================================================================================
// Moving the sample library

juce::String QFLibraryManager::getTransferPattern() const
{
    return context.getFormatManager().getWildcardForAllFormats() + ";*" + QFDocumentTypes::sampleArchiveExtension;
}

void QFLibraryManager::setLibraryPath (qfl::File&& newPath)
{
    const auto destination = newPath.getFile();
    if (newPath.isEmpty() || ! destination.isDirectory()
        || QFLibraryTransfer::isSameLocation (destination, libraryPath))
        return;

    const auto text = "Old sample library location:\r\n" + libraryPath.getFullPathName()
                      + "\r\n\r\nNew sample library location:\r\n" + destination.getFullPathName();
    context.getPopupController().addPopupMessage (QFPopupType::confirmLibraryTransfer, text,
                                                  [this, destination] (int result)
                                                  {
                                                      if (result == QFPopupController::resultYes)
                                                          transferLibraryTo (destination);
                                                  });
}

void QFLibraryManager::transferLibraryTo (const juce::File& destination)
{
    auto& popups = context.getPopupController();
    if (! destination.getChildFile (importedSamplesFolderName).createDirectory())
    {
        popups.addPopupMessage (QFPopupType::customError, {});
        return;
    }

    auto transfer = std::make_shared<QFLibraryTransfer> (libraryPath, destination, getTransferPattern());
    std::atomic_ref<double> (transferProgress).store (0.0);
    popups.addPopupMessage (
        QFPopupType::libraryTransferProgress, {}, [this, transfer] (int result) { finishTransfer (transfer, result); },
        &transferProgress);
    pool->addJob (new LibraryTransferJob (*this, transfer, &transferProgress), true);
}

void QFLibraryManager::finishTransfer (const std::shared_ptr<QFLibraryTransfer>& transfer, int result)
{
    if (result == QFPopupController::resultYes && transfer->copied && transfer->claimSettlement())
    {
        libraryPath = transfer->getDestination();
        saveContent();
        if (onLibraryPathChanged)
            onLibraryPathChanged();
        // The originals go only now that the library names the new folder.
        pool->addJob ([transfer] { transfer->commit(); });
        return;
    }

    // Cancelled (or failed): a running copy stops at its next file and takes its copies back; one
    // that had just finished is taken back here.
    stopTransferJobs();
    if (transfer->copied && transfer->claimSettlement())
        pool->addJob ([transfer] { transfer->rollBack(); });
}

void QFLibraryManager::stopTransferJobs()
{
    LibraryTransferJob::OfManager ownJobs (*this);
    if (pool->getNumJobs() == 0)
        return;
    while (! pool->removeAllJobs (true, qfl::ThreadPool::removalTimeOutMs, &ownJobs))
    {
    }
}
