/*
 * Lays out one chord column per layer and passes binding and colours on to them. The columns are
 * created once and live as long as the panel; bind and unbind only change which engines they
 * listen to. The same index picks the column, the layer and the pack colour, so the three must
 * stay in step.
 */
#include "panels/QFChordsPanel.h"

#include "boundwidgets/QFManagerLookup.h"
#include "core/QFColours.h"
#include "editor/QFProportions.h"
#include "model/QFLayer.h"
#include "model/QFState.h"

QFChordsPanel::QFChordsPanel()
{
    for (auto& column : columns)
    {
        column = std::make_unique<QFChordConfigurationComponent>();
        addAndMakeVisible (*column);
    }
}

QFChordsPanel::~QFChordsPanel()
{
    unbind();
}

void QFChordsPanel::bind (QFState& newState)
{
    state = &newState;
    for (int i = 0; i < numColumns; ++i)
    {
        auto& layer = newState.getLayer (i);
        columns[(size_t) i]->bind (layer, layer.getChordEngine());
    }
}

// Must run while the bound state still exists, since each column takes itself off its engine's
// listener list.
void QFChordsPanel::unbind()
{
    for (auto& column : columns)
        column->unbind();
    state = nullptr;
}

void QFChordsPanel::updateColours()
{
    for (int i = 0; i < numColumns; ++i)
        columns[(size_t) i]->updateColours (findCurrentPackColour (*this, (juce::uint8) i));
}

void QFChordsPanel::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
    g.setColour (QFColours::buttonFill);
    const int inset = QFProportions::truncatedPercentOf (getHeight(), separatorInsetPercent);
    // Starts at 1 because each line sits on a column's left edge and the first column needs none.
    for (int i = 1; i < numColumns; ++i)
    {
        const auto b = columns[(size_t) i]->getBounds();
        g.fillRect (b.getX(), b.getY() + inset, 1, std::max (b.getHeight() - 2 * inset, 0));
    }
}

void QFChordsPanel::resized()
{
    // The margin comes from the height alone and is used on all four sides; the sizes below stop
    // at 0 when it exceeds the space.
    const auto margin = QFProportions::percentOf ((float) getHeight(), insetPercent);
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    for (auto& column : columns)
        row.items.add (juce::FlexItem (*column).withFlex (1.0f));
    row.performLayout (juce::Rectangle<float> (margin, margin, std::max ((float) getWidth() - 2.0f * margin, 0.0f),
                                               std::max ((float) getHeight() - 2.0f * margin, 0.0f)));
}
