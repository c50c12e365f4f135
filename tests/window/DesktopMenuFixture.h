#pragma once

#include "standalone/QFStandaloneWindow.h"

#include "core/QFProcessIdentity.h"
#include "model/QFModel.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "window/QFEditor.h"

#include "support/MessagePump.h"
#include "support/ScreenInput.h"
#include "support/WindowManagerFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace windowtest
{
/** The stand-alone program's own window on a display that a window manager runs, played with the
    real pointer and keys as a user plays it: the server delivers each press where the pointer is,
    or to the window with the input focus, and the window manager sees them first. Its helpers are
    public, so that tables of cases can drive it. */
class DesktopMenuFixture : public testsupport::WindowManagerFixture
{
public:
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

    template <typename PageComponent>
    PageComponent& page (QFEditor::Page place)
    {
        return *dynamic_cast<PageComponent*> (editor().getPage (place));
    }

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
        if (state.isBrowserVisible())
            state.setBrowserVisible (false);
        if (state.getCurrentPanel() != panel)
            state.setCurrentPanel (panel);
        testsupport::deliverPendingMessages (200);
    }

    /** Clicks a control at a place given in parts of its width and height. */
    void clickAt (juce::Component& control, juce::Point<float> place,
                  juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        input->click (control,
                      { juce::roundToInt ((float) control.getWidth() * place.x),
                        juce::roundToInt ((float) control.getHeight() * place.y) },
                      button);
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
} // namespace windowtest
