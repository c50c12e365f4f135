/*
 * Holds the packs, user presets, favourites, browser selection and filters of one library, and
 * hands file work to helpers for presets, images, the index, pack folders and relocation. Those
 * helpers are built with the same lock and the same containers, so changes to the shared sets are
 * made under that lock. A pack edit starts in createCachedPack, may gain a cover through a job,
 * and ends in releaseCachedPack, which stores, appends or drops the copy. Preset calls touch the
 * file first and the sets in memory after it succeeded. Long work runs in pool jobs that keep a
 * reference to the manager, so the destructor waits for them.
 */
#include "library/QFLibraryManager.h"

#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/QFStoredNames.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFArchiveSamplesJob.h"
#include "library/QFCoverImageJob.h"
#include "library/QFCreatePackImageJob.h"
#include "library/QFExportPackJob.h"
#include "library/QFGroupManager.h"
#include "library/QFImportPackJob.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryDocument.h"
#include "library/QFLibraryIndex.h"
#include "library/QFLibraryJobs.h"
#include "library/QFLibraryRelocation.h"
#include "library/QFPackImageCache.h"
#include "library/QFPackStorage.h"
#include "library/QFPresetKey.h"
#include "library/QFPresetStore.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "session/QFEditorState.h"
#include "session/QFPopupController.h"

#include <atomic>
#include <optional>

namespace
{
// Pack attribute names are used by both loadFromXml and saveToXml. Changing one makes packs
// already stored read as if the value were absent.
const juce::Identifier packNameAttribute ("name");
const juce::Identifier authorAttribute ("author");
const juce::Identifier descriptionAttribute ("desc");
const juce::Identifier sampleFolderAttribute ("sfolder");
const juce::Identifier iconAttribute (QFStoredNames::iconAttribute);
const juce::Identifier coverAttribute (QFStoredNames::coverAttribute);
// The position is the layer number: colours[2] is stored under "c2".
const std::array<juce::Identifier, QFLibraryManager::numLayers> layerColourAttributes { "c0", "c1", "c2", "c3" };
const juce::Identifier gradientTopAttribute ("c_gradtop");
const juce::Identifier gradientBottomAttribute ("c_gradbtm");
const juce::Identifier buttonBackAttribute ("c_btnback");
const juce::Identifier panelAlphaAttribute ("panel_alpha");
/** The longest author name a new pack takes from the system. */
constexpr int maxAuthorLength = 255;
const juce::String layersTag (QFStoredNames::layersTag);
const juce::String soundsTag (QFStoredNames::soundsTag);
const auto& groupAttributes = QFPresetStore::groupAttributes;
// Being negative, it fails the range check made before a pack is looked up, and releaseCachedPack
// takes it as "drop the edit".
constexpr juce::int16 noPack = -1;

// The logon name is fetched on the first call and kept, so later packs get the same author without
// asking the system again.
const juce::String& currentUserName()
{
    static const juce::String userName = juce::SystemStats::getLogonName().substring (0, maxAuthorLength);
    return userName;
}

/** Lower-case hex digits of the ARGB value without leading zeros. */
void writeColour (juce::XmlElement& element, const juce::Identifier& attribute, juce::Colour colour)
{
    // getARGB is unsigned 32 bits, and widening it keeps an opaque colour from turning negative.
    // 0xff102030 is written as "ff102030" and 0x00102030 as "102030"; readColour turns both back
    // into the same value.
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
    // The finite test comes first because comparisons with a NaN are false and jlimit would pass
    // it on. So 1.7 becomes 1, -0.2 becomes 0, and both NaN and infinity become 0.
    return std::isfinite (value) ? (float) juce::jlimit (0.0, 1.0, value) : 0.0f;
}

// Nothing is decoded here: the image is made when the function is called. File and name are
// captured by value, so the function still works after the pack it was copied from has changed or
// gone.
std::function<juce::Image (int, int)> coverImageMaker (const juce::File& file, const juce::String& name)
{
    return [file, name] (int width, int height)
    { return QFLibraryManager::createCoverImage (file, name, width, height); };
}

// Takes no name, unlike coverImageMaker, because a blurred image is made from covers alone and
// both names it needs are constants of the manager.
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

void QFLibraryManager::Pack::ImageSlot::clear()
{
    // The two fields change together: saveToXml writes the file name, while the image getters test
    // whether the function is set.
    fileName = {};
    getImage = nullptr;
}

// A new pack starts with the logon name as author and the default layer colours. loadFromXml
// replaces both, even when the attributes are missing.
QFLibraryManager::Pack::Pack() : author (currentUserName())
{
    for (size_t layer = 0; layer < colours.size(); ++layer)
        colours[layer] = juce::Colour (defaultColours[layer]);
}

// Indices below numLayers are layer colours and the named indices above them are the fixed ones.
// An unknown index gives otherColour instead of reading past the array.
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
    // Built on the first call and reused, so the defaults come from the same constructor and
    // member values that a new pack gets.
    static const Pack defaults;
    return defaults.getColour (index);
}

