/*
 * Checks the master page against the live state's master effects stack and its volume. The fixture
 * puts effects in slots 1 and 3, binds the page and then adds a listener that counts volume
 * notices. The tests change the model and bind again, or work the page's own controls, and compare
 * the widgets, the stored values, the undo steps and the notices. One test also looks at the home
 * page, whose volume slider has to follow this one.
 */
#include "panels/QFMasterPanel.h"

#include "core/QFColours.h"
#include "panels/QFMainPanel.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MouseEvents.h"
#include "support/PanelProbes.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
// Counts the notices, so a test can tell one from none or from several.
struct VolumeNotices : QFState::Listener
{
    void masterVolumeChanged() override { ++count; }
    int count = 0;
};

class MasterPanelTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    MasterPanelTest()
    {
        {
            // The inner scope releases the lock before the page is hosted and bound.
            const std::lock_guard<qfl::CheckedMutex> lock (live().getLock());
            live().getMasterEffects().setEffectType (1, QFEffectType::chorus);
            live().getMasterEffects().setEffectType (3, QFEffectType::noise);
        }
        host (page, { 0, 0, 1014, 482 });
        page.bind (live());
        live().listeners.add (&notices);
    }

    // The listener goes first, while the object it points to still exists; members are destroyed
    // only after this body.
    ~MasterPanelTest() override
    {
        live().listeners.remove (&notices);
        page.unbind();
    }

    QFEffectsStack& master() { return live().getMasterEffects(); }
    // Reads the model and not the slider, so a slider that moves without storing its value is
    // caught.
    float storedVolume() { return master().getVolumePanState().volume.getStoredValue(); }

    VolumeNotices notices;
    QFMasterPanel page { manager() };
};

TEST_F (MasterPanelTest, BindShowsTheMasterStackAsItIs)
{
    const struct
    {
        bool active;
        int disabledSlot; // -1 none
        std::array<bool, 4> togglesOn;
    } cases[] = {
        { true, -1, { false, true, false, true } }, // empty slots show off
        { true, 1, { false, false, false, true } },
        { false, -1, { false, true, false, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("active ") + (c.active ? "yes" : "no") + ", off slot "
                      + juce::String (c.disabledSlot));
        master().setActive (c.active);
        // Sets every slot, which also undoes the case before. With -1 no index matches, so all
        // four are enabled, and the empty slots 0 and 2 must still show off.
        for (int slot = 0; slot < 4; ++slot)
            master().setSlotEnabled (slot, slot != c.disabledSlot);
        // Binding again to the same state makes the page read the values just set.
        page.bind (live());

        EXPECT_EQ (page.fxSwitch->getToggleState(), c.active);
        EXPECT_EQ (page.wakeUpButton->isVisible(), ! c.active);
        EXPECT_EQ (page.slotStrip->isVisible(), c.active);
        EXPECT_EQ (page.effectParameters->isVisible(), c.active);
        for (int slot = 0; slot < 4; ++slot)
        {
            const auto& toggle = *page.slotStrip->getTile (slot).activeButton;
            EXPECT_EQ (toggle.getToggleState(), c.togglesOn[(size_t) slot]) << slot;
            // Differs from a layer's column, where the button of an empty slot is disabled.
            EXPECT_TRUE (toggle.isEnabled()) << "never disabled";
        }
        EXPECT_FLOAT_EQ ((float) page.masterVolumeSlider->getValue(), storedVolume());
    }
    // The last case left the stack off, which hides the slots that the picture must show.
    master().setActive (true);
    page.bind (live());
    page.fxSwitch->resized(); // the knob at rest, not on its way there
    const auto image = testsupport::snapshot (page);
    EXPECT_TRUE (testsupport::writeGalleryImage (image, "panels", "master-page").existsAsFile());
    // Each slot's tile at its place in the strip, the switch's knob at its right end and its words.
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto& tile = page.slotStrip->getTile (slot);
        const auto fill = QFEffectSelector::boxColour (tile.getSelected(), false);
        EXPECT_TRUE (testsupport::showsTileFill (image, page, tile, fill)) << "slot " << slot;
    }
    EXPECT_TRUE (testsupport::showsSwitchKnobAtRest (image, page, *page.fxSwitch));
    EXPECT_GT (testsupport::countPixelsLike (image, page.fxSwitch->getBounds(), juce::Colours::white, 20), 50);
}

