/*
 * Draws one sampler sound as a rectangle on the key and velocity map and turns mouse gestures on
 * it into edits of the layer's selected sounds. A press selects the sound and stores the zone hit
 * and the distance from the sound's start; a drag past a threshold records one undo step, then
 * sends keys and velocities to the layer's sound-list operations. Positions are translated by the
 * parent map, so without one a drag does nothing and no root dot is painted. The sound's ranges
 * are read afresh wherever they are needed, since each edit may change them.
 */
#include "soundeditor/QFSoundMappedComponent.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "engine/QFSamplerSound.h"
#include "library/QFGroupArchive.h"
#include "model/QFLayer.h"
#include "model/QFLayerSoundListOperations.h"
#include "soundeditor/QFSoundsMappingsEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
using Operations = QFLayerSoundListOperations;
using Zone = QFSoundMappedComponent::DragZone;

constexpr int lowestKey = 0;
// Two fifths opaque, so sounds that overlap on the map show through each other.
constexpr juce::uint8 fillAlpha = 0x66;
constexpr float selectedBrightening = 0.7f;
constexpr float bodyTrimPercent = 0.5f;
constexpr float maximumDotSide = 4.0f;
constexpr float dotRaise = 5.0f;
constexpr float pointerScale = 2.5f;
constexpr float pointerRightInset = 6.3271f;
constexpr float pointerRaise = 3.5f;
constexpr float nameFontPercentOfParent = 3.34f;
constexpr float nameKerning = 0.1f;
// The rotated name's box, in percent of the rectangle's height.
constexpr float rotatedNameXPercent = 5.7f;
constexpr float rotatedNameYPercent = 8.39f;
constexpr int rotatedNameMinimumY = 14;
constexpr float rotatedNameWidthPercent = 90.5f;
constexpr float nameRaisePercent = 5.0f;
constexpr int nameGapAboveDot = 2;

} // namespace

QFSoundMappedComponent::QFSoundMappedComponent (QFLayer& soundLayer, QFSamplerSound& mappedSound)
    : layer (soundLayer), sound (mappedSound)
{
    setComponentID (componentID);
}

juce::String QFSoundMappedComponent::displayedName (const QFSamplerSound& sound)
{
    // The cast turns a negative index into a huge one, so the single test below also catches that
    // case.
    const auto index = (size_t) sound.selectedSample.load();
    if (index >= sound.entries.size())
        return {};
    return QFGroupArchive::fileNameOf (sound.entries[index].file.getFullPathName());
}

juce::Colour QFSoundMappedComponent::fillColour (juce::Colour base)
{
    return base.withAlpha (fillAlpha);
}

juce::Colour QFSoundMappedComponent::outlineColour (juce::Colour base)
{
    return base.brighter (selectedBrightening);
}

bool QFSoundMappedComponent::isSoundSelected() const
{
    return layer.getSoundListOperations().selection.count (&sound) != 0;
}

// The edge edits carry a key but no sound, so they are allowed only when the selected sounds share
// one key range. Two sounds on 36 to 48 can be dragged by an edge; 36 to 48 with 40 to 48 cannot.
// An empty selection gives false.
bool QFSoundMappedComponent::canDragLeftOrRight() const
{
    auto& operations = layer.getSoundListOperations();
    const auto* first = operations.getFirstSelectedSound();
    if (first == nullptr)
        return false;
    const auto keys = first->keyRange.load();
    return std::all_of (operations.selection.begin(), operations.selection.end(),
                        [keys] (const QFSamplerSound* selected) { return selected->keyRange.load() == keys; });
}

QFSoundMappedComponent::DragZone QFSoundMappedComponent::zoneAt (juce::Point<float> position) const
{
    if (! getLocalBounds().toFloat().contains (position))
        return Zone::none;
    if (leftZone.contains (position))
        return Zone::leftEdge;
    if (rightZone.contains (position))
        return Zone::rightEdge;
    if (topZone.contains (position))
        return Zone::topEdge;
    if (bottomZone.contains (position))
        return Zone::bottomEdge;
    return Zone::body;
}

// Null when there is no parent or it is another kind of component; each caller tests for that.
QFSoundsMappingsEditor* QFSoundMappedComponent::getMap() const
{
    return dynamic_cast<QFSoundsMappingsEditor*> (getParentComponent());
}