// A null element leaves the pack as it was. Otherwise absent texts become empty and absent colours
// transparent, not the defaults of a new pack. The preset keys of the pack are not read here.
void QFLibraryManager::Pack::loadFromXml (const juce::XmlElement* element, const juce::File& imageFolder)
{
    if (element == nullptr)
        return;

    name = element->getStringAttribute (packNameAttribute);
    author = element->getStringAttribute (authorAttribute);
    description = element->getStringAttribute (descriptionAttribute);
    // The name is read first because it stands in when the attribute is absent. An attribute that
    // is present but empty stays empty.
    sampleFolder = element->getStringAttribute (sampleFolderAttribute, name);
    for (size_t layer = 0; layer < colours.size(); ++layer)
        colours[layer] = readColour (*element, layerColourAttributes[layer]);
    gradientTop = readColour (*element, gradientTopAttribute);
    gradientBottom = readColour (*element, gradientBottomAttribute);
    buttonBack = readColour (*element, buttonBackAttribute);
    panelAlpha = readOpacity (*element);

    // Without a usable folder the image slots keep what they held; with one, readImages sets or
    // clears them.
    if (imageFolder != juce::File() && imageFolder.isDirectory())
        readImages (*element, imageFolder);
}

void QFLibraryManager::Pack::readImages (const juce::XmlElement& element, const juce::File& imageFolder)
{
    const auto iconFile = QFPackImageCache::imageFileIn (imageFolder, element.getStringAttribute (iconAttribute));
    // A stored name whose file is missing is dropped here, so the next save writes an empty name
    // for it.
    if (iconFile.existsAsFile())
        icon = { iconFile.getFileName(), coverImageMaker (iconFile, QFLibraryManager::iconImageName) };
    else
        icon.clear();

    const auto coverFile = QFPackImageCache::imageFileIn (imageFolder, element.getStringAttribute (coverAttribute));
    if (coverFile.existsAsFile())
    {
        cover = { coverFile.getFileName(), coverImageMaker (coverFile, QFLibraryManager::coverImageName) };
        // The blurred cover shares the cover's file and has no attribute of its own. The two slots
        // must therefore be set and cleared together.
        blurredCover = { coverFile.getFileName(), blurredImageMaker (coverFile) };
    }
    else
    {
        cover.clear();
        blurredCover.clear();
    }
}

// Images are stored as file names only, and loadFromXml builds the functions that make them again.
// The preset keys are not part of these attributes.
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
    : libraryPath (QFDefaultFolders::get().defaultLibraryFolder),
      context (owner),
      jobs (std::make_unique<QFLibraryJobs>()),
      presetStore (std::make_unique<QFPresetStore> (lock, userPresets, packs)),
      imageCache (std::make_unique<QFPackImageCache> (lock, packs, cachedPack)),
      libraryIndex (std::make_unique<QFLibraryIndex> (lock, QFLibraryIndex::Content { libraryPath, favorites, packs },
                                                      *presetStore, imageCache->getFolder())),
      packStorage (
          std::make_unique<QFPackStorage> (context, lock,
                                           QFPackStorage::Library { libraryPath, userPresets, packs, *presetStore })),
      relocation (std::make_unique<QFLibraryRelocation> (context, jobs->getPool(), lock, libraryPath, transferProgress,
                                                         [this] { libraryMoved(); }))
{
    // If one of the folders cannot be made, the user gets a popup and the constructor stops before
    // loading, so the manager exists with no scanned presets and no index read.
    if (! createFolders())
    {
        context.getPopupController().addPopupMessage (QFPopupType::failedToCreatePresetSystem, {});
        return;
    }

    loadContent();

    // The samples of imported packs and groups land here; the presets do not depend on it.
    const auto importedSamples =
        libraryPath == juce::File() ? juce::File() : libraryPath.getChildFile (importedSamplesFolderName);
    // An empty library path gives an empty file, which is skipped so that no folder is made
    // relative to nowhere.
    if (importedSamples != juce::File() && ! importedSamples.isDirectory())
        importedSamples.createDirectory();
}

QFLibraryManager::~QFLibraryManager()
{
    // A transfer still running stops at its next file and takes its copies back.
    relocation->stopTransferJobs();
    // Jobs hold this manager by reference and the addresses of its progress values, so no member
    // may be destroyed before they have ended. Transfers are told to stop first, which keeps this
    // wait short.
    waitForJobs();
}

void QFLibraryManager::waitForJobs()
{
    jobs->waitForAll();
}

// The pool deletes the job, so callers pass a fresh object and must not use the pointer
// afterwards.
void QFLibraryManager::startJob (juce::ThreadPoolJob* job)
{
    jobs->start (job);
}

void QFLibraryManager::jobEnded (juce::ThreadPoolJob* job)
{
    jobs->ended (job);
}

std::shared_ptr<QFLibraryManager::ScopedNoScreensaver> QFLibraryManager::keepAwake()
{
    return jobs->keepAwake();
}

bool QFLibraryManager::createFolders()
{
    // Stops at the first folder that fails; folders made before it stay. One that already exists
    // counts as success.
    for (const auto* folder :
         { &presetStore->getUserPresetFolder(), &presetStore->getImportedPresetFolder(), &imageCache->getFolder() })
        if (! folder->createDirectory().wasOk())
            return false;
    return true;
}

//==================================================================================================

void QFLibraryManager::loadContent()
{
    // One lock covers both steps, so a reader that takes it cannot see the user presets without
    // the packs. The lock is re-entrant, so the helpers sharing it may take it again on this
    // thread.
    const juce::ScopedLock sl (lock);
    presetStore->scanUserPresets();
    libraryIndex->load();
}

