/*
 * Shows a sheet of tag buttons on a panel that is itself a button, so a click beside the tags
 * closes it. An open method sets the mode and its callback, then showTags lights the current tags,
 * lays out and shows the panel. A press on a tag goes to toggleTag; its release goes to
 * endSingleChoice. In multiple choice the tags array holds slots in which 0 means free, reported
 * after every press; in single choice only its first slot counts, and the release reports it and
 * hides the panel.
 */
#include "editor/QFTagSelectorPanel.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFLibraryVocabulary.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"

namespace
{
namespace Vocabulary = QFLibraryVocabulary;

constexpr float rowHeightPercent = 5.3f;
constexpr float sheetRows = 14.5f;
constexpr float sheetWidthPercent = 82.0f;
constexpr float sheetDropPercent = 4.0f;
constexpr float marginPercent = 0.6f;
constexpr float categoryStripRows = 2.2f;
constexpr float buttonWidthPercent = 14.0f;
constexpr float sheetCornerPercent = 0.7f;
constexpr float areaCornerPercent = 0.6f;
constexpr float fontPercent = 1.3f;
constexpr float closeMarkRows = 1.2f;
constexpr float closeMarkMarginPercent = 2.1f;
constexpr float buttonInsetXPercent = 4.0f;
constexpr float buttonInsetYPercent = 5.0f;
constexpr float buttonFontPercent = 29.0f;
constexpr float kerning = 0.1f;

using QFProportions::truncatedPercentOf;
} // namespace

QFTagSelectorPanel::QFTagSelectorPanel() : juce::Button ("Tags")
{
    // A genre's code is its index, and a category's code is firstCategoryTag plus its index.
    // getButtonForTag reverses this, so the two must change together.
    for (int i = 0; i < numGenreButtons; ++i)
        genreButtons[(size_t) i] = makeTagButton (Vocabulary::genreNames[i], (juce::uint8) i, false);
    for (int k = 0; k < numCategoryButtons; ++k)
        categoryButtons[(size_t) k] =
            makeTagButton (Vocabulary::soundCategoryNames[k], (juce::uint8) (Vocabulary::firstCategoryTag + k), true);
    setVisible (false);
}

QFTagSelectorPanel::~QFTagSelectorPanel() = default;

std::unique_ptr<QFTextButton> QFTagSelectorPanel::makeTagButton (const juce::String& text, juce::uint8 code,
                                                                 bool category)
{
    auto button = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (text);
    button->insetXPercent = buttonInsetXPercent;
    button->insetYPercent = buttonInsetYPercent;
    button->fillColour = juce::Colours::transparentBlack;
    button->noPressedLook = true;
    button->fillColourOn = category ? QFColours::accentRedDark : QFColours::accentDark;
    button->textColourOn = category ? QFColours::accentRed : QFColours::accent;
    button->textColour = QFColours::textDimmed;
    button->fontHeightPercent = buttonFontPercent;
    // The press already changes the lit state, while closing waits for the release. Capturing this
    // is sound because the panel owns the buttons.
    button->onMouseDown = [this, code] (const juce::MouseEvent&) { toggleTag (code); };
    button->onMouseUp = [this, code] (const juce::MouseEvent&) { endSingleChoice (code); };
    addAndMakeVisible (*button);
    return button;
}

QFTextButton* QFTagSelectorPanel::getButtonForTag (juce::uint8 code) const
{
    // Genre codes lie below firstCategoryTag. A code that fits neither array gives null, which
    // setTagLit ignores.
    if (code < Vocabulary::firstCategoryTag)
        return code < numGenreButtons ? genreButtons[code].get() : nullptr;
    const int category = code - Vocabulary::firstCategoryTag;
    return category < numCategoryButtons ? categoryButtons[(size_t) category].get() : nullptr;
}

void QFTagSelectorPanel::setTagLit (juce::uint8 code, bool lit)
{
    // No notification is sent, so lighting a tag from code does not count as a click.
    if (auto* button = getButtonForTag (code))
        button->setToggleState (lit, juce::dontSendNotification);
}

//==================================================================================================
void QFTagSelectorPanel::openMultiChoice (const Tags& shownTags, std::function<void (const Tags&)> onChange)
{
    // The mode is set before showTags, which reads it to light the buttons and, through resized(),
    // to place the genres.
    singleChoice = false;
    onTagsChanged = std::move (onChange);
    genreButtons[0]->setVisible (false);
    for (auto& button : categoryButtons)
        button->setVisible (true);
    // After each opening, the first replacement in a full set hits the first slot again.
    replaceIndex = 0;
    showTags (shownTags);
}

