/*
 * Keeps a one-line text field and the library manager's preset filter in step. The constructor
 * seeds the field from the filter; after that each text change, typed or made by the clear button,
 * goes through textChanged(), which writes the filter back and updates the button's visibility.
 * Sizes and positions are fractions of the component's size, with no fixed pixel values.
 */
#include "browser/QFSearchBox.h"

#include "browser/QFFileNameFilter.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "library/QFLibraryManager.h"
#include "processor/QFManager.h"

QFSearchBox::QFSearchBox (QFManager& m) : manager (m), libraryManager (m.getLibraryManager())
{
    setOpaque (true);

    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centredLeft);
    editor.setBorder ({});
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        editor.setColour (id, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::highlightColourId, QFColours::textDimmed);
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    // The true hands ownership of the filter to the editor, which deletes it.
    editor.setInputFilter (new QFFileNameFilter (QFFileNameFilter::nameCharacters), true);
    // Set without a change message, so loading the current filter does not write it back to the
    // library.
    editor.setText (libraryManager.getPresetFilterWildcard(), false);
    editor.onTextChange = [this] { textChanged(); };
    addAndMakeVisible (editor);

    clearButton.setImages (QFImages::getDrawable ("close_panel"), nullptr, QFImages::getDrawable ("close_down"));
    clearButton.fillColour = clearButton.fillColourOn = clearButton.fillColourDown = juce::Colours::transparentBlack;
    clearButton.imageInsetPercent = 40;
    // The true sends the change message, so textChanged() also empties the library's filter and
    // hides this button.
    clearButton.onClick = [this] { editor.setText ({}, true); };
    addChildComponent (clearButton);
    // addChildComponent() leaves the button hidden, and no change message ran for the initial
    // text, so a filter already in force has to show it here.
    clearButton.setVisible (editor.getText().isNotEmpty());
}

void QFSearchBox::textChanged()
{
    const auto text = editor.getText();
    if (text != libraryManager.getPresetFilterWildcard())
        libraryManager.setPresetFilterWildcard (text);
    clearButton.setVisible (text.isNotEmpty());
}

void QFSearchBox::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.fillAll (QFColours::buttonFill);
    g.setColour (QFColours::browserHighlight);
    // The width and height lose twice the offset, which centres the patch: at 200 x 50 it starts
    // at (4.8, 8) and measures 190.4 x 34.
    g.fillRoundedRectangle (0.024f * w, 0.16f * h, juce::jmax (0.0f, w - 0.048f * w), juce::jmax (0.0f, h - 0.32f * h),
                            0.1f * h);
    if (auto* magnify = QFImages::getDrawable ("magnify"))
        magnify->drawWithin (g, { 0.35f * h, 0.35f * h, 0.3f * h, 0.3f * h }, juce::RectanglePlacement::stretchToFit,
                             1.0f);
}

void QFSearchBox::resized()
{
    const auto side = juce::jmin (getWidth(), getHeight());
    clearButton.setBounds (getWidth() - side, 0, side, side);

    const auto x = (int) (0.45f * (float) getHeight());
    // The button must be placed first, because its left edge ends the editor. At 200 x 50 the
    // button starts at 150 and the editor covers 22 to 150.
    editor.setBounds (x, 0, juce::jmax (0, clearButton.getX() - x), getHeight());
    editor.applyFontToAllText (QFFonts::getSemiBoldFont (0.31f * (float) editor.getHeight(), 0.1f));
    editor.setIndents ((int) (0.081f * (float) getWidth()), 0);
}
