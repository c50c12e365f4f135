#include "library/QFLibraryManager.h"

#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/QFImages.h"
#include "core/QFOwnedFolders.h"
#include "core/QFStoredNames.h"
#include "core/qfl/SafePath.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFArchiveSamplesJob.h"
#include "library/QFCoverImageJob.h"
#include "library/QFCreatePackImageJob.h"
#include "library/QFExportPackJob.h"
#include "library/QFGroupManager.h"
#include "library/QFImageBlur.h"
#include "library/QFImportPackJob.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryDocument.h"
#include "library/QFLibraryTransfer.h"
#include "library/QFPresetKey.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "session/QFEditorState.h"
#include "session/QFPopupController.h"

#include <atomic>
#include <optional>

namespace
{
const juce::Identifier versionAttribute (QFStoredNames::versionAttribute);
const juce::Identifier productVersionAttribute (QFStoredNames::productVersionAttribute);
const juce::Identifier pathAttribute ("path");
const juce::Identifier packNameAttribute ("name");
const juce::Identifier authorAttribute ("author");
const juce::Identifier descriptionAttribute ("desc");
const juce::Identifier sampleFolderAttribute ("sfolder");
const juce::Identifier iconAttribute (QFStoredNames::iconAttribute);
const juce::Identifier coverAttribute (QFStoredNames::coverAttribute);
const std::array<juce::Identifier, QFLibraryManager::numLayers> layerColourAttributes { "c0", "c1", "c2", "c3" };
const juce::Identifier gradientTopAttribute ("c_gradtop");
const juce::Identifier gradientBottomAttribute ("c_gradbtm");
const juce::Identifier buttonBackAttribute ("c_btnback");
const juce::Identifier panelAlphaAttribute ("panel_alpha");
/** The embedded cover shown while no pack is current. */
constexpr const char* defaultCoverKey = "Plinkmoor_INIT";
/** The longest author name a new pack takes from the system. */
constexpr int maxAuthorLength = 255;
const juce::String favouritesTag ("Favorite");
const juce::String favouriteTag ("F");
const juce::String packsTag ("Packs");
const juce::String packTag ("Pack");
const juce::String packPresetTag ("P");
const juce::String layersTag (QFStoredNames::layersTag);
const juce::String soundsTag (QFStoredNames::soundsTag);
const std::array<juce::Identifier, 3> tagAttributes { "t0", "t1", "t2" };
const std::array<juce::Identifier, QFLibraryManager::numLayers> groupAttributes { QFStoredNames::groupAttribute (0),
                                                                                  QFStoredNames::groupAttribute (1),
                                                                                  QFStoredNames::groupAttribute (2),
                                                                                  QFStoredNames::groupAttribute (3) };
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

const juce::String& currentUserName()
{
    static const juce::String userName = juce::SystemStats::getLogonName().substring (0, maxAuthorLength);
    return userName;
}

/** Lower-case hex digits of the ARGB value without leading zeros. */
void writeColour (juce::XmlElement& element, const juce::Identifier& attribute, juce::Colour colour)
{
    element.setAttribute (attribute, juce::String::toHexString ((juce::int64) colour.getARGB()));
}

/** Characters that are not hex digits are skipped; an absent colour is 0 (transparent). */
juce::Colour readColour (const juce::XmlElement& element, const juce::Identifier& attribute)
{
    return juce::Colour ((juce::uint32) element.getStringAttribute (attribute).getHexValue32());
}

/** Absent reads as 0; anything outside 0..1 (or not a number) is limited to it. */
float readOpacity (const juce::XmlElement& element)
{
    const auto value = element.getDoubleAttribute (panelAlphaAttribute);
    return std::isfinite (value) ? (float) juce::jlimit (0.0, 1.0, value) : 0.0f;
}

/** The image file a pack names; an empty file for a name that is not a single file name, so that
    nothing outside the cache folder is ever read or deleted. */
juce::File imageFileIn (const juce::File& imageFolder, const juce::String& fileName)
{
    return qfl::SafePath::join (imageFolder, fileName);
}

std::function<juce::Image (int, int)> coverImageMaker (const juce::File& file, const juce::String& name)
{
    return [file, name] (int width, int height)
    { return QFLibraryManager::createCoverImage (file, name, width, height); };
}

std::function<juce::Image (int, int)> blurredImageMaker (const juce::File& file)
{
    return [file] (int width, int height)
    {
        return QFLibraryManager::createBlurredImage (file, QFLibraryManager::coverImageName,
                                                     QFLibraryManager::blurredImageName, width, height);
    };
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

void QFLibraryManager::Pack::ImageSlot::clear()
{
    fileName = {};
    getImage = nullptr;
}

QFLibraryManager::Pack::Pack() : author (currentUserName())
{
    for (size_t layer = 0; layer < colours.size(); ++layer)
        colours[layer] = juce::Colour (defaultColours[layer]);
}

juce::Colour QFLibraryManager::Pack::getColour (juce::uint8 index) const noexcept
{
    if (index < numLayers)
        return colours[index];
    switch (index)
    {
        case gradientTopIndex:
            return gradientTop;
        case gradientBottomIndex:
            return gradientBottom;
        case buttonBackIndex:
            return buttonBack;
        default:
            return juce::Colour (otherColour);
    }
}

juce::Colour QFLibraryManager::Pack::getDefaultColour (juce::uint8 index) noexcept
{
    static const Pack defaults;
    return defaults.getColour (index);
}

void QFLibraryManager::Pack::loadFromXml (const juce::XmlElement* element, const juce::File& imageFolder)
{
    if (element == nullptr)
        return;

    name = element->getStringAttribute (packNameAttribute);
    author = element->getStringAttribute (authorAttribute);
    description = element->getStringAttribute (descriptionAttribute);
    sampleFolder = element->getStringAttribute (sampleFolderAttribute, name);
    for (size_t layer = 0; layer < colours.size(); ++layer)
        colours[layer] = readColour (*element, layerColourAttributes[layer]);
    gradientTop = readColour (*element, gradientTopAttribute);
    gradientBottom = readColour (*element, gradientBottomAttribute);
    buttonBack = readColour (*element, buttonBackAttribute);
    panelAlpha = readOpacity (*element);

    if (imageFolder != juce::File() && imageFolder.isDirectory())
        readImages (*element, imageFolder);
}

void QFLibraryManager::Pack::readImages (const juce::XmlElement& element, const juce::File& imageFolder)
{
    const auto iconFile = imageFileIn (imageFolder, element.getStringAttribute (iconAttribute));
    if (iconFile.existsAsFile())
        icon = { iconFile.getFileName(), coverImageMaker (iconFile, QFLibraryManager::iconImageName) };
    else
        icon.clear();

    const auto coverFile = imageFileIn (imageFolder, element.getStringAttribute (coverAttribute));
    if (coverFile.existsAsFile())
    {
        cover = { coverFile.getFileName(), coverImageMaker (coverFile, QFLibraryManager::coverImageName) };
        blurredCover = { coverFile.getFileName(), blurredImageMaker (coverFile) };
    }
    else
    {
        cover.clear();
        blurredCover.clear();
    }
}

void QFLibraryManager::Pack::saveToXml (juce::XmlElement& element) const
{
    element.setAttribute (packNameAttribute, name);
    element.setAttribute (authorAttribute, author);
    element.setAttribute (descriptionAttribute, description);
    element.setAttribute (sampleFolderAttribute, sampleFolder);
    element.setAttribute (iconAttribute, icon.fileName);
    element.setAttribute (coverAttribute, cover.fileName);
    for (size_t layer = 0; layer < colours.size(); ++layer)
        writeColour (element, layerColourAttributes[layer], colours[layer]);
    writeColour (element, gradientTopAttribute, gradientTop);
    writeColour (element, gradientBottomAttribute, gradientBottom);
    writeColour (element, buttonBackAttribute, buttonBack);
    element.setAttribute (panelAlphaAttribute, (double) panelAlpha);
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
    waitForJobs();
}

void QFLibraryManager::waitForJobs()
{
    for (;;)
    {
        juce::ThreadPoolJob* job = nullptr;
        {
            const juce::ScopedLock sl (jobsLock);
            if (runningJobs.empty())
                return;
            job = runningJobs.back();
        }

        // The pool only compares the pointer, so a job that ended meanwhile is simply not found.
        pool->waitForJobToFinish (job, -1);
        jobEnded (job);
    }
}

void QFLibraryManager::startJob (juce::ThreadPoolJob* job)
{
    {
        const juce::ScopedLock sl (jobsLock);
        runningJobs.push_back (job);
    }
    pool->addJob (job, true);
}

void QFLibraryManager::jobEnded (juce::ThreadPoolJob* job)
{
    const juce::ScopedLock sl (jobsLock);
    runningJobs.erase (std::remove (runningJobs.begin(), runningJobs.end(), job), runningJobs.end());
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
    return qfl::SafePath::joinRelative (folder, presetKey.substring (1) + QFDocumentTypes::presetFileExtension);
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

const QFLibraryManager::Pack* QFLibraryManager::getCurrentPack() const
{
    if (cachedPack != nullptr)
        return cachedPack.get();

    auto index = selectedPackIndex;
    if (index < 0 || (loadedPresetId.isNotEmpty() && ! context.getEditorState().isBrowserVisible()))
        index = loadedPresetPackIndex;
    return juce::isPositiveAndBelow ((int) index, (int) packs.size()) ? &packs[(size_t) index] : nullptr;
}

juce::Colour QFLibraryManager::getCurrentPackColour (juce::uint8 index) const
{
    const juce::ScopedLock sl (lock);
    const auto* pack = getCurrentPack();
    return pack != nullptr ? pack->getColour (index) : Pack::getDefaultColour (index);
}

juce::Image QFLibraryManager::getCurrentPackCoverImage (int width, int height) const
{
    std::function<juce::Image (int, int)> getImage;
    {
        const juce::ScopedLock sl (lock);
        if (const auto* pack = getCurrentPack())
            getImage = pack->cover.getImage;
    }

    // The image is made outside the lock: it may decode a file.
    if (getImage)
        return getImage (width, height);

    return defaultCoverImage();
}

juce::Image QFLibraryManager::getCurrentPackBlurredCoverImage (int width, int height) const
{
    std::function<juce::Image (int, int)> getImage;
    {
        const juce::ScopedLock sl (lock);
        if (const auto* pack = getCurrentPack())
            getImage = pack->blurredCover.getImage;
    }
    return getImage ? getImage (width, height) : juce::Image();
}

float QFLibraryManager::getCurrentPackPanelAlpha() const
{
    const juce::ScopedLock sl (lock);
    const auto* pack = getCurrentPack();
    return pack != nullptr ? pack->panelAlpha : 1.0f;
}

juce::Image QFLibraryManager::defaultCoverImage()
{
    const auto* drawable = QFImages::getDrawable (defaultCoverKey);
    if (drawable == nullptr)
        return {};
    if (const auto* picture = dynamic_cast<const juce::DrawableImage*> (drawable))
        return picture->getImage();

    const auto bounds = drawable->getDrawableBounds().getSmallestIntegerContainer();
    juce::Image image (juce::Image::ARGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), true);
    juce::Graphics g (image);
    drawable->drawAt (g, (float) -bounds.getX(), (float) -bounds.getY(), 1.0f);
    return image;
}

QFLibraryManager::Pack* QFLibraryManager::createCachedPack (juce::int16 packIndex)
{
    Pack* edited = nullptr;
    {
        const juce::ScopedLock sl (lock);
        const bool existing = juce::isPositiveAndBelow ((int) packIndex, (int) packs.size());
        cachedPack = std::make_unique<Pack> (existing ? packs[(size_t) packIndex] : Pack());
        ++cachedPackSession;
        edited = cachedPack.get();
    }
    listeners.call (&Listener::currentPackChanged);
    return edited;
}

void QFLibraryManager::releaseCachedPack (bool newPack, juce::int16 packIndex)
{
    juce::String unusedCover;
    bool storedPackUpdated = false;
    std::optional<juce::int16> appendedPack;
    {
        const juce::ScopedLock sl (lock);
        if (cachedPack == nullptr)
            return;

        if (packIndex < 0)
        {
            // A cover chosen while editing belongs to no pack once the edit is dropped, whether
            // the pack was new or not; a cover a stored pack still names stays.
            juce::ignoreUnused (newPack);
            unusedCover = cachedPack->cover.fileName;
        }
        else if (packIndex < (juce::int16) packs.size())
        {
            auto& stored = packs[(size_t) packIndex];
            if (stored.cover.fileName != cachedPack->cover.fileName)
                unusedCover = stored.cover.fileName;
            // The copy was taken when the edit began: presets moved, saved or deleted and an icon
            // made since then are the stored pack's, and the edit changes neither.
            auto presets = std::move (stored.presets);
            auto icon = std::move (stored.icon);
            stored = *cachedPack;
            stored.presets = std::move (presets);
            stored.icon = std::move (icon);
            saveContent();
            storedPackUpdated = true;
        }
        else
        {
            appendedPack = appendCachedPack();
        }

        cachedPack.reset();
        ++cachedPackSession;
    }

    // Listeners read the library under its lock: they are told once it is released.
    if (storedPackUpdated)
        listeners.call (&Listener::packsUpdated);
    if (appendedPack.has_value())
    {
        listeners.call (&Listener::currentPackChanged);
        setSelectedPackIndex (*appendedPack);
        listeners.call (&Listener::packsUpdated);
    }
    deleteUnusedImage (unusedCover);
    listeners.call (&Listener::currentPackChanged);
}

juce::int16 QFLibraryManager::appendCachedPack()
{
    packs.push_back (*cachedPack);
    const auto appended = (juce::int16) (packs.size() - 1);
    loadedPresetPackIndex = appended;
    saveContent();
    return appended;
}

void QFLibraryManager::setPackIconImage (juce::int16 packIndex, const juce::File& file, const juce::Image& image)
{
    juce::String packName;
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return;
        packName = packs[(size_t) packIndex].name;
    }

    if (file.existsAsFile() || image.isValid())
    {
        startJob (new CreatePackImageJob (*this, context.getPopupController(), packIndex, packName, file, image));
        return;
    }

    juce::String removed;
    {
        const juce::ScopedLock sl (lock);
        auto& icon = packs[(size_t) packIndex].icon;
        removed = icon.fileName;
        icon.clear();
    }
    deleteUnusedImage (removed);
    listeners.call ([packIndex] (Listener& l) { l.packIconChanged (packIndex); });
    saveContent();
}

void QFLibraryManager::setCachedPackCoverImage (const juce::File& file, const juce::Image& image)
{
    juce::uint32 session = 0;
    {
        const juce::ScopedLock sl (lock);
        if (cachedPack == nullptr)
            return;
        session = cachedPackSession;

        // Cleared slots leave their file: a replaced or discarded pack decides about it.
        if (! file.existsAsFile() && ! image.isValid())
        {
            cachedPack->cover.clear();
            cachedPack->blurredCover.clear();
        }
    }

    if (file.existsAsFile() || image.isValid())
        startJob (new CoverImageJob (*this, session, file, image));
    else
        cachedPackUpdated();
}

void QFLibraryManager::addPresetToPack (const juce::String& presetKey, juce::int16 packIndex)
{
    if (QFPresetKey::isPackKey (presetKey))
        return;

    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
        return;

    for (size_t index = 0; index < packs.size(); ++index)
        if ((int) index != packIndex && packs[index].presets.erase (presetKey) > 0 && (int) index == selectedPackIndex)
            listeners.call (&Listener::selectedPackChanged);

    packs[(size_t) packIndex].presets.insert (presetKey);
    if (isSameKey (presetKey, loadedPresetId))
    {
        loadedPresetPackIndex = packIndex;
        listeners.call (&Listener::currentPackChanged);
    }
}

juce::File QFLibraryManager::getPackSampleFolder (const Pack& pack) const
{
    // The join refuses an empty name, which would be "Imported Samples" itself, every pack's samples.
    if (libraryPath == juce::File())
        return {};
    return qfl::SafePath::join (libraryPath.getChildFile (importedSamplesFolderName), pack.sampleFolder);
}

bool QFLibraryManager::isPackUsingArchivedSamples (juce::int16 packIndex) const
{
    juce::File folder;
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return false;
        folder = getPackSampleFolder (packs[(size_t) packIndex]);
    }
    return ArchiveSamplesJob::holdsOnlyTheArchive (folder);
}

