#pragma once

#include "core/qfl/File.h"
#include "editor/QFBoxSliderWithArrows.h"
#include "editor/QFComboBoxLAF.h"
#include "editor/QFTextButton.h"
#include "editor/QFTouchAndHold.h"
#include "library/QFGroupManager.h"
#include "model/QFLayer.h"
#include "model/QFLayerSoundListOperations.h"
#include "soundeditor/QFMappingsEditorKeyboard.h"
#include "soundeditor/QFScrollAndRangeBar.h"
#include "soundeditor/QFSoundMappedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class QFManager;

/** The lower part of the sounds-editor page: the sounds of the bound layer's current round-robin
    layer as rectangles on a map of keys (left to right) by velocity (bottom to top), over a keyboard
    whose keys are the map's columns and a zoom bar that chooses the visible keys. A row of controls
    previews, maps one sound across the keyboard, follows MIDI, sets the root note and removes
    sounds; a lasso selects; a right click opens the sound menu; dropped audio files, one folder of
    them, or files picked in the menu's dialog become new sounds where the drop says.

    The editor shows a layer but owns nothing of it. Questions it raises look the layer up by index
    when they are answered, so an answer after a state swap never reaches a layer that has gone.
    Message thread only. */
class QFSoundsMappingsEditor : public juce::Component,
                               public juce::FileDragAndDropTarget,
                               public juce::DragAndDropContainer,
                               public juce::DragAndDropTarget,
                               public QFLayer::Listener,
                               public QFLayerSoundListOperations::Listener,
                               public QFScrollAndRangeBar::Listener,
                               public juce::LassoSource<QFSoundMappedComponent*>,
                               public QFGroupManager::Listener
{
public:
    static constexpr const char* componentID = "MAPPINGS";
    static constexpr int defaultRootNote = 60;

    /** Items of the sound menu. */
    enum MenuItem
    {
        importSamplesItem = 1,
        duplicateItem = 2,
        removeItem = 3
    };

    struct KeyColumn
    {
        int key;
        juce::Rectangle<float> area;
    };

    explicit QFSoundsMappingsEditor (QFManager& manager);
    ~QFSoundsMappingsEditor() override;

    void bind (QFLayer& layer);
    void unbind();
    void updateView();
    QFLayer* getLayer() const noexcept { return layer; }

    /** The key of the column that holds the point, or -1. */
    int getKeyAtPosition (float x, float y) const;
    int getVelocityAtY (int y) const;

    void showSoundPopup (const juce::MouseEvent& event);
    /** Fills the sound menu for a press (DUPLICATE and REMOVE on a sound, IMPORT SAMPLES... on the
        map) and takes the column under it as the drop target; false for a press on anything else. */
    bool prepareSoundMenu (const juce::MouseEvent& event);
    bool isMenuShowing() const noexcept { return menuShowing; }
    /** What a choice in the sound menu does (0 is a dismissal). */
    void handleSoundMenuResult (int result);
    /** Places importFiles on the map from dropTargetKey as dropBand says; the layer tells its
        listeners once, when sounds were added. */
    void importSamples();

    //==============================================================================================
    // Operations on a layer that the page shares.

    /** The delete question's text: the file name of each selected sound's current sample. */
    static juce::String deleteQuestionText (const QFLayer& layer);
    /** Raises the delete question for the layer's selected sounds; Yes removes what is selected in
        the live layer of that index at the time of the answer, after an undo snapshot. */
    static void askToDeleteSelectedSounds (QFManager& manager, const QFLayer& layer);
    /** Copies every selected sound into the layer's current round-robin layer over the original
        (the copies become the selection), after an undo snapshot. False, with nothing recorded,
        when nothing is selected. */
    static bool duplicateSelectedSounds (QFManager& manager, QFLayer& layer);

    //==============================================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return false; }
    void itemDropped (const SourceDetails&) override {}

    void findLassoItemsInArea (juce::Array<QFSoundMappedComponent*>& results,
                               const juce::Rectangle<int>& area) override;
    juce::SelectedItemSet<QFSoundMappedComponent*>& getLassoSelection() override { return lassoSelection; }

    // The layer's own groupChanged is not needed here; the group manager's is.
    using QFLayer::Listener::groupChanged;
    void layerChanged() override;
    void soundListChanged() override;
    void selectionChanged() override;
    void soundsChanged() override;
    void mappingChanged() override;
    void groupChanged (const juce::String& groupKey) override;
    void minChanged (QFScrollAndRangeBar* bar, float x) override;
    void maxChanged (QFScrollAndRangeBar* bar, float x) override;
    void rangeChanged (QFScrollAndRangeBar* bar, float low, float high) override;

    /** The "PREVIEW" button: its text and a play or stop icon. */
    class QFPreviewButton : public QFTextButton
    {
    public:
        using QFTextButton::QFTextButton;
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

private:
    juce::SelectedItemSet<QFSoundMappedComponent*> lassoSelection;

public:
    float mapLeft = 0.0f;

private:
    float keyboardTop = 0.0f;

public:
    float mapWidth = 0.0f;

private:
    float keyboardHeight = 0.0f;
    QFManager& manager;
    QFLayer* layer = nullptr;
    juce::uint8 draggedFileCount = 0;

public:
    std::vector<KeyColumn> keyColumns;
    juce::Rectangle<int> mapArea;

private:
    int hoveredColumnKey = -1;

public:
    /** 0..13, the band of the map under a file drag; the dialog's import uses 1. */
    int dropBand = 1;
    std::unique_ptr<QFMappingsEditorKeyboard> keyboard;
    std::unique_ptr<QFTextButton> mapAcrossButton, removeButton, selectFromMidiButton;
    std::unique_ptr<QFBoxSliderWithArrows> rootNoteBox;

private:
    std::vector<std::unique_ptr<QFSoundMappedComponent>> soundRectangles;

public:
    std::unique_ptr<QFScrollAndRangeBar> zoomBar;
    std::unique_ptr<QFTextButton> zoomInButton, zoomOutButton;

private:
    juce::LassoComponent<QFSoundMappedComponent*> lasso;
    QFComboBoxLAF menuLookAndFeel;

public:
    std::unique_ptr<juce::PopupMenu> soundMenu;

private:
    std::unique_ptr<juce::FileChooser> importDialog;

public:
    /** The key where an import starts; -1 for none. */
    int dropTargetKey = -1;

private:
    bool menuShowing = false;
    QFTouchAndHold touchAndHold;
    int nextImportKey = -1;

public:
    juce::Array<qfl::File> importFiles;

private:
    juce::Image gridImage;

public:
    std::unique_ptr<QFPreviewButton> previewButton;

    const std::vector<std::unique_ptr<QFSoundMappedComponent>>& getSoundRectangles() const noexcept
    {
        return soundRectangles;
    }
    bool isLassoActive() const noexcept { return lassoActive; }

private:
    void configureChildren();
    void configureRowButton (QFTextButton& button, const juce::String& text);
    void configureRootNoteBox();
    void installBoundHandlers();
    void zoomBy (juce::Range<int> (*step) (juce::Range<int>));
    void setVisibleKeys (juce::Range<int> keys);
    void togglePreview();
    void showRootNoteOfSelection();
    void arrangeRectanglesBySelection();
    std::vector<std::unique_ptr<QFSoundMappedComponent>> takeRectanglesInGesture();
    std::unique_ptr<QFSoundMappedComponent>
    reuseOrMakeRectangle (std::vector<std::unique_ptr<QFSoundMappedComponent>>& inGesture, QFSamplerSound& sound);

    void layOutMap();
    void layOutKeyColumns();
    void placeSoundRectangle (QFSoundMappedComponent& rectangle) const;
    float columnLeft (int key, float fallback) const;
    float columnRight (int key, float fallback) const;
    void layOutControlRow();
    void renderGridImage();
    void paintDropPreview (juce::Graphics& g) const;

    bool isSoundRectangle (const juce::Component* component) const;
    void startLasso (const juce::MouseEvent& event);
    void openImportDialog();
    void importChosenFiles (const juce::FileChooser& chooser);
    /** The files a drag stands for: a single folder's audio files in name order, else the paths. */
    juce::Array<qfl::File> filesOfDrag (const juce::StringArray& paths) const;
    bool isAudioFileName (const juce::File& file) const;
    void reportUnopenedFiles (const juce::StringArray& names) const;

    bool lassoActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSoundsMappingsEditor)
};
