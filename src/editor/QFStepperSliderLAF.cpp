/*
 * Turns a slider into a box with a typed value. createSliderTextBox gives the slider a label that
 * holds a reference to this look and reads its fields when the editor opens, on layout and on
 * painting, so the look must outlive its labels. drawLinearSlider adds the optional extras behind
 * the label. Fields read while painting take effect at the next repaint; those copied into the
 * label, such as editorTextColour, apply only to labels created afterwards.
 */
#include "editor/QFStepperSliderLAF.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"

namespace
{
constexpr float boxInsetShare = 0.05f;
constexpr float hzBoxWidthPercent = 45.0461f;
constexpr float editorOverhangPercent = 3.0f;
} // namespace

QFStepperSliderLAF::StepperSliderTextBox::StepperSliderTextBox (QFStepperSliderLAF& lookToUse) : look (lookToUse) {}

juce::TextEditor* QFStepperSliderLAF::StepperSliderTextBox::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    if (editor->getJustificationType() != look.justification)
        editor->setJustification (look.justification);
    // The left indent stays as it was; with no top indent, the height set in resized() decides
    // where the typed text sits.
    editor->setIndents (editor->getLeftIndent(), 0);
    editor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    return editor;
}

void QFStepperSliderLAF::StepperSliderTextBox::resized()
{
    // The base class fits an open editor to the label's bounds, so it has to run before the editor
    // is given its own bounds below.
    juce::Label::resized();
    if (auto* editor = getCurrentTextEditor())
    {
        // A label 100 high gives 3, so the editor starts at -3 and is 106 high. The cast
        // truncates: below a height of 34 there is no overhang.
        const auto overhang = (int) ((float) getHeight() * editorOverhangPercent / 100.0f);
        editor->setBounds ((int) ((float) getWidth() * look.editorOffsetXPercent / 100.0f), -overhang, getWidth(),
                           getHeight() + 2 * overhang);
    }
}

void QFStepperSliderLAF::StepperSliderTextBox::paint (juce::Graphics& g)
{
    if (getCurrentTextEditor() == nullptr || ! look.drawEditingBackground)
    {
        juce::Label::paint (g);
        return;
    }
    // The inset is a share of the width but applies to all four sides: at 10 percent, an 80 by 40
    // label leaves a background of 64 by 24. The base paint is skipped here, and the editor, a
    // child, draws over this.
    const auto inset = (float) getWidth() * look.editingInsetPercent / 100.0f;
    g.setColour (look.editingBackgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (inset),
                            (float) getHeight() * look.editingCornerPercent / 100.0f);
}

juce::Font QFStepperSliderLAF::getLabelFont (juce::Label& label)
{
    return QFFonts::getSemiBoldFont ((float) label.getHeight() * fontHeightPercent / 100.0f, 0.1f);
}

void QFStepperSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The track rectangle passed in is ignored, because the extras are laid out over the whole
    // slider. The box goes first, as it would cover the image and the unit text.
    const auto width = (float) slider.getWidth();
    const auto height = (float) slider.getHeight();
    if (drawBackground)
        drawBox (g, width, height);
    if (drawSquareCircle)
        drawSquareCircleImage (g, width, height);
    if (showHzLabel)
        drawHz (g, width, height);
}

void QFStepperSliderLAF::drawBox (juce::Graphics& g, float width, float height) const
{
    // The inset follows the height on every side: a 100 by 40 slider gets a 96 by 36 box at (2,
    // 2).
    const auto inset = boxInsetShare * height;
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (inset, inset, juce::jmax (0.0f, width - 2.0f * inset),
                            juce::jmax (0.0f, height - 2.0f * inset), height * backgroundCornerPercent / 100.0f);
}

void QFStepperSliderLAF::drawSquareCircleImage (juce::Graphics& g, float width, float height) const
{
    // At 60 by 40 with an inset of 10 percent, the side is 40 - 4 = 36 and the square sits at (12,
    // 2).
    const auto side = juce::jmin (height, width) - height * squareCircleInsetPercent / 100.0f;
    if (auto* image = QFImages::getDrawable ("squareCircle"))
        image->drawWithin (g, { (width - side) / 2.0f, (height - side) / 2.0f, side, side },
                           juce::RectanglePlacement::centred, 1.0f);
}

void QFStepperSliderLAF::drawHz (juce::Graphics& g, float width, float height) const
{
    g.setColour (QFColours::textDimmed);
    g.setFont (QFFonts::getSemiBoldFont (height * hzFontPercent / 100.0f, 0.1f));
    // The text is centred in a box as high as the slider but pushed down by hzYPercent: at height
    // 50 the default 27.1 moves its middle from 25 to 38.55.
    g.drawText ("Hz",
                juce::Rectangle<float> (width * hzXPercent / 100.0f, height * hzYPercent / 100.0f,
                                        height * hzBoxWidthPercent / 100.0f, height),
                juce::Justification::centred, false);
}

juce::Label* QFStepperSliderLAF::createSliderTextBox (juce::Slider& slider)
{
    // The slider takes ownership of the returned label.
    auto* label = new StepperSliderTextBox (*this);
    label->setJustificationType (justification);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    // Label and editor stay transparent so that what drawLinearSlider or the label's editing
    // background painted shows through.
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // The TextEditor colours are set on the label because juce::Label copies them to the editor it
    // creates.
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::textColourId, editorTextColour);
    label->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    label->setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    if (textBoxId.isNotEmpty())
        label->setComponentID (textBoxId);
    return label;
}
