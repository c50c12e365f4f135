#pragma once

#include "editor/QFComboBoxLAF.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"
#include "library/QFGroupManager.h"
#include "model/QFLayer.h"

#include <memory>

class QFManager;

/** The header bar of a layer strip: the name of the layer's group between two arrows that step
    through the saved groups, a button that opens the group list for the layer, and a menu with
    the layer operations (copy, paste, create a new source, clear). Message thread only. */
class QFLayerController : public juce::Component, public QFGroupManager::Listener, public QFLayer::Listener
{
public:
    enum MenuItem
    {
        copyLayerItem = 1,
        pasteLayerItem = 2,
        createNewSourceItem = 3,
        clearLayerItem = 4,
    };

    static constexpr const char* unboundText = "LOAD SAMPLER";
    static constexpr const char* noGroupText = "-";
    static constexpr const char* touchedSuffix = " (edit)";
    static constexpr const char* groupNameId = "GroupPopMenuArea";
    static constexpr float menuWidthPercent = 13.2f;
    static constexpr float cornerPercentOfHeight = 23.6542f;
    static constexpr juce::uint8 buttonBackColourIndex = 6;

    explicit QFLayerController (QFManager& manager);
    ~QFLayerController() override;

    void bind (QFLayer& layer);
    /** Leaves the layer's listeners and forgets it; the shown name stays. */
    void unbind();
    QFLayer* getLayer() const noexcept { return layer; }

    /** The name shown for a group key: the name without its prefix (with " (edit)" when the layer
        was touched), or "-" without a group. */
    static juce::String labelFor (const juce::String& groupKey, bool touched);
    void refreshGroupName();

    /** Fills the layer menu as it is shown now. */
    void fillLayerMenu();
    /** Acts on the menu's result for the layer index kept at bind time. */
    void handleMenuResult (int result);

    void groupChanged (const juce::String& groupKey) override;
    void showGroupPopupChanged (bool show, juce::Component* anchor, juce::int8 layer) override;
    /** The bound layer's sounds or group changed. */
    void groupChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    QFComboBoxLAF menuLookAndFeel;
    std::unique_ptr<QFDrawableButton> menuButton;
    std::unique_ptr<juce::PopupMenu> layerMenu;
    std::unique_ptr<QFDrawableButton> rightArrow;
    std::unique_ptr<QFDrawableButton> leftArrow;
    std::unique_ptr<QFTextButton> groupNameButton;

private:
    void installHandlers();
    void loadAdjacentGroup (juce::int8 step);
    void showLayerMenu();
    void clearLayer();

    QFManager& manager;
    QFLayer* layer = nullptr;
    juce::uint8 layerIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLayerController)
};
