/*
 * Lets the user drag effect tiles into a new order on a vertical strip and passes that order to
 * the effects stack. An item's index is its place on the strip, while its tile's slotIndex keeps
 * the slot it had when last numbered. Dragging sorts the items by their tops, settleTiles gives
 * displaced tiles new targets, and the timer moves them there. On release the old slot numbers are
 * read in the new order before the tiles are renumbered and the stack is reordered.
 */
#include "panels/QFAnimatedStack.h"

#include "effects/QFEffectsStack.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
/** Rounds half to even, as the framework's drag arithmetic does. */
int roundHalfEven (float value)
{
    // In the default rounding mode 22.5 becomes 22 and 23.5 becomes 24.
    return (int) std::nearbyint (value);
}
} // namespace

QFAnimatedStack::QFAnimatedStack()
{
    for (auto& item : items)
    {
        item.tile = std::make_unique<QFEffectSelector>();
        addAndMakeVisible (*item.tile);
        item.animationSteps = defaultAnimationSteps;
        item.currentY = item.targetY;
        item.stepsLeft = 0;
        // The tile's own presses only: presses on its controls stay theirs.
        item.tile->addMouseListener (this, false);
    }
    setOpaque (true);
}

QFAnimatedStack::~QFAnimatedStack()
{
    stopTimer();
    for (auto& item : items)
        item.tile->removeMouseListener (this);
    onReorder = nullptr;
}

void QFAnimatedStack::bind (QFEffectsStack* stack, QFModulationManager* manager, ReorderHandler handler)
{
    effectsStack = stack;
    modulationManager = manager;
    onReorder = std::move (handler);
    numberTiles();
}

void QFAnimatedStack::numberTiles()
{
    for (int i = 0; i < numTiles; ++i)
    {
        auto& tile = getTile (i);
        tile.effectsStack = effectsStack;
        tile.slotIndex = i;
    }
}

void QFAnimatedStack::unbind()
{
    // mouseUp checks these three, so a drag that ends after this still settles the tiles but
    // reorders nothing.
    effectsStack = nullptr;
    modulationManager = nullptr;
    onReorder = nullptr;
}

//==================================================================================================
void QFAnimatedStack::resized()
{
    const int tileHeight = getHeight() / numTiles;
    for (int i = 0; i < numTiles; ++i)
    {
        auto& item = items[(size_t) i];
        item.tile->setBounds (0, i * tileHeight, getWidth(), tileHeight);
        // A new size ends running animations: each tile jumps to the home of its current place.
        // Pixels left over by the division stay below the last tile.
        item.currentY = item.targetY = homeY[(size_t) i] = i * tileHeight;
        item.stepsLeft = 0;
    }
}

void QFAnimatedStack::mouseDown (const juce::MouseEvent& event)
{
    // Cleared first, so a press that returns early cannot go on with an earlier drag.
    draggedTile = nullptr;
    if (! isShowing())
        return;

    const auto pressed = std::find_if (items.begin(), items.end(),
                                       [&] (const Item& item) { return item.tile.get() == event.eventComponent; });
    if (pressed == items.end())
        return;

    draggedTile = pressed->tile.get();
    draggingDown = false;
    const auto press = event.getEventRelativeTo (this);
    // The top that puts the tile's middle under the pointer: a press at 130 on a tile 40 high
    // gives 110. After 15 pixels of travel the top is 125 and the middle 145, again at the
    // pointer.
    dragOffset = press.y - roundHalfEven ((float) draggedTile->getHeight() * 0.5f);
}

void QFAnimatedStack::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedTile == nullptr)
        return;

    // The order test reads the tile's new top and the drag direction, so the tile is moved first.
    moveDraggedTile (event);
    if (isInOrder())
        return;

    // Whole items change places, so each tile keeps its animation values, while homeY stays with
    // the place.
    std::sort (items.begin(), items.end(), [this] (const Item& x, const Item& y) { return goesBefore (x, y); });
    settleTiles();
}

void QFAnimatedStack::moveDraggedTile (const juce::MouseEvent& event)
{
    draggedTile->toFront (false);
    // Both positions are relative to the tile at the time of the event, so their difference is the
    // pointer's travel even though the tile itself moves.
    const float moved = event.position.y - event.mouseDownPosition.y;
    draggingDown = moved > 0.0f;
    const int y = dragOffset + roundHalfEven (moved);
    const int width = std::min (draggedTile->getWidth(), getWidth());
    const int height = std::min (draggedTile->getHeight(), getHeight());
    const int x = juce::jlimit (0, std::max (0, getWidth() - width), draggedTile->getX());
    draggedTile->setBounds (x, juce::jlimit (0, std::max (0, getHeight() - height), y), width, height);
}

