/*
 * Tests the editor's context menu for modulation: which rows it offers for a destination, what
 * choosing a row does to the routing, which destination a clicked control stands for, and when a
 * click or a long press opens the menu. Most cases fill the menu without showing it, read it as
 * lines of text and run a row's action directly, so they need no display; the one that shows the
 * real menu is skipped where there is none. The fixture looks up the live state on each use, which
 * matters because some cases swap that state halfway.
 */
#include "window/QFEditor.h"

#include "core/QFEffectVocabulary.h"
#include "effects/QFEffectsStack.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "panels/QFControlsPanel.h"
#include "panels/QFEffectParameters.h"
#include "panels/QFEffectsPanel.h"
#include "panels/QFMainPanel.h"
#include "session/QFMidiManager.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorRig.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
using Dest = QFModulationDestDescriptor;
using Kind = Dest::Kind;
using Page = QFEditor::Page;

/** One line of a menu: "header:", "-" for a separator, the text, and "(off)" when greyed. */
std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    // The iterator starts before the first item, so next() has to run before getItem() can be
    // used. It does not enter submenus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back ("-");
        else if (item.isSectionHeader)
            lines.push_back ("header:" + item.text.toStdString());
        else
            lines.push_back (item.text.toStdString() + (item.isEnabled ? "" : " (off)"));
    }
    return lines;
}

/** Runs the action of the menu item with that text. */
bool choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // The first item with this text and an action wins; whether it is enabled is not looked at.
    // False means that nothing ran, so callers assert on the result before they check the routing.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

// Destinations carry an effect parameter as the hash of its key. Going through the vocabulary's
// own function lets the tests write readable keys and still compare equal.
juce::int64 hashOf (const char* key)
{
    return QFEffectVocabulary::hashOfIdentifier (key);
}

// Gives each test a fresh editor and short ways to the live state. state() and routing() ask the
// model on every call and keep no reference, because loadInitState() puts another state object in
// place.
class ContextMenuFixture : public ::testing::Test
{
protected:
    ContextMenuFixture() { editor().setSize (1024, 768); }
    // This body runs before rig is destroyed, so the MIDI manager still exists when the function
    // given by setMpe() is taken out.
    ~ContextMenuFixture() override { rig.getManager().getMidiManager().setMpeEnabledSource (nullptr); }

    QFEditor& editor() { return *rig.getEditor(); }
    QFState& state() { return rig.getManager().getModel().getLiveState(); }
    QFModulationManager& routing() { return state().getModulationManager(); }
    // The MIDI manager takes a function to ask, not a value. The lambda holds its own copy of the
    // flag, so it stays valid after this call returns.
    void setMpe (bool on)
    {
        rig.getManager().getMidiManager().setMpeEnabledSource ([on] { return on; });
    }

    // The type changes under the state's lock. The guard ends with this function, so the lock is
    // free again when the test goes on to question the editor.
    void setSlotType (QFEffectsStack& stack, int slot, QFEffectType type)
    {
        const std::lock_guard<qfl::CheckedMutex> lock (state().getLock());
        stack.setEffectType (slot, type);
    }

    testsupport::EditorRig rig;
};

// The seven rows that follow the header when no source is attached and no learn is pending. The
// texts count engines from 1 and the descriptors from 0, so "ATTACH TO MODULATION 2" has to give
// engine (1).
const std::vector<std::string> learnAndEngines {
    "LEARN CC ATTACHMENT",    "-", "ATTACH TO MODULATION 1", "ATTACH TO MODULATION 2", "ATTACH TO MODULATION 3",
    "ATTACH TO MODULATION 4", "-"
};
} // namespace

// Comparing the complete list fixes the order of the rows and rules out extra ones, for four
// destinations with MPE off and on.
TEST_F (ContextMenuFixture, TheItemsDependOnTheDestinationKindAndTheMpeSetting)
{
    const struct
    {
        Dest destination;
        // Tells whether the MPE rows exist at all, which depends on the destination. The MPE
        // setting only decides whether they are greyed.
        bool mpeItems;
    } cases[] = {
        { Dest::layerParameter (Kind::layerVolume, 0), true },
        { Dest::layerEffect (1, 2, QFEffectType::delay, hashOf ("feedback")), true },
        { Dest::masterEffect (1, QFEffectType::reverb, hashOf ("dry_wet")), false },
        { Dest::masterVolume(), false },
    };
    for (const bool mpe : { false, true })
        for (const auto& c : cases)
        {
            setMpe (mpe);
            editor().fillContextMenu (c.destination);

            // A copy, since each case adds its own header and perhaps the MPE rows. The layer
            // volume with MPE off comes to 1 + 7 + 5 = 13 rows, the last five ending in "(off)";
            // the master volume stops at 8.
            auto expected = learnAndEngines;
            expected.insert (expected.begin(), "header:" + c.destination.getName().toStdString());
            if (c.mpeItems)
                for (const char* text : { "ATTACH TO MPE STRIKE", "ATTACH TO MPE LIFT", "ATTACH TO MPE BEND",
                                          "ATTACH TO MPE PRESSURE", "ATTACH TO MPE TIMBRE" })
                    expected.push_back (std::string (text) + (mpe ? "" : " (off)"));
            EXPECT_EQ (describe (*editor().contextMenu), expected)
                << c.destination.getName() << (mpe ? " with MPE" : "");
        }
}

