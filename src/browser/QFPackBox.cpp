/*
 * Shows the selected pack and edits it through the library manager's cached pack. setEditing() is
 * the switch between the two modes: entering creates the cached pack and fills the controls from
 * it, leaving releases it. Colours, opacity and cover go into the cached pack as they change,
 * while name, author and description are copied in by commit(). The layout is worked out from
 * expandedHeight, not from the current height, so controls keep their places while the box folds
 * between its collapsed and expanded sizes. Access to the cached pack's fields from the callbacks
 * and from paint() is made under the manager's lock.
 */
#include "browser/QFPackBox.h"

#include "browser/QFFileNameFilter.h"
#include "browser/QFPackBoxTextEditorLAF.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "editor/QFRandomName.h"
#include "processor/QFManager.h"

namespace
{
constexpr int maxAuthorLength = 30;
constexpr int maxDescriptionLength = 120;

using QFProportions::truncatedPercentOf;

void styleHeaderButton (QFTextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.fontHeightPercent = 25.0f;
    button.insetXPercent = 0.0f;
    button.insetYPercent = 10.0f;
    button.cornerPercent = button.innerCornerPercent = 45.0f;
    button.fillColour = QFColours::outline;
    button.fillColourDown = QFColours::accentDark;
    button.textColour = button.textColourOn = QFColours::text;
}

void styleCoverButton (QFTextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.fontHeightPercent = 40.99f;
    button.insetXPercent = button.insetYPercent = 0.0f;
    button.cornerPercent = button.innerCornerPercent = 24.0f;
    button.fillColour = QFColours::outline;
    button.textColour = button.textColourOn = QFColours::text;
}

juce::File picturesFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
    // An empty file leaves the starting folder to the file chooser.
    return folder.isDirectory() ? folder : juce::File();
}

/** The pack field a colour destination edits. */
juce::Colour* colourField (QFLibraryManager::Pack& pack, juce::uint8 destination)
{
    // Values below the number of layer colours are layer indexes, so 0 is the first layer. The
    // named destinations must lie above that range, or this test would catch them first.
    if (destination < pack.colours.size())
        return &pack.colours[destination];
    switch (destination)
    {
        case QFColourDestinations::panelTopColour:
            return &pack.gradientTop;
        case QFColourDestinations::panelBottomColour:
            return &pack.gradientBottom;
        case QFColourDestinations::buttonColour:
            return &pack.buttonBack;
        default:
            // An unknown destination has no field, and the caller then leaves the pack unchanged.
            return nullptr;
    }
}
} // namespace

// The set-up methods create children that resized() and paint() use without a null check, so all
// of them must have run before the box is laid out or painted.
QFPackBox::QFPackBox (QFManager& m)
    : textEditorLAF (std::make_unique<TextEditorLAF>()), manager (m), libraryManager (m.getLibraryManager())
{
    setOpaque (true);
    setUpHeader();
    setUpCoverButtons();
    setUpColourRows();
    setUpOpacitySlider();
    setUpFooter();
    lastCoverFolder = picturesFolder();
    launchChooser = [this] (const juce::String& title, const juce::File& startFolder,
                            std::function<void (const juce::File&)> onResult)
    {
        // The chooser is a member because it has to stay alive while its asynchronous dialog is
        // open. Launching again replaces the earlier one.
        fileChooser = std::make_unique<juce::FileChooser> (title, startFolder, "*.jpg;*.jpeg;*.gif;*.png", true);
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [onResult] (const juce::FileChooser& c) { onResult (c.getResult()); });
    };
}

QFPackBox::~QFPackBox()
{
    // Ends an edit that is still open, passing -1 where commit() passes the index to save to.
    libraryManager.releaseCachedPack (creatingNewPack, -1);
    fileChooser.reset();
    // A look-and-feel must not be destroyed while a component still uses it, so the editors and
    // the slider let go of theirs here, before the members are destroyed.
    for (auto* editor : { nameEditor.get(), authorEditor.get(), descriptionEditor.get() })
        editor->setLookAndFeel (nullptr);
    opacitySlider->setLookAndFeel (nullptr);
}

