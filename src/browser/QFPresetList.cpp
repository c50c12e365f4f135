/*
 * Shows the library's presets as flat tree rows and carries out the stepping, deleting, renaming
 * and pack changes asked of them. rebuildItems() fills a new root through fillRoot() from the
 * library's folder, pack and filter, then swaps it in, which deletes the old rows; the library's
 * callbacks lead to the same rebuild. Renames, favourites and deletions are therefore posted to
 * the message loop or wait for a popup answer, and carry keys by value rather than row pointers.
 */
#include "browser/QFPresetList.h"

#include "browser/QFFileNameFilter.h"
#include "browser/QFPresetItem.h"
#include "core/QFColours.h"
#include "library/QFPresetKey.h"
#include "processor/QFManager.h"
#include "session/QFPopupController.h"

namespace
{
const juce::Colour listBackground = QFColours::darkBackground;
// The same sizes as PresetItem's heights: 8 closed, and 8 + 40 = 48 open. Change them together, or
// getItemHeight() and the part heights given below no longer agree.
constexpr float closedRowPercent = 8.0f;
constexpr float openPartPercent = 40.0f;

/** Makes the rows of one rebuild: shading alternates from a shaded first row. */
struct RowMaker
{
    QFPresetList& list;
    QFPresetList::RootItem& root;
    juce::String selectedKey;
    bool selectedWasOpen = false;
    bool shaded = false;

    void add (const juce::String& key, bool inFavouritesFolder)
    {
        // Flipped only for rows that are added, so presets dropped by the filter leave no break in
        // the pattern.
        shaded = ! shaded;
        const bool isSelected = key == selectedKey;
        root.addSubItem (new QFPresetList::PresetItem (list, key, isSelected, isSelected && selectedWasOpen,
                                                       inFavouritesFolder, shaded));
    }
};

// Guards the indexing of packs: a negative index means no selected pack, and one past the end is
// treated the same way.
bool isListedPack (const QFLibraryManager& library, int index)
{
    return index >= 0 && index < library.getNumPacks();
}
} // namespace

QFPresetList::QFPresetList (QFManager& m, QFTagSelectorPanel* chooser)
    : tagSelector (chooser), manager (m), libraryManager (m.getLibraryManager())
{
    setName ({});
    setOpaque (true);
    setRootItemVisible (false);
    setOpenCloseButtonsVisible (false);
    setMultiSelectEnabled (true);
    setIndentSize (0);
    setColour (backgroundColourId, juce::Colour (listBackground));

    auto* viewport = getViewport();
    viewport->setScrollBarsShown (true, false);
    viewport->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::white);
    viewport->getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    dragScroller = std::make_unique<qfl::ViewportDragScroller> (*viewport);

    libraryManager.listeners.add (this);
}

QFPresetList::~QFPresetList()
{
    // Unregistered first, so no library callback can rebuild the rows during teardown. The tree
    // view keeps a plain pointer to its root, so it must let go before root deletes the rows.
    libraryManager.listeners.remove (this);
    setRootItem (nullptr);
    root.reset();
}

QFPopupController& QFPresetList::getPopups() noexcept
{
    return manager.getPopupController();
}

//==================================================================================================

void QFPresetList::rebuildItems (bool keepSelection)
{
    juce::String selectedKey;
    bool selectedWasOpen = false;
    // Only the first selected row is carried over: with three selected, a rebuild leaves one. Its
    // key is copied because the row itself is deleted below.
    if (auto* selected = dynamic_cast<PresetItem*> (getSelectedItem (0)); keepSelection && selected != nullptr)
    {
        selectedKey = selected->presetKey;
        selectedWasOpen = selected->isOpen();
    }

    // Read before the swap, since detaching the root empties the view. The viewport limits the
    // restored value when the new list is shorter.
    const auto scrollY = getViewport()->getViewPositionY();
    auto newRoot = std::make_unique<RootItem>();
    fillRoot (*newRoot, selectedKey, selectedWasOpen);

    // Detached first: the old rows' components go with the old root.
    setRootItem (nullptr);
    root = std::move (newRoot);
    setRootItem (root.get());
    getViewport()->setViewPosition (0, scrollY);
}

