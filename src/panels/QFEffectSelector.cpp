/*
 * Combines a type chooser, an on/off toggle and a drag-and-drop endpoint in one tile, by laying an
 * invisible button over a combo box. A drag starts in that button once the pointer has moved far
 * enough and carries only a marker, so the receiving button finds the source stack and slot
 * through the source component. The tile edits no stack itself; it hands a drop to
 * onEffectDropped. Selection and drag-over are kept as flags, which paint turns into the box
 * colour.
 */
#include "panels/QFEffectSelector.h"

#include "core/QFColours.h"
#include "core/QFEffectVocabulary.h"
#include "core/QFImages.h"
#include "core/QFProcessIdentity.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "effects/QFEffectsStack.h"

#include <cmath>

namespace
{
// Widths, margin, span and trim are percentages of the tile's width; the icon inset and the two
// text heights are percentages of height. Opacity and kerning are plain factors.
constexpr float iconWidthPercent = 8.85f;
constexpr float arrowMarginPercent = 7.7f;
constexpr float nameSpanPercent = 67.0f;
constexpr float nameTrimPercent = 6.0f;
constexpr float iconInsetPercent = 36.88f;
constexpr float iconOpacity = 0.5f;
constexpr float popupFontHeightPercent = 19.158f;
constexpr float dragTextHeightPercent = 35.0f;
constexpr float dragTextKerning = 0.1f;

} // namespace

//==================================================================================================
QFEffectSelector::QFDraggableButton::QFDraggableButton (QFEffectSelector* ownerTile)
    : QFTextButton (juce::Colours::transparentBlack), owner (ownerTile)
{
    drawBackground = false;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Never seen: the type box shows through, and the button takes the presses over its area.
    setAlpha (0.0f);
}

bool QFEffectSelector::QFDraggableButton::passesDragThreshold (int distance, int height)
{
    // Half of 25 is 12.5, which rounds to the even 12, while half of 27 is 13.5 and gives 14.
    return distance >= (int) std::nearbyint ((float) height * 0.5f);
}

juce::String QFEffectSelector::QFDraggableButton::getEffectNameForId (int itemId)
{
    // Undoes the offset of the item ids: id 1 names type 0. With nothing selected the box reports
    // id 0, which asks for type -1.
    return QFEffectVocabulary::getEffectTypeName (itemId - 1);
}

juce::Image QFEffectSelector::QFDraggableButton::createDragImage() const
{
    // At least 1 by 1, so a button without a size still gives a valid image. The pixels start
    // cleared, which keeps the corners outside the pill transparent.
    juce::Image image (juce::Image::ARGB, std::max (1, getWidth()), std::max (1, getHeight()), true);
    juce::Graphics g (image);
    const auto height = (float) getHeight();
    g.setColour (dragImageColour);
    g.fillRoundedRectangle (image.getBounds().toFloat(), height * 50.0f / 100.0f);
    g.setColour (QFColours::text);
    g.setFont (QFFonts::getSemiBoldFont (height * dragTextHeightPercent / 100.0f, dragTextKerning));
    g.drawText (getEffectNameForId (owner->typeComboBox->getSelectedId()), image.getBounds(),
                juce::Justification::centred, false);
    return image;
}

void QFEffectSelector::QFDraggableButton::mouseDrag (const juce::MouseEvent& event)
{
    if (! passesDragThreshold (event.getDistanceFromDragStart(), getHeight()))
        return;

    // Drag events keep arriving while the pill is out; this check stops each of them from starting
    // another drag.
    if (! isDragAndDropActive())
    {
        // Keeps the grabbed point of the pill under the pointer.
        const juce::Point<int> offset (-event.x, -event.y);
        // The true gives the pill a desktop window of its own. As a child of this button, which is
        // its own drag container, it would be clipped to the button and hidden by its zero alpha.
        startDragging (QFProcessIdentity::processUuid, this, juce::ScaledImage (createDragImage(), 1.0), true, &offset);
    }
    if (! event.mods.isRightButtonDown())
        QFTextButton::mouseDrag (event);
}