void QFPackBox::setUpHeader()
{
    editButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    styleHeaderButton (*editButton, "EDIT");
    editButton->onClick = [this] { setEditing (true, false); };
    addChildComponent (*editButton);
    // EDIT is offered when there is a pack to edit. The other header controls stay hidden until
    // setEditing() shows them.
    editButton->setVisible (hasExistingSelectedPack());

    nameEditor = std::make_unique<juce::TextEditor>();
    setUpTextEditor (*nameEditor);
    // The editor takes ownership of the filter, as the second argument asks, so it is not deleted
    // here.
    nameEditor->setInputFilter (new QFFileNameFilter (QFFileNameFilter::nameCharacters), true);
    // Keeps SAVE disabled while the name is empty.
    nameEditor->onTextChange = [this] { updateSaveButton(); };
    addChildComponent (*nameEditor);

    randomNameButton = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    randomNameButton->setImages (QFImages::getDrawable ("dice_off"), nullptr, QFImages::getDrawable ("dice_on"));
    randomNameButton->drawBackground = false;
    randomNameButton->imageInsetPercent = 29;
    // Without this a click on the dice would take the keyboard focus away from the name field.
    randomNameButton->setWantsKeyboardFocus (false);
    randomNameButton->onClick = [this]
    {
        nameEditor->grabKeyboardFocus();
        // Sends the change message, so that onTextChange enables SAVE just as typing does.
        nameEditor->setText (getRandomName(), true);
    };
    addChildComponent (*randomNameButton);

    authorEditor = std::make_unique<juce::TextEditor>();
    setUpTextEditor (*authorEditor);
    authorEditor->setInputRestrictions (maxAuthorLength);
    addChildComponent (*authorEditor);

    descriptionEditor = std::make_unique<juce::TextEditor>();
    setUpTextEditor (*descriptionEditor);
    descriptionEditor->setMultiLine (true, true);
    descriptionEditor->setInputRestrictions (maxDescriptionLength);
    addChildComponent (*descriptionEditor);
}

void QFPackBox::setUpTextEditor (juce::TextEditor& editor)
{
    // The look-and-feel is shared by the three editors and owned by the box; the destructor has to
    // detach it again.
    editor.setLookAndFeel (textEditorLAF.get());
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, QFColours::text);
}

void QFPackBox::setUpCoverButtons()
{
    coverSearchButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    styleCoverButton (*coverSearchButton, "Search...");
    coverSearchButton->onClick = [this] { chooseCoverImage(); };
    addAndMakeVisible (*coverSearchButton);

    coverRemoveButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    styleCoverButton (*coverRemoveButton, "Remove");
    // Removing the cover means setting an empty file, by the same call that coverChosen() uses.
    coverRemoveButton->onClick = [this] { libraryManager.setCachedPackCoverImage ({}, {}); };
    addAndMakeVisible (*coverRemoveButton);
}

// Builds one colour row. The destination decides which field of the cached pack the row writes to;
// the title is only passed on to the row.
std::unique_ptr<QFColourSelectorComponent> QFPackBox::makeColourRow (juce::uint8 destination, const juce::String& title)
{
    auto row = std::make_unique<QFColourSelectorComponent> (manager, (QFColourDestinations) destination, title);
    row->onColourChange = [this, destination] (juce::Colour colour)
    {
        {
            // The lock covers both the null check and the write, since the field pointer leads
            // into the cached pack. With no cached pack the change is dropped.
            const juce::ScopedLock sl (libraryManager.getLock());
            if (libraryManager.cachedPack == nullptr)
                return;
            if (auto* field = colourField (*libraryManager.cachedPack, destination))
                *field = colour;
        }
        // Called after the inner scope has released the lock, so whatever it sets off does not run
        // while this lock is held.
        libraryManager.cachedPackUpdated();
    };
    addAndMakeVisible (*row);
    return row;
}

void QFPackBox::setUpColourRows()
{
    for (size_t i = 0; i < layerColourSelectors.size(); ++i)
        layerColourSelectors[i] = makeColourRow ((juce::uint8) i, "Layer " + juce::String ((int) i + 1) + " Colour");
    panelTopSelector = makeColourRow (QFColourDestinations::panelTopColour, "Panel Top");
    panelBottomSelector = makeColourRow (QFColourDestinations::panelBottomColour, "Panel Bottom");
    buttonColourSelector = makeColourRow (QFColourDestinations::buttonColour, "Button Colour");
}

// Finds the row for a destination with the same split as colourField(): layer indexes first, then
// the named values. Keep the two in step when a destination is added. Unlike colourField(), a
// value that matches nothing gets the button colour row.
QFColourSelectorComponent& QFPackBox::getColourRow (juce::uint8 destination)
{
    if (destination < layerColourSelectors.size())
        return *layerColourSelectors[destination];
    if (destination == QFColourDestinations::panelTopColour)
        return *panelTopSelector;
    if (destination == QFColourDestinations::panelBottomColour)
        return *panelBottomSelector;
    return *buttonColourSelector;
}

