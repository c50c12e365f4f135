#include "standalone/QFStandaloneWindow.h"

#include "core/QFProcessIdentity.h"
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

namespace
{
/** The stand-alone program's own window on a display that a window manager runs, played with the
    real pointer and keys as a user plays it: the server delivers each press where the pointer is,
    or to the window with the input focus, and the window manager sees them first. */
class DesktopMenuFixture : public testsupport::WindowManagerFixture
{
protected:
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        if (! isSetUp())
            return;
        input = std::make_unique<testsupport::ScreenInput>();
        ASSERT_TRUE (input->isOpen());
        window = std::make_unique<QFStandaloneWindow>();
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return juce::Process::isForegroundProcess(); }))
            << "the window manager gives the new window the input focus";
        testsupport::deliverPendingMessages (200);
    }

    void TearDown() override
    {
        window.reset();
        input.reset();
        WindowManagerFixture::TearDown();
    }

    QFEditor& editor() { return window->getHolder().getEditor(); }
    QFManager& manager() { return window->getHolder().getProcessor().getManager(); }
    QFState& liveState() { return manager().getModel().getLiveState(); }
    juce::MidiKeyboardState& notes() { return manager().getMidiManager().keyboardState; }

    /** Presses and releases a on the keyboard, and tells whether that played the note. */
    bool keyboardPlays()
    {
        const auto isOn = [this] { return notes().isNoteOnForChannels (0xffff, 60); };
        input->pressKey ('a');
        const bool played = testsupport::pumpMessagesUntil (isOn, 2000);
        input->releaseKey ('a');
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! isOn(); }, 3000));
        return played;
    }

    /** The keys go to the editor, as after a click on it. */
    void giveTheEditorTheKeys()
    {
        editor().grabKeyboardFocus();
        testsupport::deliverPendingMessages (200);
        ASSERT_TRUE (editor().isKeyboardTarget());
    }

    /** Opens the page; asked for the page it shows, the editor state closes it. */
    void showPanel (QFEditorPanel panel)
    {
        auto& state = manager().getEditorState();
        if (state.getCurrentPanel() != panel)
            state.setCurrentPanel (panel);
        testsupport::deliverPendingMessages (200);
    }

    static juce::Component* shownMenu()
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && modal->isVisible() ? modal : nullptr;
    }

    /** The row of the shown menu with this text. */
    static juce::Component* findMenuRow (const juce::String& text)
    {
        if (auto* menu = shownMenu())
            for (auto* child : menu->getChildren())
                if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                    return child;
        return nullptr;
    }

    /** Waits for the menu a click opened and clicks its row with this text as a hand does: it
        takes its time to reach the row, where the pointer rests and the row lights before the
        button goes down. */
    void pickWithTheMouse (const juce::String& text)
    {
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return findMenuRow (text) != nullptr; })) << text;
        const juce::Component::SafePointer<juce::Component> menu (shownMenu());
        // The framework takes a release in a new menu's first quarter second for the end of the
        // click that opened it.
        testsupport::pumpMessagesFor (handReachesTheRowMs);
        auto& row = *findMenuRow (text);
        input->moveTo (row, row.getLocalBounds().getCentre());
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return row.getAccessibilityHandler()->hasFocus (false); }))
            << text << " lights under the pointer";
        input->pressButton (juce::ModifierKeys::leftButtonModifier);
        ASSERT_TRUE (
            testsupport::pumpMessagesUntil ([] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }));
        input->releaseButton (juce::ModifierKeys::leftButtonModifier);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return menu == nullptr || ! menu->isCurrentlyModal(); }));
    }

    static constexpr int handReachesTheRowMs = 400;

    std::unique_ptr<testsupport::ScreenInput> input;
    // The editor asks whether the process is the stand-alone program as it is built.
    const QFProcessIdentity::ScopedStandaloneOverride standalone { true };
    std::unique_ptr<QFStandaloneWindow> window;
};

/** A menu opened by a click on a control and the row picked in it. */
struct MenuPick
{
    const char* menu;
    QFEditorPanel panel;
    juce::Component& (*control) (QFEditor&);
    /** Where the click that opens the menu goes, in parts of the control's width and height. */
    juce::Point<float> place;
    juce::ModifierKeys::Flags button;
    const char* row;
    bool (*picked) (QFState&);
};

QFVolumePanController& volumePanOf (QFEditor& editor, int layer)
{
    auto& layers = *dynamic_cast<QFLayersPanel*> (editor.getPage (QFEditor::Page::layers));
    return *layers.getStrip (layer).volumePan;
}

juce::ComboBox& effectTypeBoxOf (QFEditor& editor, int layer)
{
    auto& effects = *dynamic_cast<QFEffectsPanel*> (editor.getPage (QFEditor::Page::effects));
    return *effects.layerEffectsStrips[(size_t) layer]->slotStrip->getTile (0).typeComboBox;
}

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
        giveTheEditorTheKeys();
        EXPECT_TRUE (keyboardPlays()) << "before the menu";

        auto& control = pick.control (editor());
        const auto bounds = control.getLocalBounds().toFloat();
        input->click (control,
                      { juce::roundToInt (bounds.getWidth() * pick.place.x),
                        juce::roundToInt (bounds.getHeight() * pick.place.y) },
                      juce::ModifierKeys (pick.button));
        pickWithTheMouse (pick.row);
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return pick.picked (liveState()); }))
            << pick.row << " was picked";
        EXPECT_TRUE (keyboardPlays()) << "after " << pick.row << " picked with the mouse";

        // A menu that a failed pick left open would block the next case.
        juce::PopupMenu::dismissAllActiveMenus();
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
    const auto pattern = [&] { return arps.getCurrentPatternNames()[(size_t) arps.getCurrentArpEnginePanel()]; };

    // Without a list, a click on the next button loads the next pattern.
    const auto first = pattern();
    input->clickOn (bar.nextButton);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return pattern() != first; }));

    input->clickOn (bar.listButton);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return list.isVisible(); }));
    input->typeKey (testsupport::ScreenInput::escapeKey);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! list.isVisible(); })) << "Escape closes the list";
    EXPECT_FALSE (arps.isShowPatternsPopup());
    EXPECT_FALSE (bar.listButton.getToggleState()) << "the list button goes out";

    const auto second = pattern();
    input->clickOn (bar.nextButton);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return pattern() != second; }))
        << "the first click after the list closed loads the next pattern";
    EXPECT_TRUE (keyboardPlays()) << "and the keys play";
}