void QFLibraryManager::setPackUsingArchivedSamples (juce::int16 packIndex, bool archived)
{
    if (archived == isPackUsingArchivedSamples (packIndex))
        return;

    ArchiveSamplesJob::PackCopy pack;
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return;
        pack = ArchiveSamplesJob::copyPack (*this, packs[(size_t) packIndex]);
    }

    std::atomic_ref<double> (archiveProgress).store (0.0);
    startJob (new ArchiveSamplesJob (*this, context, std::move (pack), archived, &archiveProgress, keepAwake()));
}

//==================================================================================================
// Importing, exporting and removing packs

bool QFLibraryManager::importPack (const juce::URL& packUrl)
{
    releaseCachedPack (true, noPack);
    startJob (new ImportPackJob (*this, context, packUrl, &importProgress, keepAwake()));
    return true;
}

void QFLibraryManager::exportPack (juce::int16 packIndex, const juce::File& target, std::function<void()> onDone,
                                   bool flac)
{
    Pack pack;
    bool known = false;
    {
        const juce::ScopedLock sl (lock);
        known = juce::isPositiveAndBelow ((int) packIndex, (int) packs.size());
        if (known)
            pack = packs[(size_t) packIndex];
    }

    // The job works on its own copy: the pack list may change while it runs.
    if (! known || target == juce::File() || target.isDirectory())
    {
        context.getPopupController().addPopupMessage (QFPopupType::failedToExportPack, {});
        return;
    }

    std::atomic_ref<double> (exportProgress).store (0.0);
    startJob (new ExportPackJob (*this, context, std::move (pack), target, std::move (onDone), &exportProgress, flac));
}

