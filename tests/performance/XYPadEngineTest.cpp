/*
 * Checks how a pad point, held as an angle and a distance, turns into one gain per layer, and how
 * movement shapes, edits and stored documents change that point. The first fixture builds engines
 * directly on a processor's play head and live state; a test then switches layers out, turns the
 * pad on, places the point and steps the engine in small blocks before reading it back.
 * Notifications are logged as text so that their order can be compared. The tests at the end go
 * through the renderer instead and read the gains off the layers' sample levels.
 */
#include "model/QFModel.h"
#include "model/QFState.h"
#include "performance/QFXYPadEngine.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/MessagePump.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Shape = QFMovementShapes;
using Layers = std::array<bool, QFXYPadEngine::numLayers>;

constexpr float pi = juce::MathConstants<float>::pi;
// Half the side of a square whose corners lie at distance 1, since cos (pi / 4) = 0.7071. It is
// also the equal-power gain of two layers that share evenly: 0.7071 squared, twice, makes 1.
constexpr float sqrtHalf = 0.70710678f;
// The even share of three layers at equal power: three times (1 / sqrt 3) squared is 1. It is
// const and not constexpr because std::sqrt is not a constant expression in standard C++.
const float oneOverSqrt3 = 1.0f / std::sqrt (3.0f);

struct XYPad : ::testing::Test
{
    // Must stay declared first: the two references below are taken from it during construction.
    // Pads made in a test body are locals, so they are gone before the processor is.
    QFProcessor processor;
    QFPlayhead& playhead = processor.getPlayhead();
    QFState& owner = processor.getManager().getModel().getLiveState();

    // The play head gets the sample rate before the engine is built and prepared, so both work at
    // the same rate. The fixed seed makes the random shapes take the same path on each run.
    std::unique_ptr<QFXYPadEngine> makePad (double sampleRate = 44100.0)
    {
        playhead.setSampleRate (sampleRate);
        auto pad = std::make_unique<QFXYPadEngine> (playhead, owner);
        pad->prepare (sampleRate);
        pad->setRandomSeed (20240611);
        return pad;
    }

    /** Switches out the layers that are not in `layers`, in layer order. */
    static void takePart (QFXYPadEngine& pad, const Layers& layers)
    {
        // Only switches layers out, so it expects a pad with all four in, as makePad() gives. Each
        // set should keep at least two layers, because the engine refuses to go lower: with four
        // times false, 0 and 1 would go and 2 and 3 would stay.
        for (int layer = 0; layer < QFXYPadEngine::numLayers; ++layer)
            if (! layers[(size_t) layer])
                pad.setLayerEnabled (layer, false);
    }

    static void run (QFXYPadEngine& pad, int numSamples, int subBlock = 128)
    {
        // The last step is cut short so that exactly numSamples are processed: 1000 samples make
        // seven blocks of 128 and one of 104.
        for (int done = 0; done < numSamples; done += subBlock)
            pad.process (std::min (subBlock, numSamples - done));
    }

    // Takes the pad over and hands it back so that it can wrap makePad() in one expression. Call
    // takePart() before it, not after: going from three layers to two puts the shape back to the
    // circle.
    static std::unique_ptr<QFXYPadEngine> moving (std::unique_ptr<QFXYPadEngine> pad, Shape shape)
    {
        pad->setActive (true);
        pad->setMovementActive (true);
        pad->setMovementShapeSelected (shape);
        return pad;
    }

    static juce::Point<float> pointOf (const QFXYPadEngine& pad)
    {
        // Polar to Cartesian with y pointing up: angle pi / 2 at distance 0.5 gives (0, 0.5),
        // towards the top edge.
        return { pad.getDistance() * std::cos (pad.getAngle()), pad.getDistance() * std::sin (pad.getAngle()) };
    }

    static juce::String saved (const QFXYPadEngine& pad)
    {
        // Attributes are written in the order they were set, so two pads compare equal as text
        // only if names, order and values all agree.
        juce::XmlElement element ("XYPAD");
        pad.saveToXml (element);
        return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
};

/** Logs every notification as text, in order. */
struct Recorder : QFXYPadEngine::Listener
{
    // The vector has no lock, so the callbacks have to arrive on the thread that reads it. Values
    // of floats and of the loop length are left out; tests that need them ask the pad.
    std::vector<std::string> events;

    void xyPositionChanged (float, float) override { events.push_back ("position"); }
    void xyActiveChanged (bool on) override { events.push_back (std::string ("active ") + (on ? "1" : "0")); }
    void xyMovementActiveChanged (bool on) override { events.push_back (std::string ("movement ") + (on ? "1" : "0")); }
    void xyMovementSyncActiveChanged (bool on) override { events.push_back (std::string ("sync ") + (on ? "1" : "0")); }
    // The number tells shapes apart in the expected lists: the circle logs as "shape 0", the
    // square as "shape 1".
    void xyMovementShapeChanged (Shape s) override { events.push_back ("shape " + std::to_string ((int) s)); }
    void xyMovementFrequencyChanged (float) override { events.push_back ("frequency"); }
    void xyMovementLoopLengthRateChanged (QFLoopLength) override { events.push_back ("loop length"); }
    void xyMovementShapeAmplitudChanged (float) override { events.push_back ("amplitude"); }
    void xyLayersEnabledChanged() override { events.push_back ("layers"); }
};
} // namespace