void QFLibraryManager::saveContent()
{
    // Called both with the lock held, as in releaseCachedPack, and without it, as in setFavorite,
    // so it must work in either case.
    libraryIndex->save (context.getThreadPool());
}

const juce::File& QFLibraryManager::getUserPresetFolder() const noexcept
{
    return presetStore->getUserPresetFolder();
}

const juce::File& QFLibraryManager::getImportedPresetFolder() const noexcept
{
    return presetStore->getImportedPresetFolder();
}

const juce::File& QFLibraryManager::getImageCacheFolder() const noexcept
{
    return imageCache->getFolder();
}

const juce::File& QFLibraryManager::getIndexFile() const noexcept
{
    return libraryIndex->getFile();
}

juce::File QFLibraryManager::getPresetFile (const juce::String& presetKey) const
{
    return presetStore->getPresetFile (presetKey);
}

juce::String QFLibraryManager::getPresetName (const juce::String& presetKey)
{
    return QFPresetKey::getDisplayName (presetKey);
}

//==================================================================================================

juce::Image QFLibraryManager::createCoverImage (const juce::File& file, const juce::String& name, int width, int height)
{
    return QFPackImageCache::createCoverImage (file, name, width, height);
}

juce::Image QFLibraryManager::createBlurredImage (const juce::File& file, const juce::String& name,
                                                  const juce::String& blurName, int width, int height)
{
    return QFPackImageCache::createBlurredImage (file, name, blurName, width, height);
}

bool QFLibraryManager::writePng (const juce::Image& image, const juce::File& target)
{
    return QFPackImageCache::writePng (image, target);
}

juce::File QFLibraryManager::getImageFile (const juce::String& fileName) const
{
    return imageCache->getImageFile (fileName);
}

void QFLibraryManager::deleteUnusedImage (const juce::String& fileName)
{
    imageCache->deleteUnusedImage (fileName);
}

//==================================================================================================

void QFLibraryManager::setBrowserFolder (FolderId folder)
{
    // An unchanged folder sends nothing, so a listener that sets the same folder again from its
    // callback does not start another round. The new value is stored before the listeners run and
    // read it.
    if (folder == browserFolder)
        return;
    browserFolder = folder;
    listeners.call (&Listener::browserFolderChanged);
}

