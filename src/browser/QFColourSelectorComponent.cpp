/*
 * Edits one pack colour as a row with a hex field, a swatch, a palette button and a reset button.
 * Edits from the field, the picker and the reset button meet in setSelectedColour, which stores
 * the colour, refreshes the row and tells onColourChange. Opening the picker first notes the
 * pack's colour in the editor state; a later close request for this row's destination can then put
 * it back before the call-out is dismissed. The call-out owns the picker, so the row keeps safe
 * pointers to both.
 */
#include "browser/QFColourSelectorComponent.h"

#include "browser/QFColourPicker.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "processor/QFManager.h"

namespace
{
constexpr int hexDigits = 6;

using QFProportions::truncatedPercentOf;
} // namespace

void QFColourSelectorComponent::QFCallOutBoxLAF::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g,
                                                                           const juce::Path& path, juce::Image&)
{
    // The clip confines fillAll to the box's shape, and also cuts off the outer half of the
    // one-pixel outline stroked along its edge.
    g.reduceClipRegion (path);
    g.fillAll (QFColours::darkBackground);
    g.setColour (QFColours::slate);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

QFColourSelectorComponent::QFColourSelectorComponent (QFManager& m, QFColourDestinations dest,
                                                      const juce::String& rowTitle)
    : manager (&m),
      destination (dest),
      title (rowTitle),
      libraryManager (m.getLibraryManager()),
      editorState (m.getEditorState())
{
    resetButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    resetButton->setButtonText ("Reset");
    resetButton->insetXPercent = resetButton->insetYPercent = 0.0f;
    resetButton->fillColour = QFColours::outline;
    resetButton->textColour = QFColours::text;
    resetButton->cornerPercent = 24.0f;
    resetButton->fontHeightPercent = 43.149f;
    addAndMakeVisible (*resetButton);

    paletteButton = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    paletteButton->setImages (QFImages::getDrawable ("color_off"), nullptr, QFImages::getDrawable ("color_on"));
    paletteButton->fillColour = QFColours::buttonFill;
    paletteButton->setTriggeredOnMouseDown (true);
    paletteButton->cornerPercent = paletteButton->innerCornerPercent = 21.0f;
    paletteButton->imageInsetPercent = 30;
    addAndMakeVisible (*paletteButton);

    swatchButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    // Fully transparent, yet it still takes clicks: paint() draws the colour circle underneath,
    // within this button's bounds.
    swatchButton->setAlpha (0.0f);
    swatchButton->setTriggeredOnMouseDown (true);
    addAndMakeVisible (*swatchButton);

    swatchButton->onClick = [this] { showColourComponent(); };
    paletteButton->onClick = [this] { showColourComponent(); };
    setUpHexEditor();

    resetButton->onClick = [this]
    {
        // A destination without a default leaves the row's colour as it is.
        if (const auto reset = getDefaultColour (destination))
            setSelectedColour (*reset, true);
    };
    editorState.addListener (this);
}

QFColourSelectorComponent::~QFColourSelectorComponent()
{
    editorState.removeListener (this);
    // A picker must never reach this row once it is gone: it stops listening, loses the look it
    // borrowed and is closed.
    if (openPicker != nullptr)
        openPicker->colourSelector->removeChangeListener (this);
    if (openCallOut != nullptr)
    {
        openCallOut->setLookAndFeel (nullptr);
        openCallOut->dismiss();
    }
}

// The editor's own background and outlines are transparent because paint() draws the rounded field
// behind it. The restrictions admit at most six hex digits, but fewer can still be typed, so the
// handlers check the length.
void QFColourSelectorComponent::setUpHexEditor()
{
    hexEditor = std::make_unique<juce::TextEditor>();
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        hexEditor->setColour (id, juce::Colours::transparentBlack);
    hexEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    hexEditor->setColour (juce::TextEditor::highlightColourId, QFColours::textHighlight);
    hexEditor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    hexEditor->setInputRestrictions (hexDigits, "1234567890ABCDEFabcdef");
    hexEditor->setJustification (juce::Justification::centred);
    hexEditor->onReturnKey = [this] { hexReturnPressed(); };
    hexEditor->onFocusLost = [this] { hexFocusLost(); };
    hexEditor->onEscapeKey = [this] { hexEscapePressed(); };
    addAndMakeVisible (*hexEditor);
}

std::optional<juce::Colour> QFColourSelectorComponent::getDefaultColour (juce::uint8 index)
{
    // Destinations run from 0 to 6, so 7 and above have no default.
    if (index > QFColourDestinations::buttonColour)
        return std::nullopt;
    return QFLibraryManager::Pack::getDefaultColour (index);
}

// Drops the two alpha digits: 0xff12ab9f becomes "12ab9f". The hex string has no leading zeros, so
// this needs an alpha of at least 0x10; the edits made in this row use full alpha.
juce::String QFColourSelectorComponent::toHexDigits (juce::Colour c)
{
    return juce::String::toHexString ((int) c.getARGB()).substring (2);
}

// With notify false the row shows the new colour without reporting it, which suits a colour that
// comes from outside rather than from an edit.
void QFColourSelectorComponent::setSelectedColour (juce::Colour newColour, bool notify)
{
    colour = newColour;
    showColourDigits();
    repaint();
    if (notify && onColourChange)
        onColourChange (newColour);
}

void QFColourSelectorComponent::showColourDigits()
{
    // The false keeps the editor from sending a text change message for text the row sets itself.
    hexEditor->setText (toHexDigits (colour), false);
}

void QFColourSelectorComponent::hexReturnPressed()
{
    const auto text = hexEditor->getText();
    // Fewer than six digits are ignored on return. The prefix makes the colour opaque: "12ab9f" is
    // read as 0xff12ab9f, parsed in 64 bits as it exceeds the signed 32-bit range.
    if (text.length() == hexDigits)
        setSelectedColour (juce::Colour ((juce::uint32) ("ff" + text).getHexValue64()), true);
}

// An unfinished entry such as "12AB" gives way to the digits of the current colour.
void QFColourSelectorComponent::hexFocusLost()
{
    if (hexEditor->getText().length() < hexDigits)
        showColourDigits();
}

void QFColourSelectorComponent::hexEscapePressed()
{
    hexEditor->giveAwayKeyboardFocus();
    // Needed besides the focus handler, which leaves a full six-digit entry in place; escape
    // discards that too.
    showColourDigits();
}

//==================================================================================================

void QFColourSelectorComponent::showColourComponent()
{
    picker = std::make_unique<QFColourPicker> (this);
    picker->setSize (truncatedPercentOf (getWidth(), 45.0f), truncatedPercentOf (getWidth(), 60.0f));
    picker->colourSelector->addChangeListener (this);
    // Taken before the move below empties the unique_ptr. The safe pointer turns null once the
    // call-out deletes the picker.
    openPicker = picker.get();

    // Noted before the picker can change anything. The colour is the one that CANCEL brings back,
    // and the index says which row it belongs to.
    editorState.pickerColourIndex = destination;
    editorState.pickerColour = libraryManager.getCurrentPackColour (destination);

    auto& callOut =
        juce::CallOutBox::launchAsynchronously (std::move (picker), swatchButton->getScreenBounds(), nullptr);
    callOut.setLookAndFeel (&callOutLAF);
    openCallOut = &callOut;
    // The call-out deletes itself after it is dismissed, for instance by a click outside, so the
    // callback holds a safe pointer and does nothing for a box that is gone or already hidden.
    dismissCallOut = [box = juce::Component::SafePointer<juce::CallOutBox> (&callOut)]
    {
        if (box != nullptr && box->isVisible())
            box->dismiss();
    };
}

QFColourSelectorComponent::QFColourPicker* QFColourSelectorComponent::getOpenPicker() const
{
    return openPicker.getComponent();
}

void QFColourSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Runs on each change the selector reports, so the row and onColourChange follow the picker
    // while it is open. Alpha is forced to full, as the hex field has no digits for it.
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
        setSelectedColour (selector->getCurrentColour().withAlpha (1.0f), true);
}

