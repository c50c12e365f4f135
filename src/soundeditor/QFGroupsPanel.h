#pragma once

#include "editor/QFCachedDropShadow.h"
#include "editor/QFTextButton.h"
#include "library/QFGroupManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class QFManager;
class QFLayer;

/** The box over the sounds-editor page that lists the saved groups (a click loads one into the
    bound layer) and offers CREATE NEW, REMOVE, IMPORT, EXPORT, DUPLICATE and CLOSE for the layer's
    group. It takes no clicks on its own empty area, so those reach the page below.

    Questions (remove, overwrite by DUPLICATE) keep the group key they asked about and the layer's
    index, never the layer. Message thread only. */
class QFGroupsPanel : public juce::Component, public QFGroupManager::Listener
{
public:
    static constexpr const char* groupMenuAreaID = "GroupPopMenuArea";
    static constexpr const char* archiveExtension = ".pmgroup";
    static constexpr int rowRadioGroup = 32;
    static constexpr int rowsPerLine = 4;

    /** The rows of group names, four to a line. */
    class ListOfGroups : public juce::Component
    {
    public:
        explicit ListOfGroups (QFGroupsPanel& owner) : owner (&owner) {}

        void prepareToShow();
        void resized() override;

        QFGroupsPanel* owner;
        std::vector<std::unique_ptr<QFTextButton>> rows;
    };

    explicit QFGroupsPanel (QFManager& manager);
    ~QFGroupsPanel() override;

    void setLayer (QFLayer* layer) noexcept { this->layer = layer; }
    QFLayer* getLayer() const noexcept { return layer; }

    void groupListChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The list's height for a number of rows of a height: whole lines of four. */
    static int listHeightFor (int numRows, int rowHeight);

    std::unique_ptr<ListOfGroups> list;

private:
    QFManager& manager;
    QFGroupManager& groupManager;
    QFLayer* layer = nullptr;

public:
    std::unique_ptr<QFTextButton> closeButton, createNewButton, removeButton, importButton, exportButton,
        duplicateButton;

private:
    juce::Path shadowPath;
    QFCachedDropShadow shadow { juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x40), 10, {}) };

public:
    std::unique_ptr<juce::Viewport> viewport;

private:
    std::unique_ptr<juce::FileChooser> dialog;

public:
    juce::String lastFolder;

    /** What the IMPORT and EXPORT dialogs' results do; public for the tests. */
    void importChosenArchive (const juce::URL& result);
    void exportToChosenFile (const juce::URL& result);

private:
    std::unique_ptr<QFTextButton> makeActionButton (const juce::String& text);
    void installHandlers();
    juce::String currentGroupKey() const;
    void askToRemoveGroup();
    void duplicateGroup();
    void openImportDialog();
    void openExportDialog();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFGroupsPanel)
};
