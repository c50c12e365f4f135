#pragma once

#include "core/qfl/ViewportDragScroller.h"
#include "library/QFLibraryManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class QFManager;
class QFPopupController;
class QFTagSelectorPanel;

/** The scrolling list of presets of the library page: the presets of the browser folder, narrowed
    to the selected pack and filtered by the library manager's search text and tag filters. Each
    preset is an item that opens in place to show its tags and groups; one item is open at a time.

    Rows are made anew by every rebuild, so nothing keeps a row across a call that can rebuild: a
    change made from inside a row that rebuilds the list is posted to the message loop, and popup
    answers look the list up again through a safe pointer. Message thread only. */
class QFPresetList : public juce::TreeView, public QFLibraryManager::Listener
{
public:
    class PresetItem;
    using Tags = QFLibraryManager::Tags;
    /** Opens the shared tag chooser for one tag: the current code and what to do with the tags
        chosen (the chosen code in position 0). */
    using SingleTagChooser = std::function<void (juce::uint8 currentTag, std::function<void (const Tags&)> onChosen)>;

    /** The invisible root that a rebuild fills. */
    class RootItem : public juce::TreeViewItem
    {
    public:
        bool mightContainSubItems() override { return true; }
    };

    QFPresetList (QFManager& manager, QFTagSelectorPanel* tagSelector);
    ~QFPresetList() override;

    /** Makes the rows anew; with keepSelection the selected preset stays selected (and open) when
        it is still listed, and the scroll position is kept either way. */
    void rebuildItems (bool keepSelection);
    /** Loads the preset step rows away from the loaded one, wrapping around; the first row when
        the loaded preset is not listed. */
    void selectAdjacentPreset (juce::int8 step);

    /** The rows' keys in list order, and those of the selected rows. */
    juce::StringArray getKeys() const;
    juce::StringArray getSelectedKeys() const;
    PresetItem* findItem (const juce::String& presetKey) const;

    /** Asks once (a single question naming every preset) whether to delete the presets; Yes
        deletes them and rebuilds the list. */
    void confirmDelete (const juce::StringArray& presetKeys);
    /** Deletes the selected presets after one question; an unselected preset is never touched. */
    void deleteSelectedPresets();

    /** The key a rename with the typed text gives: a pack key keeps its "I" + pack + "/" prefix,
        any other becomes a user key. Empty when the text is empty once filtered and trimmed. */
    static juce::String makeRenamedKey (const juce::String& oldKey, const juce::String& typedText);
    /** Renames on the message loop, then rebuilds keeping the selection; nothing happens for an
        empty or unchanged key. */
    void postRename (const juce::String& oldKey, const juce::String& typedText);
    /** Stores the favourite flag on the message loop (which rebuilds the list). */
    void postFavourite (const juce::String& presetKey, bool favourite);

    /** The end of a preset drag released outside the list: with a selected pack, and unless the
        mouse is over a pack thumbnail (component ID "pT") or the list, the dragged presets leave
        the pack: user presets at once, pack presets after a question each. Clears the drag flag. */
    void dropPresetsOutside (const juce::StringArray& presetKeys, juce::Component* componentUnderMouse,
                             bool insideList);

    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

    void selectedPackChanged() override;
    void presetFilterChanged() override;
    void favoritesChanged() override;

    QFLibraryManager& getLibraryManager() noexcept { return libraryManager; }
    QFPopupController& getPopups() noexcept;
    int getScrollBarThickness() const;
    /** Closed and open heights of a row's parts, from the reference height. */
    int getClosedRowHeight() const;
    int getOpenPartHeight() const;

    /** The library page's height, written at every layout; row heights are percentages of it. */
    int referenceHeight = 0;
    std::unique_ptr<qfl::ViewportDragScroller> dragScroller;
    /** A row started a preset drag that has not ended yet. */
    bool presetDragActive = false;
    /** The shared tag chooser, handed on by the library page; not owned. */
    QFTagSelectorPanel* const tagSelector;
    /** How a row opens the tag chooser for one of its tags; nothing happens while empty. */
    SingleTagChooser chooseSingleTag;

private:
    /** The rows a rebuild makes, in list order, under the new root. */
    void fillRoot (RootItem& newRoot, const juce::String& selectedKey, bool selectedWasOpen);
    void deletePresets (const juce::StringArray& presetKeys);
    void removeFromSelectedPack (const juce::StringArray& presetKeys);

    QFManager& manager;
    QFLibraryManager& libraryManager;
    std::unique_ptr<RootItem> root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFPresetList)
};