// The steps build on each other: the volume gets an engine and starts a learn, the pan's menu
// cancels that learn, and the pan then goes from an MPE source to an engine to no source. The menu
// is filled again before each choice, because its rows follow the routing at that moment.
TEST_F (ContextMenuFixture, AnAttachedSourceAddsDetachAndAPendingLearnOffersItsCancel)
{
    const auto volume = Dest::masterVolume();
    editor().fillContextMenu (volume);
    ASSERT_TRUE (choose (*editor().contextMenu, "ATTACH TO MODULATION 2"));
    ASSERT_EQ (routing().getSourceForDestination (volume), QFModulationSourceDescriptor::engine (1));

    editor().fillContextMenu (volume);
    auto lines = describe (*editor().contextMenu);
    // A fatal check, so that indexes 0 to 2 exist for the reads below.
    ASSERT_GE (lines.size(), 3u);
    EXPECT_EQ (lines[0], "header:Master Volume: Modulation Engine 2");
    EXPECT_EQ (lines[1], "DETACH");
    EXPECT_EQ (lines[2], "-");

    // A learn waits for one control; another control's menu offers to cancel it.
    ASSERT_TRUE (choose (*editor().contextMenu, "LEARN CC ATTACHMENT"));
    const auto pan = Dest::layerParameter (Kind::layerPan, 2);
    editor().fillContextMenu (pan);
    lines = describe (*editor().contextMenu);
    // The pan has no source yet, so no DETACH row pushes this one down: index 1 is the row right
    // below the header, where the learn row stood before.
    EXPECT_EQ (lines[1], "CANCEL CC LEARN");
    ASSERT_TRUE (choose (*editor().contextMenu, "CANCEL CC LEARN"));
    EXPECT_FALSE (routing().isLearningCC());

    // An engine replaces an MPE source; DETACH removes whatever is left.
    setMpe (true);
    editor().fillContextMenu (pan);
    ASSERT_TRUE (choose (*editor().contextMenu, "ATTACH TO MPE PRESSURE"));
    editor().fillContextMenu (pan);
    ASSERT_TRUE (choose (*editor().contextMenu, "ATTACH TO MODULATION 3"));
    EXPECT_EQ (routing().getSourceForDestination (pan), QFModulationSourceDescriptor::engine (2));
    // The lookup above could find the engine while an MPE link was left over. The empty list shows
    // that the engine took the link's place and was not added beside it.
    EXPECT_EQ (routing().getMPELinks().size(), 0u);
    editor().fillContextMenu (pan);
    ASSERT_TRUE (choose (*editor().contextMenu, "DETACH"));
    EXPECT_FALSE (routing().getSourceForDestination (pan).has_value());
}

// The menu is filled under the old state and used under the new one, so an action must find the
// routing when it runs and not hold on to the one it was built with.
TEST_F (ContextMenuFixture, AnItemChosenAfterAStateSwapActsOnTheNewState)
{
    const auto volume = Dest::masterVolume();
    editor().fillContextMenu (volume);
    rig.getManager().loadInitState();
    testsupport::deliverPendingMessages (200);

    ASSERT_TRUE (choose (*editor().contextMenu, "ATTACH TO MODULATION 4"));
    EXPECT_EQ (routing().getSourceForDestination (volume), QFModulationSourceDescriptor::engine (3));
}