void QFLibraryManager::confirmRemovePack (juce::int16 packIndex)
{
    juce::String name;
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return;
        name = packs[(size_t) packIndex].name;
    }

    // The pack is found again by its name: the list may have changed while the question was open.
    context.getPopupController().addPopupMessage (QFPopupType::confirmDeletePack, name,
                                                  [this, name, packIndex] (int result)
                                                  {
                                                      // The question names the user presets and samples
                                                      // too: only Yes deletes, and then all it names.
                                                      if (result != QFPopupController::resultYes)
                                                          return;

                                                      auto index = noPack;
                                                      {
                                                          const juce::ScopedLock sl (lock);
                                                          if (juce::isPositiveAndBelow ((int) packIndex,
                                                                                        (int) packs.size())
                                                              && packs[(size_t) packIndex].name == name)
                                                              index = packIndex;
                                                          for (size_t i = 0; index < 0 && i < packs.size(); ++i)
                                                              if (packs[i].name == name)
                                                                  index = (juce::int16) i;
                                                      }
                                                      if (index >= 0)
                                                          removePack (index, true);
                                                  });
}

void QFLibraryManager::removePack (juce::int16 packIndex, bool alsoUserPresetsAndSamples)
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
        return;

    const auto removed = packs[(size_t) packIndex];
    QFKeySet groupsNamed;
    deletePresetsOfPack (removed, packIndex, alsoUserPresetsAndSamples, groupsNamed);
    packs.erase (packs.begin() + packIndex);
    deletePackFolders (removed, alsoUserPresetsAndSamples);

    // Only now that the pack is gone do its images count as unused.
    deleteUnusedImage (removed.icon.fileName);
    deleteUnusedImage (removed.cover.fileName);
    removeGroupsOfPack (removed, groupsNamed);

    followRemovedPack (packIndex);
    listeners.call (&Listener::packsUpdated);
    saveContent();
}

