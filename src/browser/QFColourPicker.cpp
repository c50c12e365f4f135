/*
 * Builds the colour selector with its OK and CANCEL buttons and turns a click into a close
 * request. The picker does not change the row's colour itself: the row listens to the selector,
 * while both buttons go through close to the editor state, which is told whether the earlier
 * colour is to be restored.
 */
#include "browser/QFColourPicker.h"

#include "core/QFColours.h"
#include "processor/QFManager.h"

using Picker = QFColourSelectorComponent::QFColourPicker;

Picker::QFColourPicker (QFColourSelectorComponent* ownerRow) : owner (ownerRow)
{
    colourSelector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                             | juce::ColourSelector::showSliders
                                                             | juce::ColourSelector::showColourspace);
    colourSelector->setColour (juce::ColourSelector::backgroundColourId, QFColours::darkBackground);
    colourSelector->setColour (juce::ColourSelector::labelTextColourId, juce::Colours::white);
    colourSelector->setLookAndFeel (&colourSelectorLAF);
    // Opens on the row's colour, so a first touch of the sliders moves from there.
    if (owner != nullptr)
        colourSelector->setCurrentColour (owner->getColour(), juce::dontSendNotification);
    addAndMakeVisible (*colourSelector);

    buttonLAF.backgroundColour = QFColours::darkBackground;
    buttonLAF.backgroundColourOn = QFColours::panelBackground;
    buttonLAF.textColour = buttonLAF.textColourOn = juce::Colours::white;
    buttonLAF.cornerPercent = 15;

    cancelButton = std::make_unique<juce::TextButton> ("CANCEL");
    okButton = std::make_unique<juce::TextButton> ("OK");
    for (auto* button : { cancelButton.get(), okButton.get() })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setLookAndFeel (&buttonLAF);
        addAndMakeVisible (*button);
    }
    okButton->onClick = [this] { close (false); };
    cancelButton->onClick = [this] { close (true); };
}

Picker::~QFColourPicker()
{
    // The looks are members of this picker and merely borrowed by its children, so the children
    // let go of them before any member is destroyed.
    colourSelector->setLookAndFeel (nullptr);
    cancelButton->setLookAndFeel (nullptr);
    okButton->setLookAndFeel (nullptr);
}

// CANCEL passes true and OK false. A picker whose row has been deleted, or which is already
// hidden, sends no request.
void Picker::close (bool restore)
{
    if (owner == nullptr || ! isVisible())
        return;
    owner->manager->getEditorState().closeColourPicker (restore);
}

void Picker::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The selector takes the top nine tenths and the buttons share the rest. At 201 by 305 it is
    // 274 high, leaving 31 for the buttons, which are 100 and 101 wide, so rounding leaves no gap.
    const auto c = juce::jmin (h, (int) (0.9f * (float) h));
    colourSelector->setBounds (0, 0, w, c);
    const auto d = juce::jmin (w, (int) (0.5f * (float) w));
    okButton->setBounds (0, c, d, h - c);
    cancelButton->setBounds (d, c, w - d, h - c);
}