//==================================================================================================
void QFSoundMappedComponent::resized()
{
    // The sides are cut first at full height, so the corners belong to the left and right edges.
    // Both thicknesses are worked out before any cut, so opposite strips match.
    auto area = getLocalBounds().toFloat();
    const auto sideWidth = QFProportions::percentOf (area.getWidth(), edgeZonePercent);
    const auto edgeHeight = QFProportions::percentOf (area.getHeight(), edgeZonePercent);
    leftZone = area.removeFromLeft (sideWidth);
    rightZone = area.removeFromRight (sideWidth);
    topZone = area.removeFromTop (edgeHeight);
    bottomZone = area.removeFromBottom (edgeHeight);
}

//==================================================================================================
juce::Colour QFSoundMappedComponent::baseColour() const
{
    // Green marks a sound that takes turns among several recordings.
    return sound.entries.size() >= 2 ? QFColours::accent : QFColours::mappingBlue;
}

float QFSoundMappedComponent::bodyHeight() const
{
    const auto h = (float) getHeight();
    return std::max (h - QFProportions::percentOf (h, bodyTrimPercent), 0.0f);
}

float QFSoundMappedComponent::rootDotSide() const
{
    // Every column of the map is equally wide.
    const auto* map = getMap();
    // front() must not be called on an empty list. The size of 0 also shrinks the pointer, which
    // is scaled from the dot.
    if (map == nullptr || map->keyColumns.empty())
        return 0.0f;
    return std::clamp (map->keyColumns.front().area.getWidth(), 0.0f, maximumDotSide);
}

void QFSoundMappedComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto hb = bodyHeight();
    const auto base = baseColour();
    // The limits keep a tiny component from getting a negative size: a width of 0 stays 0 instead
    // of -1.
    const juce::Rectangle<float> body { 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (hb - 1.0f, 0.0f) };
    g.setColour (fillColour (base));
    g.fillRect (body);
    if (isSoundSelected())
    {
        g.setColour (outlineColour (base));
        g.drawRect (body, 1.0f);
    }

    const auto side = rootDotSide();
    paintRootDot (g, side);
    // The range's end is exclusive, so end - 1 is the highest key. A root there puts its dot in
    // the lower right corner, where the pointer would go: with a range of 36 to 49 and root 48 the
    // pointer is left out.
    if (sound.keyRange.load().getEnd() - 1 != sound.rootNote.load())
    {
        const auto size = pointerScale * side;
        if (auto* pointer = QFImages::getDrawable ("pointer_leftright"))
            pointer->drawWithin (g, { w - pointerRightInset - size, hb - pointerRaise - size, size, size },
                                 juce::RectanglePlacement::centred, 1.0f);
    }
    paintName (g);
}

void QFSoundMappedComponent::paintRootDot (juce::Graphics& g, float side) const
{
    const auto* map = getMap();
    if (map == nullptr)
        return;
    const auto root = sound.rootNote.load();
    const auto column = std::find_if (map->keyColumns.begin(), map->keyColumns.end(),
                                      [root] (const auto& keyColumn) { return keyColumn.key == root; });
    if (column == map->keyColumns.end())
        return;
    // Columns are in the map's coordinates: a centre at 310 is 10 inside a component that starts
    // at x 300.
    const auto centre = column->area.getCentreX() - (float) getX();
    g.setColour (juce::Colours::white);
    g.fillEllipse (centre - side / 2.0f, bodyHeight() - dotRaise - side, side, side);
}

