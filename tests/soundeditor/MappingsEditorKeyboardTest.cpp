/*
 * Checks the keyboard of the mappings editor by its key rectangles and by the pixels of its
 * snapshots. The keyboard is made by the MIDI manager on that manager's mappingKeyboardState, so
 * notes played into this state appear as held keys. The same manager also has to destroy it, which
 * the fixture does before its render fixture goes away.
 */
#include "soundeditor/QFMappingsEditorKeyboard.h"

#include "session/QFMidiManager.h"

#include "support/ComponentSnapshot.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

namespace
{
class MappingsEditorKeyboardTest : public ::testing::Test
{
protected:
    static constexpr float keyWidth = 20.0f;
    static constexpr int height = 80;

    MappingsEditorKeyboardTest()
    {
        keyboard->setAvailableRange (48, 72);
        keyboard->setKeyWidth (keyWidth);
        // Keys 48 to 72 are 25 keys with both ends counted, which makes the component 500 pixels
        // wide.
        keyboard->setBounds (0, 0, 25 * (int) keyWidth, height);
    }

    // Runs before the members are destroyed, so the manager inside render is still there to take
    // the keyboard back.
    ~MappingsEditorKeyboardTest() override { midiManager().destroyKeyboardComponent (keyboard); }

    QFMidiManager& midiManager() { return render.manager().getMidiManager(); }

    juce::Rectangle<int> columnOf (int key) const { return keyboard->getRectangleForKey (key).toNearestInt(); }

    juce::Colour middleOf (const juce::Image& picture, int key) const
    {
        const auto centre = columnOf (key).getCentre();
        // Samples the middle of the column but only a quarter of the way down: y 20 for a height
        // of 80.
        return picture.getPixelAt (centre.x, centre.y / 2);
    }

    // Must stay above keyboard, whose initialiser already reaches the manager through it.
    testsupport::RenderFixture render;
    std::unique_ptr<QFMappingsEditorKeyboard> keyboard =
        midiManager().makeKeyboardComponent<QFMappingsEditorKeyboard> (midiManager().mappingKeyboardState);
};

TEST_F (MappingsEditorKeyboardTest, EveryKeyIsAFullColumnOneKeyWidthWideAtItsNote)
{
    // Black or white, a key starts at (note - first visible note) x width and spans the height.
    for (const int firstKey : { 0, 48 })
    {
        // Key 60 starts at (60 - 48) x 20 = 240 in one round and at 1200 in the other. The latter
        // lies outside the component, so only the rectangles are compared here, not pixels.
        keyboard->setAvailableRange (firstKey, 127);
        for (const int key : { 48, 49, 54, 59, 60, 61, 70, 71 })
            EXPECT_EQ (columnOf (key),
                       juce::Rectangle<int> ((int) ((float) (key - firstKey) * keyWidth), 0, (int) keyWidth, height))
                << "key " << key << " from " << firstKey;
    }
}

TEST_F (MappingsEditorKeyboardTest, EveryCIsLabelledWithItsOctaveFromCMinus2)
{
    const std::pair<int, const char*> labels[] = { { 0, "C-2" },  { 12, "C-1" }, { 24, "C0" }, { 60, "C3" },
                                                   { 120, "C8" }, { 61, "" },    { 62, "" },   { 127, "" } };
    for (const auto& [key, label] : labels)
        EXPECT_EQ (QFMappingsEditorKeyboard::labelOfKey (key), label) << key;

    // With no key held, white is only the labels' ink.
    const auto picture = testsupport::snapshot (*keyboard);
    const auto white = QFMappingsEditorKeyboard::labelColour;
    // A tolerance of 60 lets the softened edges of the letters count, and a handful of pixels is
    // enough to show that there is text.
    EXPECT_GT (testsupport::countPixelsLike (picture, columnOf (60), white, 60), 5) << "C3";
    EXPECT_GT (testsupport::countPixelsLike (picture, columnOf (48), white, 60), 5) << "C2";
    // The keys next to C3 must have no such pixel at all, so a label may not spill into its
    // neighbours.
    for (const int key : { 59, 61, 62 })
        EXPECT_EQ (testsupport::countPixelsLike (picture, columnOf (key), white, 60), 0) << key;
}

TEST_F (MappingsEditorKeyboardTest, HeldKeysAreWhiteAndTheOthersKeepTheirColours)
{
    using K = QFMappingsEditorKeyboard;
    // Taken before any note is played, to show that the white seen later comes from holding the
    // keys.
    const auto before = testsupport::snapshot (*keyboard);
    EXPECT_EQ (middleOf (before, 62), K::whiteKeyColour);
    EXPECT_EQ (middleOf (before, 61), K::blackKeyColour);

    auto& state = midiManager().mappingKeyboardState;
    state.noteOn (1, 62, 0.8f);
    state.noteOn (1, 61, 0.8f);
    // Taken straight after the notes, without delivering messages in between, so the painting
    // itself must pick up the current state.
    const auto held = testsupport::snapshot (*keyboard);
    EXPECT_EQ (middleOf (held, 62), K::heldKeyColour);
    EXPECT_EQ (middleOf (held, 61), K::heldKeyColour);
    // One white and one black key that are not held, to show that only the played ones change.
    EXPECT_EQ (middleOf (held, 64), K::whiteKeyColour);
    EXPECT_EQ (middleOf (held, 63), K::blackKeyColour);
    state.allNotesOff (1);
}
} // namespace
