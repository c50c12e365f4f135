/*
 * Runs the header strip of one layer: a menu button, two arrows that step through groups, and a
 * button with the group's name. Clicks go to the group manager or the manager with the cached
 * layer index, and the name is read back when a listener callback reports a change. bind must come
 * before the clicks have an effect, and unbind before the bound layer is destroyed, since the
 * header holds a plain pointer to it.
 */
#include "soundeditor/QFLayerController.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFImages.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFUndoHistory.h"

namespace
{
// The other image fills the fifth slot, for the toggled state, when otherIsToggled is set, and the
// third slot otherwise. The menu button uses the first form and the arrows the second.
std::unique_ptr<QFDrawableButton> makeImageButton (const char* normal, const char* other, bool otherIsToggled)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->drawBackground = false;
    auto* normalImage = QFImages::getDrawable (normal);
    auto* otherImage = QFImages::getDrawable (other);
    if (otherIsToggled)
        button->setImages (normalImage, nullptr, nullptr, nullptr, otherImage);
    else
        button->setImages (normalImage, nullptr, otherImage);
    return button;
}

int truncated (double value)
{
    return (int) value;
}
} // namespace

QFLayerController::QFLayerController (QFManager& owner)
    : menuButton (makeImageButton ("menu_off", "menu_on", true)),
      layerMenu (std::make_unique<juce::PopupMenu>()),
      rightArrow (makeImageButton ("pointer_right_on", "pointer_right_off", false)),
      leftArrow (makeImageButton ("pointer_left_on", "pointer_left_off", false)),
      groupNameButton (std::make_unique<QFTextButton> (juce::Colours::transparentBlack)),
      manager (owner)
{
    menuButton->setClickingTogglesState (true);
    layerMenu->setLookAndFeel (&menuLookAndFeel);

    groupNameButton->setButtonText (unboundText);
    groupNameButton->drawBackground = false;
    groupNameButton->setClickingTogglesState (true);
    groupNameButton->setComponentID (groupNameId);
    groupNameButton->textColour = juce::Colours::white;

    addAndMakeVisible (*menuButton);
    addAndMakeVisible (*rightArrow);
    addAndMakeVisible (*leftArrow);
    addAndMakeVisible (*groupNameButton);
    installHandlers();
    // Added after the buttons exist, because the callbacks write to groupNameButton.
    manager.getGroupManager().listeners.add (this);
}

void QFLayerController::installHandlers()
{
    // Installed once and acting on the bound layer, so a rebind never replaces a handler while it runs.
    menuButton->onClick = [this]
    {
        if (layer != nullptr)
            showLayerMenu();
    };
    groupNameButton->onClick = [this]
    {
        // The click has already flipped the toggle, so its new state says whether the popup should
        // open or close.
        if (layer != nullptr)
            manager.getGroupManager().setShowGroupPopup (groupNameButton->getToggleState(), this,
                                                         (juce::int8) layerIndex);
    };
    rightArrow->onClick = [this] { loadAdjacentGroup (1); };
    leftArrow->onClick = [this] { loadAdjacentGroup (-1); };
}

void QFLayerController::loadAdjacentGroup (juce::int8 step)
{
    if (layer != nullptr)
        manager.getGroupManager().loadAdjacentGroup (layerIndex, step);
}

QFLayerController::~QFLayerController()
{
    manager.getGroupManager().listeners.remove (this);
    unbind();
    // The menu must let go of the look-and-feel before that member is destroyed.
    layerMenu->setLookAndFeel (nullptr);
}

void QFLayerController::bind (QFLayer& newLayer)
{
    // Leaves the old layer's listener list while the pointer still leads to it; binding the same
    // layer again skips this.
    if (layer != nullptr && layer != &newLayer)
        layer->listeners.remove (this);
    layer = &newLayer;
    layerIndex = (juce::uint8) newLayer.getIndex();
    // Needs both the layer and the index set above, since it reads the touched flag from one and
    // looks up the group by the other.
    refreshGroupName();
    newLayer.listeners.add (this);
}

void QFLayerController::unbind()
{
    if (layer != nullptr)
        layer->listeners.remove (this);
    // Only the pointer is cleared. layerIndex and the button's text keep their last values, so
    // handlers test the pointer and not the index.
    layer = nullptr;
}

juce::String QFLayerController::labelFor (const juce::String& groupKey, bool touched)
{
    if (groupKey.isEmpty())
        return noGroupText;
    // Drops the key's first character, so a key "xPad" shows as "Pad", with the suffix added once
    // the layer is touched. An empty key has returned above and never gets the suffix.
    return groupKey.substring (1) + (touched ? touchedSuffix : "");
}

