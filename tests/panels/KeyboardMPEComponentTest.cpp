/*
 * Tests the keyboard strip: its pitch and modulation wheels, the choice between the plain and the
 * MPE keyboard, the key range of a map line, and a key press that has to become sound. Wheel
 * changes go through the shared MIDI manager, which remembers the wheel's value and queues
 * messages until processMidi collects them. The spring-back timer is stepped by hand, so the tests
 * do not wait for real time. The MPE setting is global, which is why the fixture saves and
 * restores it.
 */
#include "panels/QFKeyboardMPEComponent.h"

#include "core/QFGlobalSettings.h"
#include "support/EditorComponentFixture.h"
#include "support/MidiEvents.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Hosts one strip bound to the live state. The base class is constructed before the members, so
// manager() can already be used in their initialisers.
class KeyboardStripTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    KeyboardStripTest()
    {
        host (strip, { 0, 0, 1014, 76 });
        strip.bind (live());
    }

    ~KeyboardStripTest() override
    {
        // A test may end with the wheel still on its way back; without the stop, a later tick
        // could go on sending.
        strip.stopTimer();
        QFGlobalSettings::getInstance().mpeEnabled = mpeBefore;
        midi.sendPitchWheel (QFMidiManager::centrePitchWheel);
        // Collects and throws away what is still queued, including the centre message just sent.
        // Draining before that send would leave it in the queue.
        juce::MidiBuffer drained;
        midi.processMidi (drained);
    }

    /** Releases the wheel at a value and runs the spring-back timer to its end: the values sent. */
    std::vector<int> releaseAt (int value)
    {
        strip.pitchWheel->setValue (value, juce::sendNotificationSync);
        strip.pitchWheel->onDragEnd();
        std::vector<int> sent;
        // The limit of 100 ticks keeps a timer that does not stop from hanging the test. The
        // longest way, from 16383, takes 17.
        for (int ticks = 0; strip.isTimerRunning() && ticks < 100; ++ticks)
        {
            strip.timerCallback();
            sent.push_back (midi.getPitchWheel());
        }
        return sent;
    }

    QFMidiManager& midi = manager().getMidiManager();
    // Read before the strip is built and before a test can change the setting, so the destructor
    // puts back the value found at the start.
    const bool mpeBefore = QFGlobalSettings::getInstance().mpeEnabled.load();
    QFKeyboardMPEComponent strip { manager() };
};

TEST_F (KeyboardStripTest, AReleasedPitchWheelSpringsBackInSteps)
{
    std::vector<int> fromTop;
    // The steps run from 15883 down to 8383. Another 500 would give 7883, below the centre, so the
    // last value is 8192 itself.
    for (int value = 16383 - 500; value > 8192; value -= 500)
        fromTop.push_back (value);
    fromTop.push_back (8192);

    // From 7000 the wheel climbs to 7500 and 8000; 8500 would overshoot, so the third tick lands
    // on 8192. Both directions thus end exactly on the centre.
    const struct
    {
        int releasedAt;
        std::vector<int> sent;
    } cases[] = {
        { 16383, fromTop },
        { 8000, { 8192 } }, // 8000 + 500 is past the centre
        { 7000, { 7500, 8000, 8192 } },
        { 8192, {} }, // at the centre nothing starts
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("released at " + juce::String (c.releasedAt));
        EXPECT_EQ (releaseAt (c.releasedAt), c.sent);
        EXPECT_FALSE (strip.isTimerRunning());
        EXPECT_EQ (midi.getPitchWheel(), 8192);
    }
}

TEST_F (KeyboardStripTest, GrabbingTheWheelStopsTheSpringBack)
{
    strip.pitchWheel->setValue (12000, juce::sendNotificationSync);
    strip.pitchWheel->onDragEnd();
    ASSERT_TRUE (strip.isTimerRunning());
    // One tick takes 12000 to 11500. Grabbing the wheel must keep that value, neither finishing
    // the way to the centre nor returning to 12000.
    strip.timerCallback();
    strip.pitchWheel->onDragStart();
    EXPECT_FALSE (strip.isTimerRunning());
    EXPECT_EQ (midi.getPitchWheel(), 11500);
}

// Pressed near the top and released with the mouse: every spring-back step moves the wheel to the value it sent,
// with no MIDI block rendered in between.
TEST_F (KeyboardStripTest, AReleasedWheelIsDrawnAtEveryValueItSends)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    testsupport::DesktopWindow window (strip);
    const auto wheel = strip.pitchWheel->getBounds();
    const juce::Point<int> nearTheTop { wheel.getCentreX(), wheel.getY() + wheel.getHeight() / 8 };
    window.press (nearTheTop);
    // Requires a bend of more than 2000, so that several steps of 500 follow and the loop below
    // has something to compare.
    ASSERT_GT (midi.getPitchWheel(), 8192 + 2000) << "the press bent the wheel";
    window.release (nearTheTop);
    ASSERT_TRUE (strip.isTimerRunning());

    for (int ticks = 0; strip.isTimerRunning() && ticks < 100; ++ticks)
    {
        strip.timerCallback();
        EXPECT_EQ ((int) strip.pitchWheel->getValue(), midi.getPitchWheel()) << "tick " << ticks;
    }
    EXPECT_EQ (strip.pitchWheel->getValue(), 8192.0);
}

