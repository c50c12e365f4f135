/*
 * Checks how qfl::Animator runs steps on its timer: a step is registered for a component, called
 * once per tick and dropped when it returns false. Most tests call the timer callback directly to
 * count exactly, while the first one lets the real timer run through the message loop. The others
 * cover replacement, components deleted before or during a tick, animations started from inside a
 * step, and the lifetime of the shared instance. The counting steps are held by reference, so they
 * must outlive the ticks that may call them.
 */
#include "core/qfl/Animator.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** A step that counts its calls and asks to stop at call number stopAt (0 = never). */
struct CountingStep
{
    int calls = 0;
    int stopAt = 0;

    // The returned function keeps a pointer to this object, so the object must neither move nor go
    // away while the animation can still run.
    std::function<bool()> make()
    {
        return [this]
        {
            ++calls;
            // True asks for another call. With stopAt = 5 the calls 1 to 4 return true and the
            // fifth, already counted, returns false.
            return stopAt == 0 || calls < stopAt;
        };
    }
};

class AnimatorTest : public ::testing::Test
{
protected:
    /** Runs ticks directly, so the count is exact. */
    void tick (int times)
    {
        // The real timer is running too, but it reaches the animator only while messages are
        // pumped, so it adds no ticks here.
        for (int i = 0; i < times; ++i)
            animator.timerCallback();
    }

    bool pumpUntilNoAnimations()
    {
        return testsupport::pumpMessagesUntil ([this] { return animator.getNumAnimations() == 0; }, 2000);
    }

    qfl::Animator animator;
    juce::Component component;
};
} // namespace

TEST_F (AnimatorTest, StepsAtEveryTickFromTheNextTickOnUntilTheStepStops)
{
    EXPECT_TRUE (animator.isTimerRunning()) << "it ticks also with nothing to animate";
    EXPECT_EQ (animator.getTimerInterval(), 20);

    CountingStep step;
    step.stopAt = 5;

    animator.animate (&component, step.make());
    EXPECT_EQ (step.calls, 0) << "not called at once";

    ASSERT_TRUE (pumpUntilNoAnimations());
    EXPECT_EQ (step.calls, 5);

    testsupport::pumpMessagesFor (3 * qfl::Animator::tickIntervalMs);
    EXPECT_EQ (step.calls, 5) << "a finished step is not called again";
}

TEST_F (AnimatorTest, ASecondAnimationOfTheSameComponentReplacesTheFirst)
{
    // The first step would never stop by itself, so a count of 0 animations at the end proves that
    // it was dropped.
    CountingStep first, second;
    second.stopAt = 2;

    animator.animate (&component, first.make());
    animator.animate (&component, second.make());
    EXPECT_EQ (animator.getNumAnimations(), 1u);

    tick (4);
    EXPECT_EQ (animator.getNumAnimations(), 0u);
    EXPECT_EQ (first.calls, 0);
    EXPECT_EQ (second.calls, 2);
}

TEST_F (AnimatorTest, ForgetsDeletedAndMissingComponentsWithoutCallingTheirSteps)
{
    auto doomed = std::make_unique<juce::Component>();
    juce::Component withEmptyStep;
    CountingStep ofDeleted, ofNull, ofLiving;
    ofLiving.stopAt = 3;

    animator.animate (doomed.get(), ofDeleted.make());
    animator.animate (nullptr, ofNull.make());
    animator.animate (&component, ofLiving.make());
    animator.animate (&withEmptyStep, {});

    doomed.reset();

    tick (1);
    EXPECT_EQ (animator.getNumAnimations(), 1u) << "only the living component's animation is left";
    // The living step needs three calls in all. One came from the tick before, so two of these
    // five finish it and the rest find nothing to do.
    tick (5);
    EXPECT_EQ (animator.getNumAnimations(), 0u);
    EXPECT_EQ (ofDeleted.calls, 0);
    EXPECT_EQ (ofNull.calls, 0);
    EXPECT_EQ (ofLiving.calls, 3);
}

TEST_F (AnimatorTest, AStepMayDeleteComponentsAndStartOtherAnimations)
{
    auto other = std::make_unique<juce::Component>();
    juce::Component started;
    CountingStep ofOther, ofStarted;
    ofStarted.stopAt = 2;

    animator.animate (other.get(), ofOther.make());
    animator.animate (&component,
                      [&]
                      {
                          // The step changes the animator's set of animations while a tick is
                          // going through it, by deletion and by a new start. The tick must
                          // survive both.
                          other.reset();
                          animator.animate (&started, ofStarted.make());
                          return false;
                      });

    tick (1);
    EXPECT_EQ (ofStarted.calls, 0) << "an animation started during a tick begins at the next one";
    tick (3);
    EXPECT_EQ (animator.getNumAnimations(), 0u);
    EXPECT_EQ (ofStarted.calls, 2);
    // The order of the two steps within the first tick is left open: the other one may run once
    // before its component goes, but not afterwards.
    EXPECT_LE (ofOther.calls, 1) << "never called once its component was deleted";
}

TEST (AnimatorShared, PanelsShareOneAnimatorWhileAnyHoldsIt)
{
    auto first = qfl::Animator::getSharedInstance();
    auto second = qfl::Animator::getSharedInstance();
    EXPECT_EQ (first, second);

    std::weak_ptr<qfl::Animator> watched = first;
    first.reset();
    second.reset();
    // Holds only if the animator's own record of the shared instance does not keep it alive, and
    // if nobody else holds it at this point.
    EXPECT_TRUE (watched.expired());
}