//==============================================================================
TEST_F (XYPad, GainsAtTheCentreAndTheCornersForTwoThreeAndFourLayers)
{
    // Weights as the renderers apply them: a layer that does not take part plays at 1.
    const struct
    {
        const char* what;
        // Corners go to the layers that take part, in ascending order. Four layers run clockwise
        // from the upper left, three run upper left, upper right, bottom, and two run left, right.
        // So without layer 1, the corner at pi / 6 belongs to layer 2, which is why that row
        // expects 1 there.
        Layers layers;
        // Corners lie at distance 1 for three and four layers, but the ends of the line for two
        // lie at 0.7071.
        float angle, distance;
        std::array<float, 4> weights;
    } cases[] = {
        { "4: centre", { true, true, true, true }, 0.0f, 0.0f, { 0.5f, 0.5f, 0.5f, 0.5f } },
        { "4: layer 0's corner", { true, true, true, true }, 3.0f * pi / 4.0f, 1.0f, { 1, 0, 0, 0 } },
        { "4: layer 1's corner", { true, true, true, true }, pi / 4.0f, 1.0f, { 0, 1, 0, 0 } },
        { "4: layer 2's corner", { true, true, true, true }, -pi / 4.0f, 1.0f, { 0, 0, 1, 0 } },
        { "4: layer 3's corner", { true, true, true, true }, -3.0f * pi / 4.0f, 1.0f, { 0, 0, 0, 1 } },
        { "4: middle of the top edge", { true, true, true, true }, pi / 2.0f, sqrtHalf, { sqrtHalf, sqrtHalf, 0, 0 } },
        { "3 without 1: centre",
          { true, false, true, true },
          0.0f,
          0.0f,
          { oneOverSqrt3, 1, oneOverSqrt3, oneOverSqrt3 } },
        { "3 without 1: corner 0", { true, false, true, true }, 5.0f * pi / 6.0f, 1.0f, { 1, 1, 0, 0 } },
        { "3 without 1: corner 1", { true, false, true, true }, pi / 6.0f, 1.0f, { 0, 1, 1, 0 } },
        { "3 without 1: corner 2", { true, false, true, true }, -pi / 2.0f, 1.0f, { 0, 1, 0, 1 } },
        { "3 without 3: corner 2", { true, true, true, false }, -pi / 2.0f, 1.0f, { 0, 0, 1, 1 } },
        { "2 of 1 and 3: centre", { false, true, false, true }, 0.0f, 0.0f, { 1, sqrtHalf, 1, sqrtHalf } },
        { "2 of 1 and 3: left end", { false, true, false, true }, pi, sqrtHalf, { 1, 1, 1, 0 } },
        { "2 of 1 and 3: right end", { false, true, false, true }, 0.0f, sqrtHalf, { 1, 0, 1, 1 } },
    };

    // A corner's cosine is not exact in single precision, and the square root magnifies what is
    // left of a zero weight to about 2e-4 (some -75 dB).
    const float tolerance = 5.0e-4f;
    for (const auto& c : cases)
    {
        // A new pad for each row, because takePart() cannot bring back layers that an earlier row
        // switched out.
        auto pad = makePad();
        takePart (*pad, c.layers);
        pad->setActive (true);
        pad->setPosition (c.angle, c.distance);
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_NEAR (pad->getLayerWeight (layer), c.weights[(size_t) layer], tolerance)
                << c.what << ", layer " << layer;
    }
}

// Equal power means that the squared gains of the layers taking part sum to 1 wherever the point
// is, so the loudness of unrelated sounds does not dip between corners.
TEST_F (XYPad, GainsKeepEqualPowerAcrossThePad)
{
    // The fixed seed gives the same 200 points per set on each run, so a failing point number can
    // be reproduced.
    juce::Random random (7);
    const Layers layerSets[] = { { true, true, true, true },
                                 { false, true, true, true },
                                 { true, false, false, true } };

    for (const auto& layers : layerSets)
    {
        auto pad = makePad();
        takePart (*pad, layers);
        pad->setActive (true);
        const int n = pad->getNumLayersTakingPart();
        for (int i = 0; i < 200; ++i)
        {
            // Anywhere within the corners' reach; on the line when two take part.
            const float angle = n == 2 ? std::floor (2.0f * random.nextFloat()) * pi : random.nextFloat() * 2.0f * pi;
            // With two layers the angle above is 0 or pi, since floor (2 * r) is 0 or 1 for r
            // below 1. With more, the disc of radius 1 reaches past the edges: angle 0 at distance
            // 0.9 lies beyond the square's edge at 0.7071, and the power must still sum to 1.
            pad->setPosition (angle, random.nextFloat() * (n == 2 ? sqrtHalf : 1.0f));

            // Layers outside the pad are left out of the sum: they play at 1 and would push it
            // above 1.
            float power = 0.0f;
            for (int layer = 0; layer < 4; ++layer)
                if (pad->isLayerEnabled (layer))
                    power += pad->getLayerGain (layer) * pad->getLayerGain (layer);
            ASSERT_NEAR (power, 1.0f, 1.0e-5f) << n << " layers, point " << i;
        }
    }
}

// Tells the two readings apart: getLayerGain() is the value last computed from the point,
// getLayerWeight() is the factor that is applied, which is 1 while the pad is off.
TEST_F (XYPad, PadOffLeavesEveryLayerAtOneAndSwitchingOnRecomputesAtOnce)
{
    auto pad = makePad();
    pad->setPosition (3.0f * pi / 4.0f, 1.0f); // the gains are not computed while the pad is off
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_EQ (pad->getLayerGain (layer), 1.0f);
        EXPECT_EQ (pad->getLayerWeight (layer), 1.0f);
    }

    // Neither a new position nor a processed block follows, so the gains have to be computed by
    // the switch itself, from the point placed while the pad was off.
    pad->setActive (true);
    EXPECT_NEAR (pad->getLayerWeight (0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (pad->getLayerWeight (3), 0.0f, 1.0e-6f);

    pad->setActive (false);
    EXPECT_NEAR (pad->getLayerGain (3), 0.0f, 1.0e-6f) << "the stored gains stay";
    EXPECT_EQ (pad->getLayerWeight (3), 1.0f) << "but the pad off plays every layer at 1";
}

//==============================================================================
TEST_F (XYPad, SwitchingOutOneOfTwoLayersIsRefusedWithoutANotification)
{
    auto pad = makePad();
    takePart (*pad, { false, true, false, true });
    Recorder recorder;
    // Added after takePart(), so that the switches made there do not show in the log.
    pad->listeners.add (&recorder);

    // Both layers are tried in turn, so the refusal cannot depend on which of the two is asked
    // for: at least two layers have to remain.
    pad->setLayerEnabled (1, false);
    pad->setLayerEnabled (3, false);

    EXPECT_TRUE (pad->isLayerEnabled (1));
    EXPECT_TRUE (pad->isLayerEnabled (3));
    EXPECT_EQ (pad->getNumLayersTakingPart(), 2);
    EXPECT_TRUE (recorder.events.empty());

    // Switching a layer that does not take part out again is no refusal: it notifies like any switch.
    pad->setLayerEnabled (0, false);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "layers", "position" }));
    // Locals are destroyed in reverse order, so the recorder goes before the pad. It has to leave
    // the list first, or the pad would be left with a pointer to a dead object.
    pad->listeners.remove (&recorder);
}

