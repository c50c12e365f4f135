/*
 * Shows one layer as a strip of controls and accepts sound groups dropped on it. Clicks record an
 * undo step and write to the bound layer, while bind and layerChanged carry the layer's values
 * back to the buttons silently. Both end in updateEnabledView, which leaves only the switch and
 * the wake-up button of a switched-off layer visible. Groups arrive by two routes: a drag inside
 * the editor goes through applyGroupDrag, a file through groupFileDrop. A null layer means
 * unbound, and the handlers that edit then return at once.
 */
#include "panels/QFLayerComponent.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFImages.h"
#include "core/qfl/GuardedXml.h"
#include "library/QFLibraryManager.h"
#include "model/QFLayerRenderer.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "session/QFEditorState.h"

namespace
{
constexpr float toggleInsetPercent = 16.4f;
constexpr float toggleRingPercent = 5.0f;
constexpr float toggleCornerPercent = 7.261f;
constexpr float toggleFontPercent = 27.54f;
constexpr int toolImageInsetPercent = 39;
constexpr float volumePanShare = 0.52463f;
constexpr float headerShare = 0.168f;
constexpr float headerSideShare = 0.053f;
constexpr float headerVerticalShare = 0.00781f;
constexpr juce::uint8 highlightAlpha = 0x66;

// Positions in the array that a group drag carries. The drag's source has to fill it in this
// order, since applyGroupDrag reads by position.
enum GroupDragField
{
    groupIdField = 0,
    editedField = 1,
    soundsField = 2,
};

// The fill colour of the off state is not set here, because updateColours takes it from the
// current pack.
std::unique_ptr<QFTextButton> makeToggle (const char* text, juce::Colour onColour)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (text);
    button->setClickingTogglesState (true);
    button->setTriggeredOnMouseDown (true);
    button->squareBackground = true;
    button->insetXPercent = toggleInsetPercent;
    button->insetYPercent = toggleInsetPercent;
    button->ringWidthPercent = toggleRingPercent;
    button->cornerPercent = toggleCornerPercent;
    button->innerCornerPercent = toggleCornerPercent;
    button->fontHeightPercent = toggleFontPercent;
    button->fillColourOn = onColour;
    button->fillColourDown = onColour;
    button->textColour = juce::Colour (QFLayerComponent::toggleTextColour);
    button->textColourOn = juce::Colours::white;
    return button;
}

// Unlike the toggles, a tool keeps no state: each press is one action, fired on mouse down.
std::unique_ptr<QFDrawableButton> makeTool (const char* normal, const char* pressed)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->setImages (QFImages::getDrawable (normal), nullptr, QFImages::getDrawable (pressed));
    button->setTriggeredOnMouseDown (true);
    button->squareBackground = true;
    button->insetXPercent = toggleInsetPercent;
    button->insetYPercent = toggleInsetPercent;
    button->cornerPercent = toggleCornerPercent;
    button->imageInsetPercent = toolImageInsetPercent;
    return button;
}

// Reads the stored value, the same one the click handlers write.
bool isOn (const QFParameterBool& parameter)
{
    return parameter.getStoredTyped();
}

} // namespace

QFLayerComponent::QFLayerComponent (QFManager& owner, juce::uint8 index)
    : volumePan (std::make_unique<QFVolumePanController>()),
      header (std::make_unique<QFLayerController> (owner)),
      layerSwitch (std::make_unique<QFLayerSwitchButton>()),
      soloButton (makeToggle ("S", juce::Colour (soloOnColour))),
      linkButton (makeToggle ("L", juce::Colour (linkOnColour))),
      diceButton (makeTool ("dice3_off", "dice3_on")),
      soundEditorButton (makeTool ("editorTool_off", "editorTool_on")),
      wakeUpButton (std::make_unique<QFTextButton> (juce::Colours::transparentBlack)),
      manager (owner),
      layerIndex (index),
      groupFileDrop (owner)
{
    layerSwitch->knobOffColour = juce::Colour (switchKnobOffColour);
    wakeUpButton->drawBackground = false;
    wakeUpButton->hoverBackground = false;

    for (juce::Component* child :
         { static_cast<juce::Component*> (volumePan.get()), static_cast<juce::Component*> (header.get()),
           (juce::Component*) layerSwitch.get(), (juce::Component*) soloButton.get(),
           (juce::Component*) linkButton.get(), (juce::Component*) diceButton.get(),
           (juce::Component*) soundEditorButton.get(), (juce::Component*) wakeUpButton.get() })
        addAndMakeVisible (child);
    // The wake-up button covers the whole strip, so it has to lie behind the others; in front it
    // would take the clicks meant for the layer switch.
    wakeUpButton->toBack();

    installClickHandlers();
}

QFLayerComponent::~QFLayerComponent()
{
    // Takes the strip out of the layer's listener list, which would otherwise keep a pointer to a
    // destroyed component. A bound layer must therefore still be alive here.
    unbind();
}