void QFLibraryManager::setSelectedPackIndex (juce::int16 index)
{
    if (index == selectedPackIndex)
        return;
    // The index is stored unchecked, and noPack means that no pack is selected. getCurrentPack
    // tests the range when it uses the index.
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
    // Text, tags and category share one callback. Listeners then ask presetMatchesFilter, which
    // combines the three.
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

void QFLibraryManager::cachedPackUpdated()
{
    // The edited copy counts as the current pack while it exists, so a change to it is reported as
    // a change of the current pack.
    listeners.call (&Listener::currentPackChanged);
}

//==================================================================================================

std::vector<QFLibraryManager::Pack> QFLibraryManager::getPacks() const
{
    const juce::ScopedLock sl (lock);
    // Returns a copy, so the caller can walk it while jobs or edits change the list. Changes to
    // the copy do not reach the library.
    return packs;
}

std::optional<QFLibraryManager::Pack> QFLibraryManager::getPack (juce::int16 packIndex) const
{
    const juce::ScopedLock sl (lock);
    // With three packs, 0 to 2 give a pack, while 3 and noPack give nothing. An empty list gives
    // nothing for every index.
    if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
        return std::nullopt;
    return packs[(size_t) packIndex];
}

int QFLibraryManager::getNumPacks() const
{
    const juce::ScopedLock sl (lock);
    return (int) packs.size();
}

QFKeySet QFLibraryManager::getUserPresets() const
{
    const juce::ScopedLock sl (lock);
    return userPresets;
}

juce::File QFLibraryManager::getLibraryPath() const
{
    const juce::ScopedLock sl (lock);
    return libraryPath;
}

//==================================================================================================

const QFLibraryManager::Pack* QFLibraryManager::getCurrentPack() const
{
    // The result points into cachedPack or packs, so the caller must hold the lock and drop the
    // pointer before releasing it. A pack being edited comes before both indices.
    if (cachedPack != nullptr)
        return cachedPack.get();

    auto index = selectedPackIndex;
    // With pack 2 selected and the loaded preset in pack 0, an open browser shows pack 2 and a
    // closed one pack 0. If no preset is loaded, the selected pack stays current even with the
    // browser closed.
    if (index < 0 || (loadedPresetId.isNotEmpty() && ! context.getEditorState().isBrowserVisible()))
        index = loadedPresetPackIndex;
    return juce::isPositiveAndBelow ((int) index, (int) packs.size()) ? &packs[(size_t) index] : nullptr;
}

juce::Colour QFLibraryManager::getCurrentPackColour (juce::uint8 index) const
{
    const juce::ScopedLock sl (lock);
    const auto* pack = getCurrentPack();
    // Without a current pack the caller still gets a usable colour, the one a new pack would have
    // at that index.
    return pack != nullptr ? pack->getColour (index) : Pack::getDefaultColour (index);
}

juce::Image QFLibraryManager::getCurrentPackCoverImage (int width, int height) const
{
    // Only the function is copied out under the lock. The pack pointer itself must not be used
    // after the lock is released, since the list may change.
    std::function<juce::Image (int, int)> getImage;
    {
        const juce::ScopedLock sl (lock);
        if (const auto* pack = getCurrentPack())
            getImage = pack->cover.getImage;
    }

    // The image is made outside the lock: it may decode a file. A cover that does not decode
    // shows as no cover.
    if (getImage)
        if (auto image = getImage (width, height); image.isValid())
            return image;

    // Reached when there is no pack, when its cover slot is empty, and when making the image
    // failed.
    return QFPackImageCache::defaultCoverImage();
}

juce::Image QFLibraryManager::getCurrentPackBlurredCoverImage (int width, int height) const
{
    std::function<juce::Image (int, int)> getImage;
    {
        const juce::ScopedLock sl (lock);
        if (const auto* pack = getCurrentPack())
            getImage = pack->blurredCover.getImage;
    }
    // Unlike the cover there is no default picture: the caller gets a null image and must expect
    // it. The test is needed because calling an empty std::function throws.
    return getImage ? getImage (width, height) : juce::Image();
}

float QFLibraryManager::getCurrentPackPanelAlpha() const
{
    const juce::ScopedLock sl (lock);
    const auto* pack = getCurrentPack();
    // No pack means a fully opaque panel, whereas a stored pack without the attribute reads as 0.
    return pack != nullptr ? pack->panelAlpha : 1.0f;
}

// Starts an edit on a copy, so the stored pack stays untouched until releaseCachedPack. An index
// outside the list, such as noPack, starts a new pack. The returned pointer is valid until the
// next call here or the release of the edit.
QFLibraryManager::Pack* QFLibraryManager::createCachedPack (juce::int16 packIndex)
{
    Pack* edited = nullptr;
    {
        const juce::ScopedLock sl (lock);
        const bool existing = juce::isPositiveAndBelow ((int) packIndex, (int) packs.size());
        cachedPack = std::make_unique<Pack> (existing ? packs[(size_t) packIndex] : Pack());
        // The number tells this edit from earlier ones. setCachedPackCoverImage passes it to its
        // job, which may still be running when the edit has ended or another has begun.
        ++cachedPackSession;
        edited = cachedPack.get();
    }
    listeners.call (&Listener::currentPackChanged);
    return edited;
}

// The index decides the outcome. With three packs, -1 drops the edit, 1 replaces the pack at 1,
// and 3 appends a fourth. Without an open edit the call does nothing and tells nobody.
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
            // The old cover is up for deletion only if the edit changed it. If the names match,
            // the stored pack still needs the file.
            if (stored.cover.fileName != cachedPack->cover.fileName)
                unusedCover = stored.cover.fileName;
            // The copy was taken when the edit began: presets moved, saved or deleted and an icon
            // made since then are the stored pack's, and the edit changes neither.
            auto presets = std::move (stored.presets);
            auto icon = std::move (stored.icon);
            // This replaces the whole pack, so the presets and the icon had to be moved out before
            // it and are put back after it.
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

        // The copy must be gone before deleteUnusedImage is called below, so that the ended edit
        // no longer names a dropped cover. The session number moves on too, which marks the edit
        // as over for a cover job still running.
        cachedPack.reset();
        ++cachedPackSession;
    }

    // Listeners read the library under its lock: they are told once it is released.
    if (storedPackUpdated)
        listeners.call (&Listener::packsUpdated);
    if (appendedPack.has_value())
    {
        // appendCachedPack set the index of the loaded preset's pack without telling anyone, as it
        // ran under the lock. The callback for it is made up for here, before the new pack is
        // selected.
        listeners.call (&Listener::currentPackChanged);
        setSelectedPackIndex (*appendedPack);
        listeners.call (&Listener::packsUpdated);
    }
    deleteUnusedImage (unusedCover);
    // Sent for dropped edits as well, because the current pack falls back from the edited copy to
    // a stored one or to none.
    listeners.call (&Listener::currentPackChanged);
}

// The caller must hold the lock and have an open edit. The index is the last place after the push,
// so the fourth pack gets 3.
juce::int16 QFLibraryManager::appendCachedPack()
{
    packs.push_back (*cachedPack);
    const auto appended = (juce::int16) (packs.size() - 1);
    // Set directly, because setLoadedPresetPackIndex would call the listeners while the lock is
    // held.
    loadedPresetPackIndex = appended;
    saveContent();
    return appended;
}

// A file or a valid image starts a job that makes the icon, and with neither the present icon is
// removed. An index outside the list does nothing.
void QFLibraryManager::setPackIconImage (juce::int16 packIndex, const juce::File& file, const juce::Image& image)
{
    juce::String packName;
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return;
        // The job gets the name as well as the index, since the pack list may have changed by the
        // time it runs.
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
    // The slot is cleared first, so this pack no longer counts as a user of the file when its
    // deletion is considered.
    deleteUnusedImage (removed);
    listeners.call ([packIndex] (Listener& l) { l.packIconChanged (packIndex); });
    saveContent();
}

