#include "panels/QFEffectSelector.h"

#include "core/QFColours.h"
#include "core/QFEffectVocabulary.h"
#include "core/QFImages.h"
#include "effects/QFEffectsStack.h"

QFEffectSelector::QFEffectSelector()
{
    typeComboBox = std::make_unique<juce::ComboBox>();
    typeComboBox->setLookAndFeel (&comboLAF);
    for (int type = 0; type < numEffectTypes; ++type)
        typeComboBox->addItem (QFEffectVocabulary::getEffectTypeName (type), type + 1);
    addAndMakeVisible (*typeComboBox);

    activeButton = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    activeButton->setClickingTogglesState (true);
    activeButton->drawBackground = false;
    auto* offImage = QFImages::getDrawable ("active_off");
    activeButton->setImages (offImage, nullptr, nullptr, offImage, QFImages::getDrawable ("active_on"), nullptr,
                             nullptr, offImage);
    addAndMakeVisible (*activeButton);

    // Transparent: the type box shows through; the button is the handle of the tile.
    nameButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    nameButton->drawBackground = false;
    addAndMakeVisible (*nameButton);

    setSelected (false);
}

QFEffectSelector::~QFEffectSelector()
{
    typeComboBox->setLookAndFeel (nullptr);
}

juce::Colour QFEffectSelector::typeTextColour (bool selected, bool slotOn)
{
    return juce::Colour (selected && slotOn ? selectedTextColour : unselectedTextColour);
}

bool QFEffectSelector::isSlotOn() const
{
    return effectsStack == nullptr || effectsStack->getSlot (slotIndex).isEnabled();
}

void QFEffectSelector::setSelected (bool selected)
{
    isSelected = selected;
    typeComboBox->setColour (juce::ComboBox::textColourId, typeTextColour (selected, isSlotOn()));
    repaint();
}

void QFEffectSelector::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
    const auto area = getLocalBounds().toFloat().reduced (2.0f);
    g.setColour (isSelected ? QFColours::outline : QFColours::buttonFill);
    g.fillRoundedRectangle (area, 4.0f);
}

void QFEffectSelector::resized()
{
    auto area = getLocalBounds().reduced (getHeight() / 6);
    activeButton->setBounds (area.removeFromRight (area.getHeight()));
    typeComboBox->setBounds (area);
    nameButton->setBounds (area.withTrimmedRight (area.getWidth() / 5));
}