void QFTagSelectorPanel::openSingleChoice (juce::uint8 code, std::function<void (juce::uint8)> onSelected)
{
    singleChoice = true;
    onTagSelected = std::move (onSelected);
    genreButtons[0]->setVisible (true);
    for (auto& button : categoryButtons)
        button->setVisible (true);
    // The unused slots are 0, so a later showTags has just this one choice to unlight.
    showTags ({ code, 0, 0 });
}

void QFTagSelectorPanel::showTags (const Tags& shownTags)
{
    // The old tags must be unlit before the array is overwritten below, since it is the only
    // record of which buttons are lit.
    for (auto code : tags)
        setTagLit (code, false);
    if (singleChoice)
        setTagLit (shownTags[0], true);
    else
        // A 0 is a free slot here: the "-" button is not offered.
        for (auto code : shownTags)
            if (code != 0)
                setTagLit (code, true);
    tags = shownTags;
    // Called directly because the genre places depend on the mode, and a change of mode alone does
    // not change the panel's size.
    resized();
    setVisible (true);
}

void QFTagSelectorPanel::toggleTag (juce::uint8 code)
{
    if (singleChoice)
    {
        // The old choice is unlit before the new one is lit, so pressing the current choice again
        // leaves it lit.
        setTagLit (tags[0], false);
        tags[0] = code;
        setTagLit (code, true);
        return;
    }

    toggleInMultiChoice (code);
    // The receiver gets the whole array, free slots included as 0, not just the tag that changed.
    if (onTagsChanged)
        onTagsChanged (tags);
}

void QFTagSelectorPanel::toggleInMultiChoice (juce::uint8 code)
{
    // A tag already held is removed and its slot left free, without closing the gap: pressing 9
    // with {5, 9, 12} gives {5, 0, 12}. The search covers all slots before a free one is used, so
    // a tag is not entered twice.
    for (auto& slot : tags)
        if (slot == code && code != 0)
        {
            slot = 0;
            setTagLit (code, false);
            return;
        }

    // The first free slot is filled, so pressing 7 with {5, 0, 12} gives {5, 7, 12}.
    for (auto& slot : tags)
        if (slot == 0)
        {
            slot = code;
            setTagLit (code, true);
            return;
        }

    // With no slot free, the replaced slot moves round in turn: from {5, 7, 12} at index 0,
    // pressing 3 gives {3, 7, 12}, then pressing 8 gives {3, 8, 12}. Removing a tag or filling a
    // free slot does not move the index.
    auto& replaced = tags[replaceIndex];
    setTagLit (replaced, false);
    replaced = code;
    setTagLit (code, true);
    replaceIndex = (juce::uint8) ((replaceIndex + 1) % (int) tags.size());
}

// In multiple choice a release does nothing and the panel stays open. The receiver is copied
// because it may call openSingleChoice, which overwrites onTagSelected while the function is still
// running.
void QFTagSelectorPanel::endSingleChoice (juce::uint8 code)
{
    if (! singleChoice)
        return;
    // The receiver may open the panel again; it is hidden before that can happen.
    auto receiver = onTagSelected;
    setVisible (false);
    if (receiver)
        receiver (code);
}

void QFTagSelectorPanel::clicked()
{
    // Reached by a click on the panel outside the tag buttons; the close mark is only painted and
    // has no hit area of its own. No callback runs: a multiple choice was already reported press
    // by press, and a single choice stays unreported.
    setVisible (false);
}

//==================================================================================================
void QFTagSelectorPanel::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // Sizes build on this rounded row height. At 1000 by 800 a row is 42, the sheet 14.5 * 42 =
    // 609 high and 820 wide, and it starts at x = 90 and y = 95 + 32 = 127.
    rowHeight = juce::roundToInt ((float) height * rowHeightPercent / 100.0f);
    const auto sheetHeight = juce::roundToInt (sheetRows * (float) rowHeight);
    const auto sheetWidth = truncatedPercentOf (width, sheetWidthPercent);
    panelArea = { (width - sheetWidth) / 2, (height - sheetHeight) / 2 + truncatedPercentOf (height, sheetDropPercent),
                  sheetWidth, sheetHeight };

    const auto margin = truncatedPercentOf (height, marginPercent);
    juce::Rectangle<int> inner (panelArea.getX() + margin, panelArea.getY() + rowHeight,
                                juce::jmax (0, sheetWidth - 2 * margin),
                                juce::jmax (0, sheetHeight - margin - rowHeight));
    // The areas are cut from the bottom up. In the same example the margin is 4 and the space
    // below the title row 563 high; the category strip takes 92, the gap 42, and the genres keep
    // 429.
    categoryArea = inner.removeFromBottom (
        juce::jmin (inner.getHeight(), juce::roundToInt (categoryStripRows * (float) rowHeight)));

    const auto buttonWidth = truncatedPercentOf (sheetWidth, buttonWidthPercent);
    layOutCategories (inner, buttonWidth);
    // This empty row is where paintButton writes the "Category" heading, between the bottom of
    // genreArea and the top of categoryArea.
    inner.removeFromBottom (juce::jmin (inner.getHeight(), rowHeight));
    genreArea = inner;
    layOutGenres (buttonWidth);
}

