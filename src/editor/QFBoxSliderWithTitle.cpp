/*
 * Shows a title on the left and a draggable value on the right of one rounded box. The two areas
 * overlap, so resized places both and then calls fitTitle, which measures the room left beside the
 * widest value and shrinks or re-breaks the title to suit. The nested slider leaves right-button
 * presses to its parent and takes other mouse input itself. The two set-up methods style a label
 * and a slider passed to them and are called by the constructor.
 */
#include "editor/QFBoxSliderWithTitle.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"

namespace
{
constexpr float valueFontPercent = 40.0f;
constexpr float titleLeftPercent = 20.6262f;
constexpr float titleWidthPercent = 55.0f;
constexpr float valueRightMarginPercent = 20.5f;
constexpr float titleKerning = 0.1f;
/** Between the title's end and the value's start, percent of the height. */
constexpr float titleGapPercent = 10.0f;

/** How far the font must shrink for the lines to fit the room (1 when they fit). */
float fittingScale (const juce::StringArray& lines, const juce::Font& font, juce::Rectangle<float> room)
{
    float widest = 0.0f;
    for (const auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidthFloat (line));
    const auto tall = (float) lines.size() * font.getHeight();
    return juce::jmin (1.0f, room.getWidth() / juce::jmax (1.0f, widest), room.getHeight() / juce::jmax (1.0f, tall));
}
} // namespace

double QFBoxSliderWithTitle::QFBoxSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    // A dragged 3.6 becomes 4 even if the slider's interval is finer; a value that does not come
    // from a drag, such as a typed one, passes unchanged.
    return dragMode == notDragging ? attemptedValue : std::round (attemptedValue);
}

void QFBoxSliderWithTitle::QFBoxSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
    {
        juce::Slider::mouseDown (event);
        return;
    }
    // The position is converted to the parent's coordinates. The base slider does not see the
    // press, so it starts no drag.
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

QFBoxSliderWithTitle::QFBoxSliderWithTitle (const juce::String& titleText) : title (titleText)
{
    // This promise holds because paint first fills the whole bounds, including the corners outside
    // the rounded box; backgroundColour therefore has to be opaque.
    setOpaque (true);
    setUpTitle (titleLabel, title);
    addAndMakeVisible (titleLabel);
    setUpValueSlider (slider, lookAndFeel, valueFontPercent);
    addAndMakeVisible (slider);
}

void QFBoxSliderWithTitle::setUpTitle (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, QFColours::textDimmed);
    label.setJustificationType (juce::Justification::centredLeft);
    // Presses on the title fall through to the component behind it.
    label.setInterceptsMouseClicks (false, false);
}

void QFBoxSliderWithTitle::setUpValueSlider (juce::Slider& valueSlider, QFStepperSliderLAF& look,
                                             float fontHeightPercent)
{
    look.fontHeightPercent = fontHeightPercent;
    look.justification = juce::Justification::centred;
    valueSlider.setSliderStyle (juce::Slider::LinearBarVertical);
    valueSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // The slider refers to the look without owning it, so it must be detached before the look is
    // destroyed, as the destructor does.
    valueSlider.setLookAndFeel (&look);
    valueSlider.setSliderSnapsToMousePosition (false);
    valueSlider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    valueSlider.setRange (0.0, 100.0, 1.0);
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
    // The left inset is a percentage of the height, the title's width one of the width. A box of
    // 200 by 40 puts the title at 8 to 118 and the slider at 92 to 192.
    titleLabel.setBounds ((int) ((float) height * titleLeftPercent / 100.0f), 0,
                          juce::jmax (0, (int) ((float) width * titleWidthPercent / 100.0f)), height);
    const auto valueWidth = juce::jmin (width, (int) ((float) width * 50.0f / 100.0f));
    slider.setBounds (width - ((int) ((float) height * valueRightMarginPercent / 100.0f) + valueWidth), 0, valueWidth,
                      height);
    // Has to come last, since it measures the bounds just set.
    fitTitle();
}

juce::Rectangle<float> QFBoxSliderWithTitle::titleRoom()
{
    const auto height = (float) getHeight();
    const auto valueFont = QFFonts::getSemiBoldFont (height * valueFontPercent / 100.0f, titleKerning);
    // The maximum's text stands for the widest value, so a changed range affects the title only
    // when it is fitted again.
    const auto widestValue = valueFont.getStringWidthFloat (slider.getTextFromValue (slider.getMaximum()));
    // The value is centred in the slider, so half its text lies left of the centre. In the 200 by
    // 40 box the centre is 142; a text 60 wide less a gap of 4 ends the room at 108, short of the
    // label's end at 118.
    const auto valueLeft = slider.getBounds().toFloat().getCentreX() - widestValue / 2.0f;
    auto room = titleLabel.getBorderSize().subtractedFrom (titleLabel.getBounds()).toFloat();
    room.setRight (juce::jmin (room.getRight(), valueLeft - height * titleGapPercent / 100.0f));
    return room.withPosition (0.0f, 0.0f);
}

void QFBoxSliderWithTitle::fitTitle()
{
    // Starts from the full size each time, so a title shrunk earlier grows again in a larger box.
    const auto font = QFFonts::getSemiBoldFont ((float) getHeight() * titleFontPercent / 100.0f, titleKerning);
    const auto room = titleRoom();
    auto lines = juce::StringArray::fromLines (title);
    auto scale = fittingScale (lines, font, room);
    const auto words = juce::StringArray::fromTokens (title, " \n", {});
    if (const auto wordScale = fittingScale (words, font, room); wordScale > scale)
    {
        lines = words;
        scale = wordScale;
    }
    const auto fitted = font.withHeight (font.getHeight() * scale);
    if (titleLabel.getFont() != fitted)
        titleLabel.setFont (fitted);
    // The new breaks go into the label alone; title keeps its own, and the next fit starts from
    // those.
    titleLabel.setText (lines.joinIntoString ("\n"), juce::dontSendNotification);
}
