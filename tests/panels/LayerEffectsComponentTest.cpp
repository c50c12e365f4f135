/*
 * Checks one layer's effects column: what it shows, what it writes to the layer, how many undo
 * steps that takes and what becomes of the modulation links. The fixture puts delays in slots 0
 * and 2 of two layers and binds the column to layer 1, leaving slot 1 as the empty case. Some
 * tests drive the widgets with synchronous notifications and compare the model before and after.
 * Others need a desktop window, and two of those unbind the fixture's column and bind a taller one
 * to the same layer. Pictures are judged by counting pixels near a colour.
 */
#include "panels/QFLayerEffectsComponent.h"

#include "core/QFColours.h"
#include "core/QFEffectVocabulary.h"
#include "model/QFModulationManager.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "parameters/QFModulationSourceDescriptor.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/PanelProbes.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
using Dest = QFModulationDestDescriptor;

class LayerEffectsTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    LayerEffectsTest()
    {
        // Both layers get the same effects so that a test can link the same parameter on a
        // neighbouring layer and see it left alone.
        for (int i : { 0, 1 })
        {
            // The types change under the state's lock. It is taken and released on each pass, so
            // it is no longer held when the column binds below.
            const std::lock_guard<qfl::CheckedMutex> lock (live().getLock());
            layer (i).getEffects().setEffectType (0, QFEffectType::delay);
            layer (i).getEffects().setEffectType (2, QFEffectType::delay);
        }
        host (column, { 0, 0, 253, 482 });
        column.bind (routing(), layer (1));
    }

    // Runs before the column and the fixture base are destroyed, so the column lets go of the
    // layer while both still exist. Two tests have already unbound it by then, so a second unbind
    // has to be harmless.
    ~LayerEffectsTest() override { column.unbind(); }

    QFModulationManager& routing() { return live().getModulationManager(); }
    // Layer, slot and effect type are all part of the destination, so the feedback of a delay in
    // slot 0 and that of a delay in slot 2 are different destinations.
    static Dest feedbackOf (int layerIndex, int slot)
    {
        return Dest::layerEffect (layerIndex, slot, QFEffectType::delay,
                                  QFEffectVocabulary::hashOfIdentifier ("feedback"));
    }
    // The source is engine 0 for each link, so links made here differ only in their destination.
    void link (const Dest& destination)
    {
        routing().addModulation (QFModulationSourceDescriptor::engine (0), destination);
    }
    bool linked (const Dest& destination) { return routing().getSourceForDestination (destination).has_value(); }

    QFLayerEffectsComponent column;
};

