/*
 * Builds the rows of the preset tree and animates their opening and closing. Opening a row
 * preloads its preset and closes its siblings; either change sets targetHeight, and a timer then
 * moves currentHeight towards it while the tree is told to lay out again. A row made by a rebuild
 * takes its selected and open state in the constructor, without animation.
 */
#include "browser/QFPresetItem.h"

#include "browser/QFPresetComponent.h"
#include "library/QFKeySet.h"

QFPresetList::PresetItem::PresetItem (QFPresetList& owner, const juce::String& key, bool isSelected, bool wasOpen,
                                      bool inFavouritesFolder, bool isShaded)
    : presetKey (key), displayName (QFLibraryManager::getPresetName (key)), shaded (isShaded), list (owner)
{
    auto& library = list.getLibraryManager();
    isLoaded = presetKey == library.getLoadedPreset();
    // fillRoot() lists only favourites in that folder, so the lookup and its lock are not needed
    // there.
    if (inFavouritesFolder)
        isFavourite = true;
    else
    {
        const juce::ScopedLock sl (library.getLock());
        isFavourite = library.favorites.count (presetKey) > 0;
    }

    if (! isSelected)
        return;
    setSelected (true, false, juce::dontSendNotification);
    if (wasOpen)
    {
        // Set before setOpen(), which calls itemOpennessChanged(): current and target height are
        // then equal and no timer starts. The item has no parent yet, so closeOtherRows() returns
        // at once.
        currentHeight = openHeight;
        setOpen (true);
    }
}

QFPresetList::PresetItem::~PresetItem()
{
    stopTimer();
}

int QFPresetList::PresetItem::getItemWidth() const
{
    return list.getWidth();
}

int QFPresetList::PresetItem::getItemHeight() const
{
    return juce::roundToInt ((float) currentHeight * 0.01f * (float) list.referenceHeight);
}

std::unique_ptr<juce::Component> QFPresetList::PresetItem::createItemComponent()
{
    return std::make_unique<PresetComponent> (*this);
}

void QFPresetList::PresetItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
    {
        // A copy: listeners of the preload must not see the key of an item being deleted.
        const auto key = presetKey;
        list.getLibraryManager().preloadPreset (key);
        closeOtherRows();
        targetHeight = openHeight;
    }
    else
        targetHeight = closedHeight;

    if (onOpennessChanged)
        onOpennessChanged (isNowOpen);

    if (targetHeight != currentHeight)
        startTimer (animationIntervalMs);
}

void QFPresetList::PresetItem::closeOtherRows()
{
    auto* parent = getParentItem();
    if (parent == nullptr)
        return;

    for (int i = 0; i < parent->getNumSubItems(); ++i)
    {
        auto* other = parent->getSubItem (i);
        if (other != this && other->isOpen())
            other->setOpen (false);
    }
}

void QFPresetList::PresetItem::timerCallback()
{
    // From 8 to 48 in steps of 8 takes five ticks; a row reversed at 24 goes back through 16 to 8.
    currentHeight += currentHeight < targetHeight ? heightStep : -heightStep;
    treeHasChanged();

    const bool opening = targetHeight == openHeight;
    if ((opening && currentHeight >= targetHeight) || (! opening && currentHeight <= targetHeight))
    {
        currentHeight = targetHeight;
        stopTimer();
    }
}
