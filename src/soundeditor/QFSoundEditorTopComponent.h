#pragma once

#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"
#include "library/QFGroupManager.h"
#include "soundeditor/QFGroupFileDrop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QFManager;
class QFLayer;

/** The strip at the top of the sounds-editor page: the name of the bound layer's group, SAVE,
    SAVE AS..., CANCEL and CLOSE, the groups-panel menu, undo and redo, and a dice that proposes a
    name while one is typed. It has three looks, all driven by the group manager's flags: idle
    (the name shows, read-only), naming (the name is edited) and creating (as naming, from empty).
    A group file dropped on it goes to the bound layer as on the layer's strip (QFGroupFileDrop).

    Saving over an existing group always asks first; the answer looks the layer up by index. Message
    thread only. */
class QFSoundEditorTopComponent : public juce::Component,
                                  public QFGroupManager::Listener,
                                  public juce::FileDragAndDropTarget
{
public:
    static constexpr const char* nameEditorID = "groupTextEditor";
    static constexpr const char* groupMenuAreaID = "GroupPopMenuArea";

    explicit QFSoundEditorTopComponent (QFManager& manager);
    ~QFSoundEditorTopComponent() override;

    /** The layer whose group is shown; null to forget it. Outside naming, the name shown becomes
        the new layer's group. */
    void setLayer (QFLayer* layer);
    QFLayer* getLayer() const noexcept { return layer; }

    /** Ends naming and shows the bound layer's group. The key may be another layer's (a state
        swap reloads every layer's group): only an unbound header shows the key itself. */
    void groupChanged (const juce::String& groupKey) override;
    void createGroupActiveChanged (bool on) override;
    void editGroupNameActiveChanged (bool on) override;
    void showGroupPopupForSoundEditorChanged (bool show) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<QFTextButton> saveButton;
    std::unique_ptr<QFTextButton> saveAsButton;

private:
    QFManager& manager;
    QFGroupManager& groupManager;
    QFLayer* layer = nullptr;

public:
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<QFTextButton> closeButton;
    std::unique_ptr<QFTextButton> cancelButton;
    std::unique_ptr<QFTextButton> nameAreaButton;
    std::unique_ptr<QFDrawableButton> menuButton;
    std::unique_ptr<QFDrawableButton> undoButton;
    std::unique_ptr<QFDrawableButton> redoButton;
    std::unique_ptr<QFDrawableButton> diceButton;
    std::unique_ptr<QFDrawableButton> editButton;

    bool isDropHighlighted() const noexcept { return dropHighlight; }

private:
    void configurePillButton (QFTextButton& button, const juce::String& text);
    void configureNameEditor();
    std::unique_ptr<QFDrawableButton> makeImageButton (const juce::String& off, const juce::String& on, int inset);
    void installHandlers();

    void save();
    void saveAs();
    /** Saves the layer under the name, asking first when a group of that name exists. */
    void saveAskingFirst (const juce::String& name, bool viaSaveAs);
    void closePage();
    /** The naming look on or off; clear empties the name first (creating). */
    void showNaming (bool on, bool clear);
    juce::uint8 layerIndex() const;
    void showGroupName (const juce::String& groupKey);

    bool dropHighlight = false;
    QFGroupFileDrop groupFileDrop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSoundEditorTopComponent)
};
