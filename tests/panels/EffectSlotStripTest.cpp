/*
 * Drags the tiles of a strip bound to the master effects and checks the tiles' positions, the
 * order of the slots and the order told to the handler, while another thread renders audio from
 * the same state. The mouse events go straight to the strip's own methods: drags move the tile,
 * the release reorders the stack and calls the handler, and the glide that follows is stepped by
 * calling the timer callback. The fixture starts the audio thread last and joins it before its
 * members are destroyed.
 */
#include "panels/QFAnimatedStack.h"

#include "effects/QFEffectsStack.h"
#include "model/QFModel.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"

#include "support/EditorRig.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace
{
/** The master stack of an instance's live state with four distinct effects, rendered by an audio
    thread for as long as it lives, and a strip bound to it in a window. */
class StripFixture : public ::testing::Test
{
protected:
    // The strip is made four of these high, so the tile in place 2, for example, rests at y = 200.
    static constexpr int tileHeight = 100;
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        if (! testsupport::DesktopWindow::isDisplayAvailable())
            GTEST_SKIP() << "needs a display";

        {
            const std::lock_guard<qfl::CheckedMutex> lock (state().getLock());
            for (int slot = 0; slot < 4; ++slot)
                stack().setEffectType (slot, initialTypes[(size_t) slot]);
        }
        stack().setSelectedSlot (0);

        strip.setSize (200, 4 * tileHeight);
        window = std::make_unique<testsupport::DesktopWindow> (strip);
        // Keeps every order it is told, so the length of the list also shows how often the handler
        // was called.
        strip.bind (&stack(), &state().getModulationManager(),
                    [this] (const std::vector<int>& order) { handled.push_back (order); });

        // A processor must be prepared before its first processBlock, so the thread starts only
        // after this, with the block size given here.
        rig.getProcessor().prepareToPlay (44100.0, blockSize);
        audio = std::thread ([this] { render(); });
    }

    void TearDown() override
    {
        stop = true;
        // GoogleTest calls TearDown after a skipped SetUp too, and then no thread was started. A
        // started one has to be joined, as destroying a joinable std::thread ends the program, and
        // stop must be set first or render would not return.
        if (audio.joinable())
            audio.join();
        window.reset();
    }

    void render()
    {
        auto& processor = rig.getProcessor();
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        while (! stop.load())
        {
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            // One bad block is enough: the flag is only ever cleared here, so a later good block
            // cannot hide it.
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                if (! std::isfinite (buffer.getMagnitude (channel, 0, blockSize)))
                    finite = false;
        }
    }

    QFState& state() { return rig.getManager().getModel().getLiveState(); }
    QFEffectsStack& stack() { return state().getMasterEffects(); }

    /** Presses the tile in a list place at its middle and drags it by the given steps. */
    void drag (int place, std::initializer_list<float> offsets)
    {
        // Looked up once, before the drag, because the tile changes its place on the way and
        // getTile would then return a neighbour. The offsets all count from the press and do not
        // add up: 60, 150, 210 ends 210 below the start, not 420.
        auto& tile = strip.getTile (place);
        const juce::Point<float> middle (100.0f, tileHeight / 2.0f);
        strip.mouseDown (testsupport::makeMouseEvent (tile, middle));
        for (auto offset : offsets)
            strip.mouseDrag (testsupport::makeDragEvent (tile, middle, middle.translated (0.0f, offset)));
    }

    // Plays the timer by hand until the tiles have settled. The bound turns a glide that does not
    // end into a failed check instead of a hang.
    void glideHome()
    {
        for (int tick = 0; tick < 100 && strip.isTimerRunning(); ++tick)
            strip.timerCallback();
    }

    std::vector<QFEffectType> slotTypes()
    {
        std::vector<QFEffectType> types;
        for (int slot = 0; slot < 4; ++slot)
            types.push_back (stack().getSlot (slot).getType());
        return types;
    }

    // Four different types, so the types in slot order show exactly which slot went where.
    const std::array<QFEffectType, 4> initialTypes { QFEffectType::reverb, QFEffectType::delay, QFEffectType::filter,
                                                     QFEffectType::chorus };
    testsupport::EditorRig rig;
    QFAnimatedStack strip;
    std::unique_ptr<testsupport::DesktopWindow> window;
    std::vector<std::vector<int>> handled;
    std::thread audio;
    // Shared between the test's thread and the audio thread: the one sets stop, the other clears
    // finite.
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
};
} // namespace

