#include "panels/QFEffectsPanel.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"

QFEffectsPanel::StripPlaceholder::StripPlaceholder (int layerIndex) : layer (layerIndex)
{
    setComponentID ("QFLayerEffectsComponent");
}

void QFEffectsPanel::StripPlaceholder::paint (juce::Graphics& g)
{
    g.setColour (QFColours::outline);
    g.drawRect (getLocalBounds().reduced (4), 1);
    g.setColour (QFColours::textDimmed);
    g.setFont (QFFonts::getMediumFont (14.0f, 0.1f));
    g.drawText ("LAYER " + juce::String (layer + 1), getLocalBounds().removeFromTop (40), juce::Justification::centred);
}

QFEffectsPanel::QFEffectsPanel (QFManager& owner) : manager (owner)
{
    for (int k = 0; k < numStrips; ++k)
    {
        layerEffectsStrips[(size_t) k] = std::make_unique<StripPlaceholder> (k);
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
        const int w = std::min (left, (int) (stripWidthPercent * (float) width / 100.0f));
        strip->setBounds (x, 0, w, getHeight());
        x += w;
        left -= w;
    }
}
