/*
 * Draws the switch from the toggle state and from knobX, which the gliding base class shares with
 * it. getTrack derives the centred track from the present size, and both the painting and
 * getKnobRestX use it, so the knob's resting places stay in line with the drawn track.
 */
#include "panels/QFSwitchButton.h"

#include "editor/QFFonts.h"

QFSwitchButton::QFSwitchButton() : QFGlidingSwitch (defaultAnimationSteps) {}

QFSwitchButton::Track QFSwitchButton::getTrack() const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float trackWidth = width * trackWidthPercent / 100.0f;
    const float trackHeight = height * trackHeightPercent / 100.0f;
    return { (width - trackWidth) / 2.0f, (height - trackHeight) / 2.0f, trackWidth, trackHeight };
}

float QFSwitchButton::getKnobRestX() const
{
    const auto track = getTrack();
    // The knob's cell is as wide as the track is high, hence the subtraction. At 200 by 40 with
    // the default percentages the track starts at 71.9, is 56.2 wide and 22 high, so the knob
    // rests at 106.1 when on.
    return getToggleState() ? track.x + track.width - std::max (track.height, 0.0f) : track.x;
}

void QFSwitchButton::resized()
{
    // The resting place depends on the size, so a knobX from the old size would be off the track.
    settleKnob();
}

void QFSwitchButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto track = getTrack();
    g.setColour (juce::Colour (trackColour));
    g.fillRoundedRectangle (track.x, track.y, track.width, track.height, track.height * 50.0f / 100.0f);

    const float inset = (float) getHeight() * knobInsetPercent / 100.0f;
    const float knobSize = std::max (0.0f, track.height - 2.0f * inset);
    g.setColour (getToggleState() ? knobOnColour : knobOffColour);
    g.fillEllipse (knobX + inset, track.y + inset, knobSize, knobSize);

    paintTexts (g);
}

void QFSwitchButton::paintTexts (juce::Graphics& g) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    g.setFont (QFFonts::getSemiBoldFont (height * fontHeightPercent / 100.0f, 0.1f));

    const int boxWidth = std::max (0, (int) (width * textBoxWidthPercent / 100.0f));
    const auto box = [&] (float xPercent)
    { return juce::Rectangle<int> ((int) (width * xPercent / 100.0f), 0, boxWidth, getHeight()); };
    const bool on = getToggleState();
    const auto label = getButtonText();

    // With a label, one state word is shown at the right and onTextColour serves both texts.
    // Without one, both words are shown and onTextColour marks the present state.
    if (label.isNotEmpty())
    {
        g.setColour (onTextColour);
        g.drawText (label, box (labelXPercent), juce::Justification::centredLeft, true);
        g.drawText (on ? onText : offText, box (stateTextXPercent), juce::Justification::centredRight, true);
        return;
    }

    g.setColour (on ? onTextColour : offTextColour);
    g.drawText (onText, box (stateTextXPercent), juce::Justification::centredRight, true);
    g.setColour (on ? offTextColour : onTextColour);
    g.drawText (offText, box (labelXPercent), juce::Justification::centredLeft, true);
}
