/*
 * Lets the user pick one of three types by radio buttons, with a highlight that slides behind the
 * chosen one. The buttons' toggle states are the only record of the choice. startSlide starts a
 * timer whose ticks aim the slide at the selected button and repaint; paint advances the slide,
 * until a tick finds it finished.
 */
#include "editor/QFFilterTypeSelector.h"

#include "editor/QFProportions.h"

QFFilterTypeSelector::QFFilterTypeSelector()
{
    const char* const texts[numTypes] { "LP", "BP", "HP" };
    for (int i = 0; i < numTypes; ++i)
    {
        auto& button = buttons[(size_t) i];
        button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
        button->setButtonText (texts[i]);
        // The selector itself paints the track and the highlight beneath the buttons.
        button->drawBackground = false;
        button->noPressedLook = true;
        button->setClickingTogglesState (true);
        button->setRadioGroupId (radioGroupId, juce::dontSendNotification);
        addAndMakeVisible (*button);
    }
}

QFFilterTypeSelector::~QFFilterTypeSelector()
{
    stopTimer();
}

int QFFilterTypeSelector::getSelectedType() const
{
    for (int i = 0; i < numTypes; ++i)
        if (buttons[(size_t) i]->getToggleState())
            return i;
    // With no button on, the first type counts as selected, so selectedX still has a button to aim
    // at.
    return 0;
}

float QFFilterTypeSelector::selectedX() const
{
    return (float) getButton (getSelectedType()).getX();
}

void QFFilterTypeSelector::startSlide()
{
    startTimer (slideTickMs);
}

void QFFilterTypeSelector::timerCallback()
{
    // The steps are taken by paints: unseen, there would be none, and the slide would never end.
    if (! isShowing())
    {
        jumpToSelected();
        return;
    }
    stepSlide();
}

void QFFilterTypeSelector::stepSlide()
{
    slide.retarget (selectedX());
    if (! slide.isSliding())
        stopTimer();
    repaint();
}

void QFFilterTypeSelector::jumpToSelected()
{
    slide.jumpTo (selectedX());
    stopTimer();
}

void QFFilterTypeSelector::visibilityChanged()
{
    if (! isVisible())
        jumpToSelected();
}

void QFFilterTypeSelector::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (QFColours::textEditorBackground);
    g.fillRoundedRectangle (bounds, QFProportions::percentOf (bounds.getHeight(), 50.0f));

    slide.advance();
    const auto inset = QFProportions::percentOf (bounds.getHeight(), highlightInsetPercent);
    // The highlight keeps the first button's width at every position and takes only its x from the
    // slide.
    const auto highlight = getButton (0).getBounds().toFloat().withX (slide.current).reduced (inset);
    g.setColour (highlightColour.withAlpha (master ? 1.0f : layerHighlightOpacity));
    g.fillRoundedRectangle (highlight, highlight.getHeight() / 2.0f);
}

void QFFilterTypeSelector::resized()
{
    const auto width = getWidth();
    const auto share = (int) ((float) width * firstButtonsWidthShare);
    buttons[0]->setBounds (0, 0, share, getHeight());
    buttons[1]->setBounds (share, 0, share, getHeight());
    buttons[2]->setBounds (2 * share, 0, juce::jmax (0, width - 2 * share), getHeight());
    // The buttons' x positions may have changed, so the highlight moves there at once without
    // sliding.
    jumpToSelected();
}