// Some shapes have no path on the line that two layers share, so the shape falls back to the
// circle. Because that comes first, a listener that hears about the layers already reads a shape
// that fits them.
TEST_F (XYPad, GoingDownFromThreeLayersResetsTheShapeBeforeTheLayersAreNotified)
{
    auto pad = makePad();
    pad->setMovementShapeSelected (Shape::eight);
    pad->setLayerEnabled (2, false);
    EXPECT_EQ (pad->getMovementShape(), Shape::eight) << "four to three keeps the shape";

    // This is the point (0, 0.4), below the triangle's top edge at y = 0.5. Dropping y puts it on
    // the line at (0, 0), hence the expected distance of 0.
    pad->setPosition (pi / 2.0f, 0.4f); // inside the triangle, off the line
    Recorder recorder;
    pad->listeners.add (&recorder);
    pad->setLayerEnabled (0, false);

    EXPECT_EQ (pad->getMovementShape(), Shape::circle);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "shape 0", "layers", "position" }));
    EXPECT_NEAR (pad->getDistance(), 0.0f, 1.0e-6f) << "the point is fitted to the line";

    // Back up to three keeps whatever shape is selected.
    pad->setMovementShapeSelected (Shape::square);
    pad->setLayerEnabled (0, true);
    EXPECT_EQ (pad->getMovementShape(), Shape::square);
    pad->listeners.remove (&recorder);
}

TEST_F (XYPad, ClampPositionFitsThePointToTheOutline)
{
    const struct
    {
        const char* what;
        Layers layers;
        float angle, distance;
        // The fit depends on the number of layers. The square ends at 0.7071 on each side, so
        // (1.2, 0) comes back to 0.7071. The triangle has its top edge at y = 0.5 and its lowest
        // corner at y = -1. On the line only x survives: angle pi / 4 at distance 0.5 becomes x =
        // 0.5 * 0.7071 = 0.3536, and the angle is then 0 or pi.
        float fittedDistance, fittedAngle;
    } cases[] = {
        { "4: inside stays", { true, true, true, true }, 0.3f, 0.5f, 0.5f, 0.3f },
        { "4: beyond the right edge", { true, true, true, true }, 0.0f, 1.2f, sqrtHalf, 0.0f },
        { "4: beyond a corner", { true, true, true, true }, pi / 4.0f, 2.0f, 1.0f, pi / 4.0f },
        { "3: above the top edge", { true, true, true, false }, pi / 2.0f, 0.9f, 0.5f, pi / 2.0f },
        { "3: below the bottom corner", { true, true, true, false }, -pi / 2.0f, 1.5f, 1.0f, -pi / 2.0f },
        { "3: the centre", { true, true, true, false }, 0.0f, 0.0f, 0.0f, 0.0f },
        { "2: projected onto the line", { true, true, false, false }, pi / 4.0f, 0.5f, 0.5f * sqrtHalf, 0.0f },
        { "2: beyond the right end", { true, true, false, false }, 0.0f, 1.0f, sqrtHalf, 0.0f },
        { "2: beyond the left end", { true, true, false, false }, pi, 1.0f, sqrtHalf, pi },
    };

    for (const auto& c : cases)
    {
        auto pad = makePad();
        takePart (*pad, c.layers);
        // The pad stays off here: fitting needs the layers and the point, not the gains.
        pad->setPosition (c.angle, c.distance);
        const auto fitted = pad->clampPosition();
        EXPECT_NEAR (fitted.distance, c.fittedDistance, 1.0e-5f) << c.what;
        EXPECT_NEAR (fitted.angle, c.fittedAngle, 1.0e-5f) << c.what;
    }
}

TEST_F (XYPad, OutlinesForThreeAndFourLayersOnly)
{
    // (0.7, 0.7) sits just inside the corner at (0.7071, 0.7071), while (0, 0.75) is past the top
    // edge although it is nearer to the centre. A circular outline would fail one of the two.
    const auto square = QFXYPadEngine::getPadOutline (4);
    EXPECT_TRUE (square.contains (0.7f, 0.7f));
    EXPECT_FALSE (square.contains (0.0f, 0.75f));
    EXPECT_NEAR (square.getBounds().getWidth(), 2.0f * sqrtHalf, 1.0e-5f);

    // The triangle points down: 0.9 below the centre is still inside, 0.6 above it is past the top
    // edge at 0.5.
    const auto triangle = QFXYPadEngine::getPadOutline (3);
    EXPECT_TRUE (triangle.contains (0.0f, -0.9f));
    EXPECT_FALSE (triangle.contains (0.0f, 0.6f));

    // Two layers share a line without area, so there is no path to return. The random shape test
    // relies on the empty path to choose its check.
    EXPECT_TRUE (QFXYPadEngine::getPadOutline (2).isEmpty());
    EXPECT_TRUE (QFXYPadEngine::getPadOutline (5).isEmpty());
}

