/*
 * Gives the modulation page a row of three flat radio buttons, separated by thin lines. The
 * buttons carry no handlers of their own; the page attaches them through getButton() and reads the
 * resulting bounds to line up its control grid.
 */
#include "panels/QFModulationMotionSelector.h"

namespace
{
constexpr float separatorThickness = 0.5f;
constexpr float textHeightPercent = 27.476f;
const juce::Colour offFill { 0xff25252f };
} // namespace

QFModulationMotionSelector::QFModulationMotionSelector()
{
    setOpaque (true);
    for (int m = 0; m < numMotions; ++m)
    {
        auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
        button->setButtonText (labels[m]);
        button->setClickingTogglesState (true);
        button->setTriggeredOnMouseDown (true);
        // The shared group id makes JUCE switch the other two off when one is switched on.
        button->setRadioGroupId (radioGroup);
        button->fillColour = offFill;
        button->fillColourOn = QFColours::outline;
        button->insetXPercent = button->insetYPercent = 0.0f;
        button->cornerPercent = button->innerCornerPercent = 0.0f;
        button->drawOutline = false;
        button->noPressedLook = true;
        button->fontHeightPercent = textHeightPercent;
        addAndMakeVisible (*button);
        buttons[(size_t) m] = std::move (button);
    }
}

void QFModulationMotionSelector::resized()
{
    const auto column = getWidth() / 3;
    for (int m = 0; m < numMotions; ++m)
    {
        // The last button takes the division remainder: a width of 100 gives 33, 33 and 34.
        const auto width = m < 2 ? column : getWidth() - 2 * column;
        buttons[(size_t) m]->setBounds (m * column, 0, width, getHeight());
    }
}

void QFModulationMotionSelector::paintOverChildren (juce::Graphics& g)
{
    // This runs after the children have painted, so their fills cannot cover the separators.
    g.setColour (QFColours::darkBackground);
    g.fillRect (0.0f, 0.0f, (float) getWidth(), separatorThickness);
    g.fillRect (0.0f, 0.0f, separatorThickness, (float) getHeight());
    for (auto& button : buttons)
        g.fillRect ((float) button->getX(), 0.0f, separatorThickness, (float) getHeight());
}