void QFEffectSelector::QFDraggableButton::mouseUp (const juce::MouseEvent& event)
{
    owner->repaint();
    if (! event.mods.isRightButtonDown())
        QFTextButton::mouseUp (event);
}

bool QFEffectSelector::QFDraggableButton::isEffectDrag (const SourceDetails& details)
{
    return details.description.toString() == QFProcessIdentity::processUuid;
}

bool QFEffectSelector::QFDraggableButton::isInterestedInDragSource (const SourceDetails& details)
{
    return isEffectDrag (details);
}

void QFEffectSelector::QFDraggableButton::setDragOver (bool dragOver)
{
    isDragOver = dragOver;
    owner->repaint();
}

void QFEffectSelector::QFDraggableButton::itemDragEnter (const SourceDetails&)
{
    setDragOver (true);
}

void QFEffectSelector::QFDraggableButton::itemDragExit (const SourceDetails&)
{
    setDragOver (false);
}

void QFEffectSelector::QFDraggableButton::itemDropped (const SourceDetails& details)
{
    if (! isEffectDrag (details))
        return;

    // The description matches, but the source is still checked: only another tile's name button
    // that is still alive and shows a stack names a slot.
    const auto* source = dynamic_cast<const QFDraggableButton*> (details.sourceComponent.get());
    if (source == nullptr || source == this)
        return;

    auto* sourceTile = source->owner;
    // The two tiles may belong to the same stack or to different ones. If either has no stack, or
    // no handler is installed, the drop changes nothing.
    if (sourceTile->effectsStack != nullptr && owner->effectsStack != nullptr && owner->onEffectDropped)
        owner->onEffectDropped (*sourceTile->effectsStack, sourceTile->slotIndex);
    setDragOver (false);
}

//==================================================================================================
QFEffectSelector::QFEffectSelector()
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setUpTypeComboBox();
    setUpActiveButton();

    // Added after the type box and the toggle, so it lies in front of both and gets the presses
    // where they overlap. It must exist before setSelected runs, which sets its toggle state.
    nameButton = std::make_unique<QFDraggableButton> (this);
    addAndMakeVisible (*nameButton);

    setSelected (false);
}

void QFEffectSelector::setUpTypeComboBox()
{
    typeComboBox = std::make_unique<juce::ComboBox> (juce::String());
    // Ids start at 1 because a combo box reserves 0 for "nothing selected".
    for (int type = 0; type < numEffectTypes; ++type)
        typeComboBox->addItem (QFEffectVocabulary::getEffectTypeName (type), type + 1);
    typeComboBox->setSelectedId (1, juce::dontSendNotification);
    typeComboBox->setJustificationType (juce::Justification::centred);
    typeComboBox->setColour (juce::ComboBox::textColourId, QFColours::textDimmed);
    typeComboBox->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    typeComboBox->setColour (juce::ComboBox::backgroundColourId, QFColours::panelBackground);
    comboLAF.arrowXPercent = 86.234f;
    comboLAF.popupItemTextPercent = 24.5f;
    typeComboBox->setLookAndFeel (&comboLAF);
    // Passing true includes the box's child components, so the tile's mouseEnter and mouseExit
    // also run for the box's label.
    typeComboBox->addMouseListener (this, true);
    typeComboBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (*typeComboBox);
}

void QFEffectSelector::setUpActiveButton()
{
    activeButton = std::make_unique<QFDrawableButton> (juce::Colours::transparentBlack);
    activeButton->setClickingTogglesState (true);
    activeButton->drawBackground = false;
    // The framework's own image-button fill would hide the type box's rounded end.
    activeButton->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    activeButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    auto* offImage = QFImages::getDrawable ("active_off");
    // The off image also serves as both disabled images, so a disabled toggle looks off whatever
    // its state. The null hover and pressed images fall back to the normal ones.
    activeButton->setImages (offImage, nullptr, nullptr, offImage, QFImages::getDrawable ("active_on"), nullptr,
                             nullptr, offImage);
    addAndMakeVisible (*activeButton);
}