// Pairs components with the destination expected for them, or with none. Buttons without a
// parameter, containers, the glide slider and whole pages must come back empty.
TEST_F (ContextMenuFixture, ControlsOfTheHomeAndControlsPagesNameTheirDestinations)
{
    auto& home = *dynamic_cast<QFMainPanel*> (editor().getPage (Page::home));
    auto& controls = *dynamic_cast<QFControlsPanel*> (editor().getPage (Page::controls));
    // Layers count from 0 here as in the destinations. The rows use different strips, so a lookup
    // that ignored the strip would fail.
    const auto strip = [&] (int k) -> QFLayerControlsComponent& { return *controls.layerControls[(size_t) k]; };

    const struct
    {
        juce::Component* clicked;
        std::optional<Dest> destination;
    } cases[] = {
        { home.masterVolumeSlider.get(), Dest::masterVolume() },
        { home.undoButton.get(), std::nullopt },
        { &home, std::nullopt },
        { strip (3).transposeSlider.get(), Dest::layerParameter (Kind::layerTranspose, 3) },
        { &strip (2).octaveSelector->getButton (4), Dest::layerParameter (Kind::layerOctave, 2) },
        { strip (1).fineTuneSlider.get(), Dest::layerParameter (Kind::layerFineTune, 1) },
        { strip (0).envelope->attackSlider.get(), Dest::layerParameter (Kind::layerAttack, 0) },
        { strip (1).envelope->decaySlider.get(), Dest::layerParameter (Kind::layerDecay, 1) },
        { strip (2).envelope->sustainSlider.get(), Dest::layerParameter (Kind::layerSustain, 2) },
        { strip (3).envelope->releaseSlider.get(), Dest::layerParameter (Kind::layerRelease, 3) },
        { strip (0).glideSlider.get(), std::nullopt },
        { strip (0).envelope.get(), std::nullopt },
        { &controls, std::nullopt },
        { editor().getPage (Page::library), std::nullopt },
    };
    int row = 0;
    for (const auto& c : cases)
    {
        const auto found = editor().findModulationDestination (c.clicked);
        EXPECT_EQ (found.has_value(), c.destination.has_value()) << row;
        // Both optionals must hold a value before they are read; a mismatch has already been
        // reported by the check above.
        if (found.has_value() && c.destination.has_value())
        {
            EXPECT_EQ (*found, *c.destination) << row << " " << found->getName();
        }
        ++row;
    }
}

// Holds three lists together for each effect type: the editor's keys, the panel's controls and the
// engine's parameters. Key i has to belong to control i, so a change of order in only one of those
// two lists fails.
TEST_F (ContextMenuFixture, EveryEffectControlNamesAParameterOfTheEnginesTables)
{
    // A parameter panel in layer 2's strip of the effects page and one on the master page.
    auto& effects = *dynamic_cast<QFEffectsPanel*> (editor().getPage (Page::effects));
    // The strip does not own this panel. The panel is destroyed at the end of the test, before the
    // fixture's editor, and a component leaves its parent when it is destroyed.
    QFEffectParameters layerPanel;
    effects.layerEffectsStrips[2]->addAndMakeVisible (layerPanel);
    auto& layerStack = state().getLayer (2).getEffects();
    layerPanel.bind (routing(), layerStack, 2);

    auto masterPage = std::make_unique<juce::Component>();
    QFEffectParameters masterPanel;
    masterPage->addAndMakeVisible (masterPanel);
    editor().installPage (Page::master, std::move (masterPage));
    auto& masterStack = state().getMasterEffects();
    // The master stack belongs to no layer, so -1 is passed, and the lookups below expect master
    // destinations.
    masterPanel.bind (routing(), masterStack, -1);

    // Two different slots, 3 and 1, so that a destination made from the other stack's slot would
    // not match.
    layerStack.setSelectedSlot (3);
    masterStack.setSelectedSlot (1);
    for (int number = 1; number < numEffectTypes; ++number)
    {
        const auto type = (QFEffectType) number;
        setSlotType (layerStack, 3, type);
        setSlotType (masterStack, 1, type);

        const auto& keys = QFEditor::getEffectParameterKeys (type);
        const auto& engine = QFEffectVocabulary::effectParameterIds (type);
        const auto controls = layerPanel.getControls (type);
        // Fatal, because the loop uses the key's index to read the controls of both panels.
        ASSERT_EQ ((int) controls.size(), keys.size()) << number;
        for (int i = 0; i < keys.size(); ++i)
        {
            const auto hash = hashOf (keys[i].toRawUTF8());
            // The engine may list its parameters in any order: here only membership counts.
            bool inEngine = false;
            for (int p = 0; p < engine.size(); ++p)
                inEngine = inEngine || engine.getHash (p) == hash;
            EXPECT_TRUE (inEngine) << keys[i] << " of type " << number;

            EXPECT_EQ (editor().findModulationDestination (controls[(size_t) i]), Dest::layerEffect (2, 3, type, hash))
                << keys[i] << " of type " << number;
            EXPECT_EQ (editor().findModulationDestination (masterPanel.getControls (type)[(size_t) i]),
                       Dest::masterEffect (1, type, hash))
                << keys[i] << " of type " << number;
        }
    }

    // A panel child that stands for no parameter, and a panel not bound to a stack, give none.
    EXPECT_FALSE (editor().findModulationDestination (&layerPanel.getCompressorMeter()).has_value());
    EXPECT_FALSE (editor().findModulationDestination (&layerPanel).has_value());
    layerPanel.unbind();
    EXPECT_FALSE (editor().findModulationDestination (layerPanel.getControls (QFEffectType::noise)[0]).has_value());
}

