/*
 * Runs a modulation engine through small audio sub-blocks and checks its output, phase, sequence,
 * notifications and stored form against values worked out by hand. The engines of a test share one
 * processor and its playhead: synced engines take their place in the cycle from the play position
 * a test writes there, and free ones sum a phase per sample. A test builds an engine, sets it up,
 * runs it and then reads it back, often with a counting listener attached. Later tests save and
 * load the engine as XML text, including short and out-of-range records, and the last two use it
 * from a second thread.
 */
#include "core/qfl/Base64Block.h"
#include "performance/QFModulationEngine.h"
#include "processor/QFProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace
{
using Shape = QFModulationShapeTypes;
using Motion = QFModulationMotion;

/** The triangle's and the ramps' scale: 1 / (3.1415927 x 0.31415927). */
const float overshoot = 1.0f / 3.1415927f / 0.31415927f;

// Each test gets its own processor, so play position, sample rate and loop lengths set by one test
// cannot leak into another. Engines made inside one test do share that playhead.
struct EngineFixture : ::testing::Test
{
    QFProcessor processor;
    // Must stay below the processor: members are initialised in order of declaration, and this
    // reference is taken from the finished processor.
    QFPlayhead& playhead = processor.getPlayhead();

    // The rate goes to the shared playhead before the engine is built and prepared. Because the
    // seed is fixed, random sequences repeat from run to run, and two engines made here start with
    // the same random stream.
    std::unique_ptr<QFModulationEngine> makeEngine (double sampleRate)
    {
        playhead.setSampleRate (sampleRate);
        auto engine = std::make_unique<QFModulationEngine> (processor.getManager().getPlayhead(), (juce::uint8) 0);
        engine->prepare();
        engine->seedRandomGenerator (20240611);
        return engine;
    }

    /** Runs one sub-block from a play position and gives the output. */
    float outputAt (QFModulationEngine& engine, juce::int64 position, int length = 128)
    {
        // The position is written once and nothing in the fixture advances it, so a synced engine
        // sees the same place for the whole length, even when that spans several sub-blocks.
        playhead.position = position;
        run (engine, length);
        return engine.getOutput().getValue();
    }

    // Splits the run into sub-blocks and shortens the last one to fit: 1000 samples at 128 give
    // seven full blocks (896 samples) and one of 104. With a sub-block of 1 the output is worked
    // out afresh for each sample.
    static void run (QFModulationEngine& engine, int numSamples, int subBlock = 128)
    {
        juce::AudioBuffer<float> buffer (2, subBlock);
        for (int done = 0; done < numSamples; done += subBlock)
        {
            // The last argument lets the buffer shrink without a new allocation.
            buffer.setSize (2, std::min (subBlock, numSamples - done), false, false, true);
            engine.process (buffer);
        }
    }

    // Reads all the steps, not just those in use, so a comparison also notices a change in steps
    // the shape does not play at the moment.
    static std::vector<float> sequenceOf (const QFModulationEngine& engine)
    {
        std::vector<float> values;
        for (int step = 0; step < QFModulationEngine::maxSequencerSteps; ++step)
            values.push_back (engine.getSequencerStepValue (step));
        return values;
    }

    // Builds a stored record byte by byte, in JUCE's own text form: the byte count, a dot, then
    // the encoded bytes. Appending one byte from the address of an int takes its low byte on a
    // little-endian machine, so each entry must lie within 0 to 255.
    static juce::String textOfRecord (std::initializer_list<int> bytes)
    {
        juce::MemoryBlock block;
        for (const auto byte : bytes)
            block.append (&byte, 1);
        return block.toBase64Encoding();
    }
};

/** Counts every notification of an engine. */
struct CountingListener : QFModulationEngine::Listener
{
    // One counter per callback. A new callback needs its counter added to total() as well, since
    // the tests that expect silence compare that sum.
    int shape = 0, sync = 0, loopLength = 0, frequency = 0, retrigger = 0, motion = 0, sequence = 0, loaded = 0,
        bypass = 0, infinity = 0, counter = 0;

    void engineShapeTypeChanged (QFModulationEngine&, Shape) override { ++shape; }
    void engineSyncActiveChanged (QFModulationEngine&, bool) override { ++sync; }
    void engineLoopLengthRateChanged (QFModulationEngine&, QFLoopLength) override { ++loopLength; }
    void engineFrequencyChanged (QFModulationEngine&, float) override { ++frequency; }
    void engineRetriggerActiveChanged (QFModulationEngine&, bool) override { ++retrigger; }
    void engineMotionChanged (QFModulationEngine&, Motion) override { ++motion; }
    void engineSequenceChanged (QFModulationEngine&) override { ++sequence; }
    void engineStateLoaded (QFModulationEngine&) override { ++loaded; }
    void engineBypassAllActiveChanged (QFModulationEngine&, bool) override { ++bypass; }
    void engineInfinityActiveChanged (QFModulationEngine&, bool) override { ++infinity; }
    void engineInfinityCounterChanged (QFModulationEngine&, juce::uint8) override { ++counter; }
    int total() const
    {
        return shape + sync + loopLength + frequency + retrigger + motion + sequence + loaded + bypass + infinity
               + counter;
    }
};
} // namespace