// A valid selected pack restricts the rows to its own presets; otherwise the folder picks the
// source set. The filter applies in each case.
void QFPresetList::fillRoot (RootItem& newRoot, const juce::String& selectedKey, bool selectedWasOpen)
{
    using Folder = QFLibraryManager::FolderId;
    RowMaker rows { *this, newRoot, selectedKey, selectedWasOpen };
    const auto folder = libraryManager.getBrowserFolder();
    const auto packIndex = (int) libraryManager.getSelectedPackIndex();
    auto& library = libraryManager;

    // Copies: the filter may read preset files, and a job may change the sets meanwhile.
    const auto keysUnderLock = [&library] (auto&& read)
    {
        const juce::ScopedLock sl (library.getLock());
        return QFKeySet (read());
    };

    if (isListedPack (library, packIndex))
    {
        const auto keys = keysUnderLock ([&] { return library.packs[(size_t) packIndex].presets; });
        const auto favourites = keysUnderLock ([&] { return library.favorites; });
        for (const auto& key : keys)
        {
            // Within a pack the folder only narrows: sounds takes every key, user the user presets
            // put in the pack, favourites the starred ones.
            const bool passes = folder == Folder::sounds || (folder == Folder::user && QFPresetKey::isUserKey (key))
                                || (folder == Folder::favourites && favourites.count (key) > 0);
            if (passes && library.presetMatchesFilter (key))
                rows.add (key, folder == Folder::favourites);
        }
        return;
    }

    if (folder == Folder::favourites)
    {
        for (const auto& key : keysUnderLock ([&] { return library.favorites; }))
            if (library.presetMatchesFilter (key))
                rows.add (key, true);
        return;
    }

    for (const auto& key : keysUnderLock ([&] { return library.userPresets; }))
        if (library.presetMatchesFilter (key))
            rows.add (key, false);

    if (folder != Folder::sounds)
        return;

    std::vector<QFKeySet> packKeys;
    {
        const juce::ScopedLock sl (library.getLock());
        for (const auto& pack : library.packs)
            packKeys.push_back (pack.presets);
    }
    // A pack's set can hold user keys too, and those are already listed above: without the
    // isPackKey() test a user preset in two packs would show three times.
    for (const auto& keys : packKeys)
        for (const auto& key : keys)
            if (QFPresetKey::isPackKey (key) && library.presetMatchesFilter (key))
                rows.add (key, false);
}

void QFPresetList::selectAdjacentPreset (juce::int8 step)
{
    if (root == nullptr || root->getNumSubItems() == 0)
        return;

    const int count = root->getNumSubItems();
    int target = 0;
    for (int i = 0; i < count; ++i)
    {
        if (static_cast<PresetItem*> (root->getSubItem (i))->presetKey == libraryManager.getLoadedPreset())
        {
            // C++ keeps the sign of a remainder, so count is added before the second one. With 5
            // rows, step -1 from row 0 gives -1, then 4; step 1 from row 4 gives 0.
            target = ((i + step) % count + count) % count;
            break;
        }
    }

    auto* item = static_cast<PresetItem*> (root->getSubItem (target));
    scrollToKeepItemVisible (item);
    // A copy: loading renames nothing, but the item may go with a rebuild a listener makes.
    const auto key = item->presetKey;
    libraryManager.loadPreset (key);
}

juce::StringArray QFPresetList::getKeys() const
{
    juce::StringArray keys;
    if (root != nullptr)
        for (int i = 0; i < root->getNumSubItems(); ++i)
            keys.add (static_cast<PresetItem*> (root->getSubItem (i))->presetKey);
    return keys;
}

juce::StringArray QFPresetList::getSelectedKeys() const
{
    juce::StringArray keys;
    if (root != nullptr)
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* item = root->getSubItem (i); item->isSelected())
                keys.add (static_cast<PresetItem*> (item)->presetKey);
    return keys;
}

// The pointer is good only until the next rebuild. Null means that the preset has no row now, or
// that no rebuild has been made yet.
QFPresetList::PresetItem* QFPresetList::findItem (const juce::String& presetKey) const
{
    if (root != nullptr)
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* item = static_cast<PresetItem*> (root->getSubItem (i)); item->presetKey == presetKey)
                return item;
    return nullptr;
}

//==================================================================================================

void QFPresetList::confirmDelete (const juce::StringArray& presetKeys)
{
    if (presetKeys.isEmpty())
        return;

    juce::StringArray shown;
    // Drops the one-character kind prefix: "IDrums/Kick" is shown as "Drums/Kick".
    for (const auto& key : presetKeys)
        shown.add (key.substring (1));

    // The answer may come after rebuilds or after the editor closed: hold copies and look the
    // list up then.
    getPopups().addPopupMessage (QFPopupType::confirmDeletePreset, shown.joinIntoString ("\r\n"),
                                 [list = juce::Component::SafePointer<QFPresetList> (this), presetKeys,
                                  library = &libraryManager] (int result)
                                 {
                                     if (result != QFPopupController::resultYes)
                                         return;
                                     // The deletions go ahead even if the list has been destroyed;
                                     // only the rebuild needs it. The library is held by plain
                                     // pointer and must outlive the question.
                                     for (const auto& key : presetKeys)
                                         library->deletePreset (key, false, true);
                                     if (list != nullptr)
                                         list->rebuildItems (false);
                                 });
}

void QFPresetList::deleteSelectedPresets()
{
    confirmDelete (getSelectedKeys());
}

juce::String QFPresetList::makeRenamedKey (const juce::String& oldKey, const juce::String& typedText)
{
    const auto name = QFFileNameFilter (QFFileNameFilter::nameCharacters).filter (typedText).trim();
    if (name.isEmpty())
        return {};

    if (! QFPresetKey::isPackKey (oldKey))
        return juce::String::charToString (QFPresetKey::userPrefix) + name;

    // For "IDrums/Kick" the slash is at index 6, so substring (0, 7) keeps "IDrums/" and the name
    // "Snare" gives "IDrums/Snare".
    const auto slash = oldKey.indexOfChar ('/');
    return (slash < 0 ? oldKey : oldKey.substring (0, slash + 1)) + name;
}