// Works on the open edit alone and does nothing without one. With a file or image the cover
// arrives later through the job; with neither, both cover slots are emptied at once.
void QFLibraryManager::setCachedPackCoverImage (const juce::File& file, const juce::Image& image)
{
    juce::uint32 session = 0;
    {
        const juce::ScopedLock sl (lock);
        if (cachedPack == nullptr)
            return;
        // Read under the same lock as the test for an open edit, so the number belongs to the edit
        // that was found.
        session = cachedPackSession;

        // Cleared slots leave their file: a replaced or discarded pack decides about it.
        if (! file.existsAsFile() && ! image.isValid())
        {
            cachedPack->cover.clear();
            cachedPack->blurredCover.clear();
        }
    }

    if (file.existsAsFile() || image.isValid())
        startJob (new CoverImageJob (*this, context.getPopupController(), session, file, image));
    else
        cachedPackUpdated();
}

void QFLibraryManager::addPresetToPack (const juce::String& presetKey, juce::int16 packIndex)
{
    // Keys that belong to a pack stay where they are: only other presets can be moved between
    // packs.
    if (QFPresetKey::isPackKey (presetKey))
        return;

    bool selectedPackLostIt = false;
    bool loadedPresetMoved = false;
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return;

        // The key leaves the other packs before it enters the target, which keeps a preset in one
        // pack at most. The erase has to stand before the comparison with the selected pack, or
        // short-circuiting would leave the key in packs that are not selected.
        for (size_t index = 0; index < packs.size(); ++index)
            if ((int) index != packIndex && packs[index].presets.erase (presetKey) > 0
                && (int) index == selectedPackIndex)
                selectedPackLostIt = true;

        packs[(size_t) packIndex].presets.insert (presetKey);
        if (isSameKey (presetKey, loadedPresetId))
        {
            // Set directly because the lock is held; the flag lets the callback follow once it is
            // released.
            loadedPresetPackIndex = packIndex;
            loadedPresetMoved = true;
        }
    }

    if (selectedPackLostIt)
        listeners.call (&Listener::selectedPackChanged);
    if (loadedPresetMoved)
        listeners.call (&Listener::currentPackChanged);
}

juce::File QFLibraryManager::getPackSampleFolder (const Pack& pack) const
{
    return packStorage->getPackSampleFolder (pack);
}

bool QFLibraryManager::isPackUsingArchivedSamples (juce::int16 packIndex) const
{
    return packStorage->isPackUsingArchivedSamples (packIndex);
}

void QFLibraryManager::setPackUsingArchivedSamples (juce::int16 packIndex, bool archived)
{
    // A request for the state the pack is already in starts no job.
    if (archived == isPackUsingArchivedSamples (packIndex))
        return;

    ArchiveSamplesJob::PackCopy pack;
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return;
        // The job gets a copy taken under the lock, so it does not depend on the pack keeping its
        // place in the list.
        pack = ArchiveSamplesJob::copyPack (*this, packs[(size_t) packIndex]);
    }

    // The progress is a plain double shared with the job's thread, so it is written atomically. It
    // is reset before the job is queued, as a later reset could wipe out the job's first figures.
    std::atomic_ref<double> (archiveProgress).store (0.0);
    startJob (new ArchiveSamplesJob (*this, context, std::move (pack), archived, &archiveProgress, keepAwake()));
}

//==================================================================================================
// Importing, exporting and removing packs

bool QFLibraryManager::importPack (const juce::URL& packUrl)
{
    // An open edit is dropped without being stored before the import starts.
    releaseCachedPack (true, noPack);
    startJob (new ImportPackJob (*this, context, packUrl, &importProgress, keepAwake()));
    // Says that the job was queued, not that the pack was imported: the outcome is not known yet.
    return true;
}

void QFLibraryManager::exportPack (juce::int16 packIndex, const juce::File& target, std::function<void()> onDone,
                                   bool flac)
{
    Pack pack;
    // The result of the range test is carried out of the lock, so the popup for an unknown pack is
    // raised without holding it.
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
        // A refused export ends here without calling onDone, so callers cannot rely on that
        // function for cleaning up.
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
                                                      // The question is about the user presets and
                                                      // samples: Yes removes them with the pack, No
                                                      // keeps them; anything else keeps the pack too.
                                                      if (result != QFPopupController::resultYes
                                                          && result != QFPopupController::resultNo)
                                                          return;

                                                      auto index = noPack;
                                                      {
                                                          const juce::ScopedLock sl (lock);
                                                          // The old place is tried first because two packs may
                                                          // share a name. If "Drums" was at 3 and pack 1 went
                                                          // away meanwhile, place 3 no longer matches and the
                                                          // search below finds it at 2.
                                                          if (juce::isPositiveAndBelow ((int) packIndex,
                                                                                        (int) packs.size())
                                                              && packs[(size_t) packIndex].name == name)
                                                              index = packIndex;
                                                          // The index in the condition skips the search when
                                                          // the old place matched, and stops it at the first
                                                          // pack with the name.
                                                          for (size_t i = 0; index < 0 && i < packs.size(); ++i)
                                                              if (packs[i].name == name)
                                                                  index = (juce::int16) i;
                                                      }
                                                      // Runs after the lock is released, because
                                                      // removePack tells the listeners. If the pack has
                                                      // disappeared, the answer has no effect.
                                                      if (index >= 0)
                                                          removePack (index, result == QFPopupController::resultYes);
                                                  });
}