QFEffectSelector::~QFEffectSelector()
{
    // The box is destroyed only after this body, so both of its links to the tile are cut here
    // while the tile and comboLAF are still whole.
    typeComboBox->removeMouseListener (this);
    typeComboBox->setLookAndFeel (nullptr);
}

juce::Colour QFEffectSelector::typeTextColour (bool selected, bool slotOn)
{
    return juce::Colour (selected && slotOn ? selectedTextColour : unselectedTextColour);
}

juce::Colour QFEffectSelector::boxColour (bool selected, bool dragOver)
{
    if (dragOver)
        return dragOverBoxColour;
    return selected ? selectedBoxColour : normalBoxColour;
}

bool QFEffectSelector::isSlotOn() const
{
    // A tile without a stack counts as on; the constructor relies on this when it calls
    // setSelected before any stack is set.
    return effectsStack == nullptr || effectsStack->getSlot (slotIndex).isEnabled();
}

void QFEffectSelector::setSelected (bool selected)
{
    isSelected = selected;
    nameButton->setToggleState (selected, juce::dontSendNotification);
    // The colour is worked out only here, not in paint, so after the slot is switched on or off
    // this method must be called again to update the text.
    typeComboBox->setColour (juce::ComboBox::textColourId, typeTextColour (selected, isSlotOn()));
    repaint();
}

// Relies on a parent painting before its children: the colour left in comboLAF is in place when
// the type box draws. A change of selection or drag-over therefore repaints the whole tile.
void QFEffectSelector::paint (juce::Graphics& g)
{
    g.fillAll (QFColours::panelBackground);
    if (auto* icon = QFImages::getDrawable ("preset_menu_off"))
        icon->drawWithin (
            g, iconArea.reduced (QFProportions::truncatedPercentOf (getHeight(), iconInsetPercent)).toFloat(),
            juce::RectanglePlacement::centred, iconOpacity);
    // The type box, painted after the tile, takes this colour.
    comboLAF.backgroundColour = boxColour (isSelected, nameButton->getIsDragOver());
}

void QFEffectSelector::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int iconWidth = QFProportions::truncatedPercentOf (width, iconWidthPercent);
    // With truncated percentages, a 200-wide tile has a 17-wide icon and a 15-wide right margin,
    // leaving a box of 168. The name button starts at 17 + (168 - 134) / 2 = 34 and is 134 - 12 =
    // 122 wide. The trim moves only its right edge, so the box's right end from 156 to 185 stays
    // open to presses.
    const int boxWidth =
        std::max (0, std::max (0, width - iconWidth) - QFProportions::truncatedPercentOf (width, arrowMarginPercent));
    const int nameSpan = QFProportions::truncatedPercentOf (width, nameSpanPercent);

    iconArea = { 0, 0, std::max (0, iconWidth), height };
    typeComboBox->setBounds (iconWidth, 0, boxWidth, height);
    activeButton->setBounds (iconWidth + boxWidth / 100, 0, height, height);
    nameButton->setBounds (iconWidth + (boxWidth - nameSpan) / 2, 0,
                           std::max (0, nameSpan - QFProportions::truncatedPercentOf (width, nameTrimPercent)), height);
    comboLAF.popupFontHeight = (float) height * popupFontHeightPercent / 100.0f;
}

void QFEffectSelector::mouseEnter (const juce::MouseEvent& event)
{
    // The position is taken in the coordinates of the component that received the event.
    comboLAF.arrowAlwaysOn = typeComboBox->getBounds().contains (event.getPosition());
    repaint();
}

// Also runs when the pointer leaves the type box, through the listener; the next mouseEnter sets
// the flag anew.
void QFEffectSelector::mouseExit (const juce::MouseEvent&)
{
    comboLAF.arrowAlwaysOn = false;
    repaint();
}