// Plays a drag through the slider's callbacks: start, two values, end. The volume is stored at
// each value, but the notice waits for the end, and the whole drag makes one undo step.
TEST_F (MasterPanelTest, AVolumeDragRecordsAtItsStartAndTellsTheStateAtItsEnd)
{
    const auto steps = history().getNumUndoSteps();
    auto& slider = *page.masterVolumeSlider;
    slider.onDragStart();
    slider.setValue (0.4, juce::sendNotificationSync);
    slider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (storedVolume(), 0.3f);
    EXPECT_EQ (notices.count, 0);
    slider.onDragEnd();
    EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
    EXPECT_EQ (notices.count, 1);
}

TEST_F (MasterPanelTest, BothVolumeResetsRecordAStepAndTellTheHomePage)
{
    auto& slider = *page.masterVolumeSlider;
    const struct
    {
        const char* what;
        std::function<void()> reset;
    } cases[] = {
        { "double-click",
          [&slider] {
              slider.mouseDoubleClick (testsupport::makeMouseEvent (slider, { 5.0f, 5.0f }));
          } },
        { "alt-click",
          [&slider]
          {
              const auto mods =
                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
              // An alt-click is a press and a release with the same modifiers, sent straight to
              // the slider.
              slider.mouseDown (testsupport::makeMouseEvent (slider, { 5.0f, 5.0f }, mods));
              slider.mouseUp (testsupport::makeMouseEvent (slider, { 5.0f, 5.0f }, mods));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Moves the slider away from 0.85 so the reset has something to change. Steps and notices
        // are counted only after this, so they belong to the reset alone.
        slider.setValue (0.2, juce::sendNotificationSync);
        const auto steps = history().getNumUndoSteps();
        notices.count = 0;
        c.reset();
        EXPECT_DOUBLE_EQ (slider.getValue(), 0.85);
        // The slider holds a double and the model a float, hence the two kinds of comparison.
        EXPECT_FLOAT_EQ (storedVolume(), 0.85f);
        EXPECT_EQ (history().getNumUndoSteps(), steps + 1);
        EXPECT_EQ (notices.count, 1);
    }
}

TEST_F (MasterPanelTest, TheHomePagesVolumeFollowsAResetOnThisPage)
{
    auto* home = dynamic_cast<QFMainPanel*> (editor().getPage (QFEditor::Page::home));
    // The cast gives null if the page is of another type, so the test stops here before using it.
    ASSERT_NE (home, nullptr);
    auto& slider = *page.masterVolumeSlider;
    slider.setValue (0.2, juce::sendNotificationSync);
    // Setting the value stores it without a notice; the end of the drag sends the one that brings
    // the home page up to date.
    slider.onDragEnd();
    EXPECT_DOUBLE_EQ (home->masterVolumeSlider->getValue(), 0.2);

    slider.mouseDoubleClick (testsupport::makeMouseEvent (slider, { 5.0f, 5.0f }));
    EXPECT_DOUBLE_EQ (home->masterVolumeSlider->getValue(), 0.85);
}

TEST_F (MasterPanelTest, FxOffStopsTheNoiseAndACentralClickTurnsItBackOn)
{
    const auto steps = history().getNumUndoSteps();
    page.fxSwitch->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (master().isActive());
    EXPECT_TRUE (page.wakeUpButton->isVisible());
    // The button takes the full width of the slots it stands in for.
    EXPECT_EQ (page.wakeUpButton->getWidth(), page.slotStrip->getWidth());
    page.wakeUpButton->onClick();
    EXPECT_TRUE (master().isActive());
    EXPECT_FALSE (page.wakeUpButton->isVisible());
    // One step for switching off and one for waking up.
    EXPECT_EQ (history().getNumUndoSteps(), steps + 2);
}
} // namespace
