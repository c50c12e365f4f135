/*
 * Creates the effect strips once and places them left to right at full height whenever the page is
 * resized.
 */
#include "panels/QFEffectsPanel.h"

#include "core/QFColours.h"

QFEffectsPanel::QFEffectsPanel (QFManager& owner) : manager (owner)
{
    for (int k = 0; k < numStrips; ++k)
    {
        layerEffectsStrips[(size_t) k] = std::make_unique<QFLayerEffectsComponent>();
        addAndMakeVisible (*layerEffectsStrips[(size_t) k]);
    }
    setOpaque (true);
    setInterceptsMouseClicks (false, true);
}

void QFEffectsPanel::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
}

void QFEffectsPanel::resized()
{
    const int width = getWidth();
    int x = 0;
    int left = width;
    for (auto& strip : layerEffectsStrips)
    {
        // Rounds down: a width of 1022 gives strips of 255, leaving 2 pixels of background at the
        // right. The cap keeps strips inside the page.
        const int w = std::min (left, (int) (stripWidthPercent * (float) width / 100.0f));
        strip->setBounds (x, 0, w, getHeight());
        x += w;
        left -= w;
    }
}
