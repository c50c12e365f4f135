/*
 * A bar slider holds the value, and two arrow buttons on top of it change that value through step.
 * The number is drawn in one of two places: by paint when there is a title outside note mode,
 * otherwise by the slider's own label. resized makes that choice by recolouring the label, so the
 * title must be set before the box is laid out. The range fields and the editing background are
 * read once, in the constructor; later changes to the range have to go to the slider itself.
 */
#include "editor/QFBoxSliderWithArrows.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFValueText.h"
#include "session/QFMidiManager.h"

namespace
{
constexpr float labelFontPercent = 27.0f;
// With the range 1 to 32 one step takes about 200 / 31 = 6.5 pixels.
constexpr int dragPixelsForWholeRange = 200;
constexpr int arrowImageInsetPercent = 38;
constexpr float titleTopPercent = 2.0f;
constexpr float valueXPercent = 17.2766f;
constexpr float valueTopPercent = 2.88f;
} // namespace

QFBoxSliderWithArrows::QFBoxSliderWithArrows (bool showNotes) : showNoteNames (showNotes)
{
    lookAndFeel.fontHeightPercent = labelFontPercent;
    lookAndFeel.editingBackgroundColour = backgroundColour;
    lookAndFeel.backgroundColour = juce::Colours::transparentBlack;
    buildSlider();

    // Added after the slider, so they lie on top of it.
    rightButton = makeArrow ("pointer_right");
    rightButton->onClick = [this] { step (1); };
    leftButton = makeArrow ("pointer_left");
    leftButton->onClick = [this] { step (-1); };
}

QFBoxSliderWithArrows::~QFBoxSliderWithArrows()
{
    slider->setLookAndFeel (nullptr);
}

void QFBoxSliderWithArrows::buildSlider()
{
    slider = std::make_unique<juce::Slider>();
    slider->setSliderStyle (juce::Slider::LinearBarVertical);
    slider->setColour (juce::Slider::textBoxTextColourId, textColour);
    slider->setRange (rangeStart, rangeEnd, 1.0);
    slider->setMouseDragSensitivity (dragPixelsForWholeRange);
    // A press does not make the value jump to the mouse; a drag changes it relative to where it
    // was.
    slider->setSliderSnapsToMousePosition (false);
    slider->setLookAndFeel (&lookAndFeel);
    if (showNoteNames)
    {
        slider->textFromValueFunction = [] (double value) { return formatNoteName (value); };
        slider->valueFromTextFunction = [] (const juce::String& text) { return (double) noteNumberFromName (text); };
        // The label was filled before the note functions were set and would go on showing a plain
        // number.
        slider->updateText();
    }
    addAndMakeVisible (*slider);
}

std::unique_ptr<QFDrawableButton> QFBoxSliderWithArrows::makeArrow (const juce::String& imagePrefix)
{
    auto button = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    button->drawBackground = false;
    button->setImages (QFImages::getDrawable (imagePrefix + "_off"), nullptr,
                       QFImages::getDrawable (imagePrefix + "_on"), QFImages::getDrawable (imagePrefix + "_disable"));
    button->imageInsetPercent = arrowImageInsetPercent;
    addAndMakeVisible (*button);
    return button;
}

void QFBoxSliderWithArrows::step (int by)
{
    // Always a step of 1, whatever the slider's interval.
    const auto value = slider->getValue();
    // At the limit in the wanted direction nothing is sent: 32 of 32 with by = 1 leaves the slider
    // alone. Otherwise listeners have run by the time setValue returns.
    if (by > 0 ? value < slider->getMaximum() : value > slider->getMinimum())
        slider->setValue (value + by, juce::sendNotificationSync);
}

void QFBoxSliderWithArrows::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    if (drawBackground)
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), height * cornerPercent / 100.0f);
    }
    // Without a title the slider's label shows the value, so there is no number to paint either.
    if (title.isEmpty())
        return;

    const auto enabled = isEnabled();
    g.setFont (QFFonts::getSemiBoldFont (height * fontHeightPercent / 100.0f, 0.1f));
    g.setColour (enabled ? QFColours::textDimmed : QFColours::outline);
    g.drawText (title,
                juce::Rectangle<float> (width * titleXPercent / 100.0f, height * titleTopPercent / 100.0f, width,
                                        height),
                juce::Justification::centredLeft, false);
    if (showNoteNames)
        return;

    g.setColour (enabled ? juce::Colours::white : QFColours::outline);
    // The rectangle keeps the full width but starts 17.2766 % in, which moves the centre of the
    // text to the right: in a box 200 wide it lies at 34.55 + 100 = 134.55.
    g.drawText (juce::String (juce::roundToInt (slider->getValue())),
                juce::Rectangle<float> (width * valueXPercent / 100.0f, height * valueTopPercent / 100.0f, width,
                                        height),
                juce::Justification::centred, false);
}

void QFBoxSliderWithArrows::updateValueLabelColour()
{
    // Owners set the title after construction, before they lay the box out.
    const auto paintsValue = title.isNotEmpty() && ! showNoteNames;
    const auto colour = paintsValue ? juce::Colours::transparentBlack : textColour;
    if (slider->findColour (juce::Slider::textBoxTextColourId) != colour)
        slider->setColour (juce::Slider::textBoxTextColourId, colour);
}

void QFBoxSliderWithArrows::resized()
{
    updateValueLabelColour();
    const auto width = getWidth();
    const auto height = getHeight();
    const auto sliderWidth = (int) ((float) width * sliderWidthPercent / 100.0f);
    // A negative width gives an empty slider that starts at that negative x; otherwise x is 0.
    slider->setBounds (juce::jmin (sliderWidth, 0), (int) ((float) height * sliderTopPercent / 100.0f),
                       juce::jmax (0, sliderWidth), height);
    leftButton->setBounds ((int) ((float) width * leftArrowXPercent / 100.0f), 0, height, height);
    // The left arrow is a square with the box's height as its side. The right one starts one such
    // side before its end mark but reaches to the box's edge: 100 wide, 30 high and a mark at 80 %
    // give a start of 50 and a width of 50.
    const auto rightStart = (int) ((float) width * rightArrowEndPercent / 100.0f) - height;
    rightButton->setBounds (juce::jmin (width, rightStart), 0, juce::jmax (0, width - rightStart), height);
}