void QFPackBox::setUpOpacitySlider()
{
    opacitySlider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft);
    opacitySlider->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The slider works in whole percent while the pack stores a fraction, so 45 is stored as 0.45.
    opacitySlider->setRange (0.0, 100.0, 1.0);
    opacitySlider->setTextValueSuffix ("%");
    sliderBoxLAF.boxColour = QFColours::buttonFill;
    sliderBoxLAF.fontHeightPercent = 45.0f;
    opacitySlider->setLookAndFeel (&sliderBoxLAF);
    opacitySlider->onValueChange = [this]
    {
        {
            // Follows the colour rows: write under the lock, drop the change without a cached
            // pack, and announce it once the lock is released.
            const juce::ScopedLock sl (libraryManager.getLock());
            if (libraryManager.cachedPack == nullptr)
                return;
            libraryManager.cachedPack->panelAlpha = (float) opacitySlider->getValue() / 100.0f;
        }
        libraryManager.cachedPackUpdated();
    };
    addAndMakeVisible (*opacitySlider);
}

void QFPackBox::setUpFooter()
{
    cancelButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    styleHeaderButton (*cancelButton, "CANCEL");
    cancelButton->onClick = [this] { cancel(); };
    addAndMakeVisible (*cancelButton);

    saveButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    styleHeaderButton (*saveButton, "SAVE");
    // These settings must follow styleHeaderButton(), which would otherwise overwrite them. SAVE
    // has the two fill colours of the other header buttons swapped.
    saveButton->fillColour = QFColours::accentDark;
    saveButton->fillColourDown = QFColours::outline;
    saveButton->fillColourDisabled = QFColours::buttonFill;
    saveButton->textColour = saveButton->textColourOn = juce::Colour (0xff00ffae);
    saveButton->textColourDisabled = QFColours::textDimmed;
    saveButton->onClick = [this] { commit(); };
    addAndMakeVisible (*saveButton);
}

//==================================================================================================

bool QFPackBox::hasExistingSelectedPack() const
{
    // False for a selection of -1 and for an index past the end of the list.
    return juce::isPositiveAndBelow ((int) libraryManager.getSelectedPackIndex(), libraryManager.getNumPacks());
}

void QFPackBox::updateSaveButton()
{
    saveButton->setEnabled (nameEditor->getText().isNotEmpty());
}

void QFPackBox::setEditing (bool shouldEdit, bool createNewPack)
{
    // Done before the early return, so a call that does not change the mode still brings the EDIT
    // button up to date with the selection.
    editButton->setVisible (hasExistingSelectedPack() && ! shouldEdit);
    if (shouldEdit == editing)
        return;

    editing = shouldEdit;
    if (editing)
    {
        const auto selected = libraryManager.getSelectedPackIndex();
        // An index of -1 asks for a pack that is not based on an existing one, which also covers
        // editing with nothing selected.
        libraryManager.createCachedPack (createNewPack || selected < 0 ? (juce::int16) -1 : selected);
        // Has to follow createCachedPack(), because the controls are filled from the pack it
        // makes.
        fillFromCachedPack();
    }
    else
    {
        // creatingNewPack still holds the value from when editing began, as it is assigned at the
        // very end of this method. Moving that assignment up would pass the wrong flag here.
        libraryManager.releaseCachedPack (creatingNewPack, -1);
    }

    for (auto* child : std::initializer_list<juce::Component*> { nameEditor.get(), authorEditor.get(),
                                                                 descriptionEditor.get(), randomNameButton.get() })
        child->setVisible (editing);

    // A hidden box keeps its size. The new height makes resized() run, but the controls stay where
    // they are because their positions depend on expandedHeight.
    if (isShowing())
        setSize (getWidth(), juce::jmax (0, editing ? expandedHeight : collapsedHeight));
    creatingNewPack = createNewPack;
}