void QFLibraryManager::removePack (juce::int16 packIndex, bool alsoUserPresetsAndSamples)
{
    {
        // Held over the whole removal, so no other thread sees a pack whose presets are half gone.
        // deletePreset takes the same lock again, which works because it is re-entrant.
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow ((int) packIndex, (int) packs.size()))
            return;

        // A copy is needed because the folders, images and groups are dealt with after the pack
        // has been erased from the list.
        const auto removed = packs[(size_t) packIndex];
        QFKeySet groupsNamed;
        deletePresetsOfPack (removed, packIndex, alsoUserPresetsAndSamples, groupsNamed);
        packs.erase (packs.begin() + packIndex);
        packStorage->deletePackFolders (removed, alsoUserPresetsAndSamples);

        // Only now that the pack is gone do its images count as unused.
        deleteUnusedImage (removed.icon.fileName);
        deleteUnusedImage (removed.cover.fileName);
        packStorage->removeGroupsOfPack (removed, groupsNamed);
        saveContent();
    }

    // Listeners read the library under its lock: they are told once it is released.
    followRemovedPack (packIndex);
    listeners.call (&Listener::packsUpdated);
}

void QFLibraryManager::deletePresetsOfPack (const Pack& pack, juce::int16 packIndex, bool alsoUserPresets,
                                            QFKeySet& groupsNamed)
{
    // True if a pack other than the one being removed lists the key. It runs before the erase, so
    // packIndex still names the pack to leave out.
    const auto heldElsewhere = [this, packIndex] (const juce::String& key)
    {
        for (size_t index = 0; index < packs.size(); ++index)
            if ((int) index != packIndex && packs[index].presets.count (key) > 0)
                return true;
        return false;
    };

    for (const auto& key : pack.presets)
    {
        // Pack presets go with the pack, and user presets only if asked for. Keys of other kinds,
        // such as imported ones, keep their files, as does a preset that another pack lists.
        const bool taken = QFPresetKey::isPackKey (key) || (alsoUserPresets && QFPresetKey::isUserKey (key));
        if (! taken || heldElsewhere (key))
            continue;

        // The group names must be collected before the delete below, since the preset cannot be
        // asked for them once its file is gone.
        for (const auto& group : getPresetGroupNames (key))
            if (group.isNotEmpty())
                groupsNamed.insert (group);
        // The pack entry is kept because removePack erases the whole pack next.
        deletePreset (key, true, true);
    }
}

// Called after the erase to keep both indices on the packs they meant. With pack 1 removed, an
// index of 3 becomes 2, 1 becomes noPack and 0 stays. The setters tell the listeners, so the lock
// must not be held.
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

//==================================================================================================

void QFLibraryManager::loadPreset (const juce::String& presetKey)
{
    // The preset and the bookkeeping of its name load as one.
    const std::lock_guard<std::recursive_mutex> loads (context.getStateLoadLock());
    const auto preset = presetStore->readPreset (presetKey);
    if (preset == nullptr)
    {
        context.getPopupController().addPopupMessage (QFPopupType::failedToLoadPreset, getPresetName (presetKey));
        return;
    }

    // A preset of a newer format is refused there (with its popup); the loaded preset stays.
    if (! context.setState (preset.get(), QFSerializationMode::preset))
        return;

    // The key and tags change only after the state was accepted, so a preset that failed to load
    // does not replace the name of the one still playing.
    loadedPresetId = presetStore->storedSpelling (presetKey);
    loadedPresetTags = QFPresetStore::readTags (*preset);
    sendLoadedPresetChanged();

    // The selected pack wins, even when it does not hold the preset (opened from the favourites).
    setLoadedPresetPackIndex (selectedPackIndex >= 0 ? selectedPackIndex : getPackIndexOfPreset (presetKey));
}

// Changes the bookkeeping alone and leaves the sound state as it is; loadPreset is the call that
// applies a preset. An unsuitable key is treated as no preset.
void QFLibraryManager::setLoadedPreset (const juce::String& presetKey)
{
    const auto key = QFPresetKey::isSafe (presetKey) ? presetKey : juce::String();
    if (key == loadedPresetId)
        return;

    Tags tags {};
    auto packIndex = noPack;
    // A preset that cannot be read is still recorded as the loaded key, but with empty tags and no
    // pack.
    if (const auto root = presetStore->readPresetRoot (key))
    {
        tags = QFPresetStore::readTags (*root);
        packIndex = getPackIndexOfPreset (key);
    }

    // The three fields are set directly rather than through setLoadedPresetPackIndex, so that
    // listeners find the key, tags and pack in agreement when the first callback arrives.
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

    // The same key is used for the file, the loaded preset and the sets, so the three cannot
    // disagree about it.
    const auto key = presetStore->storedSpelling (presetKey);
    juce::XmlElement preset (QFDocumentTypes::presetTypeId);
    context.getState (preset, QFSerializationMode::preset);
    QFPresetStore::writeTags (preset, tags);
    // The file is written before anything in memory changes. If that fails, the loaded preset, its
    // tags and the packs stay as they were.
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
                // The key leaves its previous pack before it enters the new one, keeping it in one
                // pack at most. If both are the same pack, the insert puts it back.
                if (auto* previous = presetStore->findPackHolding (key))
                    previous->presets.erase (key);
                packs[(size_t) packIndex].presets.insert (key);
                // Needed for the pack change. The set of user presets is filled by a scan of the
                // files at start, so a save without a pack writes no index.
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
    const auto storedOldKey = presetStore->storedSpelling (oldKey);
    const auto source = getPresetFile (storedOldKey);
    const auto target = getPresetFile (newKey);
    // Both tests are needed: one asks the preset store about the key, the other finds a file on
    // disk that the library may not know.
    if (presetStore->isKeyTaken (storedOldKey, newKey) || target.exists())
    {
        // The first character of a key is its kind and is not shown: "UBass" is reported as
        // "Bass".
        popups.addPopupMessage (QFPopupType::presetAlreadyExists, newKey.substring (1));
        return false;
    }

    // The order matters: the source must exist before a target folder is made, and the folder must
    // exist before the move. The sets are changed only after the move, so a failure here leaves
    // them matching the disk.
    if (! source.existsAsFile() || ! target.getParentDirectory().createDirectory().wasOk()
        || ! source.moveFileTo (target))
    {
        popups.addPopupMessage (QFPopupType::failedToSavePreset, getPresetName (oldKey));
        return false;
    }

    // Saves only if a pack or the favourites held the old key, since the user presets are not part
    // of the index content.
    if (renameInSets (storedOldKey, newKey))
        saveContent();
    return true;
}

