/*
 * Checks that the computer keyboard goes on playing notes after a menu or a list has taken the
 * focus and closed again. A table names controls, the menu row to pick from each and a test of the
 * model that tells whether the pick took effect. One test runs through that table with real clicks
 * and tries the keys before and after each menu. Another closes the arp pattern list with Escape
 * and checks that the next click still reaches its button. Picks and clicks take effect through
 * the message loop, so the tests pump messages until the state changes instead of reading it at
 * once.
 */
#include "window/DesktopMenuFixture.h"

#include "effects/QFEffectsStack.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "panels/QFArpPanel.h"
#include "panels/QFEffectsPanel.h"
#include "panels/QFLayerComponent.h"
#include "panels/QFLayerEffectsComponent.h"
#include "panels/QFLayersPanel.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "soundeditor/QFVolumePanController.h"
#include "window/QFEditor.h"

#include "support/MessagePump.h"
#include "support/ScreenInput.h"
#include "support/WindowManagerFixture.h"

#include <gtest/gtest.h>

using windowtest::DesktopMenuFixture;

namespace
{
/** A menu opened by a click on a control and the row picked in it. */
struct MenuPick
{
    // Only names the case in a failure's trace; nothing is looked up by it.
    const char* menu;
    // The page shown before the click, since the control must be on screen to be clicked.
    QFEditorPanel panel;
    // A function and not a pointer to the control, because the table is built before any editor
    // exists. The lambdas capture nothing, so they convert to plain function pointers.
    juce::Component& (*control) (QFEditor&);
    /** Where the click that opens the menu goes, in parts of the control's width and height. */
    juce::Point<float> place;
    juce::ModifierKeys::Flags button;
    // The text of the row, by which it is found in the open menu.
    const char* row;
    // Asks the model and not the menu whether the row took effect. It is polled after the pick
    // until it holds.
    bool (*picked) (QFState&);
};

// Layers count from 0 here, so the table's "layer 1" is index 0. The page must be a QFLayersPanel,
// as the result of the cast is used at once.
QFVolumePanController& volumePanOf (QFEditor& editor, int layer)
{
    auto& layers = *dynamic_cast<QFLayersPanel*> (editor.getPage (QFEditor::Page::layers));
    return *layers.getStrip (layer).volumePan;
}

// The type box of the first slot, tile 0, in the strip of the given layer, which also counts from
// 0.
juce::ComboBox& effectTypeBoxOf (QFEditor& editor, int layer)
{
    auto& effects = *dynamic_cast<QFEffectsPanel*> (editor.getPage (QFEditor::Page::effects));
    return *effects.layerEffectsStrips[(size_t) layer]->slotStrip->getTile (0).typeComboBox;
}

// The source is optional: a parameter with nothing attached gives an empty value, which never
// equals engine 0, so the answer is false until the row "ATTACH TO MODULATION 1" has worked.
bool isOnEngineOne (QFState& state, QFModulationDestDescriptor::Kind kind, int layer)
{
    return state.getModulationManager().getSourceForDestination (
               QFModulationDestDescriptor::layerParameter (kind, layer))
           == std::optional (QFModulationSourceDescriptor::engine (0));
}

bool hasEffect (QFState& state, int layer, QFEffectType type)
{
    return state.getLayer (layer).getEffects().getSlot (0).getType() == type;
}

using Kind = QFModulationDestDescriptor::Kind;
constexpr auto right = juce::ModifierKeys::rightButtonModifier;
constexpr auto left = juce::ModifierKeys::leftButtonModifier;
const juce::Point<float> middle { 0.5f, 0.5f };
// The invisible name button covers the middle of an effect type box: a click by its arrow.
const juce::Point<float> byTheArrow { 0.9f, 0.5f };

// No two rows share a parameter or an effect slot. The model keeps what earlier picks did, so a
// row that repeated another's target would find its check already true and prove nothing.
const MenuPick menuPicks[] = {
    { "the context menu of layer 1's volume", QFEditorPanel::none,
      [] (QFEditor& e) -> juce::Component& { return *volumePanOf (e, 0).volumeSlider; }, middle, right,
      "ATTACH TO MODULATION 1", [] (QFState& s) { return isOnEngineOne (s, Kind::layerVolume, 0); } },
    { "the context menu of layer 1's pan", QFEditorPanel::none,
      [] (QFEditor& e) -> juce::Component& { return *volumePanOf (e, 0).panSlider; }, middle, right,
      "ATTACH TO MODULATION 1", [] (QFState& s) { return isOnEngineOne (s, Kind::layerPan, 0); } },
    { "the context menu of layer 2's volume", QFEditorPanel::none,
      [] (QFEditor& e) -> juce::Component& { return *volumePanOf (e, 1).volumeSlider; }, middle, right,
      "ATTACH TO MODULATION 1", [] (QFState& s) { return isOnEngineOne (s, Kind::layerVolume, 1); } },
    { "the effect type menu of layer 1's first slot", QFEditorPanel::effects,
      [] (QFEditor& e) -> juce::Component& { return effectTypeBoxOf (e, 0); }, byTheArrow, left, "COMPRESSOR",
      [] (QFState& s) { return hasEffect (s, 0, QFEffectType::compressor); } },
    { "the effect type menu of layer 3's first slot", QFEditorPanel::effects,
      [] (QFEditor& e) -> juce::Component& { return effectTypeBoxOf (e, 2); }, byTheArrow, left, "DELAY",
      [] (QFState& s) { return hasEffect (s, 2, QFEffectType::delay); } },
};
} // namespace

