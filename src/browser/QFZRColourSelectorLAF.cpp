/*
 * Supplies the drawing and text boxes for the sliders of a colour picker. createSliderTextBox()
 * gives a slider a StepperSliderTextBox, which paints as a normal label until it is edited and
 * then shows a centred editor over a plain fill. The slider itself is a thin rounded track with a
 * white thumb clipped to it.
 */
#include "browser/QFColourPicker.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"

using LAF = QFColourSelectorComponent::QFColourPicker::ZRColourSelectorLAF;

namespace
{
// Both colours are copied from inline constants defined earlier in this unit, so those are
// initialised first.
const juce::Colour fieldFill = QFColours::darkBackground;
const juce::Colour trackFill = QFColours::slate;
} // namespace

juce::TextEditor* LAF::StepperSliderTextBox::createEditorComponent()
{
    // The base label creates and sets up the editor; only the alignment, top indent and caret
    // colour are changed afterwards.
    auto* editor = juce::Label::createEditorComponent();
    editor->setJustification (juce::Justification::centred);
    editor->setIndents (editor->getLeftIndent(), 0);
    editor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    return editor;
}

void LAF::StepperSliderTextBox::paint (juce::Graphics& g)
{
    // During editing the label's own text is left out, so the old value cannot show behind the
    // editor.
    if (getCurrentTextEditor() != nullptr)
        g.fillAll (juce::Colour (fieldFill));
    else
        getLookAndFeel().drawLabel (g, *this);
}

juce::Typeface::Ptr LAF::getTypefaceForFont (const juce::Font& font)
{
    // Only the requested height is used; the font's name and style are ignored, so each request
    // gets the regular face.
    return QFFonts::getRegularFont (font.getHeight(), 0.1f).getTypefacePtr();
}

void LAF::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    g.fillAll (juce::Colour (fieldFill));
}

juce::Font LAF::getLabelFont (juce::Label& label)
{
    return QFFonts::getRegularFont (0.55f * (float) label.getHeight(), 0.1f);
}

void LAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                            juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.fillAll (juce::Colour (fieldFill));
    juce::Path track;
    // The track runs 5 pixels past each end, half the thumb's width: with x 10 and width 100 it
    // spans 5 to 115.
    const juce::Rectangle<float> trackArea ((float) x - 5.0f, (float) y + (float) height / 2.0f - 2.0f,
                                            juce::jmax (0.0f, (float) width + 10.0f), 4.0f);
    track.addRoundedRectangle (trackArea, trackArea.getHeight() / 2.0f);

    const juce::Graphics::ScopedSaveState saved (g);
    // The clip trims the 10 pixel thumb to the 4 pixel high track; the saved state puts the old
    // clip back on return.
    g.reduceClipRegion (track);
    g.setColour (juce::Colour (trackFill));
    g.fillPath (track);
    g.setColour (juce::Colours::white);
    const auto position = slider.isHorizontal() ? juce::Point<float> (sliderPos, trackArea.getCentreY())
                                                : juce::Point<float> (trackArea.getCentreX(), sliderPos);
    g.fillRoundedRectangle (juce::Rectangle<float> (10.0f, 10.0f).withCentre (position), 5.0f);
}

juce::Label* LAF::createSliderTextBox (juce::Slider& slider)
{
    // The slider that asks for the box takes ownership of it.
    auto* label = new StepperSliderTextBox();
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setFont (QFFonts::getSemiBoldFont (0.55f * (float) slider.getHeight(), 0.1f));
    // A single or double click starts editing, and the final false keeps the typed text when focus
    // is lost.
    label->setEditable (true, true, false);
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    return label;
}
