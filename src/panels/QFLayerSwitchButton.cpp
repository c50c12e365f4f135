/*
 * Draws a layer's switch and works out where its knob rests. resized computes the track and knob
 * rectangles, getKnobRestX derives the two end positions from them, and paintButton places the
 * knob at knobX, so a repaint in the middle of a slide shows it between the ends.
 */
#include "panels/QFLayerSwitchButton.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"

namespace
{
using QFProportions::percentOf;
} // namespace

QFLayerSwitchButton::QFLayerSwitchButton()
    : QFGlidingSwitch (defaultAnimationSteps), trackColour (QFColours::textEditorBackground)
{
}

float QFLayerSwitchButton::getKnobRestX() const
{
    return getToggleState() ? trackBounds.getRight() - knobBounds.getWidth() : trackBounds.getX();
}

void QFLayerSwitchButton::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = knobInsetPercent * h / 100.0f;
    const auto trackWidth = percentOf (w, trackWidthPercent);
    const auto trackHeight = percentOf (h, trackHeightPercent);
    const auto x = (w - trackWidth) / 2.0f - m;
    // Moving the origin back by m and adding 2m to each side grows the track evenly around its
    // centre. With m = 0, a 200 by 40 button has a 56.2 by 18.88 track at x 71.9, and the knob
    // rests at 71.9 when off and at 109.22 when on.
    const auto y = (h - trackHeight) / 2.0f - m;
    trackBounds = { x, y, trackWidth + 2.0f * m, trackHeight + 2.0f * m };
    knobBounds = { x, y, trackHeight + 2.0f * m, trackHeight + 2.0f * m };
    // Comes last because the rest position is computed from both rectangles.
    settleKnob();
}

void QFLayerSwitchButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool on = getToggleState();

    g.setColour (trackColour);
    g.fillRoundedRectangle (trackBounds, trackBounds.getHeight() / 2.0f);

    g.setColour (on ? knobOnColour : knobOffColour);
    // Only the x of knobBounds is replaced, and only for this drawing; the stored rectangle stays
    // at the off end.
    g.fillEllipse (knobBounds.withX (knobX).reduced (percentOf (h, knobShrinkPercentOfHeight)));

    g.setFont (QFFonts::getSemiBoldFont (percentOf (h, fontHeightPercent), textKerning));
    if (getButtonText().isNotEmpty())
    {
        g.setColour (onTextColour);
        g.drawText (getButtonText(), juce::Rectangle<float> (percentOf (w, numberBoxXPercent), 0.0f, h, h),
                    juce::Justification::centred, false);
    }

    g.setColour (on ? onTextColour : offTextColour);
    g.drawText (onText, juce::Rectangle<float> (percentOf (w, onTextXPercent), 0.0f, h, h),
                juce::Justification::centredRight, false);

    if (showIcon)
    {
        if (auto* icon = QFImages::getDrawable ("layer_icon_off"))
        {
            const auto side = percentOf (h, iconSidePercent);
            icon->drawWithin (g, { percentOf (w, iconXPercent), percentOf (h, iconYPercent), side, side },
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
        }
        // The icon takes the place of the off text, which is drawn only when showIcon is false.
        return;
    }
    // The colours are swapped against those of the on text, so the word for the current state gets
    // onTextColour.
    g.setColour (on ? offTextColour : onTextColour);
    g.drawText (offText, juce::Rectangle<float> (trackBounds.getX() - h, 0.0f, h, h), juce::Justification::centred,
                false);
}