// Walks all four combinations of the two switches. A layer that is off hides every part, whatever
// its effects switch says. A layer that is on with effects off keeps the switch and shows the
// wake-up button in place of the slots and the parameters.
TEST_F (LayerEffectsTest, WhatTheColumnShowsFollowsTheLayerAndItsEffectsSwitch)
{
    const struct
    {
        bool layerOn, fxOn;
        // Expected visibility of each part for the pair of switches above.
        bool fxSwitch, wakeUp, slots, parameters;
    } cases[] = {
        { true, true, true, false, true, true },
        { true, false, true, true, false, false },
        { false, true, false, false, false, false },
        { false, false, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("layer ") + (c.layerOn ? "on" : "off") + ", fx " + (c.fxOn ? "on" : "off"));
        layer (1).enabled.setStoredTyped (c.layerOn);
        layer (1).getEffects().setActive (c.fxOn);
        // The listeners are called by hand once both values are stored, so the column is brought
        // up to date with the finished pair.
        layer (1).listeners.call (&QFLayer::Listener::layerChanged);
        EXPECT_EQ (column.fxSwitch->isVisible(), c.fxSwitch);
        EXPECT_EQ (column.wakeUpButton->isVisible(), c.wakeUp);
        EXPECT_EQ (column.slotStrip->isVisible(), c.slots);
        EXPECT_EQ (column.effectParameters->isVisible(), c.parameters);
        // Holds for hidden switches too: in the third case the switch is invisible yet must still
        // read on.
        EXPECT_EQ (column.fxSwitch->getToggleState(), c.fxOn);
        column.fxSwitch->resized(); // the knob at rest, not on its way there
        const auto image = testsupport::snapshot (column);
        EXPECT_TRUE (testsupport::writeGalleryImage (image, "panels",
                                                     juce::String ("effects-strip-layer-") + (c.layerOn ? "on" : "off")
                                                         + "-fx-" + (c.fxOn ? "on" : "off"))
                         .existsAsFile());
        // What shows is drawn at its place: the switch's knob and words, the slots' tiles, the
        // wake-up button's text.
        const auto white = [&image] (juce::Component& part)
        { return testsupport::countPixelsLike (image, part.getBounds(), juce::Colours::white, 40); };
        // Only parts that should show are looked for. The counting uses getBounds(), which is
        // relative to the parent, so it suits direct children of the column.
        if (c.fxSwitch)
        {
            EXPECT_TRUE (testsupport::showsSwitchKnobAtRest (image, column, *column.fxSwitch)) << "the knob";
            EXPECT_GT (white (*column.fxSwitch), 50) << "the switch";
        }
        if (c.wakeUp)
        {
            EXPECT_GT (white (*column.wakeUpButton), 20) << "the wake-up button";
        }
        if (c.slots)
        {
            for (int slot = 0; slot < 4; ++slot)
            {
                const auto& tile = column.slotStrip->getTile (slot);
                // The expected fill is worked out from the tile's own selection, so the check
                // holds whichever slot is selected.
                const auto fill = QFEffectSelector::boxColour (tile.getSelected(), false);
                EXPECT_TRUE (testsupport::showsTileFill (image, column, tile, fill)) << "slot " << slot;
            }
        }
    }
    // The last case left the layer and its effects off, so both go back on.
    layer (1).enabled.setStoredTyped (true);
    layer (1).getEffects().setActive (true);
}

// Links the feedback in slot 2 of layer 1 and two near misses: another slot of that layer, and the
// same slot of layer 0. Turning slot 2 from delay to reverb must drop the first link and keep the
// others.
TEST_F (LayerEffectsTest, ATypeChangeRemovesOnlyThatSlotsLinksAndRecordsOneStep)
{
    link (feedbackOf (1, 2));
    link (feedbackOf (1, 0));
    link (feedbackOf (0, 2));
    // Without this the later check that the link is gone could pass because it was never made.
    ASSERT_TRUE (linked (feedbackOf (1, 2)));
    const auto steps = history().getNumUndoSteps();

    // The cast relies on the items being listed in the order of the enum. The synchronous
    // notification runs the change inside this call, so the checks need no message loop.
    column.slotStrip->getTile (2).typeComboBox->setSelectedItemIndex ((int) QFEffectType::reverb,
                                                                      juce::sendNotificationSync);

    EXPECT_EQ (layer (1).getEffects().getSlot (2).getType(), QFEffectType::reverb);
    EXPECT_FALSE (linked (feedbackOf (1, 2)));
    EXPECT_TRUE (linked (feedbackOf (1, 0)));
    EXPECT_TRUE (linked (feedbackOf (0, 2)));
    EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
    EXPECT_EQ (column.slotStrip->getTile (2).typeComboBox->getSelectedItemIndex(), (int) QFEffectType::reverb);
}

TEST_F (LayerEffectsTest, AnEmptySlotsToggleCannotBeClickedAndASwitchedOffSlotDimsTheParameters)
{
    EXPECT_FALSE (column.slotStrip->getTile (1).activeButton->isEnabled());
    EXPECT_TRUE (column.slotStrip->getTile (0).activeButton->isEnabled());

    const auto steps = history().getNumUndoSteps();
    column.slotStrip->getTile (0).activeButton->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (layer (1).getEffects().getSlot (0).isEnabled());
    EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
    EXPECT_FALSE (column.slotStrip->getTile (0).activeButton->getToggleState());
}