bool QFAnimatedStack::goesBefore (const Item& x, const Item& y) const
{
    const int xTop = x.tile->getY();
    const int yTop = y.tile->getY();
    if (xTop != yTop)
        return xTop < yTop;
    // At equal tops the dragged tile passes the other in the direction it is dragged: the strip
    // holds it no lower than the last tile's home, so a tie is the only way to the last place.
    if (x.tile.get() == draggedTile)
        return ! draggingDown;
    // With tiles 50 high in a strip of 200, the dragged top stops at 150, the last tile's home.
    // Dragging down, the last tile then goes before the dragged one, which becomes last.
    if (y.tile.get() == draggedTile)
        return draggingDown;
    return false;
}

bool QFAnimatedStack::isInOrder() const
{
    for (size_t i = 1; i < items.size(); ++i)
        if (goesBefore (items[i], items[i - 1]))
            return false;
    return true;
}

void QFAnimatedStack::settleTiles()
{
    for (size_t i = 0; i < items.size(); ++i)
    {
        auto& item = items[i];
        if (item.tile.get() == draggedTile)
        {
            // The target is the tile's present top, not its home, so that settling after the
            // release sees a difference and animates it home.
            item.currentY = item.targetY = item.tile->getY();
            item.stepsLeft = 0;
            continue;
        }
        // A tile already heading for this place keeps its running animation instead of starting
        // over.
        if (homeY[i] == item.targetY)
            continue;

        item.targetY = homeY[i];
        if (item.animationSteps > 0)
        {
            item.stepsLeft = item.animationSteps;
            item.stepSize = (homeY[i] - item.currentY) / item.animationSteps;
        }
        else
        {
            item.currentY = homeY[i];
            item.stepsLeft = 0;
        }
    }

    // Started even when no target changed: a tile dropped without changing places has no steps
    // left, and a single tick puts it back at its target.
    if (! isTimerRunning())
        startTimer (tickMs);
}

void QFAnimatedStack::timerCallback()
{
    bool moving = false;
    for (auto& item : items)
    {
        if (item.tile.get() == draggedTile)
            continue;

        int y = item.targetY;
        if (item.stepsLeft > 0)
        {
            --item.stepsLeft;
            // The last step takes the target itself, so rounding in stepSize cannot leave the tile
            // beside its home.
            item.currentY = item.stepsLeft == 0 ? item.targetY : item.currentY + item.stepSize;
            y = item.currentY;
        }
        item.tile->setBounds (item.tile->getX(), y, item.tile->getWidth(), item.tile->getHeight());
        moving = moving || item.stepsLeft > 0;
    }

    if (! moving && isTimerRunning())
        stopTimer();
}

//==================================================================================================
void QFAnimatedStack::mouseUp (const juce::MouseEvent&)
{
    if (draggedTile == nullptr)
        return;

    // Read before numberTiles overwrites the slot numbers. If the first of three tiles is dropped
    // between the others, this gives 1, 0, 2.
    const auto order = currentOrder();
    const bool bound = effectsStack != nullptr && modulationManager != nullptr && onReorder != nullptr;
    if (bound)
    {
        // The stack tells its listeners while it reorders: by then tile i must name slot i.
        numberTiles();
        reorderStack (order);
        // A copy: the handler may bind the strip again, which replaces the stored one.
        auto handler = onReorder;
        // reorderStack has released the state's lock by now, so the handler can take it.
        handler (order);
    }

    // Cleared before settling, as settleTiles and the timer pass over the dragged tile.
    draggedTile = nullptr;
    settleTiles();

    if (bound)
    {
        auto handler = onReorder;
        bind (effectsStack, modulationManager, std::move (handler));
    }
}

std::vector<int> QFAnimatedStack::currentOrder() const
{
    std::vector<int> order;
    for (const auto& item : items)
        order.push_back (item.tile->slotIndex);
    return order;
}

void QFAnimatedStack::reorderStack (const std::vector<int>& order)
{
    // The audio thread renders the stack under its state's lock; the stack moves its slots only
    // while that lock is held, so no block sees a half-moved order.
    const std::lock_guard<qfl::CheckedMutex> lock (modulationManager->getState().getLock());
    effectsStack->reorderSlots (order);
}
