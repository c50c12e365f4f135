#pragma once

#include "library/QFGroupManager.h"
#include "soundeditor/QFGroupsPanel.h"
#include "soundeditor/QFSoundEditor.h"
#include "soundeditor/QFSoundEditorTopComponent.h"
#include "soundeditor/QFSoundsMappingsEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QFManager;
class QFLayer;

/** The sounds-editor page: the header over the sound-editor area and the mapping editor, with the
    groups panel over all of them. The page turns keys into actions (delete the selected sounds or
    the group, close, undo, redo, save, duplicate the selected sounds) and closes the groups panel
    on a click elsewhere.

    The window binds it to the selected layer (bind) after every change of that layer and every
    state swap, and unbinds it before a swap. Message thread only. */
class QFSoundsEditorPanel : public juce::Component, public QFGroupManager::Listener, public juce::KeyListener
{
public:
    explicit QFSoundsEditorPanel (QFManager& manager);
    ~QFSoundsEditorPanel() override;

    /** Shows the layer: the page, the header and the groups panel keep it, the mapping editor binds. */
    void bind (QFLayer& layer);
    void unbind();
    /** Each time the page is shown: the groups panel closes, the header returns to idle with the
        layer's group, and the editors refresh. */
    void updateView();
    QFLayer* getLayer() const noexcept { return layer; }

    /** The area the sound editor takes between the header and the mapping editor. */
    juce::Rectangle<int> getSoundEditorArea() const noexcept { return soundEditorArea; }

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void showGroupPopupForSoundEditorChanged (bool show) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QFManager& manager;
    QFLayer* layer = nullptr;

public:
    std::unique_ptr<QFSoundEditorTopComponent> header;
    std::unique_ptr<QFSoundEditor> soundEditor;
    std::unique_ptr<QFSoundsMappingsEditor> mappingEditor;
    std::unique_ptr<QFGroupsPanel> groupsPanel;

private:
    void closePage();
    static void click (juce::Button& button);

    juce::Rectangle<int> soundEditorArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSoundsEditorPanel)
};