void QFPackBox::fillFromCachedPack()
{
    const auto* pack = libraryManager.cachedPack.get();
    if (pack == nullptr)
        return;

    // The text goes in without change messages, so onTextChange does not run; that is why
    // updateSaveButton() is called at the end.
    nameEditor->setText (pack->name, false);
    authorEditor->setText (pack->author, false);
    descriptionEditor->setText (pack->description, false);
    // The pack must hold at least as many colours as there are layer rows.
    for (size_t i = 0; i < layerColourSelectors.size(); ++i)
        layerColourSelectors[i]->setSelectedColour (pack->colours[i], false);
    panelTopSelector->setSelectedColour (pack->gradientTop, false);
    panelBottomSelector->setSelectedColour (pack->gradientBottom, false);
    buttonColourSelector->setSelectedColour (pack->buttonBack, false);
    // The notification arrives after this method has returned and writes the opacity back in whole
    // percent: 0.456 becomes 45.6, snaps to 46 and is stored as 0.46.
    opacitySlider->setValue (pack->panelAlpha * 100.0f, juce::sendNotificationAsync);
    updateSaveButton();
}

// Copies the text fields into the cached pack, releases it to its target index and leaves editing
// mode. Without a cached pack it just leaves editing mode.
void QFPackBox::commit()
{
    if (libraryManager.cachedPack != nullptr)
    {
        {
            // The scope ends the lock before releaseCachedPack() is called.
            const juce::ScopedLock sl (libraryManager.getLock());
            auto& pack = *libraryManager.cachedPack;
            pack.name = nameEditor->getText();
            pack.author = authorEditor->getText();
            pack.description = descriptionEditor->getText();
        }
        const auto selected = libraryManager.getSelectedPackIndex();
        // With nothing selected the target is one past the last pack: 12 when there are 12 packs,
        // numbered 0 to 11.
        const auto target = selected >= 0 ? selected : (juce::int16) libraryManager.getNumPacks();
        libraryManager.releaseCachedPack (creatingNewPack, target);
    }
    // Must come after the release above, because setEditing() releases once more with -1 and no
    // target.
    setEditing (false, false);
}

void QFPackBox::cancel()
{
    // With no selected pack there is nothing to show after cancelling, so the box hides and the
    // parent lays itself out again.
    if (libraryManager.getSelectedPackIndex() < 0)
    {
        setVisible (false);
        if (auto* parent = getParentComponent())
            parent->resized();
    }
    // When the box was hidden above, the isShowing() test in setEditing() skips the change of
    // size.
    setEditing (false, false);
}

void QFPackBox::chooseCoverImage()
{
    // The dialog can outlive the box, so the callback holds a safe pointer, which turns null when
    // the box is deleted. The title uses the name as typed, saved or not.
    launchChooser ("Load cover image for pack [" + nameEditor->getText() + "]..", lastCoverFolder,
                   [box = juce::Component::SafePointer<QFPackBox> (this)] (const juce::File& file)
                   {
                       if (box != nullptr)
                           box->coverChosen (file);
                   });
}

void QFPackBox::coverChosen (const juce::File& file)
{
    // A cancelled dialog gives an empty file. Returning here keeps both the current cover and the
    // remembered folder.
    if (file == juce::File() || ! file.existsAsFile())
        return;
    libraryManager.setCachedPackCoverImage (file, {});
    lastCoverFolder = file.getParentDirectory();
}

//==================================================================================================

void QFPackBox::resized()
{
    const auto w = getWidth();
    const auto margin = truncatedPercentOf (w, 5.0f);
    const auto innerWidth = juce::jmax (0, w - 2 * margin);
    // Both layout methods read this, so it is set first. An expanded height of 600 gives a
    // collapsed height of 150, and the header has to fit into that.
    collapsedHeight = juce::roundToInt (0.25 * expandedHeight);
    layOutHeader (margin, innerWidth);
    layOutLowerPart (margin, innerWidth);
}

