/*
 * Joins six radio buttons to the shape setting of the selected engine. A button's index serves as
 * its place in the grid, its place in the two image name lists and, by a cast, its
 * QFModulationShapeTypes value, so these orders must stay in step. Clicks have no effect before
 * bind or after unbind, because the handlers test the state pointer.
 */
#include "panels/QFModulationShapeSelector.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFImages.h"
#include "editor/QFMousePress.h"
#include "model/QFState.h"
#include "performance/QFModulationEngine.h"

namespace
{
constexpr float separatorThickness = 0.5f;
constexpr int imageInsetPercent = 19;
constexpr int sequenceImageInsetPercent = 7;
const juce::Colour offFill { 0xff25252f };
const juce::Colour onFill { 0xff1e1f26 };
} // namespace

QFModulationShapeSelector::QFModulationShapeSelector()
{
    // There is no paint method behind this promise of opacity: it relies on the buttons tiling the
    // whole area.
    setOpaque (true);
    for (int k = 0; k < numShapes; ++k)
    {
        auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
        button->setImages (QFImages::getDrawable (offImageNames[k]), nullptr, nullptr, nullptr,
                           QFImages::getDrawable (onImageNames[k]));
        button->fillColour = offFill;
        button->fillColourOn = onFill;
        button->insetXPercent = button->insetYPercent = 0.0f;
        button->cornerPercent = button->innerCornerPercent = 0.0f;
        button->noPressedLook = true;
        button->imageInsetPercent =
            k == (int) QFModulationShapeTypes::sequence ? sequenceImageInsetPercent : imageInsetPercent;
        button->setClickingTogglesState (true);
        button->setTriggeredOnMouseDown (true);
        button->setRadioGroupId (radioGroup);
        addAndMakeVisible (*button);
        buttons[(size_t) k] = std::move (button);
    }
}

void QFModulationShapeSelector::bind (QFState& newState)
{
    state = &newState;
    // Binding again replaces the handlers, so they do not pile up.
    for (int k = 0; k < numShapes; ++k)
        buttons[(size_t) k]->onClick = [this, k] { shapeClicked (k); };
}

void QFModulationShapeSelector::shapeClicked (int shape)
{
    // JUCE can also call onClick for the radio button that is being switched off. Without the
    // mouse test that button could write its old shape and add an undo step.
    if (state == nullptr || ! QFMousePress::isPressedByMouse (*buttons[(size_t) shape]))
        return;
    recordUndoStep (*this);
    state->getEngine (state->getSelectedEngine()).setSelectedShapeType ((QFModulationShapeTypes) shape);
}

void QFModulationShapeSelector::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The last row and column take the rounding rest, so no gap is left. A size of 100 by 101
    // gives columns of 33, 33 and 34 and rows of 50 and 51.
    const auto topHeight = juce::jmin (h, h * 50 / 100);
    const auto column = w / 3;
    for (int row = 0; row < 2; ++row)
    {
        const auto y = row == 0 ? 0 : topHeight;
        const auto rowHeight = row == 0 ? topHeight : h - topHeight;
        for (int c = 0; c < 3; ++c)
        {
            const auto x = c * column;
            const auto width = c < 2 ? juce::jmin (column, w - x) : juce::jmax (0, w - x);
            buttons[(size_t) (row * 3 + c)]->setBounds (x, y, width, rowHeight);
        }
    }
}

void QFModulationShapeSelector::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children because the button fills would cover the lines.
    g.setColour (QFColours::darkBackground);
    for (int c = 0; c < 3; ++c)
        g.fillRect ((float) buttons[(size_t) c]->getX(), 0.0f, separatorThickness, (float) getHeight());
    g.fillRect (0.0f, (float) buttons[0]->getBottom(), (float) getWidth(), separatorThickness);
}