void QFLayerController::refreshGroupName()
{
    if (layer == nullptr)
        return;
    groupNameButton->setButtonText (labelFor (manager.getGroupManager().getGroupName (layerIndex), layer->touched));
}

void QFLayerController::groupChanged (const juce::String&)
{
    // The argument is ignored and the name looked up again, so a change to another group just
    // rewrites the same label.
    refreshGroupName();
}

void QFLayerController::groupChanged()
{
    refreshGroupName();
}

void QFLayerController::showGroupPopupChanged (bool show, juce::Component*, juce::int8 shownLayer)
{
    const bool forThisLayer = show && layer != nullptr && shownLayer == (juce::int8) layerIndex;
    // When the popup opens for layer 2, only the header bound to index 2 lights up and the others
    // go off. Sending no notification keeps this from running onClick and asking for the popup
    // again.
    groupNameButton->setToggleState (forThisLayer, juce::dontSendNotification);
}

void QFLayerController::fillLayerMenu()
{
    // Read at each opening, as the clipboard may have been filled since the last one. An empty
    // clipboard leaves PASTE LAYER disabled and unticked.
    const bool canPaste = manager.layerClipboard != nullptr;
    layerMenu->clear();
    layerMenu->addItem (copyLayerItem, "COPY LAYER", true, true);
    layerMenu->addItem (pasteLayerItem, "PASTE LAYER", canPaste, canPaste);
    layerMenu->addItem (createNewSourceItem, "CREATE NEW SOURCE", true, true);
    layerMenu->addItem (clearLayerItem, "CLEAR LAYER", true, true);
}

void QFLayerController::showLayerMenu()
{
    fillLayerMenu();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withParentComponent (getTopLevelComponent())
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1);
    // The menu returns at once and answers later, when this header may be gone, hence the safe
    // pointer instead of this.
    layerMenu->showMenuAsync (options,
                              [safe = juce::Component::SafePointer<QFLayerController> (this)] (int result)
                              {
                                  if (safe != nullptr)
                                      safe->handleMenuResult (result);
                              });
}

void QFLayerController::handleMenuResult (int result)
{
    switch (result)
    {
        case copyLayerItem:
            manager.copyLayer (layerIndex);
            break;
        case pasteLayerItem:
            manager.pasteLayer (layerIndex);
            break;
        case createNewSourceItem:
            manager.getGroupManager().setCreateGroupActive (true, layerIndex, true);
            break;
        case clearLayerItem:
            clearLayer();
            break;
        // Dismissing the menu without a choice gives 0 and lands here, which ends group creation
        // for the layer and releases the menu button.
        default:
            manager.getGroupManager().setCreateGroupActive (false, layerIndex, true);
            menuButton->setToggleState (false, juce::dontSendNotification);
            break;
    }
}

void QFLayerController::clearLayer()
{
    // Recorded before anything changes, so the history holds the layer as it was. With no history
    // found, the layer is cleared without a record.
    if (auto* history = findUndoHistory (*this))
        history->recordState();
    // The index, not the layer: the swap pair unbinds this header and replaces the layer object.
    const auto index = layerIndex;
    // Held as a local like the index, so the steps below do not read this header's members. The
    // reset must stay between the two state calls, and the empty group name is loaded only after
    // the swap is complete.
    auto& owner = manager;
    owner.sendStateAboutToChange();
    owner.getModel().getLiveState().resetLayer (index);
    owner.sendStateChanged();
    owner.getGroupManager().loadGroupWithName ({}, index);
}

void QFLayerController::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    g.setColour (findCurrentPackColour (*this, buttonBackColourIndex));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), h * cornerPercentOfHeight / 100.0f);
}

void QFLayerController::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Space is handed out in order: menu, right arrow, left arrow, then the name. With a 20 wide
    // menu in a 200 by 30 strip, the right arrow spans 150 to 180, the left 0 to 30 and the name
    // 30 to 150. The jmin calls keep widths from going negative: if only 24 remain after the right
    // arrow, the left arrow takes them and the name gets 0.
    const auto menuWidth = juce::jmin (w, truncated (w * menuWidthPercent / 100.0));
    const auto rest = w - menuWidth;
    menuButton->setBounds (rest, 0, menuWidth, h);
    const auto rightSide = juce::jmin (rest, h);
    rightArrow->setBounds (rest - rightSide, 0, rightSide, h);
    const auto remaining = rest - rightSide;
    const auto leftSide = juce::jmin (remaining, h);
    leftArrow->setBounds (0, 0, leftSide, h);
    groupNameButton->setBounds (leftSide, 0, remaining - leftSide, h);
}
