/*
 * Tests how the computer keyboard turns key state into notes, without a window or real keys. Each
 * test changes the rig's settings or its set of held keys and then calls the keyboard, which reads
 * them back through the environment's callbacks. The notes it starts and stops in the rig's note
 * state come back through the listener as a list of events, which the tests compare. A released
 * key stops its note only after a confirmation that needs the message loop, so those tests pump
 * messages, while the other ways of stopping are checked at once.
 */
#include "window/QFComputerKeyboard.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
/** A keyboard whose keys, modifiers and settings the test sets, playing into its own note state. */
class KeyboardRig : private juce::MidiKeyboardState::Listener
{
public:
    // The callbacks capture this and read the fields at each call, so a test can change a setting
    // after construction and the next key change sees it. The rig must stay where it was built.
    KeyboardRig()
    {
        notes.addListener (this);
        QFComputerKeyboard::Environment environment;
        environment.isKeyDown = [this] (int key) { return down.count (key) > 0; };
        environment.getModifiers = [this] { return modifiers; };
        environment.getOctave = [this] { return octave; };
        environment.setOctave = [this] (int newOctave) { octave = newOctave; };
        environment.isMpeEnabled = [this] { return mpe; };
        environment.getInputChannel = [this] { return inputChannel; };
        keyboard = std::make_unique<QFComputerKeyboard> (notes, std::move (environment));
    }

    // The events list is destroyed before the keyboard and the note state, so listening ends first
    // and no late note can reach it.
    ~KeyboardRig() override { notes.removeListener (this); }

    bool press (int key)
    {
        // The set changes before the call because keyStateChanged is not told which key moved: it
        // has to ask isKeyDown.
        down.insert (key);
        return keyboard->keyStateChanged (true);
    }

    /** A real release: the key stays up until its release is confirmed. */
    bool release (int key)
    {
        const bool used = releaseOnly (key);
        // The confirmation arrives through the message loop, so without pumping the note would
        // keep sounding. The result returned is still that of the key change itself.
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([this] { return ! keyboard->hasReleasesToConfirm(); }, 3000));
        return used;
    }

    /** The key goes up, and the keyboard learns it; nothing waits. */
    bool releaseOnly (int key)
    {
        down.erase (key);
        return keyboard->keyStateChanged (true);
    }

    // Compared exactly, velocity included, so one comparison checks kind, channel, note and
    // loudness.
    struct Event
    {
        bool on;
        int channel, note;
        float velocity;
        bool operator== (const Event&) const = default;
    };

    // Declared before the keyboard, which plays into it, so that it is destroyed after it.
    juce::MidiKeyboardState notes;
    std::unique_ptr<QFComputerKeyboard> keyboard;
    // Stands for the physical keys. Changing it alone tells the keyboard nothing until the next
    // keyStateChanged.
    std::set<int> down;
    juce::ModifierKeys modifiers;
    int octave = 5;
    bool mpe = false;
    int inputChannel = 0;
    std::vector<Event> events;

private:
    // The note state calls its listeners during the note on itself, so a test can read events
    // right after a press.
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ true, channel, note, velocity });
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        // The release velocity is dropped and stored as zero, so expected note offs need not know
        // it.
        events.push_back ({ false, channel, note, 0.0f });
    }
};

constexpr float velocity = 80.0f / 127.0f;
} // namespace

TEST (ComputerKeyboard, KeysPlayAChromaticRunFromTheOctavesC)
{
    // The note is 12 times the octave plus the key's place in the run: a in octave 5 is 60, k is
    // 12 higher at 72, and p, 15 above its C, is 96 + 15 = 111 in octave 8.
    const struct
    {
        int key, octave, note;
    } cases[] {
        { 'a', 5, 60 }, { 'w', 5, 61 }, { 'k', 5, 72 }, { ';', 5, 76 }, { 'a', 1, 12 }, { 'p', 8, 111 },
    };
    for (const auto& c : cases)
    {
        KeyboardRig rig;
        rig.octave = c.octave;
        EXPECT_TRUE (rig.press (c.key));
        EXPECT_EQ (rig.events, (std::vector<KeyboardRig::Event> { { true, 1, c.note, velocity } }))
            << char (c.key) << " in octave " << c.octave;
        EXPECT_TRUE (rig.release (c.key));
        EXPECT_EQ (rig.events.back(), (KeyboardRig::Event { false, 1, c.note, 0.0f }));
    }
}

TEST (ComputerKeyboard, TheChannelComesFromMpeOrTheInputChannel)
{
    // Without MPE, input channel 0 plays on channel 1 and another channel plays on itself; with
    // MPE the note goes to channel 2 whatever the input channel is.
    const struct
    {
        bool mpe;
        int inputChannel, channel;
    } cases[] { { false, 0, 1 }, { false, 1, 1 }, { false, 7, 7 }, { true, 7, 2 }, { true, 0, 2 } };
    for (const auto& c : cases)
    {
        KeyboardRig rig;
        rig.mpe = c.mpe;
        rig.inputChannel = c.inputChannel;
        rig.press ('a');
        ASSERT_EQ (rig.events.size(), 1u);
        EXPECT_EQ (rig.events[0].channel, c.channel) << "mpe " << c.mpe << " input " << c.inputChannel;
    }
}