void QFLibraryManager::deletePresetsOfPack (const Pack& pack, juce::int16 packIndex, bool alsoUserPresets,
                                            QFKeySet& groupsNamed)
{
    const auto heldElsewhere = [this, packIndex] (const juce::String& key)
    {
        for (size_t index = 0; index < packs.size(); ++index)
            if ((int) index != packIndex && packs[index].presets.count (key) > 0)
                return true;
        return false;
    };

    for (const auto& key : pack.presets)
    {
        const bool taken = QFPresetKey::isPackKey (key) || (alsoUserPresets && QFPresetKey::isUserKey (key));
        if (! taken || heldElsewhere (key))
            continue;

        for (const auto& group : getPresetGroupNames (key))
            if (group.isNotEmpty())
                groupsNamed.insert (group);
        deletePreset (key, true, true);
    }
}

void QFLibraryManager::deletePackFolders (const Pack& removed, bool alsoSamples)
{
    const auto sameName = [] (const juce::String& name)
    { return [name] (const Pack& pack) { return pack.name.equalsIgnoreCase (name); }; };

    // A folder another pack also names stays with that pack.
    if (const auto presets = qfl::SafePath::join (importedPresetFolder, removed.name);
        presets != juce::File() && std::none_of (packs.begin(), packs.end(), sameName (removed.name)))
        QFOwnedFolders::deleteRecursively (presets, libraryPath);

    const auto samples = getPackSampleFolder (removed);
    if (! alsoSamples || samples == juce::File()
        || std::any_of (packs.begin(), packs.end(),
                        [this, &samples] (const Pack& pack) { return getPackSampleFolder (pack) == samples; }))
        return;

    // The folder lies inside "Imported Samples" as the disk resolves it: the join saw to that.
    QFOwnedFolders::deleteRecursively (samples, libraryPath);
}

