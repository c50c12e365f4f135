/*
 * Drops effect slot buttons on one another and checks what the stacks hold afterwards, who was
 * told, how many undo steps were added and how the tiles look. Most drop tests call the target
 * button's drop methods directly with hand-made source details; one sends mouse events through a
 * window, where the drag must first pass the threshold. The fixture fills both stacks before it
 * binds the panels and adds its counting listeners after that. The last two tests do without the
 * fixture, since they call static functions of the button.
 */
#include "panels/QFEffectSelector.h"

#include "core/QFColours.h"
#include "core/QFProcessIdentity.h"
#include "effects/QFEffectStateBase.h"
#include "effects/QFEffectsStack.h"
#include "model/QFModulationManager.h"
#include "panels/QFLayerEffectsComponent.h"
#include "panels/QFMasterPanel.h"
#include "parameters/QFParameter.h"
#include "processor/QFUndoHistory.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/PanelProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>

namespace
{
using Button = QFEffectSelector::QFDraggableButton;

// Tallies effect changes and ignores selection changes, so that with one counter on each stack a
// test can tell which of them announced a change, and how often.
struct ChangeCount : QFEffectsStack::Listener
{
    void selectedSlotChanged() override {}
    void effectsChanged() override { ++count; }
    int count = 0;
};

/** Layer 1's effects column and the master panel side by side in the editor, with a reverb whose
    first value is off its default in layer slot 0, an empty layer slot 1, a switched-off delay in
    layer slot 2, and a chorus (first value off its default) in master slot 3. */
class EffectSlotDropTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    // Must differ from the default of the first value of both the reverb and the chorus, or a kept
    // value could not be told from a fresh one. 0.875 is exact in binary, so the tests can compare
    // it with EXPECT_EQ.
    static constexpr float movedValue = 0.875f;

    EffectSlotDropTest()
    {
        {
            // The inner block lets the lock go before the panels are hosted and bound.
            const std::lock_guard<qfl::CheckedMutex> lock (live().getLock());
            layerStack().setEffectType (0, QFEffectType::reverb);
            layerStack().setEffectType (2, QFEffectType::delay);
            master().setEffectType (1, QFEffectType::filter);
            master().setEffectType (3, QFEffectType::chorus);
        }
        layerStack().setSlotEnabled (2, false);
        // Has to follow the type changes above, because firstValue looks into the state of the
        // effect that is in the slot at the time of the call.
        firstValue (layerStack(), 0).setStoredValue (movedValue);
        firstValue (master(), 3).setStoredValue (movedValue);
        host (column, { 0, 0, 253, 482 });
        column.bind (live().getModulationManager(), layer (1));
        host (page, { 253, 0, 1014, 482 });
        page.bind (live());
        // Added last, so that the changes made while setting up are not counted.
        layerStack().listeners.add (&layerChanges);
        master().listeners.add (&masterChanges);
    }

    ~EffectSlotDropTest() override
    {
        // The counters are members and are destroyed before the base class is, so they have to
        // leave the listener lists here.
        layerStack().listeners.remove (&layerChanges);
        master().listeners.remove (&masterChanges);
        column.unbind();
        page.unbind();
    }

    QFEffectsStack& layerStack() { return layer (1).getEffects(); }
    QFEffectsStack& master() { return live().getMasterEffects(); }
    // The slot's effect must have at least one entry. The tests ask for the parameter anew after a
    // drop instead of keeping the reference, since the slot may then hold another effect.
    static QFParameter& firstValue (QFEffectsStack& stack, int slot)
    {
        return *stack.getSlot (slot).getState().getEntries().front().parameter;
    }
    Button& layerButton (int slot) { return *column.slotStrip->getTile (slot).nameButton; }
    Button& masterButton (int slot) { return *page.slotStrip->getTile (slot).nameButton; }
    // Builds a drop by hand. Unless a test passes another description it carries this process's
    // id, the one a button takes an interest in; the position stays at the origin.
    static juce::DragAndDropTarget::SourceDetails
    details (juce::Component* source, const juce::var& description = QFProcessIdentity::processUuid)
    {
        return { description, source, {} };
    }
    int undoSteps() { return manager().getUndoHistory().getNumUndoSteps(); }

    QFLayerEffectsComponent column;
    QFMasterPanel page { manager() };
    ChangeCount layerChanges, masterChanges;
};