TEST (ComputerKeyboard, ANoteStopsOnTheChannelItStartedOn)
{
    KeyboardRig rig;
    rig.inputChannel = 7;
    rig.press ('a');
    // A press would now go to channel 2, since MPE is on. The note off must still go to 7, or the
    // first note would hang.
    rig.inputChannel = 3;
    rig.mpe = true;
    rig.release ('a');
    EXPECT_EQ (rig.events.back(), (KeyboardRig::Event { false, 7, 60, 0.0f }));
}

TEST (ComputerKeyboard, OctaveKeysStepWithinTheirRanges)
{
    // Stepping stops at 1 going down and at 8 going up, while a start below the range, at 0, can
    // still step up into it.
    const struct
    {
        int octave, key, result;
    } cases[] { { 1, 'z', 1 }, { 1, 'x', 2 }, { 8, 'x', 8 }, { 8, 'z', 7 }, { 5, 'z', 4 }, { 0, 'x', 1 } };
    for (const auto& c : cases)
    {
        KeyboardRig rig;
        rig.octave = c.octave;
        rig.press (c.key);
        EXPECT_EQ (rig.octave, c.result) << char (c.key) << " from " << c.octave;
        // Holding the key steps once; the next press steps again.
        rig.press ('a');
        rig.release ('a');
        EXPECT_EQ (rig.octave, c.result);
    }
}

TEST (ComputerKeyboard, AnOctaveChangeMovesAHeldNoteInOneKeyChange)
{
    KeyboardRig rig;
    rig.press ('a');
    rig.events.clear();
    // The key a is still down, so the single call for x must both stop 60 and start 72, in that
    // order, with no further key event.
    EXPECT_TRUE (rig.press ('x'));
    EXPECT_EQ (rig.events, (std::vector<KeyboardRig::Event> { { false, 1, 60, 0.0f }, { true, 1, 72, velocity } }));
}

TEST (ComputerKeyboard, NotesAbove127AreSkipped)
{
    KeyboardRig rig;
    // Octave 10 starts at 120, so the semicolon key, 16 higher, would be 136. Only the first eight
    // notes fit within 127.
    rig.octave = 10;
    for (const char key : std::string (QFComputerKeyboard::noteKeys))
        rig.down.insert (key);
    // One call sees all the keys go down together.
    rig.keyboard->keyStateChanged (true);

    std::vector<int> played;
    for (const auto& event : rig.events)
        played.push_back (event.note);
    // Sorted because the order in which keys pressed together start is not part of the test.
    std::sort (played.begin(), played.end());
    EXPECT_EQ (played, (std::vector<int> { 120, 121, 122, 123, 124, 125, 126, 127 }));
}

TEST (ComputerKeyboard, HeldNotesStopOnAModifierFocusLossOrRelease)
{
    // Each action returns what the keyboard answered, which must be false. The two calls made for
    // their effect alone return false themselves to fit the shared check.
    const struct
    {
        const char* name;
        std::function<bool (KeyboardRig&)> act;
    } cases[] {
        { "shift",
          [] (KeyboardRig& r)
          {
              r.modifiers = juce::ModifierKeys::shiftModifier;
              return r.keyboard->keyStateChanged (true);
          } },
        { "ctrl",
          [] (KeyboardRig& r)
          {
              r.modifiers = juce::ModifierKeys::ctrlModifier;
              return r.keyboard->keyStateChanged (true);
          } },
        { "alt",
          [] (KeyboardRig& r)
          {
              r.modifiers = juce::ModifierKeys::altModifier;
              return r.keyboard->keyStateChanged (true);
          } },
        { "keys no longer the instrument's", [] (KeyboardRig& r) { return r.keyboard->keyStateChanged (false); } },
        { "focus lost",
          [] (KeyboardRig& r)
          {
              r.keyboard->focusChanged (false);
              return false;
          } },
        { "release",
          [] (KeyboardRig& r)
          {
              r.keyboard->releaseHeldKeys();
              return false;
          } },
    };
    for (const auto& c : cases)
    {
        KeyboardRig rig;
        rig.inputChannel = 4;
        rig.press ('a');
        rig.press ('d');
        rig.events.clear();

        // The keys a and d are still in the down set and no messages are pumped, so these stops
        // cannot rest on a key release or wait for its confirmation.
        EXPECT_FALSE (c.act (rig)) << c.name;
        std::vector<int> stopped;
        for (const auto& event : rig.events)
        {
            EXPECT_FALSE (event.on) << c.name;
            EXPECT_EQ (event.channel, 4) << c.name;
            stopped.push_back (event.note);
        }
        std::sort (stopped.begin(), stopped.end());
        EXPECT_EQ (stopped, (std::vector<int> { 60, 64 })) << c.name;
        // A held channel of 0 means that the note is not held.
        EXPECT_EQ (rig.keyboard->getHeldChannel (60), 0) << c.name;
        // The mask 0xffff covers all 16 channels, so a note left on a wrong channel would show
        // too.
        EXPECT_FALSE (rig.notes.isNoteOnForChannels (0xffff, 60)) << c.name;
    }
}

