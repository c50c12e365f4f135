#include "window/QFEditor.h"

#include "core/QFProcessIdentity.h"
#include "effects/QFEffectsStack.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "panels/QFArpPanel.h"
#include "panels/QFEffectsPanel.h"
#include "panels/QFLayerEffectsComponent.h"
#include "panels/QFMainPanel.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "soundeditor/QFSoundsEditorPanel.h"
#include "soundeditor/QFSoundsMappingsEditor.h"

#include "support/EditorRig.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/SampleFolder.h"
#include "support/WindowKeys.h"
#include "support/WindowManagerFixture.h"

#include <gtest/gtest.h>

namespace
{
/** The stand-alone program's editor in a window of its own on a display that a window manager
    runs, as a desktop does, with the keyboard focus, typed at through the X server; it records
    the notes the computer keyboard starts and stops. */
class KeyboardWindowFixture : public testsupport::WindowManagerFixture, private juce::MidiKeyboardState::Listener
{
protected:
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        if (! isSetUp())
            return;
        rig = std::make_unique<testsupport::EditorRig>();
        editor().setSize (1024, 768);
        window = std::make_unique<testsupport::DesktopWindow> (editor());
        keys = std::make_unique<testsupport::WindowKeys> (window->getPeer());
        ASSERT_TRUE (keys->isOpen());
        notes().addListener (this);
        // Keys reach a window of the program only while it has the focus.
        ASSERT_TRUE (windowManager->giveFocusTo (window->getPeer()));
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return juce::Process::isForegroundProcess(); }));
        editor().grabKeyboardFocus();
        testsupport::deliverPendingMessages (200);
        ASSERT_TRUE (editor().isKeyboardTarget());
    }

    void TearDown() override
    {
        if (rig != nullptr)
            notes().removeListener (this);
        keys.reset();
        window.reset();
        rig.reset();
        WindowManagerFixture::TearDown();
    }

    QFEditor& editor() { return *rig->getEditor(); }
    juce::MidiKeyboardState& notes() { return rig->getManager().getMidiManager().keyboardState; }

    bool waitForEvents (size_t count)
    {
        return testsupport::pumpMessagesUntil ([&] { return events.size() >= count; }, 3000);
    }

    /** Whether the input focus is on a window of another program: the test programs that run side
        by side share one display. */
    static bool anotherProgramHasTheFocus()
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (juce::ComponentPeer::getPeer (i)->isFocused())
                return false;
        return true;
    }

    /** Takes the focus back for a window of this program when another program took it. */
    static void takeBackFromOtherPrograms (juce::ComponentPeer& peer)
    {
        if (anotherProgramHasTheFocus())
        {
            peer.grabFocus();
            testsupport::pumpMessagesUntil ([&] { return peer.isFocused(); });
        }
    }

    /** Presses and releases a, and tells whether that played the note. */
    bool keyboardPlays()
    {
        takeBackFromOtherPrograms (window->getPeer());
        const auto isOn = [this] { return notes().isNoteOnForChannels (0xffff, 60); };
        keys->press ('a', time += 100);
        const bool played = testsupport::pumpMessagesUntil (isOn, 2000);
        keys->release ('a', time += 100);
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! isOn(); }, 3000));
        return played;
    }

    static bool isMenuShowing()
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && modal->isShowing();
    }

    /** Waits for the menu a click opened and closes it, as a pick or a click outside does. */
    static void closeMenu()
    {
        ASSERT_TRUE (testsupport::pumpMessagesUntil (isMenuShowing));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return ! isMenuShowing(); }));
    }

    /** Waits for the menu a click opened and picks the item that many rows down with the keys
        (the menu follows the real pointer, which the tests do not move). */
    void pickWithKeys (int rowsDown)
    {
        ASSERT_TRUE (testsupport::pumpMessagesUntil (isMenuShowing));
        const juce::Component::SafePointer<juce::Component> menu (juce::Component::getCurrentlyModalComponent());
        for (int row = 0; row < rowsDown; ++row)
            keys->type (testsupport::WindowKeys::downKey, time += 100);
        keys->type (testsupport::WindowKeys::returnKey, time += 100);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return menu == nullptr || ! menu->isCurrentlyModal(); }));
        testsupport::deliverPendingMessages (200);
    }

    void showPanel (QFEditorPanel panel)
    {
        rig->getManager().getEditorState().setCurrentPanel (panel);
        testsupport::deliverPendingMessages (200);
    }

    const QFProcessIdentity::ScopedStandaloneOverride standalone { true };
    unsigned long time = 1000;
    std::unique_ptr<testsupport::EditorRig> rig;
    std::unique_ptr<testsupport::DesktopWindow> window;
    std::unique_ptr<testsupport::WindowKeys> keys;
    /** "+60" for a note on at 60, "-60" for its note off. */
    std::vector<std::string> events;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int, int note, float) override
    {
        events.push_back ("+" + std::to_string (note));
    }

    void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override
    {
        events.push_back ("-" + std::to_string (note));
    }
};
} // namespace