// At 120 bpm four bars last 8 seconds, or 352800 samples at 44100, and the cycle is a quarter of
// the loop: 88200 samples. Position 22050 is therefore a quarter into the sine, where (1 + 1) / 2
// gives 1.0.
TEST_F (EngineFixture, SyncedAt120BpmAnd44100CompletesOneSineCyclePerBar)
{
    auto engine = makeEngine (44100.0);
    ASSERT_TRUE (engine->isSyncActive()) << "the plug-ins start synced";
    // Stops the test early if the playhead's tempo or rate differ from what the sample positions
    // below assume.
    ASSERT_DOUBLE_EQ (playhead.loopLengths[(size_t) QFLoopLength::fourBars], 352800.0);

    // Positions beyond the loop wrap, and negative ones wrap upwards: -66150 plus one cycle of
    // 88200 is 22050, a quarter into the cycle, hence the peak.
    const struct
    {
        juce::int64 position;
        float expected;
    } cases[] = {
        { 0, 0.5f },      { 22050, 1.0f },          { 44100, 0.5f },
        { 66150, 0.0f },  { 88200, 0.5f },          { 110250, 1.0f },
        { 352800, 0.5f }, { 352800 + 22050, 1.0f }, { 7 * 352800 + 66150, 0.0f },
        { -66150, 1.0f }, // a pre-roll position: a quarter bar before a loop start is three quarters into it
    };
    for (const auto& c : cases)
        EXPECT_NEAR (outputAt (*engine, c.position), c.expected, 1.0e-5f) << "position " << c.position;

    // The output stands while the play position stands, however many sub-blocks run.
    const float held = outputAt (*engine, 30000);
    // Eight further sub-blocks at the same position. The comparison is exact because a synced
    // output depends on the position alone, with no sum that could drift.
    run (*engine, 1024);
    EXPECT_EQ (engine->getOutput().getValue(), held);

    // A shorter loop length speeds the cycle up: at one bar a cycle is a quarter bar (22050 samples).
    engine->setLoopLengthRate (QFLoopLength::oneBar);
    // The exact quarter would be sample 5512.5, so 5512 lies just short of the peak. The sine is
    // flat there, and the small tolerance covers the difference.
    EXPECT_NEAR (outputAt (*engine, 5512), 1.0f, 1.0e-3f);
}

// With sync off the phase grows by frequency / sample rate per sample and counts whole cycles, up
// to 4, before it starts again.
TEST_F (EngineFixture, FreeRunningAt1HzRepeatsEverySecondAndRestartsAfterFour)
{
    auto engine = makeEngine (48000.0);
    engine->setSyncActive (false);
    EXPECT_FLOAT_EQ (engine->getPhaseIncrement(), 1.0f / 48000.0f);

    // Each output is the sine at its sub-block's first sample; the play position plays no part.
    // (The phase is summed in single precision, so it drifts by a few thousandths of a cycle.)
    for (int block = 0; block < 400; ++block)
    {
        // 400 blocks of 120 samples are 48000 samples, exactly one second and one cycle. The play
        // position jumps by 977 per block to show that it has no effect.
        const float seconds = (float) block * 120.0f / 48000.0f;
        const float expected = (std::sin (juce::MathConstants<float>::twoPi * seconds) + 1.0f) * 0.5f;
        ASSERT_NEAR (outputAt (*engine, block * 977, 120), expected, 5.0e-3f) << "block " << block;
    }

    // At 32768 Hz the increment is exact, so the repetition is too: 256 sub-blocks of 128 samples
    // make one second.
    engine = makeEngine (32768.0);
    // 1 / 32768 is a power of two, so every partial sum up to 4 fits a float without rounding and
    // the checks below can ask for equality.
    engine->setSyncActive (false);
    std::vector<float> outputs;
    for (int block = 0; block < 4 * 256; ++block)
        outputs.push_back (outputAt (*engine, 0));
    // Compares each of the later three seconds with the first, block by block.
    for (int block = 0; block < 256; ++block)
        for (int second = 1; second < 4; ++second)
            ASSERT_EQ (outputs[(size_t) (block + 256 * second)], outputs[(size_t) block]) << block;

    // Four seconds in, the phase stands at 4; the next sample starts it again from 0.
    EXPECT_EQ (engine->getPhase(), 4.0f);
    // The first of the 128 samples resets the phase to 0 and the other 127 advance it, which gives
    // 127 / 32768. The output was taken at that first sample, so it equals the very first one.
    run (*engine, 128);
    EXPECT_EQ (engine->getPhase(), 127.0f / 32768.0f);
    EXPECT_EQ (engine->getOutput().getValue(), outputs[0]);
}

