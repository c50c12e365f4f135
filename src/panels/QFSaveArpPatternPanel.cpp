/*
 * A save dialog drawn as a centred box inside a larger component. The name goes from the editor
 * through save, which asks before replacing a user pattern, to write, which hands it to the arps
 * manager. The panel does not hide itself: it clears the manager's show flag. The box from
 * getBoxBounds sets the sizes in paint, resized and hitTest, so they must keep sharing it.
 */
#include "panels/QFSaveArpPatternPanel.h"

#include "browser/QFFileNameFilter.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFRandomName.h"
#include "library/QFArpsManager.h"

namespace
{
constexpr juce::uint32 bodyColour = 0xff373645;
constexpr juce::uint32 fieldColour = 0xff25252f;
constexpr float kerning = 0.1f;
} // namespace

QFSaveArpPatternPanel::QFSaveArpPatternPanel (QFArpsManager& arpsManager) : arps (arpsManager)
{
    setUpEditor();
    saveButton.setButtonText ("SAVE");
    saveButton.insetXPercent = saveButton.insetYPercent = 0.0f;
    saveButton.cornerPercent = saveButton.innerCornerPercent = 20.0f;
    saveButton.fillColour = juce::Colour (0xff434153);
    saveButton.fillColourDown = juce::Colour (0xff195549);
    saveButton.textColour = juce::Colours::white;
    saveButton.textColourOn = juce::Colour (0xff4df69b);
    saveButton.onClick = [this] { save(); };

    diceButton.setImages (QFImages::getDrawable ("dice_off"), nullptr, QFImages::getDrawable ("dice_on"));
    diceButton.drawBackground = false;
    diceButton.imageInsetPercent = 29;
    diceButton.onClick = [this] { fillRandomName(); };

    closeButton.setImages (QFImages::getDrawable ("close_panel"), nullptr, QFImages::getDrawable ("close"));
    closeButton.drawBackground = false;
    closeButton.imageInsetPercent = 42;
    closeButton.onClick = [this]
    {
        // The flag is cleared just when set, so a second close does nothing.
        if (arps.isShowSaveArpPanel())
            arps.setShowSaveArpPanel (false);
    };

    // The order matters: resized puts the dice button over the right end of the editor, and later
    // children lie on top.
    for (auto* child : std::initializer_list<juce::Component*> { &nameEditor, &saveButton, &diceButton, &closeButton })
        addAndMakeVisible (child);
}

void QFSaveArpPatternPanel::setUpEditor()
{
    nameEditor.setJustification (juce::Justification::centredLeft);
    // The editor stays transparent because paint draws the rounded field beneath it.
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        nameEditor.setColour (id, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff9395aa));
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    // The true hands ownership of the filter to the editor, which deletes it.
    nameEditor.setInputFilter (new QFFileNameFilter (QFFileNameFilter::nameCharacters), true);
}

bool QFSaveArpPatternPanel::isUserPatternName (const juce::String& name) const
{
    // Built-in patterns are passed over, so using one of their names brings no question. The
    // comparison is case-sensitive.
    for (const auto& entry : arps.getPatterns())
        if (! entry.builtIn && entry.name == name)
            return true;
    return false;
}

void QFSaveArpPatternPanel::save()
{
    const auto name = nameEditor.getText();
    // A name made of spaces alone counts as empty and is ignored.
    if (name.trim().isEmpty())
        return;
    if (! isUserPatternName (name))
        return write (name);

    // The box answers later, when the panel may be gone; the safe pointer is then null. The name
    // is captured as a copy, so typing in the meantime does not change what is written.
    juce::Component::SafePointer<QFSaveArpPatternPanel> safeThis (this);
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::QuestionIcon)
                       .withTitle ("Replace pattern")
                       .withMessage ("A pattern named \"" + name + "\" exists. Replace it?")
                       .withButton ("Replace")
                       .withButton ("Cancel")
                       .withAssociatedComponent (this);
    juce::AlertWindow::showAsync (options,
                                  [safeThis, name] (int result)
                                  {
                                      // Result 1 is the first button, Replace; other results leave
                                      // the pattern as it is.
                                      if (safeThis != nullptr && result == 1)
                                          safeThis->write (name);
                                  });
}