TEST_F (KeyboardStripTest, WheelsFollowTheManagerWithoutSendingAgain)
{
    // Empties the queue first, so that an event found at the end can only come from the two calls
    // below.
    juce::MidiBuffer drained;
    midi.processMidi (drained);

    // These are the calls by which the manager reports a change. The strip must move its wheels
    // without notifying, or the value would go back to the manager and be queued again.
    strip.pitchWheelMoved (3000);
    strip.modWheelMoved (90);
    EXPECT_EQ (strip.pitchWheel->getValue(), 3000.0);
    EXPECT_EQ (strip.modWheel->getValue(), 90.0);

    juce::MidiBuffer queued;
    midi.processMidi (queued);
    EXPECT_TRUE (queued.isEmpty());
}

TEST_F (KeyboardStripTest, TheModulationWheelSendsThroughTheManager)
{
    strip.modWheel->setValue (42, juce::sendNotificationSync);
    EXPECT_EQ (midi.getModWheel(), 42);
    juce::MidiBuffer queued;
    midi.processMidi (queued);
    // One change of the wheel has to give exactly one message; controller 1 is the modulation
    // wheel in the MIDI standard.
    ASSERT_EQ (queued.getNumEvents(), 1);
    const auto message = (*queued.begin()).getMessage();
    EXPECT_TRUE (message.isControllerOfType (1));
    EXPECT_EQ (message.getControllerValue(), 42);
    EXPECT_EQ (strip.modWheel->getComponentID(), "MODULATION WHEEL");
}

TEST_F (KeyboardStripTest, TheShownKeyboardFollowsTheMpeSetting)
{
    auto& settings = QFGlobalSettings::getInstance();
    // Starting with true and ending with true covers the change in both directions, whatever the
    // setting was before.
    for (bool mpe : { true, false, true })
    {
        auto* plain = strip.keyboard.get();
        auto* mpeKeyboard = strip.mpeKeyboard.get();
        settings.mpeEnabled = mpe;
        // Storing the setting tells nobody, so the test sends the notice that makes the strip swap
        // its keyboards.
        manager().listeners.call (&QFManager::Listener::mpeEnabledChanged);
        EXPECT_EQ (strip.isShowingMpeKeyboard(), mpe);
        EXPECT_EQ (strip.keyboard->isVisible(), ! mpe);
        EXPECT_EQ (strip.keyboard.get(), plain) << "swapped, not rebuilt";
        EXPECT_EQ (strip.mpeKeyboard.get(), mpeKeyboard);
    }
}

TEST (KeyboardStripMapLines, ALineSpansTheMappedKeysWithinTheKeyboard)
{
    // The upper key is exclusive, so 50..50 is empty and 60..61 covers one key. Where drawn is
    // false, start and end are not compared.
    const struct
    {
        int lo, hi;
        bool drawn;
        int start, end;
    } cases[] = {
        { 60, 61, true, 60, 61 },     // one key: the line reaches the key above
        { 30, 90, true, 30, 90 },     //
        { 110, 128, true, 110, 119 }, // cut at the keyboard's end
        { 120, 128, false, 0, 0 },    // entirely above the keyboard
        { 50, 50, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto keys = QFKeyboardMPEComponent::mapLineKeys (c.lo, c.hi, 0, 119);
        EXPECT_EQ (! keys.isEmpty(), c.drawn) << c.lo << ".." << c.hi;
        if (c.drawn)
        {
            EXPECT_EQ (keys.getStart(), c.start);
            EXPECT_EQ (keys.getEnd(), c.end);
        }
    }
}
} // namespace

namespace
{
TEST_F (KeyboardStripTest, ClickingAKeyMakesTheLayerSound)
{
    auto& processor = rig.getProcessor();
    // The blocks come as fast as they render: offline, as a bounce.
    processor.setNonRealtime (true);
    // Must come before the first processBlock, with a block size matching the 512 samples of the
    // buffers below.
    processor.prepareToPlay (44100.0, 512);
    addSound (layer (0), 60, 61);
    QFGlobalSettings::getInstance().mpeEnabled = false;
    // The setting was changed without a notice, so the strip is told directly; the plain keyboard
    // has to be the visible one, as the click aims at its key 60.
    strip.mpeEnabledChanged();
    ASSERT_TRUE (strip.keyboard->isVisible());

    // Renders eight blocks of 512 samples, about 93 ms at 44100 Hz, and returns the peak of the
    // first channel. The MIDI buffer passed in is empty each time, so a note can only come from
    // the keyboard on screen. Several blocks give the sound time to rise.
    const auto renderPeak = [&processor]
    {
        float peak = 0.0f;
        juce::AudioBuffer<float> audio (10, 512);
        for (int block = 0; block < 8; ++block)
        {
            audio.clear();
            juce::MidiBuffer midi;
            testsupport::runOnAudioThreadOrAbort ([&] { processor.processBlock (audio, midi); });
            peak = juce::jmax (peak, audio.getMagnitude (0, 0, audio.getNumSamples()));
        }
        return peak;
    };
    EXPECT_EQ (renderPeak(), 0.0f) << "silent before the click";

    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    // On the desktop, so that the press takes the framework's route to the key.
    QFKeyboardMPEComponent shown (manager());
    shown.setBounds (0, 0, 1014, 76);
    testsupport::DesktopWindow window (shown);
    auto& keys = *shown.keyboard;
    // The key's rectangle is relative to the keyboard, so the keyboard's own position is added to
    // get a point in the strip.
    const auto key = keys.getRectangleForKey (60).getCentre().roundToInt() + keys.getPosition();
    window.press (key);
    EXPECT_TRUE (manager().getMidiManager().keyboardState.isNoteOn (1, 60));
    EXPECT_GT (renderPeak(), 0.01f);

    window.release (key);
    EXPECT_FALSE (manager().getMidiManager().keyboardState.isNoteOn (1, 60));
    processor.releaseResources();
}
} // namespace
