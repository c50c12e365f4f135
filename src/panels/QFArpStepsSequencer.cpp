/*
 * Draws the numbered step cells and lets the user drag the step count. A drag does not change the
 * strip's own count: mouseDrag() sends the new length to the shown engine, and the strip shows it
 * once setStepCount() is called. dragAnchor holds the count at the press and is -1 while no count
 * drag is running.
 */
#include "panels/QFArpStepsSequencer.h"

#include "editor/QFFonts.h"
#include "panels/QFArpSequencer.h"
#include "panels/QFShownArpEngine.h"
#include "performance/QFArpEngine.h"

namespace
{
constexpr juce::uint32 pageBackground = 0xff373645;
constexpr juce::uint32 cellBackground = 0xff25252f;
} // namespace

QFArpStepsSequencer::QFArpStepsSequencer (QFArpsManager& arpsManager) : arps (arpsManager) {}

// Counts whole cells, rounding towards zero: from 16 with cells of 30 pixels, 70 pixels to the
// right give 18 and 70 to the left give 14. Without a cell width the anchor is kept, which avoids
// dividing by zero.
int QFArpStepsSequencer::draggedCount (int anchor, int dx, int width)
{
    if (width <= 0)
        return juce::jlimit (minCount, maxCount, anchor);
    return juce::jlimit (minCount, maxCount, anchor + dx / width);
}

void QFArpStepsSequencer::setStepCount (int count)
{
    stepCount = count;
    repaint();
}

void QFArpStepsSequencer::setSequencerActive (bool active)
{
    sequencerActive = active;
    repaint();
}

void QFArpStepsSequencer::setPlayingStep (int step)
{
    if (step == playingStep)
        return;
    playingStep = step;
    repaint();
}

void QFArpStepsSequencer::setPlayingStepColour (juce::Colour colour)
{
    playingStepColour = colour;
    repaint();
}

void QFArpStepsSequencer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageBackground));
    const float height = (float) getHeight();
    const float pad = 0.04f * height;
    g.setFont (QFFonts::getSemiBoldFont (0.32f * height, 0.1f));
    for (int i = 0; i < numCells; ++i)
    {
        const auto cell =
            juce::Rectangle<float> ((float) (i * cellWidth), 0.0f, (float) cellWidth, height).reduced (pad);
        const float side = juce::jmin (cell.getWidth(), cell.getHeight());
        const auto square = juce::Rectangle<float> (side, side).withCentre (cell.getCentre());
        // Cells beyond the count are dimmed, and all of them are when the sequencer is off. The
        // playing cell keeps its colour but is dimmed by the same rule.
        const float dimmed = sequencerActive && i < stepCount ? 1.0f : QFArpSequencer::beyondLengthAlpha;
        g.setColour (juce::Colour (i == playingStep ? playingStepColour.getARGB() : cellBackground)
                         .withMultipliedAlpha (dimmed));
        g.fillRoundedRectangle (square, 0.15f * height);
        g.setColour (juce::Colours::white.withAlpha (dimmed));
        g.drawText (juce::String (i + 1), square, juce::Justification::centred, true);
    }
}

void QFArpStepsSequencer::resized()
{
    // One 32nd of the width, cut to whole pixels: a width of 1000 gives cells of 31.
    cellWidth = (int) (getWidth() * 0.03125f);
}

// True over the last counted cell and the one after it. With a count of 16 and cells of 30 pixels,
// that is x from 450 to 509.
bool QFArpStepsSequencer::isOnCountEdge (int x) const
{
    if (cellWidth <= 0)
        return false;
    const int cell = x / cellWidth;
    return stepCount == cell || stepCount == cell + 1;
}

void QFArpStepsSequencer::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (isOnCountEdge (event.x) ? juce::MouseCursor::LeftRightResizeCursor
                                            : juce::MouseCursor::NormalCursor);
}

void QFArpStepsSequencer::mouseDown (const juce::MouseEvent& event)
{
    if (isOnCountEdge (event.x))
        dragAnchor = stepCount;
}

void QFArpStepsSequencer::mouseDrag (const juce::MouseEvent& event)
{
    if (dragAnchor < 0)
        return;
    // Measured from the press and the anchor, not from the previous event, so count changes during
    // the drag do not add up.
    const int count =
        draggedCount (dragAnchor, juce::roundToInt (event.position.x - event.mouseDownPosition.x), cellWidth);
    if (count == stepCount)
        return;
    if (auto* engine = findShownArpEngine (*this, arps))
        engine->setSequencerLength (count, true);
}

void QFArpStepsSequencer::mouseUp (const juce::MouseEvent&)
{
    dragAnchor = -1;
}
