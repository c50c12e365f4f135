#include "editor/QFBoxSliderWithTitle.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"

namespace
{
constexpr float valueFontPercent = 40.0f;
constexpr float titleLeftPercent = 20.6262f;
constexpr float titleWidthPercent = 55.0f;
constexpr float valueRightMarginPercent = 20.5f;
} // namespace

double QFBoxSliderWithTitle::QFBoxSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    return dragMode == notDragging ? attemptedValue : std::round (attemptedValue);
}

void QFBoxSliderWithTitle::QFBoxSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
    {
        juce::Slider::mouseDown (event);
        return;
    }
    if (auto* parent = getParentComponent())
        parent->mouseDown (event.getEventRelativeTo (parent));
}

// The drag and release of a right-button press are not the slider's either: after an earlier
// left-button drag the framework would still move the value with them.
void QFBoxSliderWithTitle::QFBoxSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::Slider::mouseDrag (event);
}

void QFBoxSliderWithTitle::QFBoxSlider::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::Slider::mouseUp (event);
}

QFBoxSliderWithTitle::QFBoxSliderWithTitle (const juce::String& title)
{
    setOpaque (true);
    lookAndFeel.fontHeightPercent = valueFontPercent;
    lookAndFeel.justification = juce::Justification::centred;

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, QFColours::textDimmed);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setSliderSnapsToMousePosition (false);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setRange (0.0, 100.0, 1.0);
    addAndMakeVisible (slider);
}

QFBoxSliderWithTitle::~QFBoxSliderWithTitle()
{
    slider.setLookAndFeel (nullptr);
}

void QFBoxSliderWithTitle::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (boxColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * cornerPercent / 100.0f);
}

void QFBoxSliderWithTitle::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    titleLabel.setBounds ((int) ((float) height * titleLeftPercent / 100.0f), 0,
                          juce::jmax (0, (int) ((float) width * titleWidthPercent / 100.0f)), height);
    const auto font = QFFonts::getSemiBoldFont ((float) height * titleFontPercent / 100.0f, 0.1f);
    if (titleLabel.getFont() != font)
        titleLabel.setFont (font);

    const auto valueWidth = juce::jmin (width, (int) ((float) width * 50.0f / 100.0f));
    slider.setBounds (width - ((int) ((float) height * valueRightMarginPercent / 100.0f) + valueWidth), 0, valueWidth,
                      height);
}
