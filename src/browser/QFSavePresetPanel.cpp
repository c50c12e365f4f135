/*
 * Collects a name and tags for a preset and saves it through the library manager. A save first
 * looks for the same name among the user presets and then the imported ones, and asks before
 * overwriting; with or without that question it ends in savePresetWithKey(), which rebuilds the
 * list and reports the close. Popup and chooser answers may come after the panel has gone, so they
 * hold a weak reference to it.
 */
#include "browser/QFSavePresetPanel.h"

#include "browser/QFFileNameFilter.h"
#include "browser/QFPresetList.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFLibraryVocabulary.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "editor/QFRandomName.h"
#include "editor/QFTagSelectorPanel.h"
#include "processor/QFManager.h"
#include "session/QFPopupController.h"

namespace
{
using QFProportions::truncatedPercentOf;

void styleBox (QFTextButton& button, juce::Colour fill)
{
    button.insetXPercent = button.insetYPercent = 0.0f;
    button.cornerPercent = button.innerCornerPercent = 20.0f;
    button.fillColour = fill;
}
} // namespace

QFSavePresetPanel::QFSavePresetPanel (QFManager& m, QFPresetList* list, QFTagSelectorPanel* chooser)
    : manager (m), libraryManager (m.getLibraryManager()), presetList (list), tagSelector (chooser)
{
    setOpaque (true);
    setUpNameEditor();
    setUpButtons();
    updateTagButtons();
}

QFSavePresetPanel::~QFSavePresetPanel() = default;

void QFSavePresetPanel::setUpNameEditor()
{
    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centredLeft);
    // Transparent, because paint() draws the rounded field behind the editor.
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        nameEditor.setColour (id, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameEditor.setColour (juce::TextEditor::highlightColourId, QFColours::textDimmed);
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    // The second argument hands the filter over to the editor, which deletes it. makeRenamedKey()
    // uses the same character set, so saved and renamed presets follow one rule.
    nameEditor.setInputFilter (new QFFileNameFilter (QFFileNameFilter::nameCharacters), true);
    nameEditor.onReturnKey = [this] { saveButton.triggerClick(); };
    addAndMakeVisible (nameEditor);
}

void QFSavePresetPanel::setUpButtons()
{
    for (size_t i = 0; i < tagButtons.size(); ++i)
    {
        auto& button = tagButtons[i];
        styleBox (button, QFColours::darkBackground);
        button.setTriggeredOnMouseDown (true);
        // Without this a click on a tag button would take the keyboard focus away from the name
        // field.
        button.setWantsKeyboardFocus (false);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = [this, i] { chooseTag (i); };
        addAndMakeVisible (button);
    }

    saveButton.setButtonText ("SAVE");
    styleBox (saveButton, QFColours::outline);
    saveButton.textColour = juce::Colours::white;
    saveButton.textColourOn = QFColours::accent;
    saveButton.fillColourOn = saveButton.fillColourDown = QFColours::accentDark;
    saveButton.onClick = [this] { saveClicked(); };
    addAndMakeVisible (saveButton);

    diceButton.setImages (QFImages::getDrawable ("dice_off"), nullptr, QFImages::getDrawable ("dice_on"));
    diceButton.drawBackground = false;
    diceButton.imageInsetPercent = 29;
    diceButton.onClick = [this]
    {
        nameEditor.clear();
        nameEditor.setText (getRandomName(), false);
    };
    // Added after nameEditor so that it lies above it: resized() puts the button over the right
    // end of the editor, which would otherwise take its clicks.
    addAndMakeVisible (diceButton);

    closeButton.setImages (QFImages::getDrawable ("close_panel"), nullptr, QFImages::getDrawable ("close"));
    closeButton.drawBackground = false;
    closeButton.imageInsetPercent = 42;
    closeButton.onClick = [this]
    {
        // Reports a close without a save; onClose is called only after a successful save.
        if (onCloseButtonClicked)
            onCloseButtonClicked();
    };
    addAndMakeVisible (closeButton);
}

// Must follow every change to tags, since the buttons hold their own text.
void QFSavePresetPanel::updateTagButtons()
{
    for (size_t i = 0; i < tagButtons.size(); ++i)
        tagButtons[i].setButtonText (QFLibraryVocabulary::getTagText (tags[i]));
}

void QFSavePresetPanel::chooseTag (size_t index)
{
    if (tagSelector == nullptr)
        return;

    tagSelector->openSingleChoice (tags[index],
                                   [panel = juce::WeakReference<QFSavePresetPanel> (this), index] (juce::uint8 code)
                                   {
                                       // The panel is tested first because the second test reads
                                       // its tags. An unchanged choice needs no update.
                                       if (panel == nullptr || code == panel->tags[index])
                                           return;
                                       panel->tags[index] = code;
                                       panel->updateTagButtons();
                                   });
}

//==================================================================================================