void QFLayerComponent::installClickHandlers()
{
    // Installed once and reading the bound layer when they run: a handler may lead to a state swap
    // that rebinds this strip, and a rebind never replaces the function that is running.
    layerSwitch->onClick = [this]
    {
        if (layer == nullptr)
            return;
        recordUndoStep (*this);
        layer->enabled.setStoredTyped (layerSwitch->getToggleState());
        // The bound strip is itself one of these listeners, so this call leads to layerChanged and
        // on to updateEnabledView, which shows or hides the controls.
        layer->listeners.call (&QFLayer::Listener::layerChanged);
    };
    soloButton->onClick = [this]
    {
        if (layer == nullptr)
            return;
        recordUndoStep (*this);
        layer->solo.setStoredTyped (soloButton->getToggleState());
    };
    linkButton->onClick = [this]
    {
        if (layer == nullptr)
            return;
        recordUndoStep (*this);
        layer->linked.setStoredTyped (linkButton->getToggleState());
    };
    diceButton->onClick = [this]
    {
        if (layer == nullptr)
            return;
        recordUndoStep (*this);
        // This call counts layers from 1, unlike the others here that take layerIndex as it is.
        manager.getLibraryManager().randomizeGroups ((juce::uint8) (layerIndex + 1));
    };
    soundEditorButton->onClick = [this]
    {
        if (layer == nullptr)
            return;
        // Only the editor's view changes, so no undo step is recorded. The layer is selected
        // before the panel opens, so that the sound editor comes up with this layer already
        // chosen.
        auto& editorState = manager.getEditorState();
        editorState.setSelectedLayer (layerIndex);
        editorState.setCurrentPanel (QFEditorPanel::soundEditor);
    };
    // The notification runs the switch's own onClick, so waking the layer stores the value,
    // records the undo step and tells the listeners just as a click on the switch does.
    wakeUpButton->onClick = [this] { layerSwitch->setToggleState (true, juce::sendNotification); };
}

void QFLayerComponent::bind (QFState& newState, QFLayer& newLayer)
{
    // bind may follow another bind without an unbind between them. The strip then leaves the
    // previous layer's list, so that layer must not have been destroyed yet.
    if (layer != nullptr && layer != &newLayer)
        layer->listeners.remove (this);
    state = &newState;
    layer = &newLayer;

    const auto number = juce::String (layerIndex + 1);
    if (layerSwitch->getButtonText() != number)
    {
        layerSwitch->setButtonText (number);
        layerSwitch->repaint();
    }
    const bool enabled = isOn (newLayer.enabled);
    // Set without notification, because the click handlers would otherwise record undo steps for a
    // mere change of display.
    layerSwitch->setToggleState (enabled, juce::dontSendNotification);
    soloButton->setToggleState (isOn (newLayer.solo), juce::dontSendNotification);
    linkButton->setToggleState (isOn (newLayer.linked), juce::dontSendNotification);
    wakeUpButton->setVisible (! enabled);

    volumePan->bind (newState, newLayer);
    header->bind (newLayer);
    // updateEnabledView refreshes the colours only for an enabled layer, so this call gives a
    // switched-off strip its colours too; its layer switch stays visible and uses them.
    updateColours();
    updateEnabledView (enabled);
    newLayer.listeners.add (this);
}

void QFLayerComponent::unbind()
{
    // Without a layer there is no registration to undo, so the destructor can call this after an
    // earlier unbind.
    if (layer == nullptr)
        return;
    layer->listeners.remove (this);
    header->unbind();
    volumePan->unbind();
    layer = nullptr;
    state = nullptr;
}

void QFLayerComponent::layerChanged()
{
    if (layer == nullptr)
        return;
    soloButton->setToggleState (isOn (layer->solo), juce::dontSendNotification);
    linkButton->setToggleState (isOn (layer->linked), juce::dontSendNotification);
    updateEnabledView (isOn (layer->enabled));
}

void QFLayerComponent::updateEnabledView (bool enabled)
{
    layerSwitch->setToggleState (enabled, juce::dontSendNotification);
    layerSwitch->startTimer (QFLayerSwitchButton::animationIntervalMs);

    // The wake-up button is visible exactly when the controls below are hidden, so a click beside
    // the switch on a switched-off strip turns the layer on.
    wakeUpButton->setVisible (! enabled);
    for (juce::Component* child :
         { static_cast<juce::Component*> (volumePan.get()), static_cast<juce::Component*> (header.get()),
           (juce::Component*) soloButton.get(), (juce::Component*) linkButton.get(),
           (juce::Component*) diceButton.get(), (juce::Component*) soundEditorButton.get() })
        child->setVisible (enabled);

    if (enabled)
        updateColours();
    repaint();
}

