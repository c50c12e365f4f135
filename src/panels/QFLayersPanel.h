#pragma once

#include "core/QFConstants.h"
#include "panels/QFKeyboardMPEComponent.h"
#include "panels/QFLayerComponent.h"

#include <array>
#include <memory>

class QFControlBar;
class QFLibraryPanel;
class QFManager;
class QFState;

/** The column of the editor under the pages: the control bar at the top, the four layer strips
    side by side and the on-screen keyboard strip at the bottom, over the current pack's blurred
    cover and colour gradient.

    Without a library panel to hand to the control bar, a slot (ControlBarSlot) keeps the bar's
    place. Message thread only. */
class QFLayersPanel : public juce::Component
{
public:
    /** Keeps the control bar's place and paints nothing. */
    class ControlBarSlot : public juce::Component
    {
    public:
        ControlBarSlot() { setComponentID ("QFControlBar"); }
    };

    static constexpr int numLayers = QFConstants::numLayers;
    static constexpr float keyboardShare = 0.28f;
    static constexpr float controlBarShare = 0.124f;
    static constexpr float stripShare = 0.25f;
    static constexpr float coverCornerPercentOfWidth = 0.5f;
    static constexpr float separatorTopShare = 0.195f;
    static constexpr float separatorBottomShare = 0.642f;
    static constexpr float separatorWidth = 0.5f;
    static constexpr juce::uint8 gradientTopIndex = 4;
    static constexpr juce::uint8 gradientBottomIndex = 5;
    static constexpr juce::uint8 buttonBackIndex = 6;

    QFLayersPanel (QFManager& manager, QFLibraryPanel* libraryPanel);
    ~QFLayersPanel() override;

    void bind (QFState& state);
    void unbind();
    QFState* getState() const noexcept { return state; }

    void updateColours();

    void paint (juce::Graphics& g) override;
    void resized() override;

    QFLayerComponent& getStrip (int index) { return *strips[(size_t) index]; }

    std::array<std::unique_ptr<QFLayerComponent>, numLayers> strips;
    std::unique_ptr<QFKeyboardMPEComponent> keyboardStrip;
    std::unique_ptr<juce::Component> controlBar;
    /** The control bar when it was built; null for the slot. */
    QFControlBar* controlBarWithSelector = nullptr;
    juce::Image cachedBackground;

private:
    void paintCover (juce::Graphics& g);

    QFManager& manager;
    QFState* state = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFLayersPanel)
};