// Swaps the key wherever it is held: user presets, packs, favourites, and the loaded and preloaded
// ids. Returns true if something stored in the index changed, which leaves saving to the caller.
bool QFLibraryManager::renameInSets (const juce::String& oldKey, const juce::String& newKey)
{
    bool indexChanged = false;
    {
        const juce::ScopedLock sl (lock);
        if (QFPresetKey::isUserKey (oldKey))
        {
            userPresets.erase (oldKey);
            // A preset renamed to a key of another kind leaves the user set and does not come back
            // to it.
            if (QFPresetKey::isUserKey (newKey))
                userPresets.insert (newKey);
        }
        if (auto* pack = presetStore->findPackHolding (oldKey))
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

    const auto key = presetStore->storedSpelling (presetKey);
    const auto file = getPresetFile (key);
    // If the file cannot be deleted, its entries stay, so the preset remains visible. A file that
    // is already missing does not stop the entries from being removed.
    if (file.existsAsFile() && ! file.deleteFile())
        return;

    const juce::ScopedLock sl (lock);
    if (QFPresetKey::isUserKey (key))
        userPresets.erase (key);
    bool indexChanged = favorites.erase (key) > 0;
    // removePack asks to keep the entry because it erases the whole pack itself. Other callers let
    // the key be taken out of the pack that lists it.
    if (! keepPackEntry)
    {
        if (auto* pack = presetStore->findPackHolding (key))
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
    const auto preset = presetStore->readPreset (presetKey);
    if (preset == nullptr)
    {
        context.getPopupController().addPopupMessage (QFPopupType::failedToLoadPreset, getPresetName (presetKey));
        return;
    }

    preloadedPresetId = presetStore->storedSpelling (presetKey);
    const auto* layers = preset->getChildByName (layersTag);
    // Runs over all layers even when the preset has no layers element or too few children. Those
    // get a null element, which empties what an earlier preload left behind.
    for (int layer = 0; layer < numLayers; ++layer)
        preloadLayer (layer, layers != nullptr ? layers->getChildElement (layer) : nullptr,
                      preset->getStringAttribute (groupAttributes[(size_t) layer]));

    preloadedPresetTags = QFPresetStore::readTags (*preset);
    sendPreloadedPresetChanged();
}

void QFLibraryManager::preloadLayer (int layer, const juce::XmlElement* layerElement, const juce::String& groupKey)
{
    auto& groupManager = context.getGroupManager();
    // A group named by the preset counts only if it still exists; otherwise the layer shows no
    // group.
    const bool groupExists = groupKey.isNotEmpty() && groupManager.containsGroup (groupKey);
    preloadedGroupIds[(size_t) layer] = groupExists ? groupKey : juce::String();
    preloadedGroupEdited[(size_t) layer] = false;
    auto& sounds = preloadedSounds[(size_t) layer];
    // Emptied before the early returns below, so a layer without an element cannot keep the sounds
    // of the previous preset.
    sounds.reset();

    if (layerElement == nullptr)
        return;

    // The layer's own sounds win over its group's; with both it shows the group as edited.
    if (const auto* ownSounds = layerElement->getChildByName (soundsTag))
    {
        // An element that is present but empty means that the layer has no sounds. The return
        // below then skips the group's sounds, and the layer is not marked as edited.
        if (ownSounds->getNumChildElements() > 0)
        {
            sounds = std::make_unique<juce::XmlElement> (*ownSounds);
            preloadedGroupEdited[(size_t) layer] = groupExists;
        }
        return;
    }

    // Reached only if the layer has no sounds element of its own, so its sounds come from the
    // group file.
    if (groupExists)
        sounds = QFLibraryDocument::read (groupManager.getGroupFile (groupKey), QFDocumentTypes::groupTypeId);
}

void QFLibraryManager::previewPreset (const juce::String& presetKey, juce::uint8 layer)
{
    if (presetKey.isEmpty())
    {
        context.getModel().stopPreview();
        return;
    }

    // A preset that cannot be read is passed over without a popup, unlike in loadPreset and
    // preloadPreset.
    if (const auto preset = presetStore->readPreset (presetKey))
        context.previewPreset (preset.get(), layer);
}

bool QFLibraryManager::presetMatchesFilter (const juce::String& presetKey)
{
    // The search covers the whole key, so the "U" and "I" prefixes and the pack name count too.
    if (presetFilterWildcard.isNotEmpty() && ! presetKey.containsIgnoreCase (presetFilterWildcard))
        return false;
    // The tests on the key alone come first, because this runs per preset and reading the file
    // costs more. The file is opened only if a tag or category is set.
    if (! QFPresetStore::hasAnyTag (presetFilterTags) && presetFilterCategory == 0)
        return true;

    const auto root = presetStore->readPresetRoot (presetKey);
    if (root == nullptr)
        return false;

    const auto tags = QFPresetStore::readTags (*root);
    // The category is required, while one of the tags is enough. With category 3 and tags 5 and 7,
    // a preset needs 3 and at least one of 5 or 7.
    if (presetFilterCategory != 0 && ! QFPresetStore::holdsTag (tags, presetFilterCategory))
        return false;
    if (! QFPresetStore::hasAnyTag (presetFilterTags))
        return true;

    for (const auto tag : presetFilterTags)
        if (tag != 0 && QFPresetStore::holdsTag (tags, tag))
            return true;
    return false;
}

void QFLibraryManager::setFavorite (const juce::String& presetKey, bool favourite)
{
    if (! QFPresetKey::isSafe (presetKey))
        return;

    {
        const juce::ScopedLock sl (lock);
        // Nothing is sent or saved if the key already has the wanted state. The callback and save
        // come after the lock is released.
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
    const auto file = getPresetFile (presetStore->storedSpelling (presetKey));
    // The whole document is read and written back, so changing the tags keeps the rest of the
    // preset. An unreadable preset is left alone and reported as false.
    auto preset = QFLibraryDocument::read (file, QFDocumentTypes::presetTypeId);
    if (preset == nullptr)
        return false;

    QFPresetStore::writeTags (*preset, tags);
    if (! QFLibraryDocument::write (*preset, file))
        return false;

    // The tags in memory follow only after the file was written. A change to the preloaded preset
    // is sent to listeners; the loaded tags are stored for later use, such as choosing random
    // groups.
    if (isSameKey (preloadedPresetId, presetKey))
    {
        preloadedPresetTags = tags;
        sendPreloadedPresetChanged();
    }
    if (isSameKey (loadedPresetId, presetKey))
        loadedPresetTags = tags;
    return true;
}

std::array<juce::String, QFLibraryManager::numLayers>
QFLibraryManager::getPresetGroupNames (const juce::String& presetKey)
{
    return presetStore->getPresetGroupNames (presetKey);
}

juce::int16 QFLibraryManager::getPackIndexOfPreset (const juce::String& presetKey) const
{
    return presetStore->getPackIndexOfPreset (presetKey);
}

juce::String QFLibraryManager::findImportedPresetId (const juce::String& suffix) const
{
    return presetStore->findImportedPresetId (suffix);
}

juce::String QFLibraryManager::getProgramPresetKey (int bank, int program) const
{
    return presetStore->getProgramPresetKey (bank, program);
}

int QFLibraryManager::getProgramOfPreset (const juce::String& presetKey) const
{
    return presetStore->getProgramOfPreset (presetKey);
}

void QFLibraryManager::randomizeGroups (juce::uint8 layerNumber)
{
    const auto candidates = collectRandomGroupCandidates();
    // Returns before the state is announced as changing, so a call without candidates reports no
    // change.
    if (candidates.empty())
        return;

    context.sendStateAboutToChange();
    for (int layer = 0; layer < numLayers; ++layer)
    {
        // 0 means all layers, and other values count from 1: with 2 only the layer at index 1 is
        // changed.
        if (layerNumber != 0 && layer + 1 != layerNumber)
            continue;
        if (! context.getModel().getLiveState().getLayer (layer).enabled.getStoredTyped())
            continue;

        juce::Random random;
        random.setSeedRandomly();
        // nextInt gives 0 up to one less than the size, which needs the non-empty list checked
        // above. Layers draw independently, so two can get the same group.
        const auto& groupKey = candidates[(size_t) random.nextInt ((int) candidates.size())];
        context.getGroupManager().loadGroupWithName (groupKey, (juce::uint8) layer);
    }
    // Closes the pair opened before the loop, so the new groups of several layers count as one
    // change of state.
    context.sendStateChanged();
}

std::vector<juce::String> QFLibraryManager::collectRandomGroupCandidates()
{
    const auto groups = context.getGroupManager().getGroups();
    // A loaded preset without tags gives no direction, so every known group may be drawn. With
    // tags, only groups from presets tagged alike are candidates, and there may be none.
    if (! QFPresetStore::hasAnyTag (loadedPresetTags))
        return { groups.begin(), groups.end() };

    return presetStore->collectGroupsOfPresetsTagged (loadedPresetTags, groups);
}

//==================================================================================================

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
    return relocation->getTransferPattern();
}

void QFLibraryManager::setLibraryPath (qfl::File&& newPath)
{
    relocation->setLibraryPath (std::move (newPath));
}

// Handed to the relocation helper as its callback. The path is part of the index content, so it is
// saved before the outside handler runs, and that handler may be unset.
void QFLibraryManager::libraryMoved()
{
    saveContent();
    if (onLibraryPathChanged)
        onLibraryPathChanged();
}