TEST (ComputerKeyboard, KeysWithAModifierAreNotTaken)
{
    KeyboardRig rig;
    rig.modifiers = juce::ModifierKeys::shiftModifier;
    EXPECT_FALSE (rig.press ('a'));
    EXPECT_TRUE (rig.events.empty());
    // The octave key pressed under the modifier is remembered as down: letting go of the
    // modifier alone does not step.
    rig.press ('z');
    rig.modifiers = {};
    // The key z is still down here; taking it for a new press would step the octave from 5 to 4.
    rig.keyboard->keyStateChanged (true);
    EXPECT_EQ (rig.octave, 5);
}

TEST (ComputerKeyboard, OnlyOurKeysAreConsumedAndOnlyWhenTheyAreOurs)
{
    KeyboardRig rig;
    // A capital letter without a modifier is taken, but the same key with Shift or Ctrl is not.
    // The last row shows that even a note key is left alone when the instrument is not the target.
    const struct
    {
        juce::KeyPress key;
        bool isTarget, taken;
    } cases[] {
        { juce::KeyPress ('a'), true, true },
        { juce::KeyPress ('A'), true, true },
        { juce::KeyPress (';'), true, true },
        { juce::KeyPress ('z'), true, true },
        { juce::KeyPress ('x'), true, true },
        { juce::KeyPress ('q'), true, false },
        { juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 'A'), true, false },
        { juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0), true, false },
        { juce::KeyPress ('a'), false, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rig.keyboard->keyPressed (c.key, c.isTarget), c.taken) << c.key.getTextDescription();
}

TEST (ComputerKeyboard, AReleaseFollowedSoonByAPressOfTheSameKeyKeepsTheNote)
{
    // The window system's key repeat: release and press at once, or the press a little later.
    for (const int pressAfterMilliseconds : { 0, 5, 20 })
    {
        KeyboardRig rig;
        rig.press ('a');
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            // The key change counts as used although the note sounds on, since its stop still
            // awaits confirmation.
            EXPECT_TRUE (rig.releaseOnly ('a'));
            testsupport::pumpMessagesFor (pressAfterMilliseconds);
            EXPECT_TRUE (rig.press ('a'));
        }
        // The press has cancelled the waiting release. The confirmation must therefore take longer
        // than the longest gap here, 20 ms, or the note would stop and start again.
        EXPECT_FALSE (rig.keyboard->hasReleasesToConfirm());
        EXPECT_EQ (rig.events, (std::vector<KeyboardRig::Event> { { true, 1, 60, velocity } }))
            << "press " << pressAfterMilliseconds << " ms after the release";

        // The real release stops it, once.
        rig.release ('a');
        EXPECT_EQ (rig.events, (std::vector<KeyboardRig::Event> { { true, 1, 60, velocity }, { false, 1, 60, 0.0f } }))
            << "press " << pressAfterMilliseconds << " ms after the release";
    }
}

TEST (ComputerKeyboard, ReleasesOfSeveralKeysAreEachConfirmedOnTheirOwn)
{
    // A repeating held key does not hold back the release of another.
    KeyboardRig rig;
    rig.press ('a');
    rig.press ('d');
    rig.releaseOnly ('a');
    // The time limit ends the loop when the note never stops, so the test fails instead of
    // hanging.
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    while (rig.notes.isNoteOn (1, 60) && juce::Time::getMillisecondCounter() < deadline)
    {
        // With d going up and down about every 5 ms, a wait shared by all keys would start over
        // each time and a would never be confirmed.
        rig.releaseOnly ('d');
        testsupport::pumpMessagesFor (5);
        rig.press ('d');
    }
    EXPECT_FALSE (rig.notes.isNoteOn (1, 60));
    EXPECT_TRUE (rig.notes.isNoteOn (1, 64));
    // The three events are 60 on, 64 on and 60 off; a fourth would mean that the repeats had
    // broken the note of d.
    EXPECT_EQ (rig.events.size(), 3u);
}

TEST (ComputerKeyboard, AWaitingReleaseStopsAtOnceWhenEveryNoteIsReleased)
{
    KeyboardRig rig;
    rig.press ('a');
    rig.releaseOnly ('a');
    // Makes sure that a release is really waiting, or the checks below would prove nothing.
    ASSERT_TRUE (rig.keyboard->hasReleasesToConfirm());
    rig.keyboard->releaseHeldKeys();
    EXPECT_FALSE (rig.keyboard->hasReleasesToConfirm());
    EXPECT_EQ (rig.events.back(), (KeyboardRig::Event { false, 1, 60, 0.0f }));
    // A press afterwards starts the note afresh.
    rig.press ('a');
    // A leftover of the dropped release would make this press look like a key repeat and add no
    // note on.
    EXPECT_EQ (rig.events.back(), (KeyboardRig::Event { true, 1, 60, velocity }));
}