//==============================================================================
TEST_F (XYPad, FreeCircleTakesFourCyclesOfPhaseAtItsFrequency)
{
    const struct
    {
        double sampleRate;
        float frequency;
        // A turn takes 4 units of phase, and each sample adds frequency / sample rate. At 2 Hz
        // that is 4 / 2 = 2 seconds, or 96000 samples at 48 kHz.
        double seconds;
    } cases[] = { { 44100.0, 1.0f, 4.0 }, { 48000.0, 2.0f, 2.0 } };

    for (const auto& c : cases)
    {
        auto pad = moving (makePad (c.sampleRate), Shape::circle);
        pad->setMovementFrequency (c.frequency);

        // The circle runs with decreasing angle from 2 pi; a turn shows as a jump back up.
        std::vector<int> turns;
        // Turns are found to the nearest block: 64 samples are about 1.5 ms, well below the
        // tolerance of 10 ms for the two-second turn.
        const int subBlock = 64;
        // Puts the point on its path before the first reading. Otherwise the step from the
        // starting angle 0 to just under 2 pi would count as a turn.
        pad->process (subBlock);
        float previous = pad->getAngle();
        // Three and a half turns: the half leaves room for a phase that runs a little slow, and
        // still no fourth turn fits in.
        for (int done = subBlock; done < (int) (3.5 * c.seconds * c.sampleRate); done += subBlock)
        {
            pad->process (subBlock);
            // Along the path the angle falls by a tiny amount per block, and at the wrap it rises
            // by almost 2 pi, so pi separates the two cases clearly.
            if (pad->getAngle() > previous + pi)
                turns.push_back (done);
            previous = pad->getAngle();
            ASSERT_NEAR (pad->getDistance(), 0.5f * sqrtHalf, 1.0e-6f) << "the inscribed circle at amplitude 0.5";
        }

        ASSERT_EQ (turns.size(), 3u) << c.frequency;
        // Compares neighbouring turns, so where in its block the movement started does not enter
        // the result.
        for (size_t i = 1; i < turns.size(); ++i)
            // Summed in single precision, the phase runs a little slow: within half a per cent.
            EXPECT_NEAR ((turns[i] - turns[i - 1]) / c.sampleRate, c.seconds, c.seconds * 0.005) << c.frequency;
    }
}

TEST_F (XYPad, NegativeFrequencyFreezesTheFreePhase)
{
    auto pad = moving (makePad(), Shape::circle);
    run (*pad, 1000);
    const float phase = pad->getPhase();
    // Makes sure the phase has left 0; otherwise the comparison after the freeze could pass for a
    // movement that never ran.
    ASSERT_GT (phase, 0.0f);

    // A negative frequency counts as standing still, not as running backwards: the increment
    // becomes 0 and the phase keeps its value.
    pad->setMovementFrequency (-3.0f);
    run (*pad, 1000);
    EXPECT_EQ (pad->getPhase(), phase);
    EXPECT_EQ (pad->getPhaseIncrement(), 0.0f);
}

TEST_F (XYPad, RandomShapeJumpsOncePerSecondAndStaysInsideTheOutline)
{
    const Layers layerSets[] = { { true, true, true, true },
                                 { true, true, true, false },
                                 { true, false, true, false } };
    for (const auto& layers : layerSets)
    {
        auto pad = makePad();
        takePart (*pad, layers);
        // The layers are already set at this point, so the selected shape is not reset by a later
        // switch.
        pad = moving (std::move (pad), Shape::random);
        // Full amplitude lets the jumps use the whole pad, which is where a point could leave the
        // outline.
        pad->setMovementShapeAmplitud (1.0f);
        const auto outline = QFXYPadEngine::getPadOutline (pad->getNumLayersTakingPart());

        std::vector<int> holds;
        int held = 0;
        auto previous = pointOf (*pad);
        for (int sample = 0; sample < 4 * 44100; ++sample)
        {
            // One sample at a time, so that the length of each hold is counted exactly.
            pad->process (1);
            const auto point = pointOf (*pad);
            // The jump from the resting point on the first sample finds held at 0 and is not
            // recorded as a hold. The hold still running at the end is not recorded either,
            // because no jump closes it.
            if (point != previous && held > 0)
            {
                holds.push_back (held);
                held = 0;
            }
            ++held;
            previous = point;
            if (! outline.isEmpty())
                ASSERT_TRUE (outline.contains (point, 1.0e-4f)) << point.toString();
            else
                ASSERT_NEAR (point.y, 0.0f, 1.0e-6f);
        }

        // Four seconds at the default 1 Hz hold a jump near 0, 1, 2 and 3 seconds, which closes
        // three whole holds.
        ASSERT_GE (holds.size(), 3u);
        for (const auto hold : holds)
            EXPECT_NEAR (hold, 44100, 44100 * 0.005) << pad->getNumLayersTakingPart() << " layers";
    }
}

TEST_F (XYPad, StillShapes)
{
    // With two layers only the circle, the square and the random shapes have a path on the line;
    // a shape number only a document can hold leaves the point still with any number of layers.
    const struct
    {
        Layers layers;
        // A plain number, so that the table can also hold values such as 8 and 200 that no
        // selectable shape has.
        int shape;
    } cases[] = {
        { { true, true, false, false }, 2 }, { { true, true, false, false }, 3 }, { { true, true, false, false }, 4 },
        { { true, true, false, false }, 5 }, { { true, true, true, true }, 8 },   { { true, true, true, false }, 200 },
    };
    for (const auto& c : cases)
    {
        auto pad = makePad();
        takePart (*pad, c.layers);
        // Placed after the layers are set, and at (0.3, 0), which lies on the line and inside both
        // outlines. No fitting has to move it, so the exact comparisons below hold.
        pad->setPosition (0.0f, 0.3f);
        pad = moving (std::move (pad), (Shape) c.shape);
        run (*pad, 20000);
        EXPECT_EQ (pad->getDistance(), 0.3f) << c.shape;
        EXPECT_EQ (pad->getAngle(), 0.0f) << c.shape;
    }
}

