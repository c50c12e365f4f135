/*
 * Builds, paints and acts on the navigator rows of the library page. Folder rows are painted by
 * the tree and act when selected: they may drop the selected pack, then set the library's folder
 * and have the preset list rebuilt. The two action rows cannot be selected; a button covers them,
 * draws through the same paintRow and calls the page. Row ids tie it together, since they pick the
 * kind of row and double as the library's folder ids.
 */
#include "browser/QFBrowserItem.h"

#include "browser/QFPackThumbnailBox.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "library/QFPresetKey.h"

namespace
{
const juce::Colour hoverFill = QFColours::browserHighlight;
const juce::Colour dimText = QFColours::textDimmed;
constexpr float rowHeightPercent = 7.6f;

// An empty name gives null, and paintRow then draws the caption without an icon.
juce::Drawable* imageOrNone (const juce::String& name)
{
    return name.isEmpty() ? nullptr : QFImages::getDrawable (name);
}

// Holds the library's lock for the whole scan, so the pack list cannot change between the range
// check and the loop for code that takes the same lock. An index outside the list, such as -1 for
// no selection, counts as holding none.
bool packHoldsUserPreset (QFLibraryManager& library, int packIndex)
{
    const juce::ScopedLock sl (library.getLock());
    if (packIndex < 0 || packIndex >= (int) library.packs.size())
        return false;
    for (const auto& key : library.packs[(size_t) packIndex].presets)
        if (QFPresetKey::isUserKey (key))
            return true;
    return false;
}
} // namespace

using Item = QFLibraryPanel::BrowserItem;

Item::BrowserItem (QFLibraryPanel& owner, juce::uint16 id, const juce::String& text, const juce::String& off,
                   const juce::String& on)
    : page (owner), itemId (id), caption (text), offImage (imageOrNone (off)), onImage (imageOrNone (on))
{
}

// The ids 0, 1 and 2 are cast to the library's FolderId on selection, so they must keep matching
// that enum. The tree item takes ownership of the rows added to it.
void Item::addNavigatorRows()
{
    addSubItem (new BrowserItem (page, 0, "Sounds", "sounds_off", "sounds_on"));
    addSubItem (new BrowserItem (page, 1, "User", "user_off", "user_on"));
    addSubItem (new BrowserItem (page, 2, "Favorites", "fav_off", "fav_on"));
    addSubItem (new BrowserItem (page, importPackId, "Import Pack", "import_expansion_off", "import_expansion_on"));
    addSubItem (new BrowserItem (page, createPackId, "Create Pack", "create_expansion_off", "create_expansion_on"));
}

int Item::getItemHeight() const
{
    // Follows the page's height and drops the fraction: a page 600 high gives 45.6, so rows of 45.
    return (int) ((float) page.getHeight() * rowHeightPercent / 100.0f);
}

bool Item::canBeSelected() const
{
    return itemId != importPackId && itemId != createPackId;
}

std::unique_ptr<juce::Component> Item::createItemComponent()
{
    // Null leaves a folder row to paintItem and to the tree's own selection handling.
    if (itemId != importPackId && itemId != createPackId)
        return nullptr;

    auto button = std::make_unique<BrowserButton> (*this);
    // The page outlives its rows' buttons: the callbacks reach it, never the row.
    auto& owner = page;
    if (itemId == importPackId)
        button->onClick = [&owner] { owner.importPack(); };
    else
        button->onClick = [&owner] { owner.createPack(); };
    return button;
}

void Item::paintItem (juce::Graphics& g, int, int height)
{
    paintRow (g, page.navigator.getWidth(), height, isSelected() || isMouseOver);
}

// Lays the row out from the navigator's width and the row's height. At 300 by 40 the margin is 12,
// the icon slot 60 wide, the icon inset 14 from top and bottom, and the caption starts at 72.
void Item::paintRow (juce::Graphics& g, int navigatorWidth, int height, bool lit) const
{
    const auto margin = 0.04f * (float) navigatorWidth;
    const auto slot = juce::jmin (juce::jmax (0.0f, (float) navigatorWidth - 2.0f * margin),
                                  (float) juce::roundToInt (1.5f * (float) height));
    const auto inset = 0.35f * (float) height;
    if (auto* icon = lit ? onImage : offImage)
        icon->drawWithin (g, { margin, inset, slot, (float) height - 2.0f * inset }, juce::RectanglePlacement::centred,
                          1.0f);

    g.setColour (lit ? QFColours::text : dimText);
    g.setFont (QFFonts::getSemiBoldFont (0.32f * (float) height, 0.1f));
    const auto textX = (int) (margin + slot);
    g.drawText (caption, textX, 0, juce::jmax (0, navigatorWidth - textX), height, juce::Justification::centredLeft,
                true);
}

void Item::itemSelectionChanged (bool isNowSelected)
{
    // The tree also calls this when a row loses its selection, which must not change the folder.
    if (! isNowSelected || ! canBeSelected())
        return;

    auto& library = page.getLibraryManager();
    const auto folder = static_cast<QFLibraryManager::FolderId> (itemId);
    // A selected pack without user presets would leave the User folder with nothing to show from
    // it, so the pack is deselected first and the thumbnails told. The list is rebuilt last, once
    // pack and folder are both settled.
    if (folder == QFLibraryManager::FolderId::user && library.getSelectedPackIndex() >= 0
        && ! packHoldsUserPreset (library, library.getSelectedPackIndex()))
    {
        library.setSelectedPackIndex (-1);
        page.packThumbnailBox->packsUpdated();
    }

    library.setBrowserFolder (folder);
    page.presetList->rebuildItems (true);
}

//==================================================================================================

Item::BrowserButton::BrowserButton (BrowserItem& owner) : juce::Button ({}), row (owner) {}

void Item::BrowserButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // The button covers the row, so its hover state is copied to the row's flag here.
    row.isMouseOver = highlighted;
    if (highlighted)
        g.fillAll (juce::Colour (hoverFill));
    row.paintRow (g, getWidth(), getHeight(), highlighted);
}