// A fixed example with its key written out by hand. The test above would still pass if keys and
// controls were reordered together; this one ties control 4, counted from 0, to "feedback".
TEST_F (ContextMenuFixture, TheDelayFeedbackOfLayerOnesSelectedSlotTwo)
{
    auto& effects = *dynamic_cast<QFEffectsPanel*> (editor().getPage (Page::effects));
    QFEffectParameters panel;
    effects.layerEffectsStrips[0]->addAndMakeVisible (panel);
    auto& stack = state().getLayer (0).getEffects();
    panel.bind (routing(), stack, 0);
    setSlotType (stack, 2, QFEffectType::delay);
    stack.setSelectedSlot (2);

    EXPECT_EQ (editor().findModulationDestination (panel.getControls (QFEffectType::delay)[4]),
               Dest::layerEffect (0, 2, QFEffectType::delay, hashOf ("feedback")));
}

TEST_F (ContextMenuFixture, TheMenuShowsAtTheControlAndClosesBeforeAStateSwap)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";

    rig.getManager().getEditorState().setCurrentPanel (QFEditorPanel::none);
    testsupport::DesktopWindow window (editor());
    auto& home = *dynamic_cast<QFMainPanel*> (editor().getPage (Page::home));
    auto& slider = *home.masterVolumeSlider;
    // Attached beforehand, so that the menu in the picture has a source in its header and a DETACH
    // row.
    routing().addModulation (QFModulationSourceDescriptor::engine (1), Dest::masterVolume());

    const auto right = juce::ModifierKeys::rightButtonModifier;
    // A menu closes itself while no window of the program has the focus.
    window.getPeer().grabFocus();
    editor().grabKeyboardFocus();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return juce::Process::isForegroundProcess(); }));
    editor().mouseUp (testsupport::makeMouseEvent (slider, { 10.0f, 5.0f }, right));
    ASSERT_TRUE (editor().contextMenuShowing);
    // The flag is checked right after the click, but the menu itself may need messages to run
    // before it is modal and showing.
    ASSERT_TRUE (testsupport::pumpMessagesUntil (
        []
        {
            auto* menu = juce::Component::getCurrentlyModalComponent();
            return menu != nullptr && menu->isShowing();
        }));
    EXPECT_TRUE (testsupport::writeGallerySnapshot (editor(), "window", "context-menu").existsAsFile());

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! editor().contextMenuShowing; }));

    editor().mouseUp (testsupport::makeMouseEvent (slider, { 10.0f, 5.0f }, right));
    ASSERT_TRUE (editor().contextMenuShowing);
    rig.getManager().loadInitState();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! editor().contextMenuShowing; }));
    // The call tells whether there was a menu to dismiss, so false shows that the menu itself has
    // gone and not just the flag.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

// The test ends the hold by hand: it stops the timer and calls onHold() with the stored press, so
// no case waits for real time.
TEST_F (ContextMenuFixture, ALongPressOpensTheMenuOnlyForAControlThatIsStillThere)
{
    std::vector<juce::Component*> opened;
    editor().contextMenuOpener = [&] (const juce::MouseEvent& e) { opened.push_back (e.eventComponent); };
    auto* home = editor().getPage (Page::home);
    const auto right = juce::ModifierKeys::rightButtonModifier;

    const struct
    {
        bool deleteDuringHold;
        bool menuAlreadyOpen;
        bool opens;
    } cases[] = {
        { false, false, true },
        { true, false, false },
        { false, true, false },
    };
    for (const auto& c : cases)
    {
        opened.clear();
        editor().contextMenuShowing = c.menuAlreadyOpen;
        auto control = std::make_unique<juce::Component>();
        home->addAndMakeVisible (*control);
        const auto press = testsupport::makeMouseEvent (*control, {}, right);
        editor().mouseDown (press);
        ASSERT_TRUE (editor().touchAndHold.isTimerRunning());
        // Only the address is kept. It is compared later and never followed, as the control may be
        // gone by then.
        const auto* pressed = control.get();
        if (c.deleteDuringHold)
            control.reset();

        editor().touchAndHold.stopTimer();
        // The press still points to its control. In the second case that control has been deleted,
        // so onHold() has to notice this without following the event's pointer.
        editor().touchAndHold.onHold (press);
        EXPECT_EQ (opened, c.opens ? std::vector<juce::Component*> { const_cast<juce::Component*> (pressed) }
                                   : std::vector<juce::Component*> {});
    }
    // The last case leaves the flag set although no menu is open.
    editor().contextMenuShowing = false;
}
