/*
 * Ties three radio buttons to an extra text height of 0, 10 or 20 percent held in the shared
 * QFGlobalSettings. The constructor turns on the button matching the stored percentage, and a
 * click that leaves a button on goes through choose. That stores and saves a changed percentage
 * first and lays out the window afterwards, so code that reads the setting during the layout finds
 * the new value.
 */
#include "editor/QFFontSizeSelector.h"

#include "core/QFColours.h"
#include "core/QFGlobalSettings.h"

namespace
{
const char* const captions[] { "DEFAULT", "+10%", "+20%" };
const juce::Colour selectedFill { 0xff5d5b73 };
constexpr float buttonFontPercent = 30.0f;
constexpr float cornerPercent = 20.0f;

void relayOutChildren (juce::Component& parent)
{
    // A layout may add, remove or delete components, so the walk keeps its own list and skips
    // those that are gone.
    juce::Array<juce::Component::SafePointer<juce::Component>> children;
    for (auto* child : parent.getChildren())
        children.add (child);
    for (auto& child : children)
    {
        if (child == nullptr)
            continue;
        // Called directly because setBounds with an unchanged size does not lead to resized(), and
        // a new text size leaves the bounds as they are.
        child->resized();
        // The child's own resized() may have deleted it, so the pointer is tested again before
        // going deeper.
        if (child != nullptr)
            relayOutChildren (*child);
    }
}
} // namespace

QFFontSizeSelector::QFFontSizeSelector()
{
    // A stored 20 gives 20 / 10 = 2 and turns "+20%" on. A stored 50 gives 5, which no index
    // matches, so no button starts on.
    const auto selected = QFGlobalSettings::getInstance().extraFontHeight.load() / percentPerChoice;
    for (int i = 0; i < numChoices; ++i)
    {
        auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
        button->setButtonText (captions[i]);
        button->setRadioGroupId (radioGroup);
        button->setClickingTogglesState (true);
        button->drawBackground = true;
        button->fillColour = QFColours::buttonFill;
        button->fillColourOn = selectedFill;
        button->noPressedLook = true;
        button->ignoreRightClick = true;
        button->textColour = QFColours::textDimmed;
        button->fontHeightPercent = buttonFontPercent;
        button->setToggleState (i == selected, juce::dontSendNotification);
        // The radio group turns the other buttons off with a click notification of their own.
        button->onClick = [this, i]
        {
            if (buttons[(size_t) i]->getToggleState())
                choose (i);
        };
        addAndMakeVisible (*button);
        buttons[(size_t) i] = std::move (button);
    }
}

void QFFontSizeSelector::choose (int index)
{
    auto& settings = QFGlobalSettings::getInstance();
    const auto percent = index * percentPerChoice;
    // Choosing the active size again skips the file write but still lays out the window.
    if (settings.extraFontHeight.load() != percent)
    {
        settings.extraFontHeight = percent;
        settings.save();
    }
    relayOutWindow (*getTopLevelComponent());
}

void QFFontSizeSelector::relayOutWindow (juce::Component& top)
{
    relayOutChildren (top);
    top.repaint();
}

void QFFontSizeSelector::paint (juce::Graphics& g)
{
    g.setColour (QFColours::buttonFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * cornerPercent / 100.0f);
}

void QFFontSizeSelector::resized()
{
    // Each left edge is rounded from its exact third, so rounding errors do not add up: width 100
    // gives edges 0, 33 and 67.
    const auto width = (float) getWidth();
    for (int i = 0; i < numChoices; ++i)
        buttons[(size_t) i]->setBounds (juce::roundToInt ((float) i * width / 3.0f), 0, juce::roundToInt (width / 3.0f),
                                        getHeight());
}