void QFLayerComponent::updateColours()
{
    volumePan->updateColours();

    // The layer's index doubles as its index among the pack's colours, whereas the button backs
    // share one colour across all strips.
    layerSwitch->knobOnColour = findCurrentPackColour (*this, layerIndex);
    header->repaint();

    const auto back = findCurrentPackColour (*this, buttonBackColourIndex);
    layerSwitch->trackColour = back;
    layerSwitch->offTextColour = back;
    layerSwitch->repaint();
    for (QFButton* button :
         { static_cast<QFButton*> (soloButton.get()), static_cast<QFButton*> (linkButton.get()),
           static_cast<QFButton*> (diceButton.get()), static_cast<QFButton*> (soundEditorButton.get()) })
        button->fillColour = back;
    for (juce::Component* child :
         { static_cast<juce::Component*> (soloButton.get()), (juce::Component*) linkButton.get(),
           (juce::Component*) diceButton.get(), (juce::Component*) soundEditorButton.get() })
        child->repaint();
}

//==================================================================================================
void QFLayerComponent::applyGroupDrag (const juce::var& description)
{
    // The array needs at least three entries: soundsField is 2, so a size of 2 is turned away.
    if (layer == nullptr || ! description.isArray() || description.size() <= soundsField)
        return;
    // Parsed before anything is changed, so sounds that cannot be read leave the layer, its voices
    // and the undo history as they were.
    const auto sounds = qfl::GuardedXml::parse (description[soundsField].toString());
    if (sounds == nullptr)
        return;

    recordUndoStep (*this);
    {
        // The voices are stopped before loadSounds runs, and under the callback lock so that the
        // audio callback is not rendering them meanwhile. The scope ends before the loading, which
        // would otherwise hold up the audio.
        const juce::ScopedLock callbackLock (manager.getCallbackLock());
        layer->getRenderer().stopAllVoices();
    }
    layer->loadSounds (*sounds);
    manager.getGroupManager().setGroupName (layerIndex, description[groupIdField].toString());
    // Written after loadSounds, so the flag that came with the drag is the one that stays.
    layer->touched = (bool) description[editedField];
    // The listeners are told last, when the sounds, the group name and the flag all belong to the
    // new group.
    layer->listeners.call (&QFLayer::Listener::groupChanged);
}

bool QFLayerComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // The source is held as a weak reference, which turns null if the dragging component is
    // deleted. The ID decides only whether the drag is a group; its content is checked in
    // applyGroupDrag.
    return details.sourceComponent != nullptr && details.sourceComponent->getComponentID() == groupDragSourceId;
}

void QFLayerComponent::itemDragEnter (const SourceDetails&)
{
    setDragHighlight (true);
}

void QFLayerComponent::itemDragExit (const SourceDetails&)
{
    setDragHighlight (false);
}

void QFLayerComponent::itemDropped (const SourceDetails& details)
{
    applyGroupDrag (details.description);
    // Cleared in either case: the drop takes the place of an exit call, and the group may have
    // been turned away.
    setDragHighlight (false);
}

bool QFLayerComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return QFGroupFileDrop::isGroupFileDrag (files);
}

void QFLayerComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    setDragHighlight (true);
}

void QFLayerComponent::fileDragExit (const juce::StringArray&)
{
    setDragHighlight (false);
}

void QFLayerComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first file is loaded. juce::File expects an absolute path, so the text is tested
    // before one is built from it.
    if (QFGroupFileDrop::isGroupFileDrag (files) && juce::File::isAbsolutePath (files[0]))
        groupFileDrop.load (juce::File (files[0]), layerIndex);
    setDragHighlight (false);
}

void QFLayerComponent::setDragHighlight (bool on)
{
    dragHighlighted = on;
    repaint();
}

//==================================================================================================
void QFLayerComponent::paint (juce::Graphics& g)
{
    if (! dragHighlighted)
        return;
    // Fades from white at alpha 102 of 255, or 40 percent, at the top edge to nothing at the
    // bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (highlightAlpha), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, (float) getHeight(), false));
    g.fillAll();
}

void QFLayerComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The layout is stacked from the bottom up. At 200 by 400 the volume and pan part takes the
    // lowest 209 pixels and the header the 67 above it, from y 124; trimmed by 10 at the sides and
    // 3 above and below, the header ends up 180 by 61 at 10, 127.
    const auto volumePanHeight = (int) (h * volumePanShare);
    volumePan->setBounds (0, h - volumePanHeight, w, volumePanHeight);

    const auto headerHeight = (int) (h * headerShare);
    const auto side = (int) (w * headerSideShare);
    const auto vertical = (int) (h * headerVerticalShare);
    header->setBounds (
        juce::Rectangle<int> (0, h - volumePanHeight - headerHeight, w, headerHeight).reduced (side, vertical));

    // These fractions are measured against the parent's size, so the buttons must already be
    // children of the strip, as the constructor makes them.
    layerSwitch->setBoundsRelative (0.054f, 0.07414f, 0.422f, 0.195f);
    soundEditorButton->setBoundsRelative (0.55721f, 0.06f, 0.1138f, 0.2031f);
    diceButton->setBoundsRelative (0.657687f, 0.06f, 0.1138f, 0.2031f);
    linkButton->setBoundsRelative (0.759198f, 0.06f, 0.1138f, 0.2031f);
    soloButton->setBoundsRelative (0.8536f, 0.06f, 0.1138f, 0.2031f);
    wakeUpButton->setBounds (getLocalBounds());
}
