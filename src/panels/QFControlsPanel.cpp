/*
 * Creates the layer strips and places them in a row; binding them is left to the owner, while
 * unbinding is done here, at the latest on destruction.
 */
#include "panels/QFControlsPanel.h"

#include "core/QFColours.h"

QFControlsPanel::QFControlsPanel (QFManager& owner) : manager (&owner)
{
    for (auto& strip : layerControls)
    {
        strip = std::make_unique<QFLayerControlsComponent>();
        addAndMakeVisible (*strip);
    }
    // Valid because paint fills the whole area.
    setOpaque (true);
    setInterceptsMouseClicks (false, true);
}

QFControlsPanel::~QFControlsPanel()
{
    unbind();
}

void QFControlsPanel::unbind()
{
    for (auto& strip : layerControls)
        strip->unbind();
}

void QFControlsPanel::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
}

void QFControlsPanel::resized()
{
    const int width = getWidth();
    int x = 0;
    int left = width;
    for (auto& strip : layerControls)
    {
        // Truncation can leave a few pixels free at the right: at a width of 1003 each strip gets
        // 250.
        const int w = std::min (left, (int) ((float) width * stripWidthPercent / 100.0f));
        strip->setBounds (x, 0, w, getHeight());
        x += w;
        left -= w;
    }
}