TEST_F (KeyboardWindowFixture, AHeldKeyPlaysOneNoteThroughItsRepeatsUntilItsRelease)
{
    keys->press ('a', time);
    ASSERT_TRUE (waitForEvents (1));

    // Repeats as the server sends them: release and press at one time stamp, together, then a
    // press that comes a few milliseconds after its release was read.
    for (int i = 0; i < 5; ++i)
        keys->repeat ('a', time += 40);
    const auto aIsDown = [] { return juce::KeyPress::isKeyCurrentlyDown ('a'); };
    keys->release ('a', time += 40);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! aIsDown(); }, 3000));
    keys->press ('a', time + 3);
    ASSERT_TRUE (testsupport::pumpMessagesUntil (aIsDown, 3000));

    // The real release stops the note.
    keys->release ('a', time += 400);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return ! aIsDown() && ! notes().isNoteOnForChannels (0xffff, 60); },
                                                 3000));
    EXPECT_EQ (events, (std::vector<std::string> { "+60", "-60" }));
}

TEST_F (KeyboardWindowFixture, TheKeysPlayAgainOnceAMenuOrATypedValueCloses)
{
    ASSERT_TRUE (keyboardPlays()) << "the keys play before";

    // A control's context menu: closed without a pick, then an item picked with the keys.
    showPanel (QFEditorPanel::none);
    auto& home = *dynamic_cast<QFMainPanel*> (editor().getPage (QFEditor::Page::home));
    const auto volume = editor().getLocalPoint (home.masterVolumeSlider.get(), juce::Point<int> (10, 5));
    window->click (volume, juce::ModifierKeys::rightButtonModifier);
    closeMenu();
    EXPECT_TRUE (keyboardPlays()) << "after a context menu closed without a pick";

    window->click (volume, juce::ModifierKeys::rightButtonModifier);
    pickWithKeys (2); // past LEARN CC ATTACHMENT to ATTACH TO MODULATION 1
    const auto& routing = rig->getManager().getModel().getLiveState().getModulationManager();
    EXPECT_EQ (routing.getSourceForDestination (QFModulationDestDescriptor::masterVolume()),
               std::optional (QFModulationSourceDescriptor::engine (0)))
        << "the item was picked";
    EXPECT_TRUE (keyboardPlays()) << "after picking ATTACH TO MODULATION 1";

    // The type menu of an effect slot.
    showPanel (QFEditorPanel::effects);
    auto& effects = *dynamic_cast<QFEffectsPanel*> (editor().getPage (QFEditor::Page::effects));
    auto& typeBox = *effects.layerEffectsStrips[0]->slotStrip->getTile (0).typeComboBox;
    const auto& slot = rig->getManager().getModel().getLiveState().getLayer (0).getEffects().getSlot (0);
    const auto typeBefore = slot.getType();
    // The name of the slot covers the middle of the box: a click by its arrow.
    window->click (
        editor().getLocalPoint (&typeBox, juce::Point<int> (typeBox.getWidth() * 9 / 10, typeBox.getHeight() / 2)));
    pickWithKeys (2); // past the ticked type to the one below it
    EXPECT_NE (slot.getType(), typeBefore) << "a type was picked";
    EXPECT_TRUE (keyboardPlays()) << "after the effect type menu";

    // A value typed into a box: its text entry goes when Return takes the value.
    showPanel (QFEditorPanel::arp);
    auto& arp = *dynamic_cast<QFArpPanel*> (editor().getPage (QFEditor::Page::arp));
    auto& steps = arp.stepCountBox;
    window->doubleClick (editor().getLocalPoint (&steps, steps.getLocalBounds().getCentre()));
    const auto isTyping = []
    { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; };
    ASSERT_TRUE (testsupport::pumpMessagesUntil (isTyping));
    keys->type ('3', time += 100);
    keys->type (testsupport::WindowKeys::returnKey, time += 100);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! isTyping(); }));
    EXPECT_EQ ((int) steps.getValue(), 3) << "the typed value was taken";
    EXPECT_TRUE (keyboardPlays()) << "after a typed value";
}

namespace
{
/** The framework's own file chooser window while one shows. */
juce::FileChooserDialogBox* findShownChooser()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i));
            box != nullptr && box->isShowing())
            return box;
    return nullptr;
}

template <typename Type>
Type* findInside (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findInside<Type> (*child))
            return found;
    }
    return nullptr;
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

