#include "window/QFEditor.h"

#include "core/QFProcessIdentity.h"
#include "session/QFMidiManager.h"

#include "support/EditorRig.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/WindowKeys.h"

#include <gtest/gtest.h>

namespace
{
/** The stand-alone program's editor in a window of its own, with the keyboard focus, typed at
    through the X server; it records the notes the computer keyboard starts and stops. */
class KeyboardWindowFixture : public ::testing::Test, private juce::MidiKeyboardState::Listener
{
protected:
    void SetUp() override
    {
        if (! testsupport::DesktopWindow::isDisplayAvailable())
            GTEST_SKIP() << "needs a display";
        rig = std::make_unique<testsupport::EditorRig>();
        editor().setSize (1024, 768);
        window = std::make_unique<testsupport::DesktopWindow> (editor());
        keys = std::make_unique<testsupport::WindowKeys> (window->getPeer());
        ASSERT_TRUE (keys->isOpen());
        notes().addListener (this);
        // Keys reach a window of the program only while it has the focus.
        window->getPeer().grabFocus();
        editor().grabKeyboardFocus();
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return juce::Process::isForegroundProcess(); }));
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
    }

    QFEditor& editor() { return *rig->getEditor(); }
    juce::MidiKeyboardState& notes() { return rig->getManager().getMidiManager().keyboardState; }

    bool waitForEvents (size_t count)
    {
        return testsupport::pumpMessagesUntil ([&] { return events.size() >= count; }, 3000);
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