void QFSavePresetPanel::saveClicked()
{
    // Trimmed so that a name of spaces counts as empty and "Pad " finds an existing "Pad".
    const auto name = nameEditor.getText().trim();
    if (name.isEmpty())
        return;

    const auto userKey = "U" + name;
    // User presets are looked up first: if a user preset and an imported one are both called
    // "Pad", the question is about "UPad".
    if (libraryManager.getUserPresets().count (userKey) > 0)
        return confirmOverwrite (name, userKey);

    // Any result without the pack prefix counts as no match. After a match, Yes overwrites the
    // imported preset under its own key instead of making a user preset.
    if (const auto packKey = libraryManager.findImportedPresetId ("/" + name); packKey.startsWith ("I"))
        return confirmOverwrite (name, packKey);

    savePresetWithKey (userKey);
}

void QFSavePresetPanel::confirmOverwrite (const juce::String& name, const juce::String& presetKey)
{
    manager.getPopupController().addPopupMessage (QFPopupType::confirmOverwritePreset, name,
                                                  [panel = juce::WeakReference<QFSavePresetPanel> (this),
                                                   presetKey] (int result)
                                                  {
                                                      if (panel == nullptr)
                                                          return;
                                                      // Any other answer goes back to the name field, with
                                                      // the name and tags still in place, so that another
                                                      // name can be typed.
                                                      if (result == QFPopupController::resultYes)
                                                          panel->savePresetWithKey (presetKey);
                                                      else
                                                          panel->nameEditor.grabKeyboardFocus();
                                                  });
}

void QFSavePresetPanel::savePresetWithKey (const juce::String& presetKey)
{
    // The selected pack is read here, so after an overwrite question it is the one selected when
    // the answer comes. On failure the panel stays open with its name and tags.
    if (! libraryManager.savePreset (presetKey, tags, libraryManager.getSelectedPackIndex()))
    {
        manager.getPopupController().addPopupMessage (QFPopupType::failedToSavePreset,
                                                      QFLibraryManager::getPresetName (presetKey));
        return;
    }

    if (presetList != nullptr)
        presetList->rebuildItems (true);
    // The handler runs last, so nothing in this method uses the panel after it.
    if (onClose)
        onClose();
}

//==================================================================================================

void QFSavePresetPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto closeWidth = juce::jmin (w, truncatedPercentOf (w, 10.0f));
    closeButton.setBounds (w - closeWidth, 0, closeWidth, juce::jmin (h, truncatedPercentOf (h, 30.0f)));

    const auto g = truncatedPercentOf (w, 86.5f);
    const auto e = (w - g) / 2;
    const auto rowHeight = truncatedPercentOf (h, 14.7f);
    nameEditor.setBounds (e, truncatedPercentOf (h, 27.54f), g, rowHeight);
    // The font follows the row height, so it is set at every layout; applyFontToAllText() also
    // changes text already typed.
    nameEditor.applyFontToAllText (QFFonts::getSemiBoldFont (0.5177f * (float) rowHeight, 0.1f));
    nameEditor.setIndents (truncatedPercentOf (g, 4.112f), 0);
    diceButton.setBounds (nameEditor.getRight() - rowHeight, nameEditor.getY(), rowHeight, rowHeight);

    const auto step = truncatedPercentOf (w, 29.5f);
    // The tag row spans exactly the width g. At w = 410 with g = 354 and step = 120, each button
    // is 114 wide and they start at 28, 148 and 268; the gaps are 6 and the last ends at 382, in
    // line with the name field.
    const auto tagWidth = g - 2 * step;
    const auto tagY = truncatedPercentOf (h, 49.3f);
    tagButtons[0].setBounds (e, tagY, tagWidth, rowHeight);
    tagButtons[1].setBounds (e + step, tagY, tagWidth, rowHeight);
    tagButtons[2].setBounds (e + g - tagWidth, tagY, tagWidth, rowHeight);

    saveButton.setBounds (e, truncatedPercentOf (h, 70.15f), g, rowHeight);
}

void QFSavePresetPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.fillAll (QFColours::darkBackground);

    const auto scrollBar = presetList != nullptr ? (float) presetList->getScrollBarThickness() : 0.0f;
    g.setColour (QFColours::buttonFill);
    // The card ends a scroll bar's width short of the right edge: at w = 400 with a bar of 8 it
    // starts at 6, is 386 wide and ends at 392. The outer jmax keeps the width from going negative
    // in a very narrow panel.
    g.fillRoundedRectangle (0.015f * w, 0.028f * h, juce::jmax (0.0f, juce::jmax (0.0f, w - 0.015f * w) - scrollBar),
                            h - 0.04f * h, 0.03f * h);

    g.setColour (QFColours::darkBackground);
    g.fillRoundedRectangle (nameEditor.getBounds().toFloat(), 0.035f * h);

    g.setColour (juce::Colours::white);
    g.setFont (QFFonts::getSemiBoldFont (0.0735f * h, 0.1f));
    g.drawText ("SAVE NEW PRESET", juce::Rectangle<float> (0.0f, 0.11f * h, w, 0.0735f * h),
                juce::Justification::centred, false);
}
