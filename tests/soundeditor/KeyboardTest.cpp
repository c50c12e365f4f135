/*
 * Plays notes into a juce::MidiKeyboardState and checks which markers a QFKeyboard then holds. The
 * tests call timerCallback themselves instead of waiting for a timer, so each test that plays
 * notes puts a tick between the last note and the check. One test plays from a second thread as
 * well, and the label test at the end needs no keyboard object.
 */
#include "soundeditor/QFKeyboard.h"

#include "core/QFImages.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
struct KeyboardFixture : ::testing::Test
{
    KeyboardFixture()
    {
        keyboard.setAvailableRange (0, 119);
        keyboard.setKeyWidth (14.0f);
        keyboard.setBounds (0, 0, 900, 80);
    }

    std::set<std::pair<int, float>> markers() const
    {
        // Ordered pairs make the comparison independent of marker order. A stale marker left
        // beside a newer one for the same note would show up as a second pair.
        std::set<std::pair<int, float>> shown;
        for (const auto& marker : keyboard.getNoteComponents())
            shown.insert ({ marker->note, marker->velocity });
        return shown;
    }

    // Declared ahead of the keyboard, so the shared images are created before it and released
    // after it.
    std::shared_ptr<QFImages> images = QFImages::getOrCreateSharedInstance();
    juce::MidiKeyboardState state;
    QFKeyboard keyboard { state };
};

TEST_F (KeyboardFixture, MarkersFollowTheHeldNotesAtTheNextTick)
{
    const struct
    {
        const char* what;
        std::function<void (juce::MidiKeyboardState&)> play;
        std::set<std::pair<int, float>> shown;
    } cases[] = {
        { "one note", [] (auto& s) { s.noteOn (1, 60, 0.5f); }, { { 60, 0.5f } } },
        { "same note twice keeps the newer velocity",
          [] (auto& s)
          {
              s.noteOn (1, 62, 0.3f);
              s.noteOn (1, 62, 0.9f);
          },
          { { 62, 0.9f } } },
        { "released before the tick",
          [] (auto& s)
          {
              s.noteOn (1, 64, 0.7f);
              s.noteOff (1, 64, 0.0f);
          },
          {} },
        { "two channels",
          [] (auto& s)
          {
              s.noteOn (1, 48, 0.2f);
              s.noteOn (2, 50, 1.0f);
          },
          { { 48, 0.2f }, { 50, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Channel 0 means all channels to JUCE, so the notes of the two-channel case would be
        // released too. The tick that follows drops the previous case's markers.
        state.allNotesOff (0);
        keyboard.timerCallback();
        c.play (state);
        keyboard.timerCallback();
        EXPECT_EQ (markers(), c.shown);
    }
}

TEST_F (KeyboardFixture, NotesFromTwoThreadsAllArrive)
{
    std::thread other (
        [this]
        {
            // Notes 0 to 39 here and 60 to 99 below do not overlap, so exactly 40 + 40 = 80 notes
            // must be held in the end.
            for (int note = 0; note < 40; ++note)
                state.noteOn (2, note, 0.5f);
        });
    for (int note = 60; note < 100; ++note)
    {
        state.noteOn (1, note, 0.5f);
        keyboard.timerCallback();
    }
    // Joining before the last tick matters: the other thread may still add notes after the loop's
    // final tick, and those need one more to get their markers.
    other.join();
    keyboard.timerCallback();

    std::set<int> shownNotes;
    for (const auto& marker : keyboard.getNoteComponents())
        shownNotes.insert (marker->note);
    EXPECT_EQ (shownNotes.size(), 80u);
    EXPECT_EQ (keyboard.getNoteList().heldNotes.size(), 80u);
}

TEST_F (KeyboardFixture, MarkerGrowsWithVelocityBeyondTheRing)
{
    const auto base = keyboard.getKeyWidth() / QFKeyboard::baseSizeDivisor;
    // The ring is the disc of a velocity of one half.
    EXPECT_FLOAT_EQ (QFKeyboard::NoteComponent::discRadius (base, 0.5f), base * 2.0f * QFKeyboard::ringFactor + 5.0f);

    state.noteOn (1, 60, 0.5f);
    state.noteOn (1, 72, 1.0f);
    keyboard.timerCallback();
    ASSERT_EQ (keyboard.getNoteComponents().size(), 2u);
    // Relies on the marker of note 60 being listed before that of note 72, which is both their
    // playing order and their pitch order.
    const auto& half = *keyboard.getNoteComponents()[0];
    const auto& full = *keyboard.getNoteComponents()[1];
    EXPECT_GE (half.getWidth(), (int) (2.0f * (base + 5.0f)));
    EXPECT_GT (full.getWidth(), half.getWidth());
    EXPECT_EQ (half.getParentComponent(), &keyboard);
}

TEST (KeyboardLabels, EveryCIsLabelledWithItsOctaveFromCMinusTwo)
{
    // The octave is note / 12 - 2: for 60 that is 5 - 2, hence C3.
    const struct
    {
        int note;
        const char* label;
    } cases[] = { { 0, "C-2" }, { 12, "C-1" }, { 24, "C0" }, { 60, "C3" }, { 120, "C8" } };
    for (const auto& c : cases)
        EXPECT_EQ (QFKeyboard::labelForNote (c.note), c.label);
}
} // namespace