// Run under ThreadSanitizer or AddressSanitizer: the slots move while the audio thread renders.
TEST_F (StripFixture, ATileDraggedFromTheTopToThirdPlaceReordersTheStackAndTheHandler)
{
    const auto* dragged = &strip.getTile (0);
    // The tile's top starts at 0. At 60 it has passed no neighbour, at 150 it is beyond the second
    // tile's top at 100, and at 210 beyond the third's at 200 but short of 300, which makes it
    // third.
    drag (0, { 60.0f, 150.0f, 210.0f });
    // The neighbours made way as soon as the dragged tile's top passed theirs.
    EXPECT_EQ (&strip.getTile (2), dragged);
    // The tile stays under the mouse and moves to its resting place at 200 only after the release.
    EXPECT_EQ (dragged->getY(), 210);

    strip.mouseUp (testsupport::makeMouseEvent (strip.getTile (2), {}));
    // Each entry names the old slot that now stands in that place: old slot 1 comes first and old
    // slot 0 third.
    const std::vector<int> order { 1, 2, 0, 3 };
    ASSERT_EQ (handled, std::vector<std::vector<int>> { order });
    EXPECT_EQ (slotTypes(), (std::vector<QFEffectType> { QFEffectType::delay, QFEffectType::filter,
                                                         QFEffectType::reverb, QFEffectType::chorus }));
    EXPECT_EQ (stack().getSelectedSlot(), 2); // the selection followed its slot

    glideHome();
    for (int place = 0; place < 4; ++place)
    {
        EXPECT_EQ (strip.getTile (place).slotIndex, place);
        EXPECT_EQ (strip.getTile (place).effectsStack, &stack());
        EXPECT_EQ (strip.getTile (place).getY(), place * tileHeight) << place;
    }
    EXPECT_EQ (strip.getDraggedTile(), nullptr);
    EXPECT_TRUE (finite.load());
}

TEST_F (StripFixture, ADraggedTileStaysInsideTheStripAndAReleaseInPlaceKeepsTheOrder)
{
    // Without the limit tile 1 would end at 100 - 500 = -400 and tile 2 at 200 + 900 = 1100. The
    // top is held between 0 and 300, the strip's height less one tile.
    const struct
    {
        int place;
        float offset;
        int top;
    } cases[] = {
        { 1, -500.0f, 0 },
        { 2, 900.0f, 3 * tileHeight },
    };
    for (const auto& c : cases)
    {
        handled.clear();
        auto& tile = strip.getTile (c.place);
        drag (c.place, { c.offset });
        EXPECT_EQ (tile.getY(), c.top) << c.place;
        strip.mouseUp (testsupport::makeMouseEvent (tile, {}));
        // Lets the tiles come to rest, so that the next row starts from whole places.
        glideHome();
    }

    // Back and forth: the first drag took tile 1 to the top, the second took what was then place
    // 2 to the bottom.
    EXPECT_EQ (slotTypes(), (std::vector<QFEffectType> { QFEffectType::delay, QFEffectType::reverb,
                                                         QFEffectType::chorus, QFEffectType::filter }));

    handled.clear();
    // A press and release without movement still calls the handler, with the unchanged order.
    drag (1, { 0.0f });
    strip.mouseUp (testsupport::makeMouseEvent (strip.getTile (1), {}));
    EXPECT_EQ (handled, (std::vector<std::vector<int>> { { 0, 1, 2, 3 } }));
}

TEST_F (StripFixture, PressesOutsideTheTilesAndReleasesWhileUnboundChangeNothing)
{
    // A press on a tile's control is the control's, not a drag.
    auto& tile = strip.getTile (0);
    strip.mouseDown (testsupport::makeMouseEvent (*tile.typeComboBox, {}));
    strip.mouseDrag (testsupport::makeDragEvent (*tile.typeComboBox, {}, { 0.0f, 250.0f }));
    strip.mouseUp (testsupport::makeMouseEvent (*tile.typeComboBox, {}));
    EXPECT_EQ (tile.getY(), 0);
    EXPECT_TRUE (handled.empty());

    // While bound, a drag of 250 from the top would pass the tops at 100 and 200 and reorder the
    // stack; unbound, it must reach neither the stack nor the handler.
    strip.unbind();
    drag (0, { 250.0f });
    strip.mouseUp (testsupport::makeMouseEvent (strip.getTile (2), {}));
    EXPECT_TRUE (handled.empty());
    EXPECT_EQ (slotTypes(), std::vector<QFEffectType> (initialTypes.begin(), initialTypes.end()));
}
