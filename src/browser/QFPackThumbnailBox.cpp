/*
 * Builds the grid of pack tiles and runs their selection, menu and export. The tiles stand in
 * reverse list order and keep the pack index they were built with, so packsUpdated has to run
 * again when packs are added, removed or reordered. The selection belongs to the library manager;
 * toggle states mirror it. An export passes from the menu through startExport and the save dialog
 * to exportFileChosen, which hands the file to the library. Menu and dialog answer asynchronously,
 * so their callbacks reach the box through a SafePointer that turns null once it is deleted.
 */
#include "browser/QFPackThumbnailBox.h"

#include "browser/QFFileNameFilter.h"
#include "browser/QFPackThumbnail.h"
#include "core/QFColours.h"
#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/qfl/SafePath.h"
#include "editor/QFFonts.h"
#include "processor/QFManager.h"

namespace
{
/** The folder the chooser opens in: the last one used while it exists, else the documents
    folder, else the home folder, so that the chooser can always show the offered name. */
juce::File existingExportFolder (const juce::File& lastFolder)
{
    for (const auto& folder : { lastFolder, QFDefaultFolders::get().documentsFolder })
        if (folder.isDirectory())
            return folder;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** The chosen file, with the pack extension added when the chooser did not add it, so that the
    import's filter finds the file; an empty file when the longer name is not allowed. */
juce::File withPackExtension (const juce::File& chosen)
{
    // A name that already ends in the extension is returned unchanged, so it is not added twice.
    if (chosen.getFileName().endsWith (QFDocumentTypes::packFileExtension))
        return chosen;
    return qfl::SafePath::join (chosen.getParentDirectory(), chosen.getFileName() + QFDocumentTypes::packFileExtension);
}

juce::String nameOfPack (QFLibraryManager& library, juce::int16 packIndex)
{
    // The name is copied out under the lock; an index outside the list gives an empty string.
    const juce::ScopedLock sl (library.getLock());
    return juce::isPositiveAndBelow ((int) packIndex, (int) library.packs.size())
               ? library.packs[(size_t) packIndex].name
               : juce::String();
}
} // namespace

QFPackThumbnailBox::QFPackThumbnailBox (QFManager& m, qfl::ViewportDragScroller* scroller)
    : QFLibraryThumbnailBox (m.getLibraryManager(), scroller),
      manager (m),
      lastExportFolder (QFDefaultFolders::get().documentsFolder)
{
    menuLAF.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    menuLAF.popupTickedTextColour = juce::Colours::white;
    menuLAF.popupTextColour = juce::Colours::white;
    contextMenu.setLookAndFeel (&menuLAF);
    launchChooser =
        [this] (const juce::String& title, const juce::File& startFile, std::function<void (const juce::URL&)> onResult)
    {
        // launchAsync returns at once, so the chooser has to live in a member until the user
        // answers. Launching again replaces, and so destroys, the previous chooser.
        fileChooser =
            std::make_unique<juce::FileChooser> (title, startFile, "*" + QFDocumentTypes::packFileExtension, true);
        fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting,
                                  [onResult] (const juce::FileChooser& c) { onResult (c.getURLResult()); });
    };
    packsUpdated();
}

QFPackThumbnailBox::~QFPackThumbnailBox()
{
    fileChooser.reset();
    // Detaches the menu while menuLAF still exists, since JUCE asserts when a look and feel is
    // destroyed while something still refers to it.
    contextMenu.setLookAndFeel (nullptr);
}

void QFPackThumbnailBox::paint (juce::Graphics& g)
{
    QFLibraryThumbnailBox::paint (g);
    if (! thumbnails.empty())
        return;

    // Reached only without tiles; the text height follows the box, 20 for a width of 500.
    g.setColour (QFColours::textDimmed);
    g.setFont (QFFonts::getSemiBoldFont (0.04f * (float) getWidth(), 0.1f));
    g.drawText ("Create or import library packs", getLocalBounds(), juce::Justification::centred, true);
}

