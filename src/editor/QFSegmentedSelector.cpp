/*
 * Shows a row of equally wide toggle buttons and moves a highlight to the selected one. The
 * subclass names that button through getSelectedIndex() and calls startSlide() after a change; the
 * timer then runs stepSlide() until the highlight arrives. Resizing and hiding skip the slide. The
 * row must hold at least one button, because painting and jumping use one without checking.
 */
#include "editor/QFSegmentedSelector.h"

#include "core/QFColours.h"
#include "editor/QFProportions.h"

// Do not set a size in here: resized() would reach getSelectedIndex(), which is pure virtual until
// the subclass is built.
QFSegmentedSelector::QFSegmentedSelector (const juce::StringArray& labels, const Look& look)
    : highlightColour (look.highlightColour), slide (look.animationSteps)
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    for (const auto& label : labels)
    {
        auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
        button->setButtonText (label);
        button->setRadioGroupId (look.radioGroupId, juce::dontSendNotification);
        button->drawBackground = false;
        button->ignoreRightClick = ! look.rightButtonPresses;
        button->setClickingTogglesState (true);
        button->setTriggeredOnMouseDown (true);
        button->fontHeightPercent = look.fontHeightPercent;
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
}

QFSegmentedSelector::~QFSegmentedSelector()
{
    stopTimer();
}

void QFSegmentedSelector::setHighlightColour (juce::Colour colour)
{
    highlightColour = colour;
    for (auto& button : buttons)
        button->textColourOn = colour;
    repaint();
}

QFTextButton& QFSegmentedSelector::getButton (int index) const
{
    jassert (juce::isPositiveAndBelow (index, getNumButtons()));
    return *buttons[(size_t) index];
}

int QFSegmentedSelector::getButtonCentre (int index) const
{
    const auto bounds = getButton (index).getBounds();
    return bounds.getX() + bounds.getWidth() / 2;
}

void QFSegmentedSelector::startSlide()
{
    startTimer (slideTickMs);
}

void QFSegmentedSelector::stepSlide()
{
    slide.retarget (getButtonCentre (getSelectedIndex()));
    if (slide.isSliding())
        slide.advance();
    // Asked again after the step, so the tick that arrives also stops the timer.
    if (! slide.isSliding())
        stopTimer();
    repaint();
}

void QFSegmentedSelector::jumpToSelected()
{
    // Needs no repaint: a resize brings its own, and a hidden selector shows nothing.
    slide.jumpTo (getButtonCentre (getSelectedIndex()));
    stopTimer();
}

void QFSegmentedSelector::visibilityChanged()
{
    // Hidden, it would slide unseen; shown again it must stand on its choice.
    if (! isVisible())
        jumpToSelected();
}

void QFSegmentedSelector::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    g.fillAll (QFColours::panelBackground);
    g.setColour (QFColours::textEditorBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, QFProportions::percentOf (height, cornerPercent));

    // The first button's size stands for all. At 60 by 24 the margin is about 2, which gives a
    // highlight of 56 by 20.
    const auto first = getButton (0).getBounds().toFloat();
    const auto margin = QFProportions::percentOf (height, highlightMarginPercent);
    const auto highlightHeight = juce::jmax (first.getHeight() - 2.0f * margin, 0.0f);
    g.setColour (highlightColour.withAlpha (highlightAlpha));
    g.fillRoundedRectangle ((float) slide.current - first.getWidth() / 2.0f + margin,
                            height / 2.0f - first.getHeight() / 2.0f + margin,
                            juce::jmax (first.getWidth() - 2.0f * margin, 0.0f), highlightHeight,
                            highlightHeight / 2.0f);
}

void QFSegmentedSelector::resized()
{
    const auto width = (float) getWidth();
    const auto share = width / (float) getNumButtons();
    auto x = 0.0f;
    auto remaining = width;
    for (auto& button : buttons)
    {
        const auto buttonWidth = juce::jmin (share, remaining);
        // Rounding the running sum keeps errors from adding up: three buttons in 100 pixels start
        // at 0, 33 and 67.
        button->setBounds (juce::roundToInt (x), 0, juce::roundToInt (buttonWidth), getHeight());
        x += buttonWidth;
        remaining -= buttonWidth;
    }
    // Must follow the loop, since the highlight's centre comes from the new bounds.
    jumpToSelected();
}
