/*
 * Builds the page from its four children, hands a bound layer on to them and turns keys and
 * presses into calls on them. Whether the groups panel shows is state of the group manager: the
 * page sets the flag there and changes the panel's visibility in
 * showGroupPopupForSoundEditorChanged. That same visibility decides what Delete and Escape act on.
 * The layer pointer is borrowed, so unbind has to run while the layer still exists.
 */
#include "soundeditor/QFSoundsEditorPanel.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "model/QFLayer.h"
#include "processor/QFManager.h"
#include "processor/QFUndoHistory.h"
#include "session/QFEditorState.h"

namespace
{
constexpr float marginPercentW = 0.5f;
constexpr float headerPercentH = 12.3f;
constexpr float soundEditorPercentH = 49.97f;

int t (float value)
{
    return (int) value;
}
} // namespace

QFSoundsEditorPanel::QFSoundsEditorPanel (QFManager& owner) : manager (owner)
{
    setOpaque (true);
    header = std::make_unique<QFSoundEditorTopComponent> (manager);
    soundEditor = std::make_unique<QFSoundEditor> (manager);
    mappingEditor = std::make_unique<QFSoundsMappingsEditor> (manager);
    groupsPanel = std::make_unique<QFGroupsPanel> (manager);
    addAndMakeVisible (*header);
    addAndMakeVisible (*soundEditor);
    addAndMakeVisible (*mappingEditor);

    // The page joins the listeners at the end of the constructor, so this call does not reach its
    // own handler while the page is half built.
    auto& groups = manager.getGroupManager();
    groups.setShowGroupPopupForSoundEditor (true);
    groupsPanel->setAlwaysOnTop (true);
    addAndMakeVisible (*groupsPanel);

    // As its own key listener, the page also gets keys that a focused child leaves unused.
    addKeyListener (this);
    header->addMouseListener (this, true);
    soundEditor->addMouseListener (this, true);
    mappingEditor->addMouseListener (this, true);
    groups.listeners.add (this);
}

QFSoundsEditorPanel::~QFSoundsEditorPanel()
{
    // Leaving the listeners comes first, so no group callback meets a page that is losing its
    // children. unbind uses all four children and so has to precede the resets.
    manager.getGroupManager().listeners.remove (this);
    unbind();
    removeKeyListener (this);
    groupsPanel.reset();
    mappingEditor.reset();
    soundEditor.reset();
    header.reset();
}

void QFSoundsEditorPanel::bind (QFLayer& newLayer)
{
    layer = &newLayer;
    header->setLayer (layer);
    groupsPanel->setLayer (layer);
    soundEditor->bind (newLayer);
    mappingEditor->bind (newLayer);
}

void QFSoundsEditorPanel::unbind()
{
    mappingEditor->unbind();
    soundEditor->unbind();
    groupsPanel->setLayer (nullptr);
    header->setLayer (nullptr);
    layer = nullptr;
}

void QFSoundsEditorPanel::updateView()
{
    auto& groups = manager.getGroupManager();
    groups.setShowGroupPopupForSoundEditor (false);
    // JUCE expects a component to be on screen when it asks for the focus.
    if (isShowing())
        grabKeyboardFocus();

    if (groups.isEditGroupNameActive())
        groups.setEditGroupNameActive (false);
    groups.setShowGroupPopupForSoundEditor (false);
    header->createGroupActiveChanged (false);
    if (! groups.isCreateGroupActive() && layer != nullptr)
        header->groupChanged (groups.getGroupName (layer->getIndex()));

    mappingEditor->updateView();
    soundEditor->updateView();
}

//==================================================================================================
void QFSoundsEditorPanel::click (juce::Button& button)
{
    // At once, not posted: the key's effect is there when keyPressed returns.
    if (button.onClick != nullptr)
        button.onClick();
}

void QFSoundsEditorPanel::closePage()
{
    auto& editorState = manager.getEditorState();
    editorState.setExtraPanel (QFExtraPanel::none);
    editorState.setCurrentPanel (QFEditorPanel::none);
}

bool QFSoundsEditorPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown();
    const auto code = key.getKeyCode();
    // While the groups panel is open, Delete and Escape go to its buttons instead of the sounds
    // and the page.
    const auto panelShown = groupsPanel->isVisible();

    if (plain && (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey))
    {
        if (panelShown)
            click (*groupsPanel->removeButton);
        else if (layer != nullptr)
            QFSoundsMappingsEditor::askToDeleteSelectedSounds (manager, *layer);
        return true;
    }
    if (plain && code == juce::KeyPress::escapeKey)
    {
        if (panelShown)
            click (*groupsPanel->closeButton);
        else
            closePage();
        return true;
    }
    // Returning true without doing anything stops the plain arrow keys from travelling on to
    // parent components.
    if (plain && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey))
        return true;

    const auto command = juce::ModifierKeys::commandModifier;
    auto* history = findUndoHistory (*this);
    // KeyPress compares the modifiers exactly, so Shift with the command key does not match here
    // and reaches the redo branch. A text character of 0 matches whatever character the key
    // carries.
    if (key == juce::KeyPress ('z', command, 0))
    {
        if (history != nullptr)
            history->undo();
    }
    else if (key == juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0))
    {
        if (history != nullptr)
            history->redo();
    }
    else if (key == juce::KeyPress ('s', command, 0))
        click (*header->saveButton);
    else if (key == juce::KeyPress ('d', command, 0))
    {
        // Duplicates what is selected; with nothing selected the history stays as it is.
        if (layer != nullptr)
            QFSoundsMappingsEditor::duplicateSelectedSounds (manager, *layer);
    }
    else
        return false;
    return true;
}

void QFSoundsEditorPanel::mouseDown (const juce::MouseEvent& event)
{
    auto& groups = manager.getGroupManager();
    const auto* target = event.originalComponent;
    // A press on the component with the menu area's ID leaves the popup flag alone, so that
    // component can handle the press itself.
    if (target != nullptr && target->getComponentID() != QFGroupsPanel::groupMenuAreaID
        && groups.isShowGroupPopupForSoundEditor() && groupsPanel->isVisible())
        groups.setShowGroupPopupForSoundEditor (false);
}

void QFSoundsEditorPanel::showGroupPopupForSoundEditorChanged (bool show)
{
    groupsPanel->setVisible (show);
    if (show)
    {
        groupsPanel->list->prepareToShow();
        groupsPanel->resized();
    }
}

//==================================================================================================
void QFSoundsEditorPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Sizes are cut to whole pixels and the mapping editor takes what is left, so the parts add
    // up. For 1000 by 600: margin 5, inner height 590, header 73, gap 1, rest 516, sound editor
    // 299, mapping editor 217, which ends at 595, one margin above the bottom. The min and max
    // calls keep sizes from going negative on a tiny page.
    const auto m = t ((float) w * marginPercentW / 100.0f);
    const auto iw = std::max (0, w - 2 * m);
    const auto ih = std::max (0, h - 2 * m);
    const auto th = std::min (ih, t ((float) h * headerPercentH / 100.0f));
    const auto gap = std::min (1, ih - th);
    const auto rest = ih - th - gap;
    const auto eh = std::min (rest, t ((float) h * soundEditorPercentH / 100.0f));

    header->setBounds (m, m, iw, th);
    soundEditorArea = { m, m + th + gap, iw, eh };
    soundEditor->setBounds (soundEditorArea);
    mappingEditor->setBounds (m, m + th + gap + eh, iw, rest - eh);
    groupsPanel->setBounds (0, 0, w, h);
}

void QFSoundsEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::darkBackground);
}