void QFPackThumbnailBox::packsUpdated()
{
    thumbnails.clear();
    const auto count = libraryManager.getNumPacks();
    for (int position = 0; position < count; ++position)
    {
        // Turns the order round: with three packs, positions 0, 1, 2 show packs 2, 1, 0.
        // getThumbnailOfPack relies on the same formula.
        const auto packIndex = (juce::int16) (count - 1 - position);
        auto thumbnail = std::make_unique<QFPackThumbnail> (dragScroller, &shadowImage, libraryManager, packIndex);
        thumbnail->setToggleState (packIndex == libraryManager.getSelectedPackIndex(), juce::dontSendNotification);

        auto* tile = thumbnail.get();
        thumbnail->onClick = [this, tile, packIndex]
        {
            // Reads the state the click left behind: a tile now on selects its pack and switches
            // the others off, a tile now off clears the selection with -1. The index check avoids
            // selecting the same pack again.
            if (tile->getToggleState())
            {
                if (packIndex != libraryManager.getSelectedPackIndex())
                    libraryManager.setSelectedPackIndex (packIndex);
                for (auto& other : thumbnails)
                    if (other.get() != tile)
                        other->setToggleState (false, juce::dontSendNotification);
            }
            else if (libraryManager.getSelectedPackIndex() >= 0)
                libraryManager.setSelectedPackIndex (-1);
        };
        thumbnail->editButton->onClick = [this, packIndex]
        {
            if (onEditPackIcon)
                onEditPackIcon (packIndex);
        };
        thumbnail->menuButton->onClick = [this, position, packIndex] { showPackMenu ((size_t) position, packIndex); };
        addAndMakeVisible (*thumbnail);
        thumbnails.push_back (std::move (thumbnail));
    }

    // The constructor gets here before the box has a size; the layout then waits for the first
    // resize.
    if (getWidth() > 0 && getHeight() > 0)
        resized();
    repaint();
}

QFPackThumbnail* QFPackThumbnailBox::getThumbnailOfPack (juce::int16 packIndex) const
{
    // The reverse of the order in packsUpdated: with five tiles, pack 4 is at position 0, and
    // index -1 gives position 5, which is out of range and returns null. The cast below holds
    // because packsUpdated fills the list with QFPackThumbnail objects.
    const auto position = (int) thumbnails.size() - 1 - (int) packIndex;
    if (! juce::isPositiveAndBelow (position, (int) thumbnails.size()))
        return nullptr;
    return static_cast<QFPackThumbnail*> (thumbnails[(size_t) position].get());
}

void QFPackThumbnailBox::packIconChanged (juce::int16 packIndex)
{
    if (auto* thumbnail = getThumbnailOfPack (packIndex))
        thumbnail->repaint(); // its picture source asks the pack for its current icon loader
}

void QFPackThumbnailBox::selectedPackChanged()
{
    // A selected index of -1 matches no tile and switches them all off. Without
    // dontSendNotification the change would run onClick, which writes the selection back to the
    // library.
    const auto selected = libraryManager.getSelectedPackIndex();
    for (auto& thumbnail : thumbnails)
        thumbnail->setToggleState (static_cast<QFPackThumbnail&> (*thumbnail).packIndex == selected,
                                   juce::dontSendNotification);
}

//==================================================================================================

void QFPackThumbnailBox::fillPackMenu (juce::int16 packIndex)
{
    // Read in its own scope, so the lock is released before the menu is built. A pack without
    // presets, or an index outside the list, gets no export items.
    bool hasPresets = false;
    {
        const juce::ScopedLock sl (libraryManager.getLock());
        hasPresets = juce::isPositiveAndBelow ((int) packIndex, (int) libraryManager.packs.size())
                     && ! libraryManager.packs[(size_t) packIndex].presets.empty();
    }

    contextMenu.clear();
    if (hasPresets)
    {
        contextMenu.addItem (exportItem, "Export");
        contextMenu.addItem (exportFlacItem, "Export (FLAC)");
    }
    // The label names what choosing the item will do, the opposite of the current state;
    // packMenuItemChosen reads that state afresh before flipping it.
    contextMenu.addItem (archiveItem,
                         libraryManager.isPackUsingArchivedSamples (packIndex) ? "Expand samples" : "Compact samples");
    contextMenu.addItem (deleteItem, "Delete");
}