void QFLibraryManager::removeGroupsOfPack (const Pack& removed, const QFKeySet& groupsNamed)
{
    if (groupsNamed.empty())
        return;

    QFKeySet stillNamed;
    std::vector<juce::String> remaining (userPresets.begin(), userPresets.end());
    for (const auto& pack : packs)
        remaining.insert (remaining.end(), pack.presets.begin(), pack.presets.end());
    for (const auto& key : remaining)
        for (const auto& group : getPresetGroupNames (key))
            if (group.isNotEmpty())
                stillNamed.insert (group);

    const auto samples = getPackSampleFolder (removed);
    for (const auto& key : groupsNamed)
        if (stillNamed.count (key) == 0 && samples != juce::File() && isGroupMadeOfSamplesIn (key, samples))
            context.getGroupManager().removeGroup (key);
}

bool QFLibraryManager::isGroupMadeOfSamplesIn (const juce::String& groupKey, const juce::File& folder)
{
    auto& groups = context.getGroupManager();
    const auto group = QFLibraryDocument::read (groups.getGroupFile (groupKey), QFDocumentTypes::groupTypeId);
    if (group == nullptr)
        return false;

    int references = 0;
    for (const auto* sound : group->getChildIterator())
    {
        for (int i = 0; i < sound->getNumAttributes(); ++i)
        {
            if (! QFStoredNames::isSampleReference (sound->getAttributeName (i)))
                continue;
            const auto sample = groups.getSampleFile (sound->getAttributeValue (i)).getFile();
            if (! sample.isAChildOf (folder))
                return false;
            ++references;
        }
    }
    return references > 0;
}