// The rows run in order on one fixture: the first turns master slot 3 from chorus into reverb, and
// the third empties that same slot. The second takes its off flag from layer slot 2.
TEST_F (EffectSlotDropTest, ADropGivesTheTargetAFreshEffectOfTheSourcesTypeAndFlag)
{
    const struct
    {
        const char* name;
        int sourceSlot;
        int targetSlot;
        QFEffectType type;
        bool enabled;
    } cases[] = {
        { "reverb of layer 1 onto master slot 3", 0, 3, QFEffectType::reverb, true },
        { "a switched-off slot onto an active one", 2, 1, QFEffectType::delay, false },
        { "an empty slot empties", 1, 3, QFEffectType::empty, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        masterChanges.count = layerChanges.count = 0;
        // The undo history grows from row to row, so each row compares with the number before its
        // own drop, while the change counters start again at zero.
        const auto steps = undoSteps();
        masterButton (c.targetSlot).itemDropped (details (&layerButton (c.sourceSlot)));

        const auto& target = master().getSlot (c.targetSlot);
        EXPECT_EQ (target.getType(), c.type);
        EXPECT_EQ (target.isEnabled(), c.enabled);
        // In the first row both the source reverb and the replaced chorus have their first value
        // at 0.875, so a value copied from the one or left over from the other would fail here.
        for (const auto& entry : target.getState().getEntries())
            EXPECT_EQ (entry.parameter->getStoredValue(), entry.parameter->getDefaultValue()) << entry.id;
        EXPECT_EQ (masterChanges.count, 1);
        EXPECT_EQ (layerChanges.count, 0) << "the source stack is not told";
        EXPECT_EQ (undoSteps(), steps + 1);
        EXPECT_FALSE (masterButton (c.targetSlot).getIsDragOver());
    }
    EXPECT_EQ (layerStack().getSlot (0).getType(), QFEffectType::reverb) << "the source stays";
    EXPECT_EQ (firstValue (layerStack(), 0).getStoredValue(), movedValue);
    EXPECT_FALSE (layerStack().getSlot (2).isEnabled());
}

// An ignored drop leaves no trace, so the rows share one fixture without any reset, and each can
// expect the chorus with its moved value, no notice and no undo step.
TEST_F (EffectSlotDropTest, DropsThatNameNoOtherSlotAreIgnored)
{
    juce::Component stranger;
    const struct
    {
        const char* name;
        juce::DragAndDropTarget::SourceDetails drop;
    } cases[] = {
        { "the button onto itself", details (&masterButton (3)) },
        { "another process's description", details (&layerButton (0), juce::Uuid().toString()) },
        { "no description", details (&layerButton (0), juce::var()) },
        { "a source that is no slot button", details (&stranger) },
        { "a source that is gone", details (nullptr) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Interest depends on the description alone. The button itself, the stranger and the null
        // source all carry the right id and are found interesting, so it is itemDropped that has
        // to turn them down.
        EXPECT_EQ (masterButton (3).isInterestedInDragSource (c.drop),
                   c.drop.description.toString() == QFProcessIdentity::processUuid);
        masterButton (3).itemDropped (c.drop);
        EXPECT_EQ (master().getSlot (3).getType(), QFEffectType::chorus);
        EXPECT_EQ (firstValue (master(), 3).getStoredValue(), movedValue);
        EXPECT_EQ (masterChanges.count, 0);
        EXPECT_EQ (undoSteps(), 0);
    }
}

TEST_F (EffectSlotDropTest, UndoAfterADropBringsTheTargetsEffectBackWithItsValues)
{
    masterButton (3).itemDropped (details (&layerButton (0)));
    // Without this the checks after the undo would prove nothing: the slot held the chorus with
    // its moved value from the start, so a drop that did nothing would pass them too.
    ASSERT_EQ (master().getSlot (3).getType(), QFEffectType::reverb);

    manager().getUndoHistory().undo();
    // Delivers what the undo may have left in the message queue before the stacks are read.
    testsupport::deliverPendingMessages();
    EXPECT_EQ (master().getSlot (3).getType(), QFEffectType::chorus);
    EXPECT_EQ (firstValue (master(), 3).getStoredValue(), movedValue);
    EXPECT_EQ (layer (1).getEffects().getSlot (0).getType(), QFEffectType::reverb);
}

TEST_F (EffectSlotDropTest, AnEffectDraggedWithTheMouseFromALayerOntoTheMaster)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    testsupport::DesktopWindow window (editor());
    auto& source = layerButton (0);
    // The window shows the editor, so each point is given in the editor's coordinates: the middle
    // of the part plus an offset in pixels.
    auto& target = masterButton (3);
    const auto at = [this] (juce::Component& part, juce::Point<int> offset = {})
    { return editor().getLocalPoint (&part, part.getLocalBounds().getCentre() + offset); };
    // The same rounding as the button's own threshold, with halves going to the even number: a
    // height of 30 gives 15, 31 gives 16 and 29 gives 14. One pixel less must not start a drag.
    const int threshold = (int) std::nearbyint (source.getHeight() * 0.5f);

    window.press (at (source));
    window.drag (at (source, { threshold - 1, 0 }));
    EXPECT_FALSE (source.isDragAndDropActive()) << "below the threshold";
    window.drag (at (source, { threshold, 0 }));
    EXPECT_TRUE (source.isDragAndDropActive()) << "at the threshold";

    window.drag (at (target));
    window.drag (at (target, { 1, 0 }));
    EXPECT_TRUE (target.getIsDragOver());
    auto& targetTile = page.slotStrip->getTile (3);
    // Taken while the mouse button is still held, because the drag-over state is gone after the
    // release.
    const auto picture = testsupport::snapshot (targetTile);
    testsupport::writeGalleryImage (picture, "panels", "effect-slot-tile-drag-over");
    EXPECT_TRUE (testsupport::showsTileFill (picture, targetTile, targetTile, QFEffectSelector::dragOverBoxColour));
    window.release (at (target, { 1, 0 }));

    EXPECT_EQ (master().getSlot (3).getType(), QFEffectType::reverb);
    EXPECT_FALSE (target.getIsDragOver());
    EXPECT_EQ (layerStack().getSlot (0).getType(), QFEffectType::reverb);
    EXPECT_EQ (undoSteps(), 1);
    // The drag may outlast the release, so messages are pumped until the source reports its end;
    // only then is the strip's text read.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! source.isDragAndDropActive(); }));
    EXPECT_EQ (page.slotStrip->getTile (3).typeComboBox->getText(), "REVERB") << "the master strip refreshed";
}

// The box colour follows the selection alone, while the text is white only if the slot is both
// selected and on. The third row differs from the second just in the slot being off.
TEST_F (EffectSlotDropTest, ATileShowsWhetherItIsSelectedAndItsSlotOn)
{
    const struct
    {
        const char* name;
        int selectedSlot;
        bool slotOn;
        juce::Colour box;
        bool whiteText;
    } cases[] = {
        { "normal", 0, true, QFEffectSelector::normalBoxColour, false },
        { "selected", 3, true, QFEffectSelector::selectedBoxColour, true },
        { "selected-inactive", 3, false, QFEffectSelector::selectedBoxColour, false },
    };
    auto& tile = page.slotStrip->getTile (3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both properties are set in every row, so no row depends on what the one before it left
        // behind.
        master().setSelectedSlot (c.selectedSlot);
        master().setSlotEnabled (3, c.slotOn);
        const auto picture = testsupport::snapshot (tile);
        testsupport::writeGalleryImage (picture, "panels", juce::String ("effect-slot-tile-") + c.name);
        EXPECT_TRUE (testsupport::showsTileFill (picture, tile, tile, c.box));
        const auto white = testsupport::countPixelsLike (picture, tile.typeComboBox->getBounds(), QFColours::text, 24);
        EXPECT_EQ (white > 10, c.whiteText) << white;
        EXPECT_GT (testsupport::countPixelsUnlike (picture, tile.getIconArea(), QFColours::panelBackground, 8), 2)
            << "the icon, small by its inset";
    }
}

// Odd heights show the rounding: half of 29 is 14.5 and goes down to 14, half of 31 is 15.5 and
// goes up to 16. Rounding halves up would give 15 for 29 and fail the row with distance 14.
// Heights 0 and 1 both give a threshold of 0, so a distance of 0 already starts a drag.
TEST (EffectSlotDragThreshold, ADragStartsAtHalfTheButtonsHeightRoundedHalfToEven)
{
    const struct
    {
        int distance, height;
        bool starts;
    } cases[] = {
        { 0, 30, false },  { 14, 30, false }, { 15, 30, true }, { 40, 30, true }, { 15, 31, false }, { 16, 31, true },
        { 13, 29, false }, { 14, 29, true },  { 0, 0, true },   { 0, 1, true },   { 1, 3, false },   { 2, 3, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Button::passesDragThreshold (c.distance, c.height), c.starts)
            << "distance " << c.distance << ", height " << c.height;
}

// The ids count from one, 1 being the empty type and 12 the last. Both neighbours of that range
// give an empty name, including 0, which a juce::ComboBox reports when nothing is selected.
TEST (EffectSlotDragImage, TheNameOfTheSelectedIdAndNothingOutsideTheTypes)
{
    const struct
    {
        int id;
        const char* name;
    } cases[] = { { 1, "EMPTY" }, { 2, "REVERB" }, { 12, "NOISE" }, { 0, "" }, { 13, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (Button::getEffectNameForId (c.id), c.name) << c.id;
}
} // namespace