void QFTagSelectorPanel::layOutCategories (juce::Rectangle<int> inner, int buttonWidth)
{
    // The grid is centred in its area and filled row by row: k % columns picks the column and k /
    // columns the row.
    const auto left = inner.getX() + (inner.getWidth() - columns * buttonWidth) / 2;
    const auto top = categoryArea.getY() + (categoryArea.getHeight() - categoryRows * rowHeight) / 2;
    for (int k = 0; k < numCategoryButtons; ++k)
        categoryButtons[(size_t) k]->setBounds (left + buttonWidth * (k % columns), top + rowHeight * (k / columns),
                                                buttonWidth, rowHeight);
}

void QFTagSelectorPanel::layOutGenres (int buttonWidth)
{
    const auto left = genreArea.getX() + (genreArea.getWidth() - columns * buttonWidth) / 2;
    const auto top = genreArea.getY() + (genreArea.getHeight() - genreRows * rowHeight) / 2;
    // The "-" button takes the first place only while it is offered.
    const int first = singleChoice ? 0 : 1;
    for (int i = first; i < numGenreButtons; ++i)
    {
        // In multiple choice genre 1 moves to place 0 and the rest follow; the hidden button 0
        // keeps its old bounds.
        const int place = i - first;
        genreButtons[(size_t) i]->setBounds (left + buttonWidth * (place % columns),
                                             top + rowHeight * (place / columns), buttonWidth, rowHeight);
    }
}

//==================================================================================================
void QFTagSelectorPanel::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto height = (float) getHeight();
    const auto sheet = panelArea.toFloat();
    juce::Path sheetPath;
    sheetPath.addRoundedRectangle (sheet, juce::jmin (height * sheetCornerPercent / 100.0f, sheet.getWidth() / 2.0f,
                                                      sheet.getHeight() / 2.0f));
    // The shadow goes first so that the sheet covers its inner part. The tag buttons are children
    // and are painted after this method, on top of the areas filled below.
    shadow.drawForPath (g, sheetPath);
    g.setColour (QFColours::buttonFill);
    g.fillPath (sheetPath);

    g.setFont (QFFonts::getSemiBoldFont (height * fontPercent / 100.0f, kerning));
    g.setColour (QFColours::text);
    g.drawText (singleChoice ? "Genre" : "Select up to 3 tags", panelArea.withHeight (rowHeight),
                juce::Justification::centred, true);
    paintCloseMark (g, down);

    const auto labelTop = genreArea.getBottom();
    // Uses the font and colour set for the title above, so a change to either before this point
    // alters this heading too.
    g.drawText ("Category",
                juce::Rectangle<int> (categoryArea.getX(), labelTop, categoryArea.getWidth(),
                                      juce::jmax (0, categoryArea.getY() - labelTop)),
                juce::Justification::centred, true);

    const auto corner = height * areaCornerPercent / 100.0f;
    g.setColour (QFColours::darkBackground);
    g.fillRoundedRectangle (categoryArea.toFloat(), corner);
    g.fillRoundedRectangle (genreArea.toFloat(), corner);
}

void QFTagSelectorPanel::paintCloseMark (juce::Graphics& g, bool down)
{
    // The down state belongs to the whole panel, so a press anywhere beside the tags shows the
    // pressed mark.
    auto* image = QFImages::getDrawable (down ? "close_down" : "close_panel");
    if (image == nullptr)
        return;
    // With a row of 42 and a panel height of 800, the size is 50 and the margin 16, which leaves
    // an area 18 by 10 whose right edge is 16 inside the sheet. On very small panels the sizes
    // stop at 0.
    const auto size = juce::jmin ((int) (closeMarkRows * (float) rowHeight), panelArea.getWidth());
    const auto margin = truncatedPercentOf (getHeight(), closeMarkMarginPercent);
    const juce::Rectangle<int> area (panelArea.getRight() - size + margin, panelArea.getY() + margin,
                                     juce::jmax (0, size - 2 * margin), juce::jmax (0, rowHeight - 2 * margin));
    image->drawWithin (g, area.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