// Asks for shape values directly, without running audio. The whole part of the position is the
// cycle number, which ping-pong needs to tell rising from falling cycles, and the fraction is the
// place within the cycle.
TEST_F (EngineFixture, ShapesAndMotions)
{
    auto engine = makeEngine (44100.0);
    auto valueOf = [&] (Shape shape, Motion motion, float position)
    {
        engine->setSelectedShapeType (shape);
        engine->setMotion (motion);
        return engine->getShapeValue (position);
    };

    // Motion bends the fraction before the shape reads it. Ping-pong at 1.25 is in an odd cycle,
    // so 0.25 becomes 0.75 and the ramp gives 0.75 x overshoot. Reverse at 2.0 turns 0 into 1, the
    // top. Ramp down is 1 minus the scaled fraction, about -0.013 at 0.9999, so users of the
    // output must expect values slightly outside 0 to 1.
    const struct
    {
        const char* what;
        Shape shape;
        Motion motion;
        float position;
        float expected;
    } cases[] = {
        { "sine at a quarter", Shape::sine, Motion::loop, 0.25f, 1.0f },
        { "sine at three quarters", Shape::sine, Motion::loop, 0.75f, 0.0f },
        { "triangle peak overshoots", Shape::triangle, Motion::loop, 0.5f, overshoot },
        { "triangle rising", Shape::triangle, Motion::loop, 0.25f, 0.5f * overshoot },
        { "triangle falling", Shape::triangle, Motion::loop, 0.75f, 0.5f * overshoot },
        { "square just before half", Shape::square, Motion::loop, 0.49f, 0.0f },
        { "square at exactly half", Shape::square, Motion::loop, 0.5f, 1.0f },
        { "ramp up", Shape::rampUp, Motion::loop, 0.5f, 0.5f * overshoot },
        { "ramp down starts at 1", Shape::rampDown, Motion::loop, 0.0f, 1.0f },
        { "ramp down ends below 0", Shape::rampDown, Motion::loop, 0.9999f, 1.0f - 0.9999f * overshoot },
        { "ping-pong cycle 0 rises", Shape::rampUp, Motion::pingPong, 0.25f, 0.25f * overshoot },
        { "ping-pong cycle 1 falls", Shape::rampUp, Motion::pingPong, 1.25f, 0.75f * overshoot },
        { "ping-pong cycle 2 rises", Shape::rampUp, Motion::pingPong, 2.25f, 0.25f * overshoot },
        { "ping-pong cycle 3 falls", Shape::rampUp, Motion::pingPong, 3.25f, 0.75f * overshoot },
        { "reverse starts each cycle at the top", Shape::rampUp, Motion::reverse, 2.0f, overshoot },
        { "reverse falls", Shape::rampUp, Motion::reverse, 0.75f, 0.25f * overshoot },
        { "a shape number no engine knows", (Shape) 9, Motion::loop, 0.3f, 1.0f },
        { "a motion number no engine knows runs forward", Shape::rampUp, (Motion) 7, 1.25f, 0.25f * overshoot },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (valueOf (c.shape, c.motion, c.position), c.expected, 1.0e-5f) << c.what;

    // Pins the scale as a plain number, since the table above would still pass if this constant
    // and the engine's changed together.
    EXPECT_NEAR (overshoot, 1.01321f, 1.0e-5f);
}

// The step is the whole part of fraction x step count: with four steps 0.6 gives 2.4, step 2, and
// 1.1 wraps to 0.1, step 0. A boundary such as 0.25 belongs to the step it opens.
TEST_F (EngineFixture, SequenceOfFourStepsUsesFourEqualQuarters)
{
    auto engine = makeEngine (44100.0);
    engine->setSelectedShapeType (Shape::sequence);
    engine->setSequencerLenghtStepsNumber (4);
    const auto defaults = QFModulationEngine::defaultSequence;

    const struct
    {
        float position;
        int step;
    } cases[] = { { 0.0f, 0 }, { 0.2499f, 0 }, { 0.25f, 1 }, { 0.6f, 2 }, { 0.75f, 3 }, { 0.9999f, 3 }, { 1.1f, 0 } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (engine->getShapeValue (c.position), defaults[(size_t) c.step]) << c.position;

    // Steps past the count stay in the sequence; the shape does not read them.
    engine->setSequencerStepValue (2, 0.33f);
    engine->setSequencerStepValue (20, 0.77f); // clamped to the last step in use
    // Writing and reading treat the index differently: a write to step 20 with four steps in use
    // lands on step 3, while a read of step 20 returns the stored step 20, still at its default.
    EXPECT_FLOAT_EQ (engine->getSequencerStepValue (3), 0.77f);
    EXPECT_FLOAT_EQ (engine->getSequencerStepValue (20), defaults[20]);
    EXPECT_FLOAT_EQ (engine->getShapeValue (0.6f), 0.33f);

    // Values are limited to 0..1; step counts to 1..32.
    engine->setSequencerStepValue (0, 1.5f);
    EXPECT_FLOAT_EQ (engine->getSequencerStepValue (0), 1.0f);
    engine->setSequencerStepValue (0, std::nanf (""));
    // NaN becomes 0 rather than passing the limits, as it would fail every comparison a plain
    // range check makes.
    EXPECT_FLOAT_EQ (engine->getSequencerStepValue (0), 0.0f);
    engine->setSequencerLenghtStepsNumber (0);
    EXPECT_EQ (engine->getSequencerLenghtStepsNumber(), 1);
    engine->setSequencerLenghtStepsNumber (200);
    EXPECT_EQ (engine->getSequencerLenghtStepsNumber(), 32);

    // Synced: the output steps through the sequence as the play position moves.
    engine->setSequencerLenghtStepsNumber (4);
    // A bar is 88200 samples, so a cycle is a quarter of that. Position 5600 is just past one step
    // length, and 16600 / 5512.5 is about 3.01, step 3 of the second cycle.
    engine->setLoopLengthRate (QFLoopLength::oneBar); // a cycle is 22050 samples, a step 5512.5
    EXPECT_FLOAT_EQ (outputAt (*engine, 100), engine->getSequencerStepValue (0));
    EXPECT_FLOAT_EQ (outputAt (*engine, 5600), engine->getSequencerStepValue (1));
    EXPECT_FLOAT_EQ (outputAt (*engine, 22050 + 16600), engine->getSequencerStepValue (3));

    // Fills all 32 steps with 0.5, not only the four in use, and does not bring the default
    // sequence back.
    engine->resetSequence();
    for (float value : sequenceOf (*engine))
        EXPECT_EQ (value, 0.5f);
}

// With a counter of 2, returns to step 0 happen at samples 0, 480, 960 and 1440, and the second
// and fourth of them randomise. The runs stop about ten samples before and after each point, which
// leaves room for rounding in the summed phase.
TEST_F (EngineFixture, InfinityReRandomisesOnEverySecondReturnToTheFirstStep)
{
    auto engine = makeEngine (48000.0);
    engine->setSyncActive (false);
    engine->setSelectedShapeType (Shape::sequence);
    engine->setSequencerLenghtStepsNumber (4);
    engine->setFrequency (100.0f); // 480 samples per cycle
    engine->setInfinityCounter (2);

    CountingListener listener;
    engine->listeners.add (&listener);
    engine->setInfinityActive (true);

    // The first sample counts as a return (the previous step starts at 1); the second return comes
    // one cycle later.
    auto before = sequenceOf (*engine);
    // One-sample sub-blocks let the engine see the step at each sample, so a return is noticed
    // where it happens and not at the next 128-sample boundary.
    run (*engine, 470, 1);
    EXPECT_EQ (sequenceOf (*engine), before);
    run (*engine, 20, 1);
    const auto firstRandom = sequenceOf (*engine);
    EXPECT_NE (firstRandom, before);
    for (float value : firstRandom)
    {
        EXPECT_GE (value, 0.0f);
        // Random values have their own upper limit, separate from the 0 to 1 range that the step
        // setter allows.
        EXPECT_LE (value, QFModulationEngine::maxRandomStepValue);
    }

    run (*engine, 940, 1); // sample 1430: one more return only
    EXPECT_EQ (sequenceOf (*engine), firstRandom);
    // Carries the count from sample 1430 to 1450, past the fourth return at 1440.
    run (*engine, 20, 1);
    EXPECT_NE (sequenceOf (*engine), firstRandom);

    // The audio-side randomising reaches the listeners later, on the message thread.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return listener.sequence > 0; }, 2000));
    // The engine outlives the listener, which is declared later and so destroyed first. Without
    // this removal the engine would keep a pointer to a dead object.
    engine->listeners.remove (&listener);
}

// Both engines get the same seed from makeEngine, so the first draw matches. The random state
// belongs to each engine: drawing from one does not move the other on.
TEST_F (EngineFixture, EnginesSeededAlikeRandomiseAlike)
{
    auto first = makeEngine (44100.0);
    auto second = makeEngine (44100.0);
    first->randomizeSequence();
    second->randomizeSequence();
    EXPECT_EQ (sequenceOf (*first), sequenceOf (*second));

    // Only the second engine is reseeded, so the two streams part from here.
    second->seedRandomGenerator (7);
    first->randomizeSequence();
    second->randomizeSequence();
    EXPECT_NE (sequenceOf (*first), sequenceOf (*second));
}

// The running count is a single byte compared with the setting. It goes from 1 to 255 without
// matching 0 and reaches 0 only when the 256th return wraps it.
TEST_F (EngineFixture, InfinityCounterZeroWaitsFor256Returns)
{
    // Synced, so each one-sample sub-block lands on the step its play position gives.
    auto engine = makeEngine (44100.0);
    engine->setSelectedShapeType (Shape::sequence);
    engine->setSequencerLenghtStepsNumber (2);
    engine->setInfinityCounter (0);
    engine->setInfinityActive (true);
    // With two steps each lasts 44100 samples, so 1000 falls on step 0 and 60000 on step 1.
    const juce::int64 onFirstStep = 1000;
    const juce::int64 onSecondStep = 60000; // a cycle is 88200 samples at four bars

    const auto before = sequenceOf (*engine);
    for (int returns = 1; returns <= 255; ++returns)
    {
        // Each pair makes one return. The very first visit counts too, because the engine starts
        // with step 1 as its previous step; the visit to the second step then prepares the next
        // return.
        outputAt (*engine, onFirstStep, 1);
        outputAt (*engine, onSecondStep, 1);
    }
    EXPECT_EQ (sequenceOf (*engine), before) << "the count wraps from 255 to 0";
    outputAt (*engine, onFirstStep, 1);
    EXPECT_NE (sequenceOf (*engine), before);
}

// At 480 Hz a cycle is 100 samples, so each shape runs through ten cycles. With a counter of 1 a
// single counted return would already have changed the sequence.
TEST_F (EngineFixture, InfinityCountsNothingWithOtherShapes)
{
    auto engine = makeEngine (48000.0);
    engine->setSyncActive (false);
    engine->setFrequency (480.0f);
    engine->setInfinityCounter (1);
    engine->setInfinityActive (true);

    const auto before = sequenceOf (*engine);
    for (auto shape : { Shape::sine, Shape::triangle, Shape::square, Shape::rampUp, Shape::rampDown })
    {
        engine->setSelectedShapeType (shape);
        run (*engine, 1000);
    }
    EXPECT_EQ (sequenceOf (*engine), before);
}

TEST_F (EngineFixture, BypassFreezesOutputAndPhase)
{
    auto engine = makeEngine (44100.0);
    engine->setSyncActive (false);
    engine->setFrequency (10.0f);
    run (*engine, 1000);
    const float frozen = engine->getOutput().getValue();
    const float phase = engine->getPhase();
    // At 10 Hz a cycle is 4410 samples and the last sub-block starts at 896, about a fifth into
    // it, where the sine is near its top. That keeps the frozen value clear of both 0 and the
    // resting 0.5.
    ASSERT_GT (frozen, 0.5f);

    engine->setBypassAllActive (true);
    run (*engine, 5000);
    EXPECT_EQ (engine->getOutput().getValue(), frozen) << "it does not return to 0";
    EXPECT_EQ (engine->getPhase(), phase);

    engine->setBypassAllActive (false);
    // The phase goes on from where it stood; leaving bypass must not need a retrigger.
    run (*engine, 128);
    EXPECT_NE (engine->getPhase(), phase);
}

// 4410 samples at the default 1 Hz bring the phase to about 0.1, far enough from 0 for a restart
// to show. Retrigger is off in a new engine, so the first call must do nothing.
TEST_F (EngineFixture, RetriggerRestartsTheFreePhaseOnlyWhenOn)
{
    auto engine = makeEngine (44100.0);
    engine->setSyncActive (false);
    run (*engine, 4410);
    const float phase = engine->getPhase();
    ASSERT_GT (phase, 0.0f);

    engine->retrigger();
    EXPECT_EQ (engine->getPhase(), phase);

    engine->setRetriggerActive (true);
    engine->retrigger();
    EXPECT_EQ (engine->getPhase(), 0.0f);
}

TEST_F (EngineFixture, FrequenciesThatStopOrWouldPoisonTheEngine)
{
    auto engine = makeEngine (44100.0);
    engine->setSyncActive (false);
    run (*engine, 1000);

    // A negative frequency stops a free engine.
    engine->setFrequency (-2.0f);
    const float phase = engine->getPhase();
    run (*engine, 1000);
    EXPECT_EQ (engine->getPhase(), phase);
    // The increment itself is held at 0 for a negative frequency, so the phase stands still
    // instead of running backwards.
    EXPECT_EQ (engine->getPhaseIncrement(), 0.0f);

    // NaN, infinite and absurdly large frequencies leave the output a finite number and the audio
    // thread free (a phase reduced step by step would never get below its limit).
    for (float frequency : { std::nanf (""), std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        engine->setFrequency (frequency);
        run (*engine, 512);
        EXPECT_TRUE (std::isfinite (engine->getOutput().getValue())) << frequency;
        // The phase is checked and not the increment, because the increment may keep a NaN as it
        // was set; the guard has to act where the phase is advanced.
        EXPECT_TRUE (std::isfinite (engine->getPhase())) << frequency;
    }
}

// Each setter gets a value different from the one in force, then the same again. Only the first
// call may notify, which keeps a control that writes back what it just heard from looping.
TEST_F (EngineFixture, SettersNotifyOncePerChange)
{
    auto engine = makeEngine (44100.0);
    CountingListener l;
    engine->listeners.add (&l);

    engine->setSelectedShapeType (Shape::square);
    engine->setSelectedShapeType (Shape::square);
    engine->setSyncActive (false);
    engine->setSyncActive (false);
    engine->setLoopLengthRate (QFLoopLength::twoBars);
    engine->setLoopLengthRate (QFLoopLength::twoBars);
    engine->setMotion (Motion::reverse);
    engine->setMotion (Motion::reverse);
    engine->setRetriggerActive (true);
    engine->setRetriggerActive (true);
    engine->setFrequency (3.0f);
    engine->setFrequency (3.0f);
    engine->setInfinityActive (true);
    engine->setInfinityActive (true);
    engine->setInfinityCounter (5);
    engine->setInfinityCounter (5);
    EXPECT_EQ (l.shape, 1);
    EXPECT_EQ (l.sync, 1);
    EXPECT_EQ (l.loopLength, 1);
    EXPECT_EQ (l.motion, 1);
    EXPECT_EQ (l.retrigger, 1);
    EXPECT_EQ (l.frequency, 1);
    EXPECT_EQ (l.infinity, 1);
    EXPECT_EQ (l.counter, 1);

    // These always notify.
    engine->setBypassAllActive (false);
    engine->setBypassAllActive (false);
    engine->setSequencerStepValue (0, 0.2f);
    engine->setSequencerLenghtStepsNumber (32);
    engine->randomizeSequence();
    engine->resetSequence();
    EXPECT_EQ (l.bypass, 2);
    EXPECT_EQ (l.sequence, 4);

    // A NaN frequency always counts as a change.
    engine->setFrequency (std::nanf (""));
    engine->setFrequency (std::nanf (""));
    // NaN compares unequal even to itself, so the second call passes the change test as well: one
    // earlier change plus two gives 3.
    EXPECT_EQ (l.frequency, 3);
    EXPECT_TRUE (std::isnan (engine->getPhaseIncrement())) << "stored as set";
    engine->listeners.remove (&l);
}

// Fixes the stored layout of 13 bytes, on which existing documents depend. The four bytes from
// index 2 are 1.0 as a little-endian float, byte 6 is the loop length (6 is four bars), byte 11
// the step count and byte 12 sync.
TEST_F (EngineFixture, StateBytesOfADefaultEngine)
{
    auto engine = makeEngine (44100.0);
    juce::XmlElement e ("E");
    engine->saveToXml (e);

    const auto record = qfl::decodeBase64Block (e.getStringAttribute ("state"));
    ASSERT_TRUE (record.has_value());
    const std::vector<juce::uint8> expected { 0, 0, 0x00, 0x00, 0x80, 0x3f, 6, 0, 0, 0, 1, 32, 1 };
    ASSERT_EQ (record->getSize(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ ((juce::uint8) (*record)[i], expected[i]) << "byte " << i;

    const auto values = qfl::decodeBase64Block (e.getStringAttribute ("sequence"));
    ASSERT_TRUE (values.has_value());
    // 32 steps of four bytes each. All of them are stored, whatever the step count in use.
    ASSERT_EQ (values->getSize(), 128u);
    // The false makes the stream read from the decoded block without copying it, so the block has
    // to outlive the stream.
    juce::MemoryInputStream in (*values, false);
    for (float value : QFModulationEngine::defaultSequence)
        EXPECT_EQ (in.readFloat(), value);
}

// The source is moved away from the defaults before saving, so a field that was not stored or not
// loaded would leave the target at its own default and show up in the second save.
TEST_F (EngineFixture, StoredFormRoundTrip)
{
    auto source = makeEngine (44100.0);
    source->setSelectedShapeType (Shape::rampDown);
    source->setRetriggerActive (true);
    source->setFrequency (7.3f);
    source->setLoopLengthRate (QFLoopLength::halfBar);
    source->setMotion (Motion::pingPong);
    source->setBypassAllActive (true);
    source->setInfinityActive (true);
    source->setInfinityCounter (9);
    source->setSequencerLenghtStepsNumber (12);
    source->setSyncActive (false);
    source->randomizeSequence();

    juce::XmlElement saved ("E");
    source->saveToXml (saved);

    auto target = makeEngine (44100.0);
    CountingListener l;
    target->listeners.add (&l);
    target->loadFromXml (&saved, QFSerializationMode::preset);
    target->listeners.remove (&l);

    juce::XmlElement again ("E");
    target->saveToXml (again);
    // With false the order of attributes has to match too, not just their names and values.
    EXPECT_TRUE (again.isEquivalentTo (&saved, false));
    EXPECT_EQ (sequenceOf (*target), sequenceOf (*source));
    EXPECT_EQ (target->getSelectedShapeType(), Shape::rampDown);
    // Loading a frequency must also renew the increment from the current sample rate, or the
    // engine would go on running at the old speed.
    EXPECT_FLOAT_EQ (target->getPhaseIncrement(), 7.3f / 44100.0f);
    EXPECT_FALSE (target->isSyncActive());
    EXPECT_EQ (l.loaded, 1);
    EXPECT_EQ (l.sequence, 2) << "the step count, then the values";
    EXPECT_EQ (l.bypass, 1);
}

TEST_F (EngineFixture, ShortAndHostileRecordsLoadLimitedValues)
{
    auto engine = makeEngine (44100.0);
    // Moves the frequency off its default, so the 0 read below clearly comes from the short
    // record.
    engine->setFrequency (5.0f);

    // Two bytes: shape and retrigger; every later field reads as 0, then is limited.
    juce::XmlElement shortRecord ("E");
    // Shape 2 is the square. The missing loop length reads as 0, the sixteenth bar, and the
    // missing sync byte turns sync off.
    shortRecord.setAttribute ("state", textOfRecord ({ 2, 1 }));
    engine->loadFromXml (&shortRecord, QFSerializationMode::state);
    EXPECT_EQ (engine->getSelectedShapeType(), Shape::square);
    EXPECT_TRUE (engine->isRetriggerActive());
    EXPECT_EQ (engine->getFrequency(), 0.0f);
    EXPECT_EQ (engine->getLoopLengthRate(), QFLoopLength::sixteenthBar);
    EXPECT_EQ (engine->getInfinityCounter(), 0);
    EXPECT_EQ (engine->getSequencerLenghtStepsNumber(), 1) << "a step count of 0 loads as 1";
    EXPECT_FALSE (engine->isSyncActive());

    // Out of range: 200 steps, loop length 200, a NaN frequency.
    juce::MemoryOutputStream hostile;
    hostile.writeByte (5);
    hostile.writeByte (0);
    hostile.writeFloat (std::nanf (""));
    // These are bytes 6 to 12: the first 200 is the loop length, the second the step count, and
    // the final 1 is sync.
    for (int byte : { 200, 0, 0, 0, 3, 200, 1 })
        hostile.writeByte ((char) byte);
    juce::XmlElement outOfRange ("E");
    outOfRange.setAttribute ("state", hostile.getMemoryBlock().toBase64Encoding());
    engine->loadFromXml (&outOfRange, QFSerializationMode::state);
    EXPECT_EQ (engine->getSequencerLenghtStepsNumber(), 32);
    EXPECT_EQ (engine->getLoopLengthRate(), QFLoopLength::sixteenBars);
    // Loading replaces NaN with the default frequency, while the setter stores it as given. The 0
    // from the short record was kept, since it is a valid number.
    EXPECT_EQ (engine->getFrequency(), QFModulationEngine::defaultFrequency);
    EXPECT_TRUE (engine->isSyncActive());
    EXPECT_TRUE (std::isfinite (outputAt (*engine, 1000)));

    // A short "sequence": the two values it holds, limited; the rest read as 0.
    juce::MemoryOutputStream twoValues;
    twoValues.writeFloat (7.0f);
    twoValues.writeFloat (std::nanf (""));
    twoValues.writeShort (0x3f80); // half a value: ignored
    juce::XmlElement shortSequence ("E");
    // No "state" attribute is given, so only the values change and the step count stays at 32.
    shortSequence.setAttribute ("sequence", twoValues.getMemoryBlock().toBase64Encoding());
    engine->loadFromXml (&shortSequence, QFSerializationMode::state);
    const auto values = sequenceOf (*engine);
    EXPECT_EQ (values[0], 1.0f);
    EXPECT_EQ (values[1], 0.0f);
    for (size_t step = 2; step < values.size(); ++step)
        EXPECT_EQ (values[step], 0.0f) << step;

    // Text that is not a byte block changes nothing, but the load is still announced.
    CountingListener l;
    engine->listeners.add (&l);
    juce::XmlElement garbage ("E");
    garbage.setAttribute ("state", "13.not base64!");
    // The number before the dot is the byte count: four billion bytes announced, one character
    // behind it. The count cannot be relied on until the text is seen to match it.
    garbage.setAttribute ("sequence", "4000000000.A");
    engine->loadFromXml (&garbage, QFSerializationMode::state);
    engine->loadFromXml (nullptr, QFSerializationMode::state);
    engine->listeners.remove (&l);
    // Two loads but one announcement: an element with unreadable text still counts as loaded,
    // while a null element is passed over in silence.
    EXPECT_EQ (l.loaded, 1);
    EXPECT_EQ (l.total(), 1);
    EXPECT_EQ (engine->getSequencerLenghtStepsNumber(), 32);
}

TEST_F (EngineFixture, StandaloneProgramRunsFreeAndIgnoresStoredSyncAndLoopLength)
{
    // A document with sync on (byte 12) and loop length 2 (byte 6), from a plug-in.
    juce::XmlElement document ("E");
    document.setAttribute ("state", textOfRecord ({ 0, 0, 0, 0, 0x80, 0x3f, 2, 0, 0, 0, 1, 32, 1 }));

    {
        // Declared before the engine, so the override holds while the engine is built and, as
        // locals are destroyed in reverse order, until it is gone. The inner block ends it before
        // the plug-in half of the test.
        const QFProcessor::ScopedStandaloneOverride standalone (true);
        auto engine = makeEngine (44100.0);
        EXPECT_FALSE (engine->isSyncActive());

        engine->loadFromXml (&document, QFSerializationMode::state);
        EXPECT_FALSE (engine->isSyncActive());
        // The document asks for loop length 2, but the engine keeps the four bars it was built
        // with.
        EXPECT_EQ (engine->getLoopLengthRate(), QFLoopLength::fourBars);

        CountingListener l;
        engine->listeners.add (&l);
        engine->setSyncActive (true);
        engine->setLoopLengthRate (QFLoopLength::oneBar);
        engine->listeners.remove (&l);
        EXPECT_EQ (l.total(), 0) << "both setters are refused";
        EXPECT_FALSE (engine->isSyncActive());

        // It runs free: the phase moves while the play position stands.
        run (*engine, 4410);
        // 4410 samples at 1 Hz and 44100 give 0.1.
        EXPECT_NEAR (engine->getPhase(), 0.1f, 1.0e-4f);

        // Documents saved here carry sync off and the construction loop length.
        juce::XmlElement saved ("E");
        engine->saveToXml (saved);
        const auto record = qfl::decodeBase64Block (saved.getStringAttribute ("state"));
        ASSERT_TRUE (record.has_value());
        EXPECT_EQ ((*record)[6], (char) 6);
        EXPECT_EQ ((*record)[12], (char) 0);
    }

    // The same document in a plug-in.
    auto engine = makeEngine (44100.0);
    // Sync starts on in a plug-in, so it is switched off first; otherwise the check after loading
    // would pass even if byte 12 were ignored.
    engine->setSyncActive (false);
    engine->loadFromXml (&document, QFSerializationMode::state);
    EXPECT_TRUE (engine->isSyncActive());
    EXPECT_EQ (engine->getLoopLengthRate(), QFLoopLength::quarterBar);
}

// One thread processes without pause while this one edits, loads and saves. The interleaving
// differs on every run, so only finite output is asserted; a deadlock would show as a test that
// does not end.
TEST_F (EngineFixture, AudioThreadRunsWhileTheMessageThreadEditsAndLoads)
{
    auto engine = makeEngine (48000.0);
    engine->setSyncActive (false);
    engine->setSelectedShapeType (Shape::sequence);
    engine->setSequencerLenghtStepsNumber (4);
    engine->setFrequency (400.0f);
    engine->setInfinityCounter (1);
    engine->setInfinityActive (true); // re-randomises on the audio thread every cycle

    juce::XmlElement stored ("E");
    // Saved before the second thread starts, so every later load restores the same settings,
    // including infinity and the 400 Hz.
    engine->saveToXml (stored);

    std::atomic<bool> stop { false };
    std::atomic<bool> allFinite { true };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            while (! stop.load())
            {
                engine->process (buffer);
                engine->retrigger();
                if (! std::isfinite (engine->getOutput().getValue()))
                    allFinite = false;
            }
        });

    juce::Random random (42);
    for (int edit = 0; edit < 2000; ++edit)
    {
        engine->setFrequency (random.nextFloat() * 80.0f);
        engine->setMotion ((Motion) random.nextInt (3));
        engine->setRetriggerActive (random.nextBool());
        // The index runs up to 31 while the step count changes from edit to edit, so the limit to
        // the last step in use is exercised as well.
        engine->setSequencerStepValue (random.nextInt (32), random.nextFloat());
        engine->setSequencerLenghtStepsNumber ((juce::uint8) (1 + random.nextInt (32)));
        if (edit % 100 == 0)
        {
            engine->loadFromXml (&stored, QFSerializationMode::state);
            juce::XmlElement saved ("E");
            engine->saveToXml (saved);
        }
    }

    stop = true;
    // Must come before the lambda's captured locals and the engine go away, and before the
    // messages are pumped, so that nothing more can be queued.
    audio.join();
    testsupport::pumpMessagesFor (20); // deliver what the audio thread queued
    EXPECT_TRUE (allFinite.load());
}

TEST_F (EngineFixture, GettersAndThePagesNeverWaitForTheEnginesLock)
{
    // A setter calls its listeners while it holds the lock; another thread (the audio thread, a
    // page) reads meanwhile. Each field is read without the lock, as the XY pad's are.
    auto engine = makeEngine (48000.0);
    struct Reader : QFModulationEngine::Listener
    {
        bool allReturned = false;
        float frequencySeen = 0.0f;
        // Runs inside setFrequency, on the thread that holds the lock. The reads therefore need a
        // thread of their own, which std::launch::async guarantees; a deferred task would run on
        // this one and prove nothing.
        void engineFrequencyChanged (QFModulationEngine& changed, float) override
        {
            auto reading = std::async (std::launch::async,
                                       [&changed]
                                       {
                                           changed.getSelectedShapeType();
                                           changed.getSequencerStepValue (3);
                                           changed.getCyclePosition();
                                           changed.getPhase();
                                           return changed.getFrequency();
                                       });
            // A hang check, not a timing: a reader that waited for the lock would never return here.
            allReturned = reading.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
            // Waits for the task to end, so the engine reference it captured stays valid
            // throughout.
            frequencySeen = reading.get();
        }
    } reader;
    engine->listeners.add (&reader);
    engine->setFrequency (3.5f);
    engine->listeners.remove (&reader);

    EXPECT_TRUE (reader.allReturned);
    // The other thread already sees 3.5 during the callback, so the new value is stored before the
    // listeners are told.
    EXPECT_FLOAT_EQ (reader.frequencySeen, 3.5f);
}