void QFLibraryManager::followRemovedPack (juce::int16 packIndex)
{
    if (selectedPackIndex == packIndex)
        setSelectedPackIndex (noPack);
    else if (selectedPackIndex > packIndex)
        setSelectedPackIndex ((juce::int16) (selectedPackIndex - 1));

    if (loadedPresetPackIndex == packIndex)
        setLoadedPresetPackIndex (noPack);
    else if (loadedPresetPackIndex > packIndex)
        setLoadedPresetPackIndex ((juce::int16) (loadedPresetPackIndex - 1));
}

std::shared_ptr<QFLibraryManager::ScopedNoScreensaver> QFLibraryManager::keepAwake()
{
    auto guard = screensaverGuard.lock();
    if (guard == nullptr)
    {
        guard = std::make_shared<ScopedNoScreensaver>();
        screensaverGuard = guard;
    }
    return guard;
}

bool QFLibraryManager::writePng (const juce::Image& image, const juce::File& target)
{
    bool written = false;
    {
        juce::FileOutputStream out (target);
        written = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (! written)
        target.deleteFile();
    return written;
}

juce::File QFLibraryManager::getImageFile (const juce::String& fileName) const
{
    return imageFileIn (imageCacheFolder, fileName);
}

bool QFLibraryManager::isImageInUse (const juce::String& fileName) const
{
    const auto names = [&fileName] (const Pack& pack)
    { return pack.icon.fileName == fileName || pack.cover.fileName == fileName; };
    return std::any_of (packs.begin(), packs.end(), names) || (cachedPack != nullptr && names (*cachedPack));
}

void QFLibraryManager::deleteUnusedImage (const juce::String& fileName)
{
    // Images are never shared knowingly, but an index written elsewhere may name one file twice.
    const juce::ScopedLock sl (lock);
    const auto file = getImageFile (fileName);
    if (file.existsAsFile() && ! isImageInUse (fileName))
        file.deleteFile();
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