TEST_F (XYPad, ShapesFollowTheirPaths)
{
    // Points at a quarter and at a half cycle, amplitude 1 (R = sqrt 1/2 for four layers, 1/2 for three).
    const struct
    {
        const char* what;
        Layers layers;
        Shape shape;
        // Both are Cartesian with y up. The triangle starts at the bottom corner (0, -1): a
        // quarter cycle is three quarters of its first side, giving x = -0.75 * 0.8660 = -0.6495
        // and y = -1 + 0.75 * 1.5 = 0.125. Half a cycle is one and a half sides, the middle of the
        // top edge.
        juce::Point<float> quarter, half;
    } cases[] = {
        { "4: circle", { true, true, true, true }, Shape::circle, { 0.0f, -sqrtHalf }, { -sqrtHalf, 0.0f } },
        { "4: square walks the corners",
          { true, true, true, true },
          Shape::square,
          { sqrtHalf, sqrtHalf },
          { sqrtHalf, -sqrtHalf } },
        { "4: infinite", { true, true, true, true }, Shape::infinite, { sqrtHalf, 0.0f }, { 0.0f, 0.0f } },
        { "4: eight", { true, true, true, true }, Shape::eight, { 0.0f, sqrtHalf }, { 0.0f, 0.0f } },
        { "3: triangle walks the pad's corners",
          { true, true, true, false },
          Shape::triangle,
          { -0.6495190f, 0.125f },
          { 0.0f, 0.5f } },
        { "2: circle swings along the line",
          { true, true, false, false },
          Shape::circle,
          { -sqrtHalf, 0.0f },
          { 0.0f, 0.0f } },
        { "2: square runs to the ends",
          { true, true, false, false },
          Shape::square,
          { -sqrtHalf, 0.0f },
          { 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        // The increment 1 / 32768 is a power of two, so adding it up in single precision loses
        // nothing and the phase lands exactly on 1 and 2.
        auto pad = makePad (32768.0); // the phase sums exactly at this rate
        takePart (*pad, c.layers);
        pad = moving (std::move (pad), c.shape);
        pad->setMovementShapeAmplitud (1.0f);

        // At 1 Hz a quarter of the four-unit cycle takes 32768 samples. The extra sample is needed
        // because a step of the phase shows in the point one sample later; the second run starts
        // from there and needs none.
        run (*pad, 32768 + 1);
        EXPECT_NEAR (pointOf (*pad).x, c.quarter.x, 1.0e-3f) << c.what << " at a quarter";
        EXPECT_NEAR (pointOf (*pad).y, c.quarter.y, 1.0e-3f) << c.what << " at a quarter";
        run (*pad, 32768);
        EXPECT_NEAR (pointOf (*pad).x, c.half.x, 1.0e-3f) << c.what << " at a half";
        EXPECT_NEAR (pointOf (*pad).y, c.half.y, 1.0e-3f) << c.what << " at a half";
    }
}

//==============================================================================
TEST_F (XYPad, SyncedShapeFollowsThePlayHeadAndStandsWithIt)
{
    auto pad = moving (makePad(), Shape::circle);
    pad->setMovementSyncActive (true);
    pad->setMovementLoopLengthRate (QFLoopLength::oneBar);
    // The angles in the table are worked out for a loop of 88200 samples, two seconds at this
    // rate, so the test stops here if the play head holds another length.
    ASSERT_DOUBLE_EQ (playhead.loopLengths[(size_t) QFLoopLength::oneBar], 88200.0);

    const struct
    {
        juce::int64 position;
        // The angle is 2 pi * (1 - part of the loop that has passed). Position 110250 is 22050
        // into the second loop, a quarter, so 1.5 pi. Position -22050 wraps to 66150, three
        // quarters, so 0.5 pi.
        float angle;
    } cases[] = {
        { 0, 2.0f * pi },      { 22050, 1.5f * pi },         { 44100, pi },
        { 66150, 0.5f * pi },  { 88200 + 22050, 1.5f * pi }, { 10 * 88200 + 44100, pi },
        { -22050, 0.5f * pi }, // a pre-roll position a quarter loop before the start
    };
    for (const auto& c : cases)
    {
        playhead.position = c.position;
        // Nothing advances the play head during the block, so the angle has to be that of the
        // given position. Moving on by the block's 128 samples would put it about 0.009 off, far
        // outside the tolerance.
        run (*pad, 128);
        EXPECT_NEAR (pad->getAngle(), c.angle, 1.0e-4f) << c.position;
    }

    // A stopped host holds its position: the point holds too, and the free phase never moved.
    playhead.position = 30000;
    run (*pad, 128);
    const float held = pad->getAngle();
    run (*pad, 44100);
    EXPECT_EQ (pad->getAngle(), held);
    EXPECT_EQ (pad->getPhase(), 0.0f);
}

TEST_F (XYPad, SyncedRandomMoveGlidesOnlyWhileTheTransportRuns)
{
    auto pad = moving (makePad(), Shape::randomMove);
    pad->setMovementSyncActive (true);
    // The position stays at 1000 for the whole test, so any motion comes from the transport's
    // playing flag and not from the position.
    playhead.position = 1000;

    playhead.setPlaying (false);
    run (*pad, 128);
    const auto stopped = pointOf (*pad);
    run (*pad, 20000);
    EXPECT_EQ (pointOf (*pad), stopped) << "no glide while the host is stopped";

    playhead.setPlaying (true);
    run (*pad, 20000);
    EXPECT_GT (pointOf (*pad).getDistanceFrom (stopped), 0.01f) << "the leg advances by 4 / loop length per sample";

    playhead.setPlaying (false);
    run (*pad, 128); // the step taken with the last playing sample shows on the next one
    const auto stoppedAgain = pointOf (*pad);
    run (*pad, 20000);
    EXPECT_EQ (pointOf (*pad), stoppedAgain);
}

TEST_F (XYPad, StandaloneProgramRefusesSync)
{
    // The override lasts as long as this local, so it is created first and covers both ways to
    // switch sync on: the setter and a loaded document.
    const QFProcessor::ScopedStandaloneOverride standalone (true);
    auto pad = makePad();
    Recorder recorder;
    pad->listeners.add (&recorder);

    pad->setMovementSyncActive (true);
    EXPECT_FALSE (pad->isMovementSyncActive());

    juce::XmlElement element ("XYPAD");
    element.setAttribute ("movementSyncActive", 1);
    pad->loadFromXml (element);
    EXPECT_FALSE (pad->isMovementSyncActive());
    // Loading may send other notifications, so only the one that would announce sync is counted.
    EXPECT_EQ (std::count (recorder.events.begin(), recorder.events.end(), "sync 1"), 0);
    pad->listeners.remove (&recorder);
}

//==============================================================================
TEST_F (XYPad, SettersNotifyChangesAndTheShapeAlways)
{
    auto pad = makePad();
    Recorder recorder;
    pad->listeners.add (&recorder);

    pad->setActive (true);
    pad->setActive (true);
    pad->setMovementFrequency (2.0f);
    pad->setMovementFrequency (2.0f);
    pad->setMovementLoopLengthRate (QFLoopLength::twoBars);
    pad->setMovementLoopLengthRate (QFLoopLength::twoBars);
    pad->setMovementShapeAmplitud (0.25f);
    pad->setMovementShapeAmplitud (0.25f);
    pad->setMovementSyncActive (true);
    pad->setMovementSyncActive (true);
    pad->setMovementShapeSelected (Shape::square);
    pad->setMovementShapeSelected (Shape::square);

    // Each setter is called twice with the same value and only the first call is logged, except
    // for the shape, which is logged both times. Switching the pad on recomputes the gains, which
    // is why "position" comes before "active 1".
    const std::vector<std::string> expected { "position",  "active 1", "frequency", "loop length",
                                              "amplitude", "sync 1",   "shape 1",   "shape 1" };
    EXPECT_EQ (recorder.events, expected);
    // The increment follows the frequency of 2 Hz even though sync has been switched on since.
    EXPECT_FLOAT_EQ (pad->getPhaseIncrement(), 2.0f / 44100.0f);
    pad->listeners.remove (&recorder);
}

TEST_F (XYPad, PositionIsNotifiedOnlyWhileTheMovementDoesNotRunUntouched)
{
    auto pad = makePad();
    pad->setActive (true);
    Recorder recorder;
    pad->listeners.add (&recorder);

    pad->setPosition (0.1f, 0.2f);
    EXPECT_EQ (recorder.events.size(), 1u) << "placed by the user";

    pad->setMovementActive (true);
    // Switching the movement on has logged an event of its own, which would hide whether the next
    // call adds one.
    recorder.events.clear();
    pad->setPosition (0.1f, 0.3f);
    EXPECT_TRUE (recorder.events.empty()) << "the view reads a running point itself";

    // Holding the point suspends the movement without switching it off, so the edits of a dragged
    // point count as the user's again.
    pad->setPointHeld (true);
    run (*pad, 1000);
    EXPECT_EQ (pad->getDistance(), 0.3f) << "a held point does not move";
    pad->setPosition (0.2f, 0.3f);
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "position" })) << "a held point is notified";

    pad->setPointHeld (false);
    run (*pad, 1000);
    // The circle at the default amplitude of 0.5 runs at distance 0.5 * 0.7071 = 0.3536, so it
    // cannot happen to match 0.3.
    EXPECT_NE (pad->getDistance(), 0.3f) << "released, the shape takes the point over";
    pad->listeners.remove (&recorder);
}

