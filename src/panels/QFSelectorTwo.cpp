/*
 * Draws a two-option switch whose highlight slides between the halves. The toggle state holds the
 * selection while currentX holds where the highlight is drawn, so the two disagree during a slide.
 * setSelected changes the state and starts the timer; each tick compares the state's target with
 * targetX, plans new steps if it changed, moves currentX and stops the timer on arrival. A resize
 * drops any slide and puts the highlight at its target.
 */
#include "panels/QFSelectorTwo.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"

using QFProportions::percentOf;

namespace
{
constexpr float marginPercent = 8.33f;
constexpr float trackShortenPercent = 0.56f;
constexpr float onShiftPercent = 0.5f;
constexpr float fontHeightPercent = 33.64f;
constexpr float kerning = 0.1f;
} // namespace

QFSelectorTwo::QFSelectorTwo (juce::StringArray optionLabels)
    : juce::Button ({}), labels (std::move (optionLabels)), highlightColour (QFColours::outline)
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QFSelectorTwo::setSelected (bool on)
{
    // Button listeners are not called, so an owner can set the selection without triggering its
    // own click handling.
    setToggleState (on, juce::dontSendNotification);
    startTimer (slideTickMs);
}

void QFSelectorTwo::setHighlightColour (juce::Colour colour)
{
    if (colour == highlightColour)
        return;
    highlightColour = colour;
    repaint();
}

void QFSelectorTwo::paintButton (juce::Graphics& g, bool, bool)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto margin = percentOf (height, marginPercent);
    g.fillAll (QFColours::panelBackground);

    g.setColour (QFColours::textEditorBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, std::max (width - percentOf (width, trackShortenPercent), 0.0f), height,
                            height / 2.0f);

    const bool on = getToggleState();
    const auto x = currentX + margin - (on ? percentOf (width, onShiftPercent) : 0.0f);
    const auto pillHeight = std::max (height - 2.0f * margin, 0.0f);
    g.setColour (highlightColour.withAlpha (1.0f));
    g.fillRoundedRectangle (x, margin, std::max (width / 2.0f - 2.0f * margin, 0.0f), pillHeight, pillHeight / 2.0f);

    paintLabel (g, 0, { 0.0f, 0.0f, width / 2.0f, height });
    paintLabel (g, 1, { width / 2.0f, 0.0f, width / 2.0f, height });
}

void QFSelectorTwo::paintLabel (juce::Graphics& g, int index, juce::Rectangle<float> area) const
{
    // Index 0 is lit while the state is off, index 1 while it is on.
    const bool selected = getToggleState() == (index == 1);
    g.setColour (selected ? QFColours::text : QFColours::textDimmed);
    g.setFont (QFFonts::getSemiBoldFont (percentOf ((float) getHeight(), fontHeightPercent), kerning));
    g.drawText (labels[index], area, juce::Justification::centred, false);
}

void QFSelectorTwo::resized()
{
    currentX = targetX = targetFor (getToggleState());
    stepsLeft = 0;
}

void QFSelectorTwo::timerCallback()
{
    const auto target = targetFor (getToggleState());
    if (target != targetX)
    {
        // Planning from currentX lets a reversal in mid-slide start where the highlight is. At
        // width 200 a full slide covers 100 in ten steps of 10.
        targetX = target;
        stepsLeft = animationSteps;
        stepSize = (target - currentX) / (float) animationSteps;
    }
    if (stepsLeft > 0)
    {
        --stepsLeft;
        // The last step takes the target itself, so rounding in the added steps leaves no offset.
        currentX = stepsLeft == 0 ? targetX : currentX + stepSize;
    }
    if (stepsLeft == 0)
        stopTimer();
    repaint();
}
