#pragma once

#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"
#include "library/QFGroupManager.h"
#include "model/QFLayer.h"
#include "panels/QFLayerSwitchButton.h"
#include "soundeditor/QFGroupFileDrop.h"
#include "soundeditor/QFLayerController.h"
#include "soundeditor/QFVolumePanController.h"

#include "core/QFColours.h"
#include <memory>

class QFManager;
class QFState;

/** One layer's strip of the layers panel: the layer's on/off switch, solo and link toggles, a
    dice that loads a random group, a button that opens the sound editor for the layer, the layer
    header and the volume and pan controls. A switched-off layer shows only its switch, and a
    click anywhere on the strip switches it on again.

    The strip takes group files (".pmgrp" documents, ".pmgroup" archives) and group drags from the
    preset list. A dropped document or archive is what the layer then plays; when the library
    holds another group of that name the user is asked before it is replaced. Message thread
    only. */
class QFLayerComponent : public juce::Component,
                         public QFLayer::Listener,
                         public juce::DragAndDropTarget,
                         public juce::FileDragAndDropTarget
{
public:
    static constexpr const char* groupDragSourceId = "Group";
    static constexpr juce::uint32 switchKnobOffColour = 0xff555369;
    static constexpr juce::uint32 soloOnColour = 0xffff707f;
    static constexpr juce::uint32 linkOnColour = 0xff5591ff;
    static inline const juce::Colour toggleTextColour = QFColours::labelText;
    static constexpr juce::uint8 buttonBackColourIndex = 6;

    QFLayerComponent (QFManager& manager, juce::uint8 layerIndex);
    ~QFLayerComponent() override;

    void bind (QFState& state, QFLayer& layer);
    void unbind();
    QFLayer* getLayer() const noexcept { return layer; }
    juce::uint8 getLayerIndex() const noexcept { return layerIndex; }

    void updateColours();
    void updateEnabledView (bool enabled);

    void layerChanged() override;

    /** Applies a group dragged from the preset list: its sounds, group and edited flag. */
    void applyGroupDrag (const juce::var& description);

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<QFVolumePanController> volumePan;
    std::unique_ptr<QFLayerController> header;
    std::unique_ptr<QFLayerSwitchButton> layerSwitch;
    std::unique_ptr<QFTextButton> soloButton;
    std::unique_ptr<QFTextButton> linkButton;
    std::unique_ptr<QFDrawableButton> diceButton;
    std::unique_ptr<QFDrawableButton> soundEditorButton;
    std::unique_ptr<QFTextButton> wakeUpButton;
    bool dragHighlighted = false;

private:
    void installClickHandlers();
    void setDragHighlight (bool on);

    QFManager& manager;
    QFState* state = nullptr;
    QFLayer* layer = nullptr;
    const juce::uint8 layerIndex;
    QFGroupFileDrop groupFileDrop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLayerComponent)
};
