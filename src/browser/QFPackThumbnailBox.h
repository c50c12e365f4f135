#pragma once

#include "browser/QFLibraryThumbnailBox.h"
#include "editor/QFComboBoxLAF.h"

#include <functional>
#include <memory>

class QFManager;
class QFPackThumbnail;

/** The grid of the library's packs, the last pack of the list first. Switching a tile on selects
    its pack, switching it off clears the selection. Each tile's "..." menu exports the pack
    (stored or as FLAC), compacts or expands its samples, or deletes it; its edit button asks the
    page for a new icon. The grid is made again on every change of the pack list. */
class QFPackThumbnailBox : public QFLibraryThumbnailBox
{
public:
    enum MenuItem
    {
        exportItem = 1,
        exportFlacItem = 2,
        archiveItem = 5,
        deleteItem = 6,
    };

    QFPackThumbnailBox (QFManager& manager, qfl::ViewportDragScroller* dragScroller);
    ~QFPackThumbnailBox() override;

    void paint (juce::Graphics& g) override;
    void packsUpdated() override;
    void packIconChanged (juce::int16 packIndex) override;
    /** The tiles show the selection however it changed (an import selects its new pack). */
    void selectedPackChanged() override;

    /** The tile showing a pack, or null. */
    QFPackThumbnail* getThumbnailOfPack (juce::int16 packIndex) const;

    /** Selects the tile's pack when it is not selected yet and opens its menu at the mouse. */
    void showPackMenu (size_t position, juce::int16 packIndex);
    /** Fills the context menu with the items that apply to the pack. */
    void fillPackMenu (juce::int16 packIndex);
    void packMenuItemChosen (int itemId, juce::int16 packIndex);
    /** The chosen target of an export: a local file starts the export (into the file's name with
        the pack extension added when it lacks it), anything else does nothing. */
    void exportFileChosen (const juce::URL& result, juce::int16 packIndex, bool flac);

    /** The name an exported pack file is offered under: the pack name kept to file-name
        characters, with the pack extension. */
    static juce::String getExportFileName (const juce::String& packName);

    std::function<void (juce::int16 packIndex)> onEditPackIcon;
    /** Runs the export dialog (title, offered file) and hands its URL result on; a test may run
        its own. */
    std::function<void (const juce::String&, const juce::File&, std::function<void (const juce::URL&)>)> launchChooser;

    QFManager& manager;
    QFComboBoxLAF menuLAF;
    juce::PopupMenu contextMenu;
    std::unique_ptr<juce::FileChooser> fileChooser;
    /** Where the last export went; the chooser opens in an existing folder instead while it is gone. */
    juce::File lastExportFolder;

private:
    void startExport (juce::int16 packIndex, bool flac);
};