void QFPackThumbnailBox::showPackMenu (size_t position, juce::int16 packIndex)
{
    // The position was captured when the tile was built, so it is checked against the present
    // list.
    if (position >= thumbnails.size())
        return;

    auto& thumbnail = *thumbnails[position];
    // Opening the menu also selects the pack. The click is only posted and takes effect later, so
    // the menu works with packIndex and not with the selection.
    if (! thumbnail.getToggleState())
        thumbnail.triggerClick();

    fillPackMenu (packIndex);
    auto options = juce::PopupMenu::Options()
                       .withMousePosition()
                       .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
                       .withMinimumWidth ((int) (0.8f * (float) thumbnail.getWidth()))
                       .withMinimumNumColumns (1)
                       .withMaximumNumColumns (1);
    // Shows the menu inside the top-level component; when the box itself is the top, no parent is
    // set.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        options = options.withParentComponent (top);

    contextMenu.showMenuAsync (options,
                               [box = juce::Component::SafePointer<QFPackThumbnailBox> (this), packIndex] (int itemId)
                               {
                                   if (box != nullptr)
                                       box->packMenuItemChosen (itemId, packIndex);
                               });
}

void QFPackThumbnailBox::packMenuItemChosen (int itemId, juce::int16 packIndex)
{
    // JUCE reports 0 when the menu is dismissed without a choice, which falls through to the
    // default case.
    switch (itemId)
    {
        case exportItem:
        case exportFlacItem:
            startExport (packIndex, itemId == exportFlacItem);
            break;
        case archiveItem:
            libraryManager.setPackUsingArchivedSamples (packIndex,
                                                        ! libraryManager.isPackUsingArchivedSamples (packIndex));
            break;
        case deleteItem:
            libraryManager.confirmRemovePack (packIndex);
            break;
        default:
            break;
    }
}

juce::String QFPackThumbnailBox::getExportFileName (const juce::String& packName)
{
    return QFFileNameFilter (QFFileNameFilter::nameCharacters).filter (packName) + QFDocumentTypes::packFileExtension;
}

void QFPackThumbnailBox::startExport (juce::int16 packIndex, bool flac)
{
    const auto name = nameOfPack (libraryManager, packIndex);
    const auto folder = existingExportFolder (lastExportFolder);
    const auto named = qfl::SafePath::join (folder, getExportFileName (name));
    // When no valid path can be formed from the pack's name, the dialog opens on the folder
    // without offering a name.
    const auto startFile = named == juce::File() ? folder : named;
    launchChooser ("Export pack " + name + "..", startFile,
                   [box = juce::Component::SafePointer<QFPackThumbnailBox> (this), packIndex,
                    flac] (const juce::URL& url)
                   {
                       if (box != nullptr)
                           box->exportFileChosen (url, packIndex, flac);
                   });
}

void QFPackThumbnailBox::exportFileChosen (const juce::URL& result, juce::int16 packIndex, bool flac)
{
    // A cancelled dialog gives an empty URL; that or a URL that is not a local file ends the
    // export here.
    if (result.isEmpty() || ! result.isLocalFile())
        return;

    const auto file = withPackExtension (result.getLocalFile());
    if (file == juce::File())
        return;
    // Remembered only once a usable file is known, so a cancelled or refused choice leaves the
    // next dialog's start folder as it was.
    lastExportFolder = file.getParentDirectory();
    libraryManager.exportPack (packIndex, file, {}, flac);
}