// Places the header in the part that stays visible when the box is collapsed. The author, name and
// description lines are stacked on the left and EDIT is on the right; the editors are placed even
// while hidden, since paintOverChildren() draws the pack's text in their bounds.
void QFPackBox::layOutHeader (int m, int iw)
{
    const auto e = juce::jmax (0, expandedHeight);
    const auto t = truncatedPercentOf (e, 2.0f);
    const auto hh = juce::jmax (0, juce::jmax (0, collapsedHeight) - t);
    const auto p = truncatedPercentOf (e, 0.4f);

    const auto bw = juce::jmin (iw, truncatedPercentOf (iw, 18.0f));
    const auto bh = juce::jmax (0, truncatedPercentOf (e, 7.0f));
    editButton->setBounds (m + iw - bw, t + truncatedPercentOf (e, 2.0f), bw, bh);
    const auto lw = juce::jmax (0, iw - bw);

    const auto a1 = juce::jmin (hh, truncatedPercentOf (e, 5.0f));
    authorEditor->setBounds (m, t + p, lw, juce::jmax (0, a1 - 2 * p));
    // Fonts are applied again at each layout because they scale with the expanded height. The
    // author and name sizes match those in paintOverChildren(), so this text keeps its size when
    // the mode changes.
    authorEditor->applyFontToAllText (QFFonts::getSemiBoldFont ((float) truncatedPercentOf (e, 2.6f), 0.1f));

    const auto a2 = juce::jmin (hh - a1, truncatedPercentOf (e, 6.0f));
    nameEditor->setBounds (m, t + a1 + p, lw, juce::jmax (0, a2 - 2 * p));
    nameEditor->applyFontToAllText (QFFonts::getSemiBoldFont ((float) truncatedPercentOf (e, 3.3f), 0.1f));

    const auto name = nameEditor->getBounds();
    // The dice button lies over the right end of the name field, so the name's bounds must be set
    // before this.
    const auto d = juce::jmin (name.getWidth(), truncatedPercentOf (name.getHeight(), 120.0f));
    randomNameButton->setBounds (name.getRight() - d - p, name.getY() - p, juce::jmax (0, d + 2 * p),
                                 juce::jmax (0, name.getHeight() + 2 * p));

    descriptionEditor->setBounds (m, t + a1 + a2 + p, lw, juce::jmax (0, hh - a1 - a2 - 2 * p));
    descriptionEditor->applyFontToAllText (QFFonts::getSemiBoldFont ((float) truncatedPercentOf (e, 2.5f), 0.1f));
}

// Places everything below the header. It needs layOutHeader() to have run, because the Remove,
// SAVE and CANCEL buttons take their size from the EDIT button.
void QFPackBox::layOutLowerPart (int m, int iw)
{
    const auto w = getWidth();
    const auto e = juce::jmax (0, expandedHeight);
    const auto t = truncatedPercentOf (e, 2.0f);
    const auto hh = juce::jmax (0, juce::jmax (0, collapsedHeight) - t);
    // Starts below the collapsed height, so the whole lower part is clipped away while the box is
    // folded. At an expanded height of 600 the first row starts at about 174.
    auto y = t + hh + truncatedPercentOf (e, 4.0f);
    auto remaining = juce::jmax (0, e - y);
    const auto x1 = m + truncatedPercentOf (w, 1.0f);
    const auto w1 = juce::jmax (0, iw + m - x1);
    const auto rowHeight = truncatedPercentOf (e, 4.5f);

    // Each call hands out the next row and moves y down, so the order of the calls below is the
    // order on screen. Once the remaining height is used up, rows come out with height 0 and do
    // not run past the expanded height.
    const auto takeRow = [&]
    {
        const auto h = juce::jmin (remaining, rowHeight);
        const auto top = y;
        y += h;
        remaining -= h;
        return juce::Rectangle<int> (x1, top, w1, h);
    };
    const auto gap = [&] (float percentOfE)
    {
        const auto g = juce::jmin (remaining, truncatedPercentOf (e, percentOfE));
        y += g;
        remaining -= g;
    };
    // The free space to the left of this box is where paint() writes the row's caption.
    const auto narrowBox = [&] (juce::Rectangle<int> row)
    {
        return juce::Rectangle<int> (x1 + truncatedPercentOf (w1, 23.0f), row.getY(),
                                     juce::jmax (0, truncatedPercentOf (w1, 16.0f)), row.getHeight());
    };

    const auto coverRow = takeRow();
    coverSearchButton->setBounds (narrowBox (coverRow));
    const auto rw = juce::jmin (w1, editButton->getWidth());
    coverRemoveButton->setBounds (x1 + w1 - rw, coverRow.getY(), rw, coverRow.getHeight());
    // This wide gap leaves room for the note on image size that paint() draws under the cover row.
    gap (7.0f);

    panelTopSelector->setBounds (takeRow());
    gap (1.0f);
    panelBottomSelector->setBounds (takeRow());
    gap (1.0f);
    opacitySlider->setBounds (narrowBox (takeRow()));
    gap (4.0f);
    buttonColourSelector->setBounds (takeRow());
    gap (4.0f);
    for (auto& row : layerColourSelectors)
    {
        row->setBounds (takeRow());
        gap (1.0f);
    }

    // The footer is anchored to 98% of the expanded height, not to the rows above it: about 588 of
    // 600, less the button's height.
    const auto saveY = truncatedPercentOf (e, 98.0f) - editButton->getHeight();
    saveButton->setBounds (editButton->getX(), saveY, editButton->getWidth(), editButton->getHeight());
    cancelButton->setBounds (truncatedPercentOf (w, 60.0f), saveY, editButton->getWidth(), editButton->getHeight());
}