TEST_F (XYPad, AudioThreadMovesThePointWhileTheMessageThreadEditsAndSendsNoPosition)
{
    auto pad = moving (makePad(), Shape::randomMove);
    Recorder recorder;
    pad->listeners.add (&recorder);
    std::atomic<bool> stop { false };

    std::thread audio (
        [&]
        {
            while (! stop.load())
                pad->process (128);
        });

    for (int i = 0; i < 300; ++i)
    {
        // The remainders step through the eight shapes, frequencies from 0.5 to 6.5 Hz and
        // amplitudes from 0 to 1, so the combinations keep changing while the other thread runs.
        pad->setMovementShapeSelected ((Shape) (i % 8));
        pad->setMovementFrequency (0.5f + (float) (i % 7));
        pad->setMovementShapeAmplitud ((float) (i % 11) / 10.0f);
        // One step in three asks to switch a layer out. As 3 and 4 share no factor, each layer
        // gets its turn at both. A request that would leave fewer than two layers is refused, as
        // the check after the loop confirms.
        pad->setLayerEnabled (i % 4, i % 3 != 0);
        for (int layer = 0; layer < 4; ++layer)
            ASSERT_TRUE (std::isfinite (pad->getLayerGain (layer)));
    }
    stop.store (true);
    audio.join();

    ASSERT_GE (pad->getNumLayersTakingPart(), 2);
    pad->setMovementShapeSelected (Shape::circle);
    // A second run without any edits on the message thread: about 5.8 seconds of audio. An event
    // that is delivered after it could only have come from the audio thread.
    audio = std::thread (
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                pad->process (128);
        });
    audio.join();

    // Whatever the audio thread had queued would be delivered now.
    recorder.events.clear();
    testsupport::pumpMessagesFor (50);
    EXPECT_TRUE (recorder.events.empty()) << "a running movement queues nothing from the audio thread";
    pad->listeners.remove (&recorder);
}

//==============================================================================
TEST_F (XYPad, StoredFormKeepsItsOrderAndSpellings)
{
    auto pad = makePad();
    juce::XmlElement element ("XYPAD");
    pad->saveToXml (element);

    juce::StringArray names, values;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        names.add (element.getAttributeName (i));
        values.add (element.getAttributeValue (i));
    }
    // Stored values are found by these names. Changing a spelling, "shapeAmplitud" included, would
    // make existing documents load the default for that value without an error.
    EXPECT_EQ (names.joinIntoString (" "), "active movementActive movementSyncActive movementShape movementFrequency "
                                           "movementLoopLength shapeAmplitud angle distance layerEnabled0 "
                                           "layerEnabled1 layerEnabled2 layerEnabled3");
    EXPECT_EQ (values.joinIntoString (" "), "0 0 0 0 1.0 4 0.5 0.0 0.0 1 1 1 1");
}

