/*
 * Builds the strip's three controls and shares its width among them. The preset bar and page
 * selector work through the manager they are given, while a dice click is handled here: it records
 * an undo step and then has the library randomize. Widths are handed out from the right, so the
 * preset bar gets what the other two leave.
 */
#include "panels/QFControlBar.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFImages.h"
#include "library/QFLibraryManager.h"
#include "processor/QFManager.h"
#include "processor/QFUndoHistory.h"

QFControlBar::QFControlBar (QFManager& owner, QFLibraryPanel& libraryPanel) : manager (owner)
{
    diceButton = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    diceButton->drawBackground = false;
    diceButton->setImages (QFImages::getDrawable ("dice3_off"), nullptr, QFImages::getDrawable ("dice3_on"));
    diceButton->imageInsetPercent = diceImageInsetPercent;
    // Rolls when the button is pressed, not when it is released.
    diceButton->setTriggeredOnMouseDown (true);
    presetBar = std::make_unique<QFPresetController> (manager, libraryPanel);
    pageSelector = std::make_unique<QFEditorSelector> (manager);

    addAndMakeVisible (*presetBar);
    addAndMakeVisible (*diceButton);
    addAndMakeVisible (*pageSelector);
    diceButton->onClick = [this] { rollDice(); };

    setInterceptsMouseClicks (false, true);
}

void QFControlBar::rollDice()
{
    // One undo step for the whole roll, even when no layer is enabled.
    if (auto* history = findUndoHistory (*this))
        history->recordState();
    // Comes after the recording so that the step holds the groups from before the roll; without a
    // history the roll still happens.
    manager.getLibraryManager().randomizeGroups (0);
}

void QFControlBar::paint (juce::Graphics& g)
{
    // Looked up on every paint, so a changed pack colour shows at the next repaint.
    g.setColour (findCurrentPackColour (*this, lineColourIndex));
    g.fillRect (juce::Rectangle<float> (0.0f, (float) getHeight() - 0.5f, (float) getWidth(), 0.5f));
}

void QFControlBar::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // At a width of 1000 the selector is 630 wide and starts at 375, running 5 pixels past the
    // right edge. The dice takes 330 to 370 and the preset bar the first 330.
    const int selectorWidth = std::min (width, (int) (selectorWidthPercent * (float) width / 100.0f));
    pageSelector->setBounds (width + (int) (selectorOverhangPercent * (float) width / 100.0f) - selectorWidth, 0,
                             selectorWidth, height);

    int right = width - selectorWidth;
    const int diceWidth = std::min (right, (int) (diceWidthPercent * (float) width / 100.0f));
    right -= diceWidth;
    diceButton->setBounds (right, 0, diceWidth, height);
    presetBar->setBounds (0, 0, right, height);
}