/** A left click through the peer of a window of its own, at a point of a component in it. */
void clickInWindow (juce::Component& window, juce::Component& inside, juce::Point<int> position)
{
    const auto where = window.getLocalPoint (&inside, position).toFloat();
    auto time = juce::Time::currentTimeMillis();
    const juce::ModifierKeys steps[] = { {}, juce::ModifierKeys::leftButtonModifier, {} };
    for (const auto& mods : steps)
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time += 50);
}

bool hasFocusInside (juce::Component& window)
{
    return window.getPeer()->isFocused() && window.hasKeyboardFocus (true);
}
} // namespace

TEST_F (KeyboardWindowFixture, TheSoundsChooserKeepsTheFocusAndTakesAPathAndCtrlA)
{
    SampleFolder samples;
    for (const auto* name : { "one.wav", "two.wav" })
        samples.writeWav (name, 4410, 44100.0);
    const auto& folder = samples.getFolder();
    // The keys are sent without Shift.
    ASSERT_EQ (folder.getFullPathName(), folder.getFullPathName().toLowerCase());

    // The right button held on the map opens its menu; IMPORT SAMPLES... opens the chooser.
    showPanel (QFEditorPanel::soundEditor);
    auto& sounds = *dynamic_cast<QFSoundsEditorPanel*> (editor().getPage (QFEditor::Page::soundsEditor));
    auto& mappings = *sounds.mappingEditor;
    const auto onTheMap = editor().getLocalPoint (&mappings, mappings.getLocalBounds().getCentre());
    window->press (onTheMap, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (testsupport::pumpMessagesUntil (isMenuShowing));
    window->release (onTheMap);
    pickWithKeys (1);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return findShownChooser() != nullptr; }));
    auto& chooser = *findShownChooser();
    takeBackFromOtherPrograms (*chooser.getPeer());
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return hasFocusInside (chooser); }))
        << "the chooser has the keys";
    testsupport::deliverPendingMessages (300);
    EXPECT_TRUE (hasFocusInside (chooser)) << "and keeps them";

    // Typed at the chooser's window: the test programs running beside this one share the display,
    // and their windows may take the input focus meanwhile.
    testsupport::WindowKeys keyboard (*chooser.getPeer());
    const auto typeLine = [&] (const juce::String& text)
    {
        for (const auto c : text)
            keyboard.type ((int) c, time += 20);
        keyboard.type (testsupport::WindowKeys::returnKey, time += 20);
    };

    // A path typed into the path box at the top opens that folder.
    auto& browser = *findInside<juce::FileBrowserComponent> (chooser);
    auto& pathBox = *findInside<juce::ComboBox> (browser);
    clickInWindow (chooser, pathBox, pathBox.getLocalBounds().getCentre());
    ASSERT_TRUE (testsupport::pumpMessagesUntil (
        [&] { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; }));
    takeBackFromOtherPrograms (*chooser.getPeer());
    typeLine (folder.getFullPathName());
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return browser.getRoot() == folder; }, 3000))
        << browser.getRoot().getFullPathName();

    // Ctrl+A in the list of files picks them all; Open hands them to the import.
    auto& list = *findInside<juce::FileListComponent> (browser);
    ASSERT_TRUE (testsupport::pumpMessagesUntil (
        [&] { return static_cast<juce::ListBox&> (list).getModel()->getNumRows() == 2; }, 3000));
    clickInWindow (chooser, list, list.getRowPosition (0, true).getCentre());
    // A window of a test program beside this one may take the input focus, which leaves the
    // chooser's keys with the dialog rather than the list: each try takes the focus back and
    // clicks the list again. Ctrl+A picks the same files however often it comes.
    bool allPicked = false;
    for (int attempt = 0; attempt < 5 && ! allPicked; ++attempt)
    {
        takeBackFromOtherPrograms (*chooser.getPeer());
        if (attempt > 0)
            clickInWindow (chooser, list, list.getRowPosition (0, true).getCentre());
        keyboard.press (testsupport::WindowKeys::controlKey, time += 20);
        keyboard.type ('a', time += 20);
        keyboard.release (testsupport::WindowKeys::controlKey, time += 20);
        allPicked = testsupport::pumpMessagesUntil ([&] { return browser.getNumSelectedFiles() == 2; }, 1000);
    }
    EXPECT_TRUE (allPicked);
    auto& open = *findButton (chooser, "Open");
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return open.isEnabled(); }));
    clickInWindow (chooser, open, open.getLocalBounds().getCentre());
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([] { return findShownChooser() == nullptr; }, 3000));
    EXPECT_EQ (mappings.importFiles.size(), 2) << "both files reach the import";
}