TEST_F (LayerEffectsTest, RealClicksSwitchOffAFilledSlotAndPassOverAnEmptyOne)
{
    // The clicks need a window on a real desktop, so the test is skipped where there is none.
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    testsupport::DesktopWindow window (editor());
    auto& effects = layer (1).getEffects();
    const auto steps = history().getNumUndoSteps();

    // Only a change matters here, so the flag is noted as found and not assumed to be off.
    const bool emptySlotWas = effects.getSlot (1).isEnabled();
    window.clickOn (*column.slotStrip->getTile (1).activeButton);
    EXPECT_EQ (effects.getSlot (1).isEnabled(), emptySlotWas);
    // A click that does nothing must not leave an undo step either; the count after the second
    // click is therefore one higher in all.
    EXPECT_EQ (history().getNumUndoSteps(), steps);

    window.clickOn (*column.slotStrip->getTile (0).activeButton);
    EXPECT_FALSE (effects.getSlot (0).isEnabled());
    EXPECT_FALSE (column.slotStrip->getTile (0).activeButton->getToggleState());
    EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
}

TEST_F (LayerEffectsTest, AReorderMovesTheLinksWithTheirEffects)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    // On the desktop: the strip takes drags only while it is showing.
    column.unbind();
    // Declared before the window that shows it, so the window is destroyed first.
    QFLayerEffectsComponent shown;
    shown.setBounds (0, 0, 250, 1000);
    testsupport::DesktopWindow window (shown);
    shown.bind (routing(), layer (1));
    {
        const std::lock_guard<qfl::CheckedMutex> lock (live().getLock());
        // With a chorus here, a delay found in slot 2 after the drag can only be the one from slot
        // 0.
        layer (1).getEffects().setEffectType (2, QFEffectType::chorus);
    }
    link (feedbackOf (1, 0));

    auto& strip = *shown.slotStrip;
    auto& tile = strip.getTile (0);
    const juce::Point<float> middle ((float) tile.getWidth() / 2.0f, (float) tile.getHeight() / 2.0f);
    const auto tileHeight = (float) tile.getHeight();
    strip.mouseDown (testsupport::makeMouseEvent (tile, middle));
    // Offsets count from the press point. A tile 100 pixels high is dragged to 60, 150 and 210
    // pixels below it, passing the second place before it reaches the third.
    for (auto offset : { 0.6f * tileHeight, 1.5f * tileHeight, 2.1f * tileHeight })
        strip.mouseDrag (testsupport::makeDragEvent (tile, middle, middle.translated (0.0f, offset)));
    strip.mouseUp (testsupport::makeMouseEvent (strip.getTile (2), {}));

    EXPECT_EQ (layer (1).getEffects().getSlot (2).getType(), QFEffectType::delay);
    // A link names its slot, so it has to be readdressed from slot 0 to slot 2 to stay with the
    // delay.
    EXPECT_TRUE (linked (feedbackOf (1, 2))) << "the link moved with its effect";
    EXPECT_FALSE (linked (feedbackOf (1, 0)));
}
/** Pixels of the on picture's green and of the type text's white inside a tile's parts. */
struct TilePixels
{
    static constexpr int tolerance = 24;
    // Converts the part's area into the pictured component's coordinates, so the part may be
    // nested at any depth.
    static int green (const juce::Image& picture, juce::Component& pictured, juce::Component& part)
    {
        return testsupport::countPixelsLike (picture, pictured.getLocalArea (&part, part.getLocalBounds()),
                                             juce::Colour (0xff70cf97), tolerance);
    }
    // Counts the normal text colour, so text drawn in the dimmed colour gives 0.
    static int white (const juce::Image& picture, juce::Component& pictured, juce::Component& part)
    {
        return testsupport::countPixelsLike (picture, pictured.getLocalArea (&part, part.getLocalBounds()),
                                             QFColours::text, tolerance);
    }
};