TEST_F (XYPad, StoredFormRoundTrips)
{
    const struct
    {
        const char* what;
        Layers layers;
        Shape shape;
    } cases[] = {
        { "four layers", { true, true, true, true }, Shape::eight },
        { "three layers", { true, false, true, true }, Shape::infinite },
        { "two layers keep their own shape", { false, true, true, false }, Shape::square },
        { "two layers, random move", { true, false, false, true }, Shape::randomMove },
    };

    for (const auto& c : cases)
    {
        auto pad = makePad();
        takePart (*pad, c.layers);
        pad->setActive (true);
        pad->setMovementActive (true);
        pad->setMovementSyncActive (true);
        pad->setMovementShapeSelected (c.shape);
        // This value and those below differ from the defaults, so an attribute that is lost on the
        // way shows up as a difference in the text.
        pad->setMovementFrequency (2.7f);
        pad->setMovementLoopLengthRate (QFLoopLength::eightBars);
        pad->setMovementShapeAmplitud (0.83f);
        pad->setPosition (-2.1f, 0.37f);

        const auto first = saved (*pad);
        juce::XmlElement element ("XYPAD");
        pad->saveToXml (element);

        auto loaded = makePad();
        // Loading takes the new pad from four layers down to as few as two, the step that resets
        // the shape when a user makes it. A shape stored together with two layers has to survive
        // it.
        loaded->loadFromXml (element);
        EXPECT_EQ (saved (*loaded), first) << c.what;
        EXPECT_EQ (loaded->getMovementShape(), c.shape) << c.what;
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_EQ (loaded->isLayerEnabled (layer), c.layers[(size_t) layer]) << c.what;
        // No position is set and no block is processed after loading, so the gains must have been
        // recomputed from the loaded point.
        EXPECT_NEAR (loaded->getLayerWeight (0), pad->getLayerWeight (0), 1.0e-6f) << c.what;
    }
}

TEST_F (XYPad, DocumentWithEveryLayerOffKeepsTheLastTwo)
{
    juce::XmlElement element ("XYPAD");
    // Unlike in the round trip, this document does not describe a valid two-layer pad, so its
    // shape is not kept and the circle is expected below.
    element.setAttribute ("movementShape", 3);
    for (int layer = 0; layer < 4; ++layer)
        element.setAttribute ("layerEnabled" + juce::String (layer), 0);

    auto pad = makePad();
    // The layers are taken in order: 0 and 1 go out, then the minimum of two keeps 2 and 3 in.
    pad->loadFromXml (element);
    EXPECT_EQ (std::vector<bool> ({ pad->isLayerEnabled (0), pad->isLayerEnabled (1), pad->isLayerEnabled (2),
                                    pad->isLayerEnabled (3) }),
               std::vector<bool> ({ false, false, true, true }));
    EXPECT_EQ (pad->getMovementShape(), Shape::circle);

    // What it writes back is what it holds: a document with two layers that now reads as saved.
    juce::XmlElement again ("XYPAD");
    pad->saveToXml (again);
    EXPECT_EQ (again.getIntAttribute ("layerEnabled1"), 0);
    EXPECT_EQ (again.getIntAttribute ("layerEnabled2"), 1);
}

TEST_F (XYPad, MissingAttributesTakeTheDefaults)
{
    auto pad = makePad();
    takePart (*pad, { true, true, false, false });
    pad->setActive (true);
    pad->setMovementFrequency (5.0f);
    pad->setMovementShapeAmplitud (0.9f);
    pad->setPosition (1.0f, 0.5f);

    // The pad was changed beforehand, so this shows that a missing attribute sets the default and
    // does not merely keep the current value. The two layers that were out come back as well.
    pad->loadFromXml (juce::XmlElement ("XYPAD"));
    auto fresh = makePad();
    EXPECT_EQ (saved (*pad), saved (*fresh));
}

TEST_F (XYPad, HostileStoredValuesLoadLimited)
{
    const struct
    {
        const char* attribute;
        const char* value;
    } cases[] = {
        { "movementFrequency", "nan" },
        { "movementFrequency", "1e300" },
        { "movementFrequency", "-inf" },
        { "movementFrequency", "3e37" },
        { "shapeAmplitud", "nan" },
        { "shapeAmplitud", "7" },
        { "shapeAmplitud", "-3" },
        { "angle", "nan" },
        { "angle", "1e30" },
        { "distance", "1e300" },
        { "distance", "-4" },
        { "distance", "inf" },
        { "movementLoopLength", "99" },
        { "movementLoopLength", "-1" },
        { "movementShape", "300" },
        { "movementShape", "-2" },
        { "movementShape", "junk" },
        { "layerEnabled1", "zz" },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement element ("XYPAD");
        // The pad and its movement are on in each case, so that the odd value reaches the gains
        // and the moving point instead of lying unused.
        element.setAttribute ("active", 1);
        element.setAttribute ("movementActive", 1);
        element.setAttribute (c.attribute, c.value);

        auto pad = makePad();
        pad->loadFromXml (element);
        EXPECT_TRUE (std::isfinite (pad->getMovementFrequency())) << c.attribute << "=" << c.value;
        EXPECT_GE (pad->getShapeAmplitud(), 0.0f) << c.attribute << "=" << c.value;
        EXPECT_LE (pad->getShapeAmplitud(), 1.0f) << c.attribute << "=" << c.value;
        EXPECT_TRUE (std::isfinite (pad->getAngle())) << c.attribute << "=" << c.value;
        EXPECT_GE (pad->getDistance(), 0.0f) << c.attribute << "=" << c.value;
        EXPECT_LE (pad->getDistance(), 1.0f) << c.attribute << "=" << c.value;
        // The loop length serves as an index into the play head's table of lengths, so a value
        // outside its range must not get through.
        EXPECT_LE ((int) pad->getMovementLoopLength(), (int) QFLoopLength::sixteenBars)
            << c.attribute << "=" << c.value;
        EXPECT_GE ((int) pad->getMovementLoopLength(), 0) << c.attribute << "=" << c.value;

        // Whatever was loaded, the movement runs without hanging and the gains stay finite.
        for (const auto shape : { Shape::circle, Shape::random, Shape::randomMove })
        {
            pad->setMovementShapeSelected (shape);
            run (*pad, 512);
            for (int layer = 0; layer < 4; ++layer)
                ASSERT_TRUE (std::isfinite (pad->getLayerGain (layer))) << c.attribute << "=" << c.value;
        }
    }
}