void QFSoundMappedComponent::paintName (juce::Graphics& g) const
{
    const auto name = displayedName (sound);
    if (name.isEmpty())
        return;
    const auto w = getWidth();
    const auto h = getHeight();
    // Based on the map's height, so the names on one map have the same size: 600 high gives about
    // 20.
    const auto fh = QFProportions::percentOf ((float) getParentHeight(), nameFontPercentOfParent);
    g.setColour (juce::Colours::white);
    g.setFont (QFFonts::getSemiBoldFont (fh, nameKerning));
    if (h > w)
    {
        // Read upwards along the left side of a tall, narrow sound.
        const juce::Graphics::ScopedSaveState saved (g);
        const auto height = (float) h;
        // A quarter turn about the bottom left corner takes a point (x, y) to (y - height, height
        // - x). Text therefore runs upwards, and a box whose bottom is at height + 14 ends 14
        // pixels from the left edge.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 0.0f, height));
        // The name starts above the root dot, which sits in the same corner when the root is the
        // first key; it ends where it would without the dot.
        const auto start = QFProportions::truncatedPercentOf (height, rotatedNameXPercent);
        // With a height of 200 and a dot of 4, the dot's top is at 190, so the name starts at 12
        // instead of 11. Its length drops from 181 to 180, and the end stays at 192.
        const auto dotTop = bodyHeight() - dotRaise - rootDotSide();
        const auto clearOfDot = std::max (start, (int) std::ceil (height - dotTop) + nameGapAboveDot);
        const auto length = QFProportions::truncatedPercentOf (height, rotatedNameWidthPercent) - (clearOfDot - start);
        const juce::Rectangle<int> box {
            clearOfDot, std::max (rotatedNameMinimumY, QFProportions::truncatedPercentOf (height, rotatedNameYPercent)),
            std::max (0, length), h
        };
        g.drawFittedText (name, box, juce::Justification::bottomLeft, 1, 1.0f);
        return;
    }
    // The negative top lifts the centred name by 5 percent of the height, 5 pixels for a height of
    // 100.
    g.drawText (name, juce::Rectangle<int> (0, -QFProportions::truncatedPercentOf ((float) h, nameRaisePercent), w, h),
                juce::Justification::centred, true);
}

//==================================================================================================
void QFSoundMappedComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto hovered = zoneAt (event.position);
    const auto numSelected = layer.getSoundListOperations().selection.size();
    auto cursor = juce::MouseCursor::NormalCursor;
    // Uses the same test as the side drags, so the cursor does not offer a resize that they would
    // refuse.
    if ((hovered == Zone::leftEdge || hovered == Zone::rightEdge) && canDragLeftOrRight())
        cursor = juce::MouseCursor::LeftRightResizeCursor;
    else if ((hovered == Zone::topEdge || hovered == Zone::bottomEdge) && numSelected <= 1)
        cursor = juce::MouseCursor::UpDownResizeCursor;
    else if (hovered == Zone::body)
        cursor = juce::MouseCursor::DraggingHandCursor;
    setMouseCursor (cursor);
}

void QFSoundMappedComponent::selectByPressRule (const juce::ModifierKeys& mods)
{
    // A press on a selected sound keeps the whole selection, so several sounds can be dragged by
    // one of them.
    if (isSoundSelected())
        return;
    auto& operations = layer.getSoundListOperations();
    if (mods.isShiftDown())
        operations.addToSelection (&sound);
    else
        operations.selectOnly (&sound);
}

void QFSoundMappedComponent::mouseDown (const juce::MouseEvent& event)
{
    // Fixed for the whole gesture: the rectangle may move or shrink under the mouse, but the drag
    // keeps its meaning.
    zone = zoneAt (event.position);
    gestureInProgress = true;
    dragStarted = false;
    selectByPressRule (event.mods);

    auto* map = getMap();
    if (map == nullptr)
        return;
    // Measured in the map, because this component's own coordinates shift when it moves during a
    // drag.
    const auto position = event.getEventRelativeTo (map).position;
    keyGrabOffset = map->getKeyAtPosition (position.x, position.y) - sound.keyRange.load().getStart();
    velocityGrabOffset = map->getVelocityAtY ((int) position.y) - sound.velocityRange.load().getStart();
}

void QFSoundMappedComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isShiftDown() || event.mods.isRightButtonDown())
        return;
    // The edits act on the selection, so this sound must be in it even if it was deselected after
    // the press.
    if (! isSoundSelected())
        layer.getSoundListOperations().selectOnly (&sound);
    auto* map = getMap();
    if (map == nullptr)
        return;

    startGestureOnce (event);
    // Nothing changes before the gesture has recorded its snapshot.
    if (! dragStarted)
        return;
    const auto position = event.getEventRelativeTo (map).position;
    const auto key = map->getKeyAtPosition (position.x, position.y);
    const auto velocity = map->getVelocityAtY ((int) position.y);
    if (key >= lowestKey && key <= Operations::highestKey)
        dragZone (key, velocity, position.x);
    else if ((zone == Zone::leftEdge || zone == Zone::rightEdge) && canDragLeftOrRight())
        autoScroll (position.x); // past the map's ends no column lies under the mouse
}

