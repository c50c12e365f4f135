/*
 * Builds and lays out the arp's mode buttons with a rate and a swing slider below them. The
 * buttons form one radio group, and both sliders share one look and record an undo step when a
 * drag starts. Nothing here passes a chosen mode or value on to an engine; the code covers
 * appearance, value texts and layout. Activity and colour are pushed in from outside through
 * setArpActive() and updateColours().
 */
#include "panels/QFArpTypeAndRateComponent.h"

#include "boundwidgets/QFManagerLookup.h"
#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFMusicalVocabulary.h"
#include "editor/QFSliderProperties.h"
#include "library/QFArpsManager.h"

namespace
{
constexpr juce::uint32 pageBackground = 0xff373645;
constexpr juce::uint32 modeHighlight = 0xff555369;
constexpr int noteLengthUnitType = 7;
constexpr int percentUnitType = 0;

struct ModeLook
{
    const char* label;
    const char* imageOff;
    const char* imageOn;
};

// Indexed by mode number, so the order here decides which label and images each button gets.
const std::array<ModeLook, QFArpTypeAndRateComponent::numModes> modeLooks { {
    { "UP", "arp_up_off", "arp_up_on" },
    { "DOWN", "arp_down_off", "arp_down_on" },
    { "UP + DOWN", "arp_up_down_off", "arp_up_down_on" },
    { "DOWN + UP", "arp_down_up_off", "arp_down_up_on" },
    { "RANDOM", "arp_random_off", "arp_random_on" },
    { "ALL", "arp_all_off", "arp_all_on" },
} };
} // namespace

QFArpTypeAndRateComponent::QFArpTypeAndRateComponent (QFArpsManager& arpsManager) : arps (arpsManager)
{
    setOpaque (true);
    sliderLook.labelFontPercent = 16.96f;
    sliderLook.modulationDotYPercent = 63.3f;
    for (int mode = 0; mode < numModes; ++mode)
        buildModeButton (mode);

    // Whole steps, because the value is an index into the note length names. Swing below has an
    // interval of 0 and so moves continuously.
    rateSlider.setRange (0.0, maxRate, 1.0);
    rateSlider.textFromValueFunction = rateText;
    QFSliderProperties::setUnitType (rateSlider, noteLengthUnitType);
    swingSlider.setRange (0.0, maxSwing, 0.0);
    swingSlider.textFromValueFunction = swingText;
    QFSliderProperties::setUnitType (swingSlider, percentUnitType);
    buildSlider (swingSlider);
    // Added after the swing slider and therefore in front of it, which decides who gets the mouse
    // where their bounds overlap in resized().
    buildSlider (rateSlider);
}

QFArpTypeAndRateComponent::~QFArpTypeAndRateComponent()
{
    // The sliders must let go of sliderLook before it is destroyed.
    swingSlider.setLookAndFeel (nullptr);
    rateSlider.setLookAndFeel (nullptr);
}

void QFArpTypeAndRateComponent::buildModeButton (int mode)
{
    const auto& look = modeLooks[(size_t) mode];
    auto button = std::make_unique<QFDrawableButton> (juce::Colour (pageBackground));
    button->setImages (QFImages::getDrawable (look.imageOff), nullptr, nullptr, nullptr,
                       QFImages::getDrawable (look.imageOn));
    button->setOpaque (false);
    button->setClickingTogglesState (true);
    // Together with the toggling above, JUCE switches off the other buttons of the group when one
    // is switched on. This works among children of the same parent.
    button->setRadioGroupId (modeRadioGroup);
    button->setTriggeredOnMouseDown (true);
    button->imageInsetPercent = 32;
    button->imageOffsetYPercent = -6;
    button->caption = look.label;
    button->textOffsetYPercent = 27;
    button->fontHeightPercent = 10.2f;
    button->insetXPercent = 0.0f;
    button->noPressedLook = true;
    button->fillColour = juce::Colours::transparentBlack;
    button->fillColourOn = juce::Colour (modeHighlight);
    button->fillColourDown = juce::Colour (modeHighlight);
    addAndMakeVisible (*button);
    modeButtons[(size_t) mode] = std::move (button);
}

void QFArpTypeAndRateComponent::buildSlider (QFSlider& slider)
{
    slider.ignoreRightButton = true;
    slider.setOpaque (false);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (pageBackground));
    slider.setLookAndFeel (&sliderLook);
    // Recorded before the drag moves the value, so one undo takes back the whole drag.
    slider.onDragStart = [this] { recordUndoStep (*this); };
    addAndMakeVisible (slider);
}

juce::String QFArpTypeAndRateComponent::rateText (double value)
{
    // Rounded and clamped because the result indexes a table; any value outside the range gives
    // the first or last name.
    return QFMusicalVocabulary::noteLengthNames[juce::jlimit (0, maxRate, juce::roundToInt (value))];
}

juce::String QFArpTypeAndRateComponent::swingText (double value)
{
    // The share of maxSwing, not the raw value: half of maxSwing reads "50%".
    return juce::String (juce::roundToInt (value / maxSwing * 100.0)) + "%";
}

// Only dims the controls; they still react to the mouse.
void QFArpTypeAndRateComponent::setArpActive (bool active)
{
    const float alpha = active ? 1.0f : inactiveAlpha;
    for (auto& button : modeButtons)
        button->setAlpha (alpha);
    rateSlider.setAlpha (alpha);
    swingSlider.setAlpha (alpha);
}

// The colour is read only when this runs, so call it again after the current panel or its colour
// changes.
void QFArpTypeAndRateComponent::updateColours()
{
    const auto colour = findCurrentPackColour (*this, (juce::uint8) arps.getCurrentArpEnginePanel());
    for (auto* slider : { &swingSlider, &rateSlider })
    {
        slider->setColour (juce::Slider::thumbColourId, colour);
        slider->repaint();
    }
}

void QFArpTypeAndRateComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageBackground));
}

void QFArpTypeAndRateComponent::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float d = w - 0.1f * w;
    juce::FlexBox flex;
    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::wrap;
    flex.alignContent = juce::FlexBox::AlignContent::flexStart;
    flex.alignItems = juce::FlexBox::AlignItems::stretch;
    flex.justifyContent = juce::FlexBox::JustifyContent::center;
    // Each button is at least 0.38 of the usable width, so two fit in a row and a third wraps. At
    // a width of 300, d is 270 and a button 102.6: two take 205.2, three would need 307.8. They
    // may shrink but do not grow, and the rows are centred.
    for (auto& button : modeButtons)
        flex.items.add (
            juce::FlexItem (*button).withMinWidth (0.38f * d).withMinHeight (0.38f * d).withMaxWidth (d).withFlex (
                0.0f, 1.0f));
    flex.performLayout (juce::Rectangle<float> (0.05f * w, 0.2137f * h, d, h - 0.1f * w));

    // Both bounds are shares of the component's size. The rate slider ends at 0.8962 of the height
    // while the swing slider starts at 0.8554, so they overlap by about 4 percent.
    rateSlider.setBounds (getLocalBounds().getProportion (juce::Rectangle<float> (0.0864f, 0.7821f, 0.8321f, 0.1141f)));
    swingSlider.setBounds (
        getLocalBounds().getProportion (juce::Rectangle<float> (0.0864f, 0.8554f, 0.8321f, 0.1141f)));
}