//==================================================================================================

void QFPackBox::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.fillAll (QFColours::darkBackground);

    // The captions take their positions from the controls' bounds, so they follow the layout
    // without measurements of their own.
    const auto search = coverSearchButton->getBounds();
    const auto rowHeight = (float) panelTopSelector->getHeight();
    const auto left = truncatedPercentOf (w, 6.0f);
    g.setColour (QFColours::text);
    g.setFont (QFFonts::getSemiBoldFont (0.5f * rowHeight, 0.1f));
    g.drawFittedText ("Cover Image", left, search.getY(), juce::jmax (0, search.getRight() - left), search.getHeight(),
                      juce::Justification::centredLeft, 1);
    const auto opacity = opacitySlider->getBounds();
    g.drawFittedText ("Panel Opactiy", left, opacity.getY(), juce::jmax (0, opacity.getRight() - left),
                      opacity.getHeight(), juce::Justification::centredLeft, 1);

    g.setColour (QFColours::textDimmed);
    juce::String coverName;
    {
        // Copies the file name out under the lock, so that the drawing below does not hold it.
        const juce::ScopedLock sl (libraryManager.getLock());
        if (libraryManager.cachedPack != nullptr)
            coverName = libraryManager.cachedPack->cover.fileName;
    }
    if (coverName.isNotEmpty())
    {
        // The name gets the space between the two cover buttons. If they are too close together,
        // the width becomes 0 and no name shows.
        const auto b = coverRemoveButton->getX() - truncatedPercentOf (w, 2.0f);
        const auto c = search.getX() + truncatedPercentOf (search.getWidth(), 120.0f);
        g.drawFittedText (coverName, juce::jmin (b, c), search.getY(), juce::jmax (0, b - c), search.getHeight(),
                          juce::Justification::centredLeft, 1);
    }

    g.setFont (QFFonts::getLightFont (0.45f * rowHeight, 0.1f));
    g.drawFittedText ("*Minimum recommended size: 1024px X 768px. Aspect ratio: 4:3.", juce::jmin (w, left),
                      search.getY() + truncatedPercentOf (search.getHeight(), 105.0f), juce::jmax (0, w - left),
                      search.getHeight(), juce::Justification::centredLeft, 1);
}

// Draws text where the editors are: prompts for empty fields while editing, and the selected
// pack's own text otherwise. It runs after the children have painted, since the prompts must
// appear on top of the editors.
void QFPackBox::paintOverChildren (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto e = juce::jmax (0, expandedHeight);
    const auto shift = truncatedPercentOf (w, 1.0f);
    const auto shifted = [shift] (const juce::TextEditor& editor) { return editor.getBounds().translated (shift, 0); };

    if (editing)
    {
        g.setFont (QFFonts::getSemiBoldFont ((float) truncatedPercentOf (e, 2.5f), 0.1f));
        g.setColour (QFColours::textDimmed);
        if (nameEditor->isEmpty())
            g.drawText ("Enter pack name before saving", shifted (*nameEditor), juce::Justification::centredLeft, true);
        if (authorEditor->isEmpty())
            g.drawText ("Your name", shifted (*authorEditor), juce::Justification::centredLeft, true);
        if (descriptionEditor->isEmpty())
            g.drawText ("Short description goes here", shifted (*descriptionEditor).translated (0, shift),
                        juce::Justification::topLeft, true);
        return;
    }

    // A copy: the import job may append to the list while this paints.
    const auto selected = libraryManager.getPack (libraryManager.getSelectedPackIndex());
    // Without a selected pack the header stays empty.
    if (! selected.has_value())
        return;

    const auto& pack = *selected;
    g.setFont (QFFonts::getSemiBoldFont ((float) truncatedPercentOf (e, 2.6f), 0.1f));
    g.setColour (QFColours::textDimmed);
    g.drawText (pack.author, shifted (*authorEditor), juce::Justification::centredLeft, true);
    g.drawText (pack.description, shifted (*descriptionEditor).translated (0, shift), juce::Justification::topLeft,
                true);
    g.setFont (QFFonts::getSemiBoldFont ((float) truncatedPercentOf (e, 3.3f), 0.1f));
    g.setColour (QFColours::text);
    g.drawText (pack.name, shifted (*nameEditor), juce::Justification::centredLeft, true);
}
