/*
 * Polls two linear channel peaks on a timer and paints them as two rows of coloured dots. refresh
 * stores the raw values; the conversion to decibels and then to a last lit dot happens in
 * paintRow, at each repaint. Without a model, refresh does nothing and both rows stay unlit.
 */
#include "soundeditor/QFMeterMaster.h"

#include "model/QFModel.h"

#include <cmath>

QFMeterMaster::QFMeterMaster (QFModel* source) : model (source)
{
    setInterceptsMouseClicks (false, false);
    startTimer (refreshMs);
}

QFMeterMaster::~QFMeterMaster()
{
    stopTimer();
}

float QFMeterMaster::toDecibels (float magnitude)
{
    // The logarithm of 0 is minus infinity, so silence takes the floor directly; 1.0 gives 0 dB
    // and 0.5 about -6 dB.
    if (magnitude <= 0.0f)
        return floorDecibels;
    return std::max (20.0f * std::log10 (magnitude), floorDecibels);
}

int QFMeterMaster::litSegments (float decibels)
{
    // 0 dB gives 60 x 24 / 66 = 21.8, so dot 22; silence gives -15, which lights nothing.
    return juce::roundToInt ((decibels - lowestShownDecibels) * (float) segmentCount / shownRangeDecibels);
}

juce::Colour QFMeterMaster::dotColour (int dot, int lastLit)
{
    if (dot > lastLit)
        return juce::Colour (litColour).withAlpha (unlitAlpha);

    // These come to 20 and 22: lit dots up to 19 keep the plain colour, 20 to 22 warn, and 23 is
    // in the danger colour.
    const int warningFrom = juce::roundToInt ((float) segmentCount * warningFromDecibels / shownRangeDecibels);
    const int dangerFrom = juce::roundToInt ((float) segmentCount * dangerFromDecibels / shownRangeDecibels);
    if (dot < warningFrom)
        return juce::Colour (litColour);
    if (dot <= dangerFrom || dot == segmentCount)
        return juce::Colour (warningColour);
    return juce::Colour (dangerColour);
}

void QFMeterMaster::refresh()
{
    if (model == nullptr)
        return;

    const auto [left, right] = model->takePeaks();
    const bool changed = ! juce::approximatelyEqual (left, leftLevel) || ! juce::approximatelyEqual (right, rightLevel);
    leftLevel = left;
    rightLevel = right;
    if (changed)
        repaint();
}

void QFMeterMaster::timerCallback()
{
    if (isShowing())
        refresh();
}

void QFMeterMaster::paint (juce::Graphics& g)
{
    const auto height = (float) getHeight();
    paintRow (g, leftLevel, height * leftRowPercent / 100.0f);
    paintRow (g, rightLevel, height * rightRowPercent / 100.0f);
}

void QFMeterMaster::paintRow (juce::Graphics& g, float level, float rowY) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float margin = height * dotMarginPercent / 100.0f;
    const float diameter = std::max (height - 2.0f * margin, 0.0f);
    const int lastLit = litSegments (toDecibels (level));

    for (int dot = 0; dot <= segmentCount; ++dot)
    {
        g.setColour (dotColour (dot, lastLit));
        g.fillEllipse (margin + (float) dot * width / (float) segmentCount, rowY, diameter, diameter);
    }
}
