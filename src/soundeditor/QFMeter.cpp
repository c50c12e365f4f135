#include "soundeditor/QFMeter.h"

#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"

QFMeter::QFMeter()
{
    setInterceptsMouseClicks (false, false);
}

QFMeter::~QFMeter()
{
    stopTimer();
}

void QFMeter::bindToLayer (QFLayer& newLayer)
{
    layer = &newLayer;
    level = 0.0f;
    startTimerHz (refreshHz);
}

void QFMeter::unbind()
{
    stopTimer();
    layer = nullptr;
    level = 0.0f;
    repaint();
}

float QFMeter::proportionForPeak (float peak)
{
    const auto decibels = juce::Decibels::gainToDecibels (peak, floorDecibels);
    return juce::jlimit (0.0f, 1.0f, 1.0f - decibels / floorDecibels);
}

void QFMeter::refresh()
{
    if (layer == nullptr)
        return;

    const auto target = proportionForPeak (layer->getRenderer().takePeak());
    const auto next = juce::jmax (target, level * fallFactor);
    if (std::abs (next - level) > 0.001f || (next == 0.0f) != (level == 0.0f))
    {
        level = next < 0.001f ? 0.0f : next;
        repaint();
    }
}

void QFMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = bounds.getHeight() / 2.0f;
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (bounds, corner);

    if (level <= 0.0f)
        return;
    const bool muted = layer != nullptr && layer->mutedBySolo.load (std::memory_order_relaxed);
    g.setColour (juce::Colours::white.withAlpha (muted ? mutedAlpha : 1.0f));
    g.fillRoundedRectangle (bounds.withWidth (bounds.getWidth() * level), corner);
}
