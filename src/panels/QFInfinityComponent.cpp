/*
 * Puts an image toggle beside a number box with arrows and splits the width between them; both are
 * built and styled in the constructor and only placed in resized.
 */
#include "panels/QFInfinityComponent.h"

#include "core/QFImages.h"

namespace
{
constexpr int buttonImageInsetPercent = 6;
constexpr int arrowImageInsetPercent = 38;
constexpr float buttonWidthPercent = 43.33f;
} // namespace

QFInfinityComponent::QFInfinityComponent()
{
    button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->setImages (QFImages::getDrawable ("infinity_off"), nullptr, nullptr,
                       QFImages::getDrawable ("infinity_disable"), QFImages::getDrawable ("infinity_on"));
    button->drawBackground = false;
    button->setClickingTogglesState (true);
    button->imageInsetPercent = buttonImageInsetPercent;
    addAndMakeVisible (*button);

    counter = std::make_unique<QFBoxSliderWithArrows> (false);
    // The box keeps its own limits beside the slider's range, so both are set from 0 to maxCycles.
    counter->rangeStart = 0;
    counter->rangeEnd = maxCycles;
    counter->slider->setRange (0.0, maxCycles, 1.0);
    counter->leftArrowXPercent = -20.86f;
    counter->rightArrowEndPercent = 106.79f;
    counter->sliderWidthPercent = 86.1f;
    counter->leftButton->imageInsetPercent = counter->rightButton->imageInsetPercent = arrowImageInsetPercent;
    addAndMakeVisible (*counter);
}

void QFInfinityComponent::resized()
{
    // The cast drops the fraction and the counter takes what is left, so no gap opens: a width of
    // 300 gives 129.99, thus 129 for the button and 171 for the counter.
    const auto buttonWidth = juce::jmin (getWidth(), (int) ((float) getWidth() * buttonWidthPercent / 100.0f));
    button->setBounds (0, 0, buttonWidth, getHeight());
    counter->setBounds (buttonWidth, 0, getWidth() - buttonWidth, getHeight());
}
