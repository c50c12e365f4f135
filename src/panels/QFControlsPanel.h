#pragma once

#include "core/QFConstants.h"
#include "soundeditor/QFLayerControlsComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class QFManager;

/** The CONTROLS page: the four layers' control strips side by side, each a quarter of the width.
    The editor binds strip k to layer k of the live state; the page unbinds them all before a
    state swap and when it goes. Takes no clicks itself. Message thread only. */
class QFControlsPanel : public juce::Component
{
public:
    static constexpr int numStrips = QFConstants::numLayers;
    static constexpr float stripWidthPercent = 25.0f;

    explicit QFControlsPanel (QFManager& manager);
    ~QFControlsPanel() override;

    void unbind();

    void paint (juce::Graphics& g) override;
    void resized() override;

    QFManager* manager;
    std::array<std::unique_ptr<QFLayerControlsComponent>, numStrips> layerControls;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFControlsPanel)
};