void QFPresetList::postRename (const juce::String& oldKey, const juce::String& typedText)
{
    const auto newKey = makeRenamedKey (oldKey, typedText);
    if (newKey.isEmpty() || newKey == oldKey)
        return;

    // Both keys are copied, since the row that asked may be gone when this runs. If the list is
    // gone by then the rename is dropped, and if renamePreset() fails the present rows stay.
    juce::MessageManager::callAsync (
        [list = juce::Component::SafePointer<QFPresetList> (this), library = &libraryManager, oldKey, newKey]
        {
            if (list == nullptr)
                return;
            if (library->renamePreset (oldKey, newKey))
                list->rebuildItems (true);
        });
}

void QFPresetList::postFavourite (const juce::String& presetKey, bool favourite)
{
    juce::MessageManager::callAsync (
        [list = juce::Component::SafePointer<QFPresetList> (this), presetKey, favourite]
        {
            if (list != nullptr)
                list->getLibraryManager().setFavorite (presetKey, favourite);
        });
}

void QFPresetList::dropPresetsOutside (const juce::StringArray& presetKeys, juce::Component* componentUnderMouse,
                                       bool insideList)
{
    // Cleared before the early returns, so the flag is reset wherever the mouse was released.
    presetDragActive = false;
    const auto packIndex = libraryManager.getSelectedPackIndex();
    if (componentUnderMouse == nullptr || insideList || packIndex < 0 || componentUnderMouse->getComponentID() == "pT")
        return;

    removeFromSelectedPack (presetKeys);
}

void QFPresetList::removeFromSelectedPack (const juce::StringArray& presetKeys)
{
    const auto packIndex = libraryManager.getSelectedPackIndex();
    for (const auto& key : presetKeys)
    {
        // A pack preset is removed by deleting it from the library, so each one needs a Yes; a
        // user preset only leaves the pack's set and stays in the library.
        if (QFPresetKey::isPackKey (key))
        {
            getPopups().addPopupMessage (QFPopupType::confirmDeletePreset, QFLibraryManager::getPresetName (key),
                                         [list = juce::Component::SafePointer<QFPresetList> (this), key,
                                          library = &libraryManager] (int result)
                                         {
                                             if (result != QFPopupController::resultYes)
                                                 return;
                                             library->deletePreset (key, false, false);
                                             if (list != nullptr)
                                                 list->rebuildItems (false);
                                         });
            continue;
        }

        // Locked after the popup branch, so this method opens no popup with the lock held. The
        // index was read before the loop, hence the check before packs is indexed.
        const juce::ScopedLock sl (libraryManager.getLock());
        if (isListedPack (libraryManager, packIndex))
            libraryManager.packs[(size_t) packIndex].presets.erase (key);
    }

    // One save covers all the user presets removed above. Pack presets are still waiting for their
    // answers, which do their own rebuild.
    libraryManager.saveContent();
    // A row runs this from its own mouse-up: the rebuild that deletes it waits for the loop.
    juce::MessageManager::callAsync (
        [list = juce::Component::SafePointer<QFPresetList> (this)]
        {
            if (list != nullptr)
                list->rebuildItems (false);
        });
}

//==================================================================================================

void QFPresetList::mouseDown (const juce::MouseEvent&)
{
    // The second argument deselects the other rows first, so any row would do to clear the whole
    // selection.
    if (root != nullptr && root->getNumSubItems() > 0)
        root->getSubItem (0)->setSelected (false, true);
}

bool QFPresetList::keyPressed (const juce::KeyPress& key)
{
    // One question for the selected rows, wherever the focus is in the list.
    if (key == juce::KeyPress (juce::KeyPress::deleteKey))
    {
        deleteSelectedPresets();
        return true;
    }
    return juce::TreeView::keyPressed (key);
}

// This and the next two callbacks rebuild at once, on the caller's stack. Code running inside a
// row must not trigger them directly, which is why postFavourite() goes through the message loop.
void QFPresetList::selectedPackChanged()
{
    rebuildItems (true);
}

void QFPresetList::presetFilterChanged()
{
    rebuildItems (true);
}

void QFPresetList::favoritesChanged()
{
    rebuildItems (true);
}

int QFPresetList::getScrollBarThickness() const
{
    return getViewport()->getScrollBarThickness();
}

// With a reference height of 600 a closed row is 48 pixels and the open part 240, together the 288
// that getItemHeight() gives a fully open row.
int QFPresetList::getClosedRowHeight() const
{
    return juce::roundToInt ((float) referenceHeight * closedRowPercent / 100.0f);
}

int QFPresetList::getOpenPartHeight() const
{
    return juce::roundToInt ((float) referenceHeight * openPartPercent / 100.0f);
}