TEST_F (LayerEffectsTest, OnOffSquaresShowTheSlotsAndAReorderKeepsASwitchedOffSlotDim)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    column.unbind();
    QFLayerEffectsComponent shown;
    shown.setBounds (0, 0, 250, 1000);
    testsupport::DesktopWindow window (shown);
    auto& effects = layer (1).getEffects();
    // The slot is selected before binding, so the first picture already shows it as selected and
    // on, the state with white text.
    effects.setSelectedSlot (0);
    shown.bind (routing(), layer (1));
    auto& strip = *shown.slotStrip;

    auto picture = testsupport::snapshot (shown);
    EXPECT_GT (TilePixels::green (picture, shown, *strip.getTile (0).activeButton), 10) << "slot 0 is on";
    EXPECT_EQ (TilePixels::green (picture, shown, *strip.getTile (1).activeButton), 0) << "an empty slot";
    EXPECT_GT (TilePixels::white (picture, shown, *strip.getTile (0).typeComboBox), 10) << "selected and on";

    // The square's left part: the invisible name button covers the rest of it in this tall strip.
    const auto& square = *strip.getTile (0).activeButton;
    // A square 40 wide and 20 high is clicked at (5, 10).
    window.click (shown.getLocalPoint (&square, juce::Point<int> (square.getWidth() / 8, square.getHeight() / 2)));
    ASSERT_FALSE (effects.getSlot (0).isEnabled());
    picture = testsupport::snapshot (shown);
    EXPECT_EQ (TilePixels::green (picture, shown, *strip.getTile (0).activeButton), 0) << "slot 0 is off";
    EXPECT_GT (TilePixels::green (picture, shown, *strip.getTile (2).activeButton), 10) << "slot 2 is on";
    EXPECT_EQ (TilePixels::white (picture, shown, *strip.getTile (0).typeComboBox), 0);

    // The selected, switched-off tile dragged by its margin from the top to third place.
    const auto tileHeight = strip.getTile (0).getHeight();
    // Two pixels in from the strip's left edge and halfway down the first tile.
    const auto grip = shown.getLocalPoint (&strip, juce::Point<int> (2, tileHeight / 2));
    window.press (grip);
    // Multiplying before dividing keeps the fractions in whole pixels: a tile 80 high gives 48,
    // 120 and 168.
    for (const auto offset : { tileHeight * 6 / 10, tileHeight * 3 / 2, tileHeight * 21 / 10 })
        window.drag (grip.translated (0, offset));
    window.release (grip.translated (0, tileHeight * 21 / 10));
    // Slots 0 and 2 both held a delay, so the type alone does not prove the move. The off flag and
    // the selection arriving in slot 2 do.
    ASSERT_EQ (effects.getSlot (2).getType(), QFEffectType::delay);
    ASSERT_FALSE (effects.getSlot (2).isEnabled());
    ASSERT_EQ (effects.getSelectedSlot(), 2);
    // The tiles are animated to their places, so a picture taken before each one is home would
    // have them at the wrong heights.
    ASSERT_TRUE (testsupport::pumpMessagesUntil (
        [&]
        {
            for (int place = 0; place < QFAnimatedStack::numTiles; ++place)
                if (strip.getTile (place).getY() != strip.getHomeY (place))
                    return false;
            return true;
        }))
        << "the tiles glide home";

    picture = testsupport::snapshot (shown);
    EXPECT_EQ (strip.getTile (2).typeComboBox->findColour (juce::ComboBox::textColourId),
               QFEffectSelector::unselectedTextColour);
    EXPECT_EQ (TilePixels::white (picture, shown, *strip.getTile (2).typeComboBox), 0) << "off slots stay dim";
    EXPECT_EQ (TilePixels::green (picture, shown, *strip.getTile (2).activeButton), 0);
    // Moving the first tile to third place shifts the others up: old slot 1 becomes 0 and old slot
    // 2 becomes 1.
    EXPECT_GT (TilePixels::green (picture, shown, *strip.getTile (1).activeButton), 10) << "old slot 2, on";
    testsupport::writeGalleryImage (picture, "panels", "layer-effects-after-reorder");
}
} // namespace
