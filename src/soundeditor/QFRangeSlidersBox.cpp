/*
 * Lays a title and two vertically dragged values over one painted box. The constructor gives both
 * sliders the same settings and the shared look, paint draws the background and the dash, and
 * resized splits the width between the three children. The owner may narrow the slider ranges and
 * attach its callbacks afterwards.
 */
#include "soundeditor/QFRangeSlidersBox.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"

namespace
{
constexpr float textHeightPercent = 40.0f;
constexpr float cornerPercent = 18.598f;
constexpr float titleShare = 0.486638f;
constexpr float dashX = 0.722148f;
constexpr float dashWidth = 0.027757f;
constexpr float dashThickness = 0.01f;
constexpr float titleKerning = 0.1f;
} // namespace

QFRangeSlidersBox::QFRangeSlidersBox (const juce::String& title)
{
    setOpaque (true);
    lookAndFeel.fontHeightPercent = textHeightPercent;
    for (auto* slider : { &lowerSlider, &upperSlider })
    {
        slider->setSliderStyle (juce::Slider::LinearBarVertical);
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        slider->setLookAndFeel (&lookAndFeel);
        // A press leaves the value where it is, and dragging then moves it from there.
        slider->setSliderSnapsToMousePosition (false);
        slider->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        slider->setRange (0.0, 127.0, 1.0);
        addAndMakeVisible (*slider);
    }
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, QFColours::textDimmed);
    titleLabel.setJustificationType (juce::Justification::centredRight);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);
}

QFRangeSlidersBox::~QFRangeSlidersBox()
{
    // A slider keeps only a pointer to the look, so both let go of it before it is destroyed.
    lowerSlider.setLookAndFeel (nullptr);
    upperSlider.setLookAndFeel (nullptr);
}

void QFRangeSlidersBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The box is declared opaque, so the corners outside the rounded shape must be filled as well.
    g.fillAll (QFColours::buttonFill);
    g.setColour (QFColours::darkBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), h * cornerPercent / 100.0f);
    g.setColour (QFColours::text);
    g.fillRect (dashX * w, (h - dashThickness * w) / 2.0f, dashWidth * w, dashThickness * w);
}

void QFRangeSlidersBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto titleWidth = juce::jmin (w, (int) ((float) w * titleShare));
    titleLabel.setBounds (0, 0, titleWidth, h);
    const auto font = QFFonts::getSemiBoldFont ((float) h * textHeightPercent / 100.0f, titleKerning);
    if (titleLabel.getFont() != font)
    {
        titleLabel.setFont (font);
        titleLabel.repaint();
    }
    const auto rest = w - titleWidth;
    const auto lowerWidth = juce::jmin (rest, (int) ((float) rest * 0.5f));
    lowerSlider.setBounds (titleWidth, 0, lowerWidth, h);
    // Takes what truncation left over: a width of 200 splits into 97, 51 and 52, with no gap at
    // the right.
    upperSlider.setBounds (titleWidth + lowerWidth, 0, rest - lowerWidth, h);
}