void QFSaveArpPatternPanel::write (const juce::String& name)
{
    // If saving fails, the panel stays open with the typed name still in it.
    if (arps.savePattern (name) && arps.isShowSaveArpPanel())
        arps.setShowSaveArpPanel (false);
}

void QFSaveArpPatternPanel::fillRandomName()
{
    nameEditor.clear();
    // The false sets the text without a change message. The name is a proposal and still has to
    // pass through save.
    nameEditor.setText (getRandomName(), false);
}

juce::Rectangle<int> QFSaveArpPatternPanel::getBoxBounds() const
{
    // A component of 1000 by 600 gives a box of 400 by 210 at (300, 195).
    const int bw = (int) (0.4f * getWidth()), bh = (int) (0.35f * getHeight());
    return { (getWidth() - bw) / 2, (getHeight() - bh) / 2, bw, bh };
}

juce::Rectangle<int> QFSaveArpPatternPanel::getBodyBounds() const
{
    const auto box = getBoxBounds();
    // The visible body is the upper 85 percent of the box: for a height of 210, 31 is cut off and
    // 179 remains.
    return box.withHeight (box.getHeight() - (int) (0.15f * box.getHeight()));
}

bool QFSaveArpPatternPanel::hitTest (int x, int y)
{
    // Clicks outside the body go to what lies behind. JUCE asks this before it looks at the
    // children, so a child's part beyond the body gets no clicks either.
    return getBodyBounds().contains (x, y);
}

void QFSaveArpPatternPanel::paint (juce::Graphics& g)
{
    const auto box = getBoxBounds();
    const float bh = (float) box.getHeight();
    const float corner = 0.035f * bh;
    const auto body = box.toFloat().withHeight (0.85f * bh);
    juce::Path path;
    path.addRoundedRectangle (body, corner);
    // The shadow goes first so that the body covers its inner part.
    shadow.drawForPath (g, path);
    g.setColour (juce::Colour (bodyColour));
    g.fillPath (path);
    g.setColour (juce::Colour (fieldColour));
    g.fillRoundedRectangle (nameEditor.getBounds().toFloat(), corner);
    g.setColour (juce::Colours::white);
    g.setFont (QFFonts::getSemiBoldFont (0.0735f * bh, kerning));
    // The y counts from the top of the component, not of the box. As the box starts at 32.5
    // percent of the height and is 35 percent tall, 1.024 times its height lands just inside it:
    // 215 for a box top of 195.
    g.drawText ("SAVE NEW PATTERN",
                juce::Rectangle<float> ((float) box.getX(), 1.02401f * bh, (float) box.getWidth(), 0.0735f * bh),
                juce::Justification::centred, true);
}

void QFSaveArpPatternPanel::resized()
{
    const auto box = getBoxBounds();
    const float w = (float) getWidth(), h = (float) getHeight();
    const int bw = box.getWidth(), bh = box.getHeight();
    // Vertical places are fractions of the whole component, while the field sizes come from the
    // box. At 1000 by 600 the name field is 346 by 30 at (327, 258), and save lies below it at y
    // 308.
    const int side = (int) (0.109065f * h);
    closeButton.setBounds ((int) (0.652989f * w), (int) (0.315608f * h), side, side);

    const int fieldWidth = (int) (0.865f * bw);
    const int fieldX = (bw - fieldWidth) / 2 + box.getX();
    const int fieldHeight = (int) (0.147f * bh);
    nameEditor.setBounds (fieldX, (int) (0.430538f * h), fieldWidth, fieldHeight);
    saveButton.setBounds (fieldX, (int) (0.514585f * h), fieldWidth, fieldHeight);
    // The font follows the field height, so it is set again on each resize, also for text already
    // typed.
    nameEditor.applyFontToAllText (QFFonts::getSemiBoldFont (0.5177f * fieldHeight, kerning));
    nameEditor.setIndents ((int) (0.04112f * fieldWidth), 0);
    diceButton.setBounds (nameEditor.getRight() - fieldHeight, nameEditor.getY(), fieldHeight, fieldHeight);
}