TEST_F (DesktopMenuFixture, TheKeysPlayInTheWindowAsItOpens)
{
    // The window manager's focus lands on the window, and the keys must go on to the editor.
    EXPECT_TRUE (editor().isKeyboardTarget());
    EXPECT_TRUE (keyboardPlays());
}

TEST_F (DesktopMenuFixture, TheKeysPlayAfterAMenuRowPickedWithTheMouse)
{
    for (const auto& pick : menuPicks)
    {
        SCOPED_TRACE (pick.menu);
        showPanel (pick.panel);
        // Each case starts with the focus on the editor, and the check below proves that the keys
        // play before the menu opens. A failure after the pick can then be put down to the menu.
        giveTheEditorTheKeys();
        EXPECT_TRUE (keyboardPlays()) << "before the menu";

        auto& control = pick.control (editor());
        const auto bounds = control.getLocalBounds().toFloat();
        // The place is scaled to the control's size: for a box 100 wide and 20 high, byTheArrow
        // gives (90, 10).
        input->click (control,
                      { juce::roundToInt (bounds.getWidth() * pick.place.x),
                        juce::roundToInt (bounds.getHeight() * pick.place.y) },
                      juce::ModifierKeys (pick.button));
        pickWithTheMouse (pick.row);
        // An expectation and not an assertion, so a pick that fails still lets the key check and
        // the remaining rows run.
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return pick.picked (liveState()); }))
            << pick.row << " was picked";
        EXPECT_TRUE (keyboardPlays()) << "after " << pick.row << " picked with the mouse";

        // A menu that a failed pick left open would block the next case.
        juce::PopupMenu::dismissAllActiveMenus();
        // Dismissed menus go away through the message loop, so the next case waits until none is
        // shown.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return shownMenu() == nullptr; }));
    }
}

TEST_F (DesktopMenuFixture, EscapeClosesTheArpPatternListAndTheNextClickDoesWhatItDoes)
{
    showPanel (QFEditorPanel::arp);
    giveTheEditorTheKeys();
    auto& bar = dynamic_cast<QFArpPanel*> (editor().getPage (QFEditor::Page::arp))->patternController;
    auto& list = *editor().getPage (QFEditor::Page::arpPatternPopup);
    auto& arps = manager().getArpsManager();
    // Reads the name afresh at each call, for the arp engine whose panel is current, so the waits
    // below see a change as soon as it happens.
    const auto pattern = [&] { return arps.getCurrentPatternNames()[(size_t) arps.getCurrentArpEnginePanel()]; };

    // Without a list, a click on the next button loads the next pattern.
    const auto first = pattern();
    input->clickOn (bar.nextButton);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return pattern() != first; }));

    input->clickOn (bar.listButton);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return list.isVisible(); }));
    input->typeKey (testsupport::ScreenInput::escapeKey);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! list.isVisible(); })) << "Escape closes the list";
    // The list's visibility, the manager's flag and the button's toggle are three separate states,
    // and Escape has to clear them all. With a flag left set, the next click on the list button
    // could close a list that isn't there.
    EXPECT_FALSE (arps.isShowPatternsPopup());
    EXPECT_FALSE (bar.listButton.getToggleState()) << "the list button goes out";

    // Taken again after Escape, because the first click on the next button has already moved the
    // pattern away from its first name.
    const auto second = pattern();
    input->clickOn (bar.nextButton);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return pattern() != second; }))
        << "the first click after the list closed loads the next pattern";
    EXPECT_TRUE (keyboardPlays()) << "and the keys play";
}
