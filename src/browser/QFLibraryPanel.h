#pragma once

#include "browser/QFPresetList.h"
#include "browser/QFScrollBarLAF.h"
#include "editor/QFTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QFManager;
class QFTagSelectorPanel;

/** The library browser page: search field, tag filter, a navigator of five rows and the "Browse
    More Packs" link on the left; the CATEGORIES and PACKS grids in a two-section concertina in the
    middle; the pack editor, the save dialog and the preset list on the right. Everything is laid
    out in proportion to the page and follows the library manager's notifications.

    The search field, tag filter, both grids, the pack editor and the save dialog are held by
    placeholder slots (QFLibraryPanel::Placeholder) that keep their places and visibility rules
    until those components exist. Message thread only. */
class QFLibraryPanel : public juce::Component, public juce::ComponentListener, public QFLibraryManager::Listener
{
public:
    class BrowserItem;
    class NavigatorHeader;
    class LibraryThumbnailViewport;

    /** Keeps the place of a page component that is not built yet: it takes its bounds and
        visibility as that component would and paints only its name. The pack editor's slot also
        keeps its editing flag. */
    class Placeholder : public juce::Component
    {
    public:
        explicit Placeholder (const juce::String& standsFor) { setComponentID (standsFor); }
        void paint (juce::Graphics& g) override;
        /** The pack editor's editing mode (new pack or the selected one). */
        void setEditing (bool shouldEdit, bool /*newPack*/) { editing = shouldEdit; }
        bool editing = false;
    };

    static constexpr const char* browseMorePacksAddress = "https://www.quillfen.com/plinkmoor/packs";

    QFLibraryPanel (QFManager& manager, QFTagSelectorPanel* tagSelector);
    ~QFLibraryPanel() override;

    /** Called each time the browser is shown. */
    void updateView();
    /** Opens the save dialog with the loaded preset's name and tags, or closes it. */
    void showSavePresetPanel (bool show);
    /** The pack-icon chooser for a pack; the pack grid's icon edit runs it. */
    void choosePackIcon (juce::int16 packIndex);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    void browserFolderChanged() override;
    void selectedPackChanged() override;
    void presetFilterChanged() override;
    void packsUpdated() override;

    QFLibraryManager& getLibraryManager() noexcept { return *libraryManager; }
    int getThumbnailRowHeight() const noexcept { return thumbnailRowHeight; }

    /** Until the library manager imports packs itself: receives the chosen pack file. */
    std::function<void (const juce::URL&)> onImportPackChosen;

private:
    void importPack();
    void setUpNavigator();
    void setUpSections();
    void createPack();
    void layOutRightColumn (int x, int width);
    void selectNavigatorRow (int row, juce::NotificationType notification, bool deselectOthers);

    QFManager& manager;
    QFLibraryManager* libraryManager;
    QFTagSelectorPanel* tagSelector;

public:
    std::unique_ptr<BrowserItem> rootItem;
    std::unique_ptr<NavigatorHeader> categoriesHeader;
    std::unique_ptr<NavigatorHeader> packsHeader;
    QFScrollBarLAF scrollBarLAF;
    /** Stand-in for the search field (QFSearchBox). */
    Placeholder searchBoxSlot { "QFSearchBox" };
    /** Stand-in for the tag filter (QFFilterBox). */
    Placeholder filterBoxSlot { "QFFilterBox" };
    juce::TreeView navigator;
    QFTextButton browseMorePacksButton { juce::Colours::transparentBlack };
    std::unique_ptr<LibraryThumbnailViewport> categoryViewport;
    /** Stand-in for the category grid (QFPresetCategoryBox). */
    Placeholder categoryBoxSlot { "QFPresetCategoryBox" };
    std::unique_ptr<LibraryThumbnailViewport> packViewport;
    /** Stand-in for the pack grid (QFPackThumbnailBox). */
    Placeholder packThumbnailBoxSlot { "QFPackThumbnailBox" };
    juce::ConcertinaPanel sections;
    std::unique_ptr<QFPresetList> presetList;
    /** Stand-in for the pack editor (QFPackBox). */
    Placeholder packEditorSlot { "QFPackBox" };
    /** Stand-in for the save-preset dialog (QFSavePresetPanel). */
    Placeholder savePresetPanelSlot { "QFSavePresetPanel" };

private:
    int thumbnailRowHeight = 0;
    bool firstShow = true;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastIconFolder;
    juce::File lastImportFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLibraryPanel)
};
