#pragma once

#include "core/QFConstants.h"
#include "panels/QFLayerEffectsComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class QFManager;

/** The EFFECTS page: the four layers' effect strips side by side, each a quarter of the width,
    on the page background. It binds nothing itself; the editor binds strip k to layer k.
    Takes no clicks itself. Message thread only. */
class QFEffectsPanel : public juce::Component
{
public:
    static constexpr int numStrips = QFConstants::numLayers;
    static constexpr float stripWidthPercent = 25.0f;

    explicit QFEffectsPanel (QFManager& manager);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::array<std::unique_ptr<QFLayerEffectsComponent>, numStrips> layerEffectsStrips;

private:
    QFManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEffectsPanel)
};
