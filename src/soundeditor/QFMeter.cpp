/*
 * Polls a level on a timer and paints it as a row of dots. setSources supplies the two callbacks,
 * refresh turns the linear value into decibels and stores it, and paint draws the row once unlit
 * and once more, clipped, for the lit part. The layer given to bindToLayer is captured by
 * reference, so unbind must run before that layer is destroyed.
 */
#include "soundeditor/QFMeter.h"

#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "soundeditor/QFMeterMaster.h"

namespace
{
// Twice the inset plus the size is 1, so a dot sits centred in its unit cell.
constexpr float dotInset = 0.246f;
constexpr float dotSize = 0.508f;
} // namespace

QFMeter::QFMeter()
{
    for (int i = 0; i < numDots; ++i)
        dots.addEllipse ((float) i + dotInset, dotInset, dotSize, dotSize);
    setInterceptsMouseClicks (false, false);
    startTimer (refreshMs);
}

QFMeter::~QFMeter()
{
    stopTimer();
}

void QFMeter::bindToLayer (QFLayer& layer)
{
    setSources ([&layer] { return layer.getRenderer().takePeak(); },
                [&layer] { return layer.mutedBySolo.load (std::memory_order_relaxed) ? mutedOpacity : 1.0f; });
}

void QFMeter::unbind()
{
    setSources ({}, {});
}

void QFMeter::setSources (std::function<float()> newLevelSource, std::function<float()> newOpacitySource)
{
    levelSource = std::move (newLevelSource);
    opacitySource = std::move (newOpacitySource);
    // Drops the former source's level, which would otherwise stay lit until the next poll.
    level = lowestDecibels;
    repaint();
}

int QFMeter::litDots (float decibels)
{
    return juce::roundToInt ((decibels - lowestDecibels) * (float) numDots / (highestDecibels - lowestDecibels));
}

int QFMeter::getAlpha() const
{
    const auto opacity = opacitySource ? juce::jlimit (0.0f, 1.0f, opacitySource()) : 1.0f;
    return juce::roundToInt (opacity * 255.0f);
}

void QFMeter::refresh()
{
    if (! levelSource)
        return;
    level = QFMeterMaster::toDecibels (levelSource());
    repaint();
}

void QFMeter::timerCallback()
{
    if (isShowing())
        refresh();
}

void QFMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto transform = juce::AffineTransform::scale (width / (float) numDots, (float) getHeight());
    const auto alpha = (juce::uint8) getAlpha();
    g.setColour (colour.withAlpha (alpha));
    g.fillPath (dots, transform);

    const juce::Graphics::ScopedSaveState saved (g);
    // A level under -75 dB gives a negative count: -100 dB gives -13, which is raised to 0 here.
    // At 190 pixels, 19 lit dots clip to 95.
    const auto litWidth = (float) juce::jmax (0, litDots (level)) * width / (float) numDots;
    g.reduceClipRegion (
        juce::Rectangle<float> (0.0f, 0.0f, litWidth, (float) getHeight()).getSmallestIntegerContainer());
    g.setColour (litColour.withAlpha (alpha));
    g.fillPath (dots, transform);
}
