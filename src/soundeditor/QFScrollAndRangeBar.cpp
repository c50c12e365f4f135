#include "soundeditor/QFScrollAndRangeBar.h"

#include "core/QFColours.h"

#include <algorithm>

namespace
{
constexpr float handleRadiusPercent = 40.0f;
constexpr float trackHeightPercent = 24.0f;
} // namespace

bool QFScrollAndRangeBar::allows (float low, float high) const
{
    if (high - low < minimumDistance - 1.0e-6f || low < 0.0f || high > 1.0f)
        return false;
    return ! strict || (low > 0.0f && high < 1.0f);
}

void QFScrollAndRangeBar::dragMinimumTo (float x)
{
    if (! allows (x, maximum) || x == minimum)
        return;
    minimum = x;
    repaint();
    listeners.call (&Listener::minChanged, this, minimum);
}

void QFScrollAndRangeBar::dragMaximumTo (float x)
{
    if (! allows (minimum, x) || x == maximum)
        return;
    maximum = x;
    repaint();
    listeners.call (&Listener::maxChanged, this, maximum);
}

void QFScrollAndRangeBar::dragRangeTo (float newMinimum)
{
    const auto length = maximum - minimum;
    if (! allows (newMinimum, newMinimum + length) || newMinimum == minimum)
        return;
    minimum = newMinimum;
    maximum = newMinimum + length;
    repaint();
    listeners.call (&Listener::rangeChanged, this, minimum, maximum);
}

void QFScrollAndRangeBar::restoreDefaultRange()
{
    if (! allows (defaultRange.getStart(), defaultRange.getEnd()))
        return;
    minimum = defaultRange.getStart();
    maximum = defaultRange.getEnd();
    repaint();
    listeners.call (&Listener::rangeChanged, this, minimum, maximum);
}

float QFScrollAndRangeBar::positionOf (float x) const
{
    const auto radius = (float) getHeight() * handleRadiusPercent / 100.0f;
    const auto usable = std::max (1.0f, (float) getWidth() - 2.0f * radius);
    return std::clamp ((x - radius) / usable, 0.0f, 1.0f);
}

float QFScrollAndRangeBar::xOf (float position) const
{
    const auto radius = (float) getHeight() * handleRadiusPercent / 100.0f;
    return radius + position * std::max (1.0f, (float) getWidth() - 2.0f * radius);
}

void QFScrollAndRangeBar::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto radius = h * handleRadiusPercent / 100.0f;
    const auto trackHeight = h * trackHeightPercent / 100.0f;
    const auto centreY = h / 2.0f;

    g.setColour (QFColours::buttonFill);
    g.fillRoundedRectangle (0.0f, centreY - trackHeight / 2.0f, (float) getWidth(), trackHeight, trackHeight / 2.0f);

    const auto left = xOf (minimum);
    const auto right = xOf (maximum);
    g.setColour (QFColours::outline);
    g.fillRoundedRectangle (left, centreY - trackHeight / 2.0f, right - left, trackHeight, trackHeight / 2.0f);

    g.setColour (QFColours::textDimmed);
    for (auto x : { left, right })
        g.fillEllipse (x - radius, centreY - radius, 2.0f * radius, 2.0f * radius);
}

void QFScrollAndRangeBar::mouseDown (const juce::MouseEvent& event)
{
    const auto x = (float) event.x;
    const auto radius = (float) getHeight() * handleRadiusPercent / 100.0f;
    if (std::abs (x - xOf (minimum)) <= radius)
        grab = Grab::minimum;
    else if (std::abs (x - xOf (maximum)) <= radius)
        grab = Grab::maximum;
    else if (x > xOf (minimum) && x < xOf (maximum))
        grab = Grab::range;
    else
        grab = Grab::none;
    grabOffset = positionOf (x) - minimum;
}

void QFScrollAndRangeBar::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = positionOf ((float) event.x);
    if (grab == Grab::minimum)
        dragMinimumTo (std::min (position, maximum - minimumDistance));
    else if (grab == Grab::maximum)
        dragMaximumTo (std::max (position, minimum + minimumDistance));
    else if (grab == Grab::range)
        dragRangeTo (position - grabOffset);
}

void QFScrollAndRangeBar::mouseDoubleClick (const juce::MouseEvent&)
{
    restoreDefaultRange();
}
