/*
 * Draws one layer of the preloaded preset and turns mouse input on it into either an audition or a
 * drag. Where the press lands decides: inside the play square mouseDown() starts the preview,
 * elsewhere mouseDrag() may start a group drag. isAuditioning and dragStarted keep the two
 * gestures apart until mouseUp() clears both. Label, icon and drag data are read from the library
 * manager at the time of use, so nothing about the layer's group is cached here.
 */
#include "browser/QFGroupButton.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"

namespace
{
const juce::Colour labelColour = QFColours::textDimmed;
// ARGB: the alpha byte 0x33 is 51 of 255, so the drag image's fill is one fifth opaque.
constexpr juce::uint32 dragFill = 0x33768394;
} // namespace

using Group = QFPresetList::PresetItem::PresetComponent::GroupButton;

Group::GroupButton (PresetItem& owner, juce::uint8 layerIndex, QFLibraryManager& libraryManager)
    : layer (layerIndex), item (owner), library (libraryManager)
{
    setOpaque (true);
    setComponentID ("Group");
    setWantsKeyboardFocus (false);
}

juce::String Group::getGroupLabel (const juce::String& groupId, bool edited)
{
    if (groupId.isEmpty())
        return "-";
    // The id's first character is dropped in both cases. An id of 29 characters shows its other
    // 28; one of 30 shows characters 1 to 27 and "..".
    auto label = groupId.length() >= longGroupIdLength ? groupId.substring (1, longGroupIdLength - 2) + ".."
                                                       : groupId.substring (1);
    return edited ? label + " (edit)" : label;
}

juce::var Group::makeGroupDragDescription (const juce::String& groupId, bool edited, const juce::XmlElement& sounds)
{
    juce::Array<juce::var> description;
    description.add (groupId);
    description.add (edited);
    // As text, the sounds travel independently of the preloaded element, which may change during
    // the drag.
    description.add (sounds.toString());
    return description;
}

juce::String Group::getLabel() const
{
    return getGroupLabel (library.preloadedGroupIds[layer], library.preloadedGroupEdited[layer]);
}

juce::Colour Group::getAuditionColour() const
{
    const auto packIndex = library.getPackIndexOfPreset (item.presetKey);
    // The index was looked up before this lock was taken, so it is checked against the list again
    // while the lock is held.
    const juce::ScopedLock sl (library.getLock());
    if (packIndex >= 0 && packIndex < (juce::int16) library.packs.size())
        return library.packs[(size_t) packIndex].colours[layer];
    return QFLibraryManager::Pack::getDefaultColour (layer);
}

void Group::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (item.shaded ? QFColours::buttonFill : QFColours::darkBackground);

    const auto height = getHeight();
    const auto edge = (int) (0.12f * (float) height);
    // At a height of 100 the edge is 12 and the side 76; the icon is then 51.68 square at x 21.28,
    // and the text starts at x 127.
    const auto side = (float) juce::jmax (0, height - 2 * edge);
    const auto square = juce::jmin ((float) getWidth(), side);
    const bool hasSounds = library.preloadedSounds[layer] != nullptr;
    if (auto* icon = QFImages::getDrawable (hasSounds ? "play_active" : "play_inactive"))
    {
        const juce::Rectangle<float> area (0.28f * side, (float) edge + 0.16f * side,
                                           juce::jmax (0.0f, square - 0.32f * side), 0.68f * side);
        if (isAuditioning)
        {
            auto outline = icon->getOutlineAsPath();
            g.setColour (getAuditionColour());
            g.fillPath (outline, outline.getTransformToScaleToFit (area, true));
        }
        else
            icon->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }

    const auto textX = (int) (square + juce::jmax (0.0f, square - 0.32f * side));
    g.setColour (juce::Colour (labelColour));
    g.setFont (QFFonts::getSemiBoldFont (0.4f * side, 0.1f));
    g.drawText (getLabel(), textX, edge, juce::jmax (0, getWidth() - textX), (int) side,
                juce::Justification::centredLeft, true);
}

void Group::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (isOverPlaySquare (event) ? juce::MouseCursor::PointingHandCursor
                                             : juce::MouseCursor::DraggingHandCursor);
}

void Group::mouseDown (const juce::MouseEvent& event)
{
    // The base class's mouseDown() is not called on either path, so a mouse press here never
    // becomes a button click.
    if (! isOverPlaySquare (event))
        return;
    isAuditioning = true;
    library.previewPreset (item.presetKey, layer);
    repaint();
}

void Group::mouseUp (const juce::MouseEvent&)
{
    isAuditioning = false;
    dragStarted = false;
    // Sent on every release, also after a drag or a press beside the play square.
    library.previewPreset ({}, layer);
    repaint();
}

juce::Image Group::makeDragImage() const
{
    // An image needs at least one pixel each way, even when the button has no size yet.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (dragFill));
    const auto height = getHeight();
    const auto x = (int) (1.2f * (float) height);
    g.setColour (QFColours::text.withAlpha ((juce::uint8) 0x80));
    g.setFont (QFFonts::getSemiBoldFont (0.27f * (float) height, 0.1f));
    g.drawText (getLabel(), x, 0, juce::jmax (0, juce::jmax (0, getWidth() - x) - 2 * height), height,
                juce::Justification::centredLeft, true);
    return image;
}

void Group::mouseDrag (const juce::MouseEvent& event)
{
    const auto* sounds = library.preloadedSounds[layer].get();
    // mouseDrag() arrives for every movement, so dragStarted limits a gesture to one drag. A press
    // that began as an audition stays one until release.
    if (isAuditioning || dragStarted || sounds == nullptr)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;

    const auto description =
        makeGroupDragDescription (library.preloadedGroupIds[layer], library.preloadedGroupEdited[layer], *sounds);
    // The image's top left corner relative to the pointer: with the pointer at (40, 10) the offset
    // is (-40, -10), so the image appears exactly over the button.
    const auto offset = -event.getPosition();
    container->startDragging (description, this, juce::ScaledImage (makeDragImage(), 1.0), false, &offset);
    dragStarted = true;
}