TEST_F (XYPad, StateDocumentCarriesThePad)
{
    auto& manager = processor.getManager();
    auto& pad = manager.getModel().getLiveState().getXYPad();
    pad.setLayerEnabled (1, false);
    pad.setActive (true);
    pad.setMovementShapeSelected (Shape::triangleInverted);
    pad.setPosition (2.0f, 0.25f);
    // Taken as text before the state is swapped, because the pad it describes goes out of use with
    // the old state.
    const auto expected = saved (pad);

    juce::XmlElement document ("Quillfen.Plinkmoor_State");
    manager.getState (document, QFSerializationMode::preset);
    manager.setState (&document, QFSerializationMode::preset);

    auto& swapped = manager.getModel().getLiveState().getXYPad();
    // Only the old pad's address is used from here on. The check proves that the comparison below
    // reads a pad filled from the document and not the one that was edited.
    ASSERT_NE (&swapped, &pad);
    EXPECT_EQ (saved (swapped), expected);
}

//==============================================================================
namespace
{
struct XYPadRender : ::testing::Test
{
    // Declared before the pad reference, which is taken from it. Each layer plays a constant 1, so
    // a sample in a layer's buffer reads directly as the gain applied to it.
    testsupport::RenderFixture fixture;
    QFXYPadEngine& pad = fixture.live().getXYPad();
    static constexpr int rampLength = 441; // 10 ms at 44100 Hz

    void SetUp() override
    {
        testsupport::RenderFixture::prepareForMeasuring (fixture.live());
        for (int layer = 0; layer < QFState::numLayers; ++layer)
            fixture.playConstant (fixture.live(), layer, 1.0f);
    }

    /** Each layer's level at the last sample of a rendered stretch. */
    std::array<float, 4> levelsAfter (int numSamples)
    {
        std::array<float, 4> levels {};
        int done = 0;
        while (done < numSamples)
        {
            // No block is longer than the fixture's block size, so longer stretches are rendered
            // in several calls and the buffers hold the last of them when they are read.
            const int n = std::min (fixture.blockSize, numSamples - done);
            fixture.render (n);
            done += n;
        }
        for (size_t layer = 0; layer < levels.size(); ++layer)
        {
            const auto& buffer = fixture.layerBuffers[layer];
            levels[layer] = buffer.getSample (0, buffer.getNumSamples() - 1);
        }
        return levels;
    }
};
} // namespace

TEST_F (XYPadRender, MovingThePointChangesTheLayersLevelsOverTenMilliseconds)
{
    // 1024 samples are more than the 441 of a gain ramp, so the levels read here and after the
    // next switches have settled.
    auto levels = levelsAfter (1024);
    for (const auto level : levels)
        EXPECT_NEAR (level, 1.0f, 1.0e-6f) << "the pad off leaves every layer at 1";

    pad.setActive (true);
    levels = levelsAfter (1024);
    for (const auto level : levels)
        EXPECT_NEAR (level, 0.5f, 1.0e-5f) << "switched on at the centre";

    // To layer 2's corner: layer 2 rises to 1 and the others fall to 0, linearly over 10 ms.
    pad.setPosition (-pi / 4.0f, 1.0f);
    const auto rising = fixture.renderSamples (1000, 2);
    for (int i = 0; i < (int) rising.size(); ++i)
    {
        // The ramp has taken its first step at sample 0: 0.5 + 0.5 * 1 / 441 = 0.5011. Sample 440
        // reaches 1, and the level stays there.
        const float expected = i < rampLength ? 0.5f + 0.5f * (float) (i + 1) / (float) rampLength : 1.0f;
        ASSERT_NEAR (rising[(size_t) i], expected, 1.0e-4f) << "sample " << i;
    }
    // The 1000 samples rendered above already cover the ramp, so a short stretch is enough to read
    // the other layers.
    levels = levelsAfter (128);
    EXPECT_NEAR (levels[0], 0.0f, 5.0e-4f);
    EXPECT_NEAR (levels[1], 0.0f, 5.0e-4f);
    EXPECT_NEAR (levels[2], 1.0f, 1.0e-5f);
    EXPECT_NEAR (levels[3], 0.0f, 5.0e-4f);

    // A layer switched out of the pad plays at 1 again.
    pad.setLayerEnabled (0, false);
    levels = levelsAfter (1024);
    EXPECT_NEAR (levels[0], 1.0f, 1.0e-5f);
}

TEST_F (XYPadRender, RunningMovementSwaysTheLayersLevels)
{
    pad.setActive (true);
    pad.setMovementShapeAmplitud (1.0f);
    pad.setMovementFrequency (4.0f); // a whole circle per second
    pad.setMovementActive (true);

    std::array<float, 4> lowest, highest;
    // Both start outside the range of a gain, so the first block replaces them.
    lowest.fill (2.0f);
    highest.fill (-1.0f);
    // 86 whole blocks, 44032 samples, which is just short of one turn. The levels are read about
    // every 4 degrees of the circle.
    for (int block = 0; block < 44100 / 512; ++block)
    {
        const auto levels = levelsAfter (512);
        for (size_t layer = 0; layer < 4; ++layer)
        {
            lowest[layer] = std::min (lowest[layer], levels[layer]);
            highest[layer] = std::max (highest[layer], levels[layer]);
        }
    }

    // Around the inscribed circle each layer comes near its corner and passes far from it.
    for (size_t layer = 0; layer < 4; ++layer)
    {
        EXPECT_GT (highest[layer], 0.8f) << layer;
        EXPECT_LT (lowest[layer], 0.2f) << layer;
    }
}
