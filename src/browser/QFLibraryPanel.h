#pragma once

#include "browser/QFFilterBox.h"
#include "browser/QFPackBox.h"
#include "browser/QFPackThumbnailBox.h"
#include "browser/QFPresetCategoryBox.h"
#include "browser/QFPresetList.h"
#include "browser/QFSavePresetPanel.h"
#include "browser/QFScrollBarLAF.h"
#include "browser/QFSearchBox.h"
#include "editor/QFTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QFManager;
class QFTagSelectorPanel;

/** The library browser page: search field, tag filter, a navigator of five rows and the "Browse
    More Packs" link on the left; the CATEGORIES and PACKS grids in a two-section concertina in the
    middle; the pack editor, the save dialog and the preset list on the right. Everything is laid
    out in proportion to the page and follows the library manager's notifications. Message thread
    only. */
class QFLibraryPanel : public juce::Component, public juce::ComponentListener, public QFLibraryManager::Listener
{
public:
    class BrowserItem;
    class NavigatorHeader;
    class LibraryThumbnailViewport;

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

    /** When set, receives the chosen pack file in place of the library manager's import. */
    std::function<void (const juce::URL&)> onImportPackChosen;

private:
    void importPack();
    void setUpNavigator();
    void setUpSections();
    void createPack();
    void setUpRightColumn();
    void closeSavePresetPanel();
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
    std::unique_ptr<QFSearchBox> searchBox;
    std::unique_ptr<QFFilterBox> filterBox;
    juce::TreeView navigator;
    QFTextButton browseMorePacksButton { juce::Colours::transparentBlack };
    std::unique_ptr<LibraryThumbnailViewport> categoryViewport;
    std::unique_ptr<QFPresetCategoryBox> categoryBox;
    std::unique_ptr<LibraryThumbnailViewport> packViewport;
    std::unique_ptr<QFPackThumbnailBox> packThumbnailBox;
    juce::ConcertinaPanel sections;
    std::unique_ptr<QFPresetList> presetList;
    std::unique_ptr<QFPackBox> packEditor;
    std::unique_ptr<QFSavePresetPanel> savePresetPanel;

private:
    int thumbnailRowHeight = 0;
    bool firstShow = true;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastIconFolder;
    juce::File lastImportFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLibraryPanel)
};