void QFSoundMappedComponent::startGestureOnce (const juce::MouseEvent& event)
{
    // Moves up to the threshold still count as a click, and dragStarted limits a gesture to one
    // undo step.
    if (dragStarted || event.getDistanceFromDragStart() <= dragThresholdPixels)
        return;
    dragStarted = true;
    recordUndoStep (*this);
}

void QFSoundMappedComponent::dragZone (int key, int velocity, float parentX)
{
    auto& operations = layer.getSoundListOperations();
    const auto keys = sound.keyRange.load();
    const auto velocities = sound.velocityRange.load();
    switch (zone)
    {
        case Zone::body:
            // The distances are positive downwards. A sound starting at 36 and grabbed at 40 has
            // an offset of 4; with the mouse at 42 this gives 36 + 4 - 42 = -2, two keys up. Once
            // the start is 38 the same position gives 0, so repeated events do not add up.
            operations.moveSelectedSounds (keys.getStart() + keyGrabOffset - key,
                                           velocities.getStart() + velocityGrabOffset - velocity);
            break;
        case Zone::leftEdge:
            dragLeftEdge (key, parentX);
            break;
        case Zone::rightEdge:
            dragRightEdge (key, parentX);
            break;
        case Zone::topEdge:
            // A velocity too close to the other end is ignored, not clamped, so the range can
            // neither turn over nor fall below the minimum span.
            if (velocity >= velocities.getStart() + QFSamplerSound::minimumVelocitySpan)
                operations.setMappedVelocityMax (velocity);
            break;
        case Zone::bottomEdge:
            if (velocity <= velocities.getEnd() - QFSamplerSound::minimumVelocitySpan)
                operations.setMappedVelocityMin (velocity);
            break;
        case Zone::none:
            break;
    }
}

void QFSoundMappedComponent::dragLeftEdge (int key, float parentX)
{
    if (! canDragLeftOrRight())
        return;
    layer.getSoundListOperations().setSoundRangeMin (key);
    autoScroll (parentX);
}

void QFSoundMappedComponent::dragRightEdge (int key, float parentX)
{
    if (! canDragLeftOrRight())
        return;
    // The range's end may not pass the last key: key 127 itself stays unmapped.
    if (key < Operations::highestKey)
        layer.getSoundListOperations().setSoundRangeMax (key + 1);
    // Runs even when the last key was refused above, so the view can still follow the mouse.
    autoScroll (parentX);
}

void QFSoundMappedComponent::autoScroll (float parentX)
{
    const auto* map = getMap();
    if (map == nullptr)
        return;
    // Read after the edge was edited. A sound starting at 36 makes the view start at 35, one key
    // further out, and the limits stop this at the keyboard's ends.
    const auto keys = sound.keyRange.load();
    // Each call tells the layer's listeners, and the map's refresh keeps this rectangle.
    if (parentX < map->mapLeft)
        layer.setVisibleKeyStart (std::clamp (keys.getStart() - 1, lowestKey, Operations::highestKey));
    else if (parentX > map->mapLeft + map->mapWidth)
        layer.setVisibleKeyEnd (std::min (Operations::highestKey, keys.getEnd() + 1));
}

void QFSoundMappedComponent::mouseUp (const juce::MouseEvent& event)
{
    // Kept before the reset, because a finished drag must not apply the click rule. After a plain
    // click the rule changes nothing if the sound is still selected.
    const auto wasDragged = dragStarted;
    dragStarted = false;
    gestureInProgress = false;
    if (! wasDragged)
        selectByPressRule (event.mods);
}

void QFSoundMappedComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;
    // The snapshot must come before the two edits, so that one undo takes back both. The range
    // becomes 0 to 127 with the end exclusive, so the highest mapped key is 126.
    recordUndoStep (*this);
    auto& operations = layer.getSoundListOperations();
    operations.setSoundRangeMin (lowestKey);
    operations.setSoundRangeMax (Operations::highestKey);
}