void QFColourSelectorComponent::colourPickerCloseRequested (bool restore, juce::uint8 closedDestination)
{
    // The request names a destination because the editor state is shared by its listeners; a row
    // ignores requests meant for another.
    if (closedDestination != destination)
        return;
    // The restored colour goes out through onColourChange like any edit, undoing what the picker
    // had reported, and the call-out is dismissed after that.
    if (restore)
        setSelectedColour (editorState.pickerColour, true);
    if (dismissCallOut)
        dismissCallOut();
}

//==================================================================================================

void QFColourSelectorComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    hexEditor->setBounds (truncatedPercentOf (w, 22.0f), 0, juce::jmax (0, truncatedPercentOf (w, 18.0f)), h);
    // Text already in the field keeps its old font unless the new size is applied to all of it.
    hexEditor->applyFontToAllText (QFFonts::getSemiBoldFont (0.5f * (float) h, 0.1f));

    swatchButton->setBounds (truncatedPercentOf (w, 48.0f), 0, juce::jmax (0, h), h);
    // The palette button is the swatch's size widened by e on every side. In a row 500 by 40, e is
    // 5, so the button is 50 square at x 205 and the swatch starts at 240. Both open the picker,
    // so a click where they overlap does the same.
    const auto e = truncatedPercentOf (w, 1.0f);
    const auto swatch = swatchButton->getBounds();
    paletteButton->setBounds (truncatedPercentOf (w, 42.0f) - e, swatch.getY() - e,
                              juce::jmax (0, swatch.getWidth() + 2 * e), juce::jmax (0, swatch.getHeight() + 2 * e));

    const auto r = juce::jmin (w, truncatedPercentOf (w, 18.0f));
    resetButton->setBounds (w - r, 0, r, h);
}

juce::Rectangle<float> QFColourSelectorComponent::getSwatchArea() const
{
    const auto swatch = swatchButton->getBounds().toFloat();
    // Insets the circle by 9 percent of the height: a swatch 40 square gives 3.6 per side and a
    // circle 32.8 across.
    const auto u = 0.09f * swatch.getHeight();
    return { swatch.getX() + u, swatch.getY() + u, juce::jmax (0.0f, swatch.getWidth() - 2.0f * u),
             juce::jmax (0.0f, swatch.getHeight() - 2.0f * u) };
}

// Draws what lies beneath the child components: the circle under the transparent swatch button and
// the rounded field under the hex editor, so both take their place from the bounds set in
// resized().
void QFColourSelectorComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.fillAll (QFColours::darkBackground);

    g.setColour (juce::Colours::white);
    g.setFont (QFFonts::getSemiBoldFont (0.5f * h, 0.1f));
    g.drawText (title, juce::Rectangle<float> (0.0f, 0.0f, w * 0.3f, h), juce::Justification::centredLeft, false);

    g.setColour (colour);
    g.fillEllipse (getSwatchArea());

    const auto field = hexEditor->getBounds().toFloat();
    // Trims the field by 1 percent of the row's width at either end: at 500 wide, an editor from
    // 110 to 200 gets a field from 115 to 195.
    const auto narrow = 0.01f * w;
    g.setColour (QFColours::buttonFill);
    g.fillRoundedRectangle (field.getX() + narrow, field.getY(), juce::jmax (0.0f, field.getWidth() - 2.0f * narrow),
                            field.getHeight(), 0.24f * h);
}
