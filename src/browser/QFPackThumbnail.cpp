/*
 * Draws one pack tile and moves dropped presets into its pack. The tile holds an index, not the
 * pack: name and icon loader are looked up in the library's list under its lock each time, and an
 * index outside the list gives an empty name and no loader. Painting runs from the base class to
 * the label and, while no picture is valid, the placeholder. For a drag, the interest check
 * decides, enter and exit switch the hover mark, and a drop ends in dropPresets, which saves once.
 */
#include "browser/QFPackThumbnail.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "library/QFLibraryManager.h"

namespace
{
const juce::Colour placeholderFill = QFColours::darkBackground;

/** The icon loader of a pack, or nothing for an index the list no longer has. */
std::function<juce::Image (int, int)> iconLoaderOf (QFLibraryManager& library, juce::int16 packIndex)
{
    // The lock covers only the lookup; the loader is returned by value and runs after the lock is
    // released.
    const juce::ScopedLock sl (library.getLock());
    if (! juce::isPositiveAndBelow ((int) packIndex, (int) library.packs.size()))
        return {};
    return library.packs[(size_t) packIndex].icon.getImage;
}

bool isPresetDrag (const juce::var& description)
{
    // Only the first item decides: a description that is no array, or an empty one, is refused
    // before getFirst is read.
    const auto* items = description.getArray();
    return items != nullptr && ! items->isEmpty() && items->getFirst().toString().startsWith ("p");
}
} // namespace

QFPackThumbnail::QFPackThumbnail (qfl::ViewportDragScroller* scroller, const juce::Image* background,
                                  QFLibraryManager& library, juce::int16 index)
    : QFLibraryThumbnail (scroller, background), libraryManager (library), packIndex (index)
{
    setComponentID (componentId);
    fontHeightPercent = 7.3f;
    // Asks for the loader at each call, so a replaced icon is picked up without rebuilding the
    // tile.
    imageSource = [this] (int width, int height)
    {
        const auto loader = iconLoaderOf (libraryManager, packIndex);
        return loader ? loader (width, height) : juce::Image();
    };

    menuButton = std::make_unique<QFTextButton> (juce::Colours::transparentBlack);
    menuButton->setButtonText ("...");
    menuButton->drawBackground = false;
    menuButton->fontHeightPercent = 85.0f;
    menuButton->justification = juce::Justification::centredTop;
    menuButton->textColour = juce::Colours::white;
    menuButton->textColourOn = QFColours::textDimmed;
    addAndMakeVisible (*menuButton);

    editButton = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    editButton->setImages (QFImages::getDrawable ("edit_inactive"), nullptr, QFImages::getDrawable ("edit_active"));
    editButton->drawBackground = false;
    editButton->imageInsetPercent = 35;
    addAndMakeVisible (*editButton);
}

juce::String QFPackThumbnail::getPackName() const
{
    const juce::ScopedLock sl (libraryManager.getLock());
    return juce::isPositiveAndBelow ((int) packIndex, (int) libraryManager.packs.size())
               ? libraryManager.packs[(size_t) packIndex].name
               : juce::String();
}

juce::String QFPackThumbnail::shortenName (const juce::String& name)
{
    // 17 characters stay whole; 18 become the first 16 plus two dots.
    return name.length() > maxShownNameLength ? name.substring (0, maxShownNameLength - 1) + ".." : name;
}

void QFPackThumbnail::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    QFLibraryThumbnail::paintButton (g, highlighted, down);
    paintLabel (g, shortenName (getPackName()));
    if (! madeImage.isValid())
        paintPlaceholderIcon (g);
}

void QFPackThumbnail::paintPlaceholderIcon (juce::Graphics& g)
{
    g.setColour (juce::Colour (placeholderFill));
    g.fillRoundedRectangle (imageArea, 0.1f * imageArea.getHeight());
    if (auto* icon = QFImages::getDrawable ("plinkmoor_icon_grey"))
        icon->drawWithin (g, imageArea.reduced (0.23f * imageArea.getHeight()), juce::RectanglePlacement::centred,
                          1.0f);
}

void QFPackThumbnail::resized()
{
    // The base layout comes first, because the code below starts from labelArea and imageArea and
    // rewrites labelArea when narrow.
    QFLibraryThumbnail::resized();
    const auto h = (float) getHeight();
    const auto labelLeft = juce::roundToInt (labelArea.getX());
    const auto labelWidth = juce::roundToInt (labelArea.getRight()) - labelLeft;
    if (isNarrow)
    {
        // With h = 100 the button spans 83 to 98 and its middle is 90. A label starting at 80 then
        // gets height 10, one starting at 95 moves up to 90 with height 0.
        const auto top = juce::roundToInt (0.83f * h);
        menuButton->setBounds (labelLeft, top, labelWidth, juce::roundToInt (0.98f * h) - top);
        const auto middle = (float) (menuButton->getY() + menuButton->getHeight() / 2);
        const auto labelTop = juce::jmin (middle, labelArea.getY());
        labelArea = { labelArea.getX(), labelTop, labelArea.getWidth(), juce::jmax (0.0f, middle - labelArea.getY()) };
    }
    else
    {
        // At most a fifth of the tile's height and no taller than the label, ending a tenth of the
        // height above the label's bottom.
        const auto buttonHeight = juce::jmin ((int) labelArea.getHeight(), (int) (0.2f * h));
        const auto bottom = (int) labelArea.getBottom() - (int) (0.1f * h);
        menuButton->setBounds (labelLeft, bottom - buttonHeight, labelWidth, buttonHeight);
    }

    // A square of 17% of the height at the picture's top left corner, grown by 3% on each side: h
    // = 200 gives 46 pixels, starting 6 left of and above the picture.
    const auto side = juce::roundToInt (0.17f * h + 2.0f * 0.03f * h);
    editButton->setBounds (juce::roundToInt (imageArea.getX() - 0.03f * h),
                           juce::roundToInt (imageArea.getY() - 0.03f * h), side, side);
}

void QFPackThumbnail::mouseDown (const juce::MouseEvent& event)
{
    QFLibraryThumbnail::mouseDown (event);
    // Shares the menu button's onClick; triggerClick posts the click, so the menu opens after this
    // handler returns.
    if (event.mods.isRightButtonDown())
        menuButton->triggerClick();
}

//==================================================================================================

bool QFPackThumbnail::isInterestedInDragSource (const SourceDetails& details)
{
    return packIndex != libraryManager.getSelectedPackIndex() && isPresetDrag (details.description);
}

void QFPackThumbnail::itemDragEnter (const SourceDetails&)
{
    isDragHover = true;
    repaint();
}

void QFPackThumbnail::itemDragExit (const SourceDetails&)
{
    isDragHover = false;
    repaint();
}

void QFPackThumbnail::itemDropped (const SourceDetails& details)
{
    dropPresets (details.description);
}

void QFPackThumbnail::dropPresets (const juce::var& description)
{
    if (const auto* items = description.getArray())
        for (const auto& item : *items)
        {
            // Cuts the leading letter: "p12" moves "12", while "pI7" and a bare "p" are skipped.
            const auto key = item.toString().substring (1);
            if (key.isNotEmpty() && ! key.startsWith ("I"))
                libraryManager.addPresetToPack (key, packIndex);
        }
    // JUCE sends no itemDragExit after a drop, so the hover mark is cleared here too.
    libraryManager.saveContent();
    isDragHover = false;
    repaint();
}
