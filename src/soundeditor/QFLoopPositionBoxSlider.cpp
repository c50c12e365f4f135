/*
 * Combines a toggle button with an inner slider whose text depends on the mode. setSyncMode sets
 * the toggle state, the slider's step and the two text functions together; the slider then asks
 * its owner for these functions whenever it converts between value and text, and falls back to the
 * plain slider text while none is set. The value runs from 0 to 100 in both modes.
 */
#include "soundeditor/QFLoopPositionBoxSlider.h"

#include "editor/QFBoxSliderWithTitle.h"
#include "editor/QFFonts.h"

namespace
{
constexpr float titleLeftPercent = 20.6262f;
constexpr float titleWidthFraction = 0.55f;
constexpr float valueRightMarginFraction = 0.205f;
constexpr float titleKerning = 0.1f;
constexpr int beatsPerBar = 4;
} // namespace

QFLoopPositionBoxSlider::QFBoxSlider::QFBoxSlider (QFLoopPositionBoxSlider& ownerBox) : owner (ownerBox) {}

double QFLoopPositionBoxSlider::QFBoxSlider::getValueFromText (const juce::String& text)
{
    return owner.valueFromText ? owner.valueFromText (text) : juce::Slider::getValueFromText (text);
}

juce::String QFLoopPositionBoxSlider::QFBoxSlider::getTextFromValue (double value)
{
    return owner.textFromValue ? owner.textFromValue (value) : juce::Slider::getTextFromValue (value);
}

QFLoopPositionBoxSlider::QFLoopPositionBoxSlider (const juce::String& title) : juce::TextButton (title)
{
    setOpaque (true);
    // A click flips only the toggle state and with it the title colour; step and text functions
    // change when setSyncMode is called.
    setClickingTogglesState (true);
    QFBoxSliderWithTitle::setUpTitle (titleLabel, title);
    addAndMakeVisible (titleLabel);
    QFBoxSliderWithTitle::setUpValueSlider (slider, lookAndFeel, textHeightPercent);
    addAndMakeVisible (slider);
}

QFLoopPositionBoxSlider::~QFLoopPositionBoxSlider()
{
    // The beat text function captures this box, so it is dropped before the members go.
    textFromValue = nullptr;
    valueFromText = nullptr;
    slider.setLookAndFeel (nullptr);
}

// Beats count from 0, so 0 gives "1.1" and 5 gives 5 / 4 + 1 = 2 and 5 % 4 + 1 = 2, "2.2". The
// limit itself still shows as a position: with 16, beat 16 is "5.1" and 17 is "MAX".
juce::String QFLoopPositionBoxSlider::beatText (double value, int limit)
{
    const auto beat = juce::roundToInt (value);
    if (beat > limit)
        return "MAX";
    return juce::String (beat / beatsPerBar + 1) + "." + juce::String (beat % beatsPerBar + 1);
}

juce::String QFLoopPositionBoxSlider::percentText (double value)
{
    return juce::String (value, 2) + "%";
}

void QFLoopPositionBoxSlider::setSyncMode (bool sync)
{
    setToggleState (sync, juce::dontSendNotification);
    // Whole beats, or a percentage to the hundredth that the percent text shows.
    slider.setRange (0.0, 100.0, sync ? 1.0 : 0.01);
    if (sync)
    {
        textFromValue = [this] (double value) { return beatText (value, beatLimit); };
        valueFromText = [] (const juce::String& text) { return (double) text.trim().getIntValue(); };
    }
    else
    {
        textFromValue = [] (double value) { return percentText (value); };
        // Number parsing stops at the percent sign, so "12.50%" reads back as 12.5.
        valueFromText = [] (const juce::String& text) { return text.trim().getDoubleValue(); };
    }
    // The range was set before the new functions were in place, so the text is built again with
    // them.
    slider.updateText();
    // Called directly so that the title gets its colour even when the toggle state was already the
    // requested one.
    buttonStateChanged();
    repaint();
}

void QFLoopPositionBoxSlider::buttonStateChanged()
{
    titleLabel.setColour (juce::Label::textColourId,
                          getToggleState() ? juce::Colour (syncedTitleColour) : QFColours::textDimmed);
}

void QFLoopPositionBoxSlider::paintButton (juce::Graphics& g, bool, bool)
{
    // The box is opaque, so the corners outside the rounded shape must be filled too.
    g.fillAll (backgroundColour);
    g.setColour (boxColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * cornerPercent / 100.0f);
}

void QFLoopPositionBoxSlider::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    titleLabel.setBounds ((int) ((float) h * titleLeftPercent / 100.0f), 0,
                          juce::jmax (0, (int) ((float) w * titleWidthFraction)), h);
    const auto font = QFFonts::getSemiBoldFont (textHeightPercent * (float) h / 100.0f, titleKerning);
    if (titleLabel.getFont() != font)
    {
        titleLabel.setFont (font);
        titleLabel.repaint();
    }
    // For 200 by 40 the value is 100 wide and starts at 200 - (8 + 100) = 92, while the title runs
    // from 8 to 118. The slider was added later and lies on top where they overlap.
    const auto valueWidth = juce::jmin (w, (int) ((float) w * 0.5f));
    slider.setBounds (w - ((int) ((float) h * valueRightMarginFraction) + valueWidth), 0, valueWidth, h);
}
