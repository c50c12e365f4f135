#pragma once

#include "panels/QFEffectSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QFEffectsStack;
class QFModulationManager;

/** The effect slot strip: the four slot tiles of one effects stack, stacked top to bottom. A tile
    pressed and dragged follows the pointer vertically inside the strip, and the other tiles glide
    out of its way as soon as its top passes theirs (at equal tops, in the direction of the drag); on release the stack's slots are put into the
    new order (under the owning state's lock, which the audio thread holds while it renders), the
    reorder handler is told the order, and the tiles glide home showing slots 0..3 again.

    Animations are fixed-count steps on a 10 ms timer that end exactly on their targets. Message
    thread only. */
class QFAnimatedStack : public juce::Component, public juce::Timer
{
public:
    static constexpr int numTiles = 4;
    static constexpr int tickMs = 10;
    static constexpr int defaultAnimationSteps = 10;

    /** order[i] is the slot that the tile now in place i showed. */
    using ReorderHandler = std::function<void (const std::vector<int>& order)>;

    struct Item
    {
        std::unique_ptr<QFEffectSelector> tile;
        int currentY = 0;
        int targetY = 0;
        int stepsLeft = 0;
        int stepSize = 0;
        int animationSteps = defaultAnimationSteps;
    };

    QFAnimatedStack();
    ~QFAnimatedStack() override;

    /** Stores the three and gives tile i the stack and slot i; repaints nothing. */
    void bind (QFEffectsStack* effectsStack, QFModulationManager* modulationManager, ReorderHandler onReorder);
    void unbind();

    /** The tile in list place i (0 is the top). */
    QFEffectSelector& getTile (int place) const { return *items[(size_t) place].tile; }
    const Item& getItem (int place) const { return items[(size_t) place]; }
    int getHomeY (int place) const { return homeY[(size_t) place]; }
    QFEffectSelector* getDraggedTile() const noexcept { return draggedTile; }
    QFEffectsStack* getEffectsStack() const noexcept { return effectsStack; }
    QFModulationManager* getModulationManager() const noexcept { return modulationManager; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;
    void timerCallback() override;

private:
    bool goesBefore (const Item& x, const Item& y) const;
    bool isInOrder() const;
    /** Sends every tile but the dragged one toward its place's home. */
    void settleTiles();
    void moveDraggedTile (const juce::MouseEvent& event);
    std::vector<int> currentOrder() const;
    /** Gives tile i the bound stack and slot i. */
    void numberTiles();
    /** Reorders the bound stack's slots under the owning state's lock. */
    void reorderStack (const std::vector<int>& order);

    std::array<Item, numTiles> items;
    std::array<int, numTiles> homeY {};
    QFEffectSelector* draggedTile = nullptr;
    int dragOffset = 0;
    bool draggingDown = false;
    QFEffectsStack* effectsStack = nullptr;
    QFModulationManager* modulationManager = nullptr;
    ReorderHandler onReorder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFAnimatedStack)
};
